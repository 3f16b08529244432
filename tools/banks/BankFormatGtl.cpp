#include "tools/banks/BankFormatGtl.h"

#include <set>
#include <utility>

#include "tools/banks/BankFormatBytes.h"
#include "tools/banks/BankFormatMapping.h"

namespace {

constexpr uint64_t GtlEntryBytes = 6;
constexpr uint8_t GtlListEnd = 0xFF;  // patch and bank both 0xFF: a 2-byte end, not a whole entry
constexpr uint8_t GtlMelodicBank = 0;
constexpr uint8_t GtlPercussionBank = 127;
constexpr uint32_t GtlPercussionSlotBase = 128;
constexpr uint16_t GtlTwoOpLength = 14;
constexpr uint16_t GtlFourOpLength = 25;
// Inside a timbre: the u16 length, the transpose byte, then a block of modulator 20 40 60 80 E0,
// C0, carrier 20 40 60 80 E0.
constexpr uint64_t GtlTransposeOffset = 2;
constexpr uint64_t GtlFirstBlockOffset = 3;
constexpr uint64_t GtlBlockBytes = 11;

struct GtlEntry {
    uint8_t patch;
    uint8_t bank;
    uint32_t offset;
};

OperatorPair gtlPair(const BankFileBytes& file, uint64_t block)
{
    return {file.u8(block),     file.u8(block + 2), file.u8(block + 3), file.u8(block + 4),
            file.u8(block + 6), file.u8(block + 8), file.u8(block + 9), file.u8(block + 10),
            file.u8(block + 1), file.u8(block + 7), static_cast<uint8_t>(file.u8(block + 5) & 0x0F), 0};
}

bool readGtlEntries(const BankFileBytes& file, std::vector<GtlEntry>& entries, BankFormatError& error)
{
    for (uint64_t at = 0;; at += GtlEntryBytes) {
        if (!file.has(at, 2))
            return file.fail(file.size(), "file ends inside the timbre list, before its FF FF end", error);
        if (file.u8(at) == GtlListEnd && file.u8(at + 1) == GtlListEnd)
            return true;
        if (!file.require(at, GtlEntryBytes, "timbre list entry " + std::to_string(entries.size()), error))
            return false;
        entries.push_back({file.u8(at), file.u8(at + 1), file.u32(at + 2)});
    }
}

std::optional<uint16_t> gtlSlot(const GtlEntry& entry)
{
    if (entry.patch >= GtlPercussionSlotBase)
        return std::nullopt;
    if (entry.bank == GtlMelodicBank)
        return entry.patch;
    if (entry.bank == GtlPercussionBank)
        return static_cast<uint16_t>(GtlPercussionSlotBase + entry.patch);
    return std::nullopt;
}

} // namespace

bool readGlobalTimbreLibrary(std::span<const uint8_t> bytes, const std::string& fileName,
                             BankFileContents& contents, BankFormatError& error)
{
    contents = {};
    const BankFileBytes file{bytes, fileName};
    std::vector<GtlEntry> entries;
    if (!readGtlEntries(file, entries, error))
        return false;

    BankFileContents read;
    std::set<std::pair<uint8_t, uint8_t>> filed;
    size_t fourOpCount = 0;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const GtlEntry& entry = entries[i];
        const std::string place = "bank " + std::to_string(entry.bank) + " patch " + std::to_string(entry.patch);
        const std::string part = "timbre " + std::to_string(i) + " (" + place + ")";
        if (!file.require(entry.offset, 2, part, error))
            return false;
        // The length counts itself. Timbres are stepped through by it, never by a fixed size.
        const uint16_t length = file.u16(entry.offset);
        if (length < GtlTwoOpLength)
            return file.fail(entry.offset, part + " has length " + std::to_string(length) + ", less than the " +
                                               std::to_string(GtlTwoOpLength) + " of a timbre",
                             error);
        if (!file.require(entry.offset, length, part, error))
            return false;

        BankFileRecord record;
        record.record = i;
        record.offset = entry.offset;
        record.timbreBank = entry.bank;
        record.timbrePatch = entry.patch;
        record.slot = gtlSlot(entry);
        SourceInstrument& instrument = record.instrument;
        instrument.name = recordLabel(fileName, "timbre " + std::to_string(i) + " " + place, "");
        if (!filed.insert({entry.bank, entry.patch}).second && record.slot) {
            record.slot.reset();
            addRemark(record.remarks, "a second timbre for " + place + ": the first one keeps the slot");
        }
        if (!record.slot && (entry.bank == GtlMelodicBank || entry.bank == GtlPercussionBank) &&
            entry.patch >= GtlPercussionSlotBase)
            addRemark(record.remarks, "patch " + std::to_string(entry.patch) + " is no General MIDI number");

        const uint64_t firstBlock = entry.offset + GtlFirstBlockOffset;
        instrument.first = gtlPair(file, firstBlock);
        // The OPL3 four-op timbre is 25 bytes long. Its layout is not documented; we read the 11
        // bytes after the first block as a second block of the same shape (operators 3 and 4 with
        // the second channel's C0), which is what the length allows.
        if (length >= GtlFourOpLength) {
            joinFourOp(instrument, gtlPair(file, firstBlock + GtlBlockBytes), record.remarks);
            ++fourOpCount;
        }
        if (length != GtlTwoOpLength && length != GtlFourOpLength)
            addRemark(record.remarks,
                      "length " + std::to_string(length) + ": bytes past the " +
                          std::to_string(length >= GtlFourOpLength ? GtlFourOpLength : GtlTwoOpLength) +
                          " read are ignored");
        // The transpose byte is read as signed semitones added to the key, for drums as well as
        // for melodic timbres (neither its sign nor its use for drums is documented).
        const int transpose = file.s8(entry.offset + GtlTransposeOffset);
        applyNoteShift(instrument, shiftForTransposition(transpose), record.remarks);
        read.records.push_back(std::move(record));
    }
    if (fourOpCount > 0)
        read.remarks.push_back(std::to_string(fourOpCount) +
                               " four-op timbres read with operators 3 and 4 in bytes 14-24, a layout not yet "
                               "confirmed by real files");
    contents = std::move(read);
    return true;
}
