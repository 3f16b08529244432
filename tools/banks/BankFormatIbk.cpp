/*
 * Turns the bytes of a Sound Blaster bank into records with slots. The signature and the bounds of
 * both tables are checked before anything is decoded, because the decoding loop then takes raw
 * pointers into the bytes. Records gather in a local result that replaces the caller's contents
 * only at the end.
 */
#include "tools/banks/BankFormatIbk.h"

#include <cstring>

#include "tools/banks/BankFormatBytes.h"
#include "tools/banks/BankFormatMapping.h"
#include "tools/banks/BankFormatSbInstrument.h"

namespace {

constexpr char IbkSignature[] = "IBK\x1A";
// Four, not the array's size: the literal also carries a terminating NUL, which the file need not
// have.
constexpr uint64_t IbkSignatureBytes = 4;
constexpr uint32_t IbkInstrumentCount = 128;
constexpr uint64_t IbkInstrumentsOffset = 4;
// The names follow the instruments directly: 4 + 128 * 16 = 2052 = 0x804.
constexpr uint64_t IbkNamesOffset = 0x804;
constexpr uint64_t IbkNameBytes = 9;
constexpr uint16_t IbkPercussionSlotBase = 128;

uint64_t ibkInstrumentOffset(uint32_t index)
{
    return IbkInstrumentsOffset + index * SbInstrumentPaddedBytes;
}

uint64_t ibkNameOffset(uint32_t index)
{
    return IbkNamesOffset + index * IbkNameBytes;
}

} // namespace

bool readIbk(std::span<const uint8_t> bytes, const std::string& fileName, BankRole role, BankFileContents& contents,
             BankFormatError& error)
{
    contents = {};
    const BankFileBytes file{bytes, fileName};
    if (!file.require(0, IbkSignatureBytes, "the signature", error))
        return false;
    if (std::memcmp(file.at(0), IbkSignature, IbkSignatureBytes) != 0)
        return file.fail(0, "no IBK signature", error);
    for (uint32_t i = 0; i < IbkInstrumentCount; ++i)
        if (!file.require(ibkInstrumentOffset(i), SbInstrumentPaddedBytes, "instrument " + std::to_string(i), error))
            return false;
    for (uint32_t i = 0; i < IbkInstrumentCount; ++i)
        if (!file.require(ibkNameOffset(i), IbkNameBytes, "the name of instrument " + std::to_string(i), error))
            return false;

    BankFileContents read;
    size_t emptyCount = 0;
    for (uint32_t i = 0; i < IbkInstrumentCount; ++i) {
        const uint64_t at = ibkInstrumentOffset(i);
        // Only the first 14 bytes decide, so stray padding does not fill a place. Skipping leaves
        // a gap: a record's position in the list can be lower than its instrument number.
        if (sbInstrumentEmpty(file, at)) {
            ++emptyCount;
            continue;
        }
        BankFileRecord record;
        record.record = i;
        record.offset = at;
        // Instrument 35 gets slot 35 in a melodic bank and 163 in a percussion bank.
        record.slot = static_cast<uint16_t>((role == BankRole::Percussion ? IbkPercussionSlotBase : 0) + i);
        record.storedName = storedName(file.at(ibkNameOffset(i)), IbkNameBytes);
        record.instrument = sbInstrument(file, at, record.remarks);
        // Must follow the assignment above, which replaces the whole instrument, name included.
        record.instrument.name = recordLabel(fileName, "instrument " + std::to_string(i), record.storedName);
        read.records.push_back(std::move(record));
    }
    if (emptyCount > 0)
        read.remarks.push_back(std::to_string(emptyCount) + " empty instruments left out");
    contents = std::move(read);
    return true;
}
