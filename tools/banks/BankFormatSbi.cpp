/*
 * Turns the bytes of an SBI file into one record. Each length check comes before the reads it
 * covers, the signature decides whether the file is accepted at all, and contents is emptied
 * first, so a failed check leaves no records behind.
 */
#include "tools/banks/BankFormatSbi.h"

#include <cstring>

#include "tools/banks/BankFormatBytes.h"
#include "tools/banks/BankFormatMapping.h"
#include "tools/banks/BankFormatSbInstrument.h"

namespace {

constexpr char SbiSignature[] = "SBI";
constexpr uint64_t SbiSignatureBytes = 4;
constexpr uint8_t SbiSignatureEnd = 0x1A;
constexpr uint8_t SbiOtherSignatureEnd = 0x1D;
constexpr uint64_t SbiNameOffset = 4;
constexpr uint64_t SbiNameBytes = 32;
constexpr uint64_t SbiInstrumentOffset = 0x24;

} // namespace

bool readSbi(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
             BankFormatError& error)
{
    contents = {};
    const BankFileBytes file{bytes, fileName};
    if (!file.require(0, SbiSignatureBytes, "the signature", error))
        return false;
    const uint8_t signatureEnd = file.u8(SbiSignatureBytes - 1);
    // Only the first three bytes are compared as text, because the fourth may be either of two end
    // marks.
    if (std::memcmp(file.at(0), SbiSignature, SbiSignatureBytes - 1) != 0 ||
        (signatureEnd != SbiSignatureEnd && signatureEnd != SbiOtherSignatureEnd))
        return file.fail(0, "no SBI signature", error);
    // The name field ends where the instrument begins: 4 + 32 = 36 = 0x24.
    if (!file.require(SbiNameOffset, SbiNameBytes, "the name", error) ||
        !file.require(SbiInstrumentOffset, SbInstrumentBytes, "the instrument", error))
        return false;

    BankFileRecord record;
    record.offset = SbiInstrumentOffset;
    record.storedName = storedName(file.at(SbiNameOffset), SbiNameBytes);
    record.instrument = sbInstrument(file, SbiInstrumentOffset, record.remarks);
    // The label is built from storedName, so that field has to be filled first.
    record.instrument.name = recordLabel(fileName, "instrument", record.storedName);
    contents.records.push_back(std::move(record));
    return true;
}
