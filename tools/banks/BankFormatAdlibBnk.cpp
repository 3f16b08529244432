/*
 * Turns an AdLib instrument bank into operator pairs in the chip's register layout. Control runs
 * from the header to the name list, and from a name record through its data index to a 30-byte
 * instrument record, whose one-byte fields are packed into register values. Reads are preceded by
 * a bounds check on the enclosing part, since the byte accessors themselves check nothing. Results
 * are built in locals and handed over only at the end, so a failed read leaves the outputs empty
 * and the reason in the error.
 */
#include "tools/banks/BankFormatAdlibBnk.h"

#include <cstring>

#include "tools/banks/BankFormatBytes.h"
#include "tools/banks/BankFormatMapping.h"

namespace {

constexpr uint64_t BnkHeaderBytes = 28;
constexpr uint64_t BnkSignatureOffset = 2;
constexpr char BnkSignature[] = "ADLIB-";
// Excludes the terminating zero of the literal, which the file need not contain.
constexpr uint64_t BnkSignatureBytes = 6;
constexpr uint64_t BnkUsedCountOffset = 8;
constexpr uint64_t BnkTotalCountOffset = 10;
constexpr uint64_t BnkNameListOffset = 12;
constexpr uint64_t BnkDataOffset = 16;
constexpr uint64_t BnkNameRecordBytes = 12;
constexpr uint64_t BnkNameBytes = 9;
constexpr uint64_t BnkDataRecordBytes = 30;
// The record is filled without gaps: two leading bytes, the modulator's 13 from 2, the carrier's
// 13 from 15, then the two waveforms at 28 and 29.
constexpr uint64_t BnkModulatorOffset = 2;
constexpr uint64_t BnkCarrierOffset = 15;
constexpr uint64_t BnkModulatorWaveOffset = 28;
constexpr uint64_t BnkCarrierWaveOffset = 29;

// The 13 bytes of an operator, one field each.
struct BnkOperator {
    uint8_t keyScale, multiplier, feedback, attack, sustain, sustaining, decay, release, level, tremolo, vibrato,
        keyScaleRate, frequencyModulation;
};

// Needs the whole instrument record to be checked beforehand. The braces fill BnkOperator by
// position, so its field order must stay the file's byte order.
BnkOperator bnkOperator(const BankFileBytes& file, uint64_t at)
{
    const uint8_t* b = file.at(at);
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12]};
}

// Any nonzero switch byte sets its bit; the multiplier is cut to four bits so that it can't spill
// into them. Vibrato 1, sustaining 1 and multiplier 2 give 0x62.
uint8_t bnkFlags(const BnkOperator& op)
{
    return static_cast<uint8_t>((op.tremolo ? 0x80 : 0) | (op.vibrato ? 0x40 : 0) | (op.sustaining ? 0x20 : 0) |
                                (op.keyScaleRate ? 0x10 : 0) | (op.multiplier & 0x0F));
}

// Both values are masked, so an oversized byte can't disturb its neighbour: 0x0F and 2 give 0xF2.
uint8_t bnkNibbles(uint8_t high, uint8_t low)
{
    return static_cast<uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
}

// Key scaling goes to the top two bits and level to the lower six: 1 and 0x12 give 0x52.
uint8_t bnkScaleLevel(const BnkOperator& op)
{
    return static_cast<uint8_t>((op.keyScale & 3) << 6 | (op.level & 0x3F));
}

// The last operator byte is AdLib's "FM" switch: 1 (modulation) is connection bit 0, 0 is the
// additive connection 1, the inverse of the register. Feedback and connection come from the
// modulator; the carrier's copies are ignored.
uint8_t bnkFeedbackConnection(const BnkOperator& modulator)
{
    return static_cast<uint8_t>((modulator.feedback & 7) << 1 | (modulator.frequencyModulation ? 0 : 1));
}

// The initialiser follows the field order of OperatorPair: four registers of the modulator, four
// of the carrier, then both levels, then feedback with connection. Swapping entries would still
// compile, as they are all bytes.
OperatorPair bnkPair(const BankFileBytes& file, uint64_t at)
{
    const BnkOperator mod = bnkOperator(file, at + BnkModulatorOffset);
    const BnkOperator car = bnkOperator(file, at + BnkCarrierOffset);
    return {bnkFlags(mod),
            bnkNibbles(mod.attack, mod.decay),
            bnkNibbles(mod.sustain, mod.release),
            file.u8(at + BnkModulatorWaveOffset),
            bnkFlags(car),
            bnkNibbles(car.attack, car.decay),
            bnkNibbles(car.sustain, car.release),
            file.u8(at + BnkCarrierWaveOffset),
            bnkScaleLevel(mod),
            bnkScaleLevel(car),
            bnkFeedbackConnection(mod),
            0};
}

} // namespace

// Returns false at the first part that doesn't fit in the file. On success dataIndices runs
// parallel to contents.records, because both are appended together.
bool readBnkLayout(std::span<const uint8_t> bytes, const std::string& fileName, BnkUnusedRecords unused,
                   BankFileContents& contents, std::vector<uint16_t>& dataIndices, BankFormatError& error)
{
    contents = {};
    dataIndices.clear();
    const BankFileBytes file{bytes, fileName};
    if (!file.require(0, BnkHeaderBytes, "the header", error))
        return false;
    if (std::memcmp(file.at(BnkSignatureOffset), BnkSignature, BnkSignatureBytes) != 0)
        return file.fail(BnkSignatureOffset, "no ADLIB- signature", error);
    const uint16_t usedCount = file.u16(BnkUsedCountOffset);
    const uint16_t totalCount = file.u16(BnkTotalCountOffset);
    const uint64_t nameList = file.u32(BnkNameListOffset);
    const uint64_t data = file.u32(BnkDataOffset);
    // Covers the whole list at once, so the loop reads name records without further checks. The
    // constant is 64-bit, so the product can't overflow.
    if (!file.require(nameList, totalCount * BnkNameRecordBytes,
                      "the name list of " + std::to_string(totalCount) + " records", error))
        return false;

    BankFileContents read;
    std::vector<uint16_t> indices;
    size_t flaggedCount = 0;
    for (uint32_t i = 0; i < totalCount; ++i) {
        const uint64_t nameRecord = nameList + i * BnkNameRecordBytes;
        const uint16_t index = file.u16(nameRecord);
        const bool used = file.u8(nameRecord + 2) != 0;
        // Counted before the skip below, so the comparison with the header covers the entire list
        // in either mode.
        flaggedCount += used ? 1 : 0;
        if (!used && unused == BnkUnusedRecords::LeaveOut)
            continue;
        BankFileRecord record;
        record.record = i;
        // The data index, not the list position, locates the instrument, so the two orders may
        // differ and two names may share one record.
        record.offset = data + index * BnkDataRecordBytes;
        record.storedName = storedName(file.at(nameRecord + 3), BnkNameBytes);
        const std::string what = "instrument " + std::to_string(i);
        const std::string named = record.storedName.empty() ? what : what + " (" + record.storedName + ")";
        // Checked per record because an index can point anywhere. A record skipped above is never
        // checked, so a bad index in an unused one fails only in Read mode.
        if (!file.require(record.offset, BnkDataRecordBytes, named, error))
            return false;
        record.instrument.name = fileName + " " + named;
        record.instrument.first = bnkPair(file, record.offset);
        // The player has no rhythm mode: a percussive record sounds as an ordinary two-op voice.
        if (file.u8(record.offset) != 0)
            addRemark(record.remarks, "percussive record (rhythm voice " +
                                          std::to_string(file.u8(record.offset + 1)) + ") read as a melodic pair");
        read.records.push_back(std::move(record));
        indices.push_back(index);
    }
    // A wrong count is only remarked on: the loop relies on the total count and the flags, never
    // on this number.
    if (flaggedCount != usedCount)
        read.remarks.push_back("the header counts " + std::to_string(usedCount) + " records in use, " +
                               std::to_string(flaggedCount) + " are flagged");
    contents = std::move(read);
    dataIndices = std::move(indices);
    return true;
}

// Needs no data indices, so the list is dropped on return.
bool readAdlibBnk(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
                  BankFormatError& error)
{
    std::vector<uint16_t> dataIndices;
    return readBnkLayout(bytes, fileName, BnkUnusedRecords::LeaveOut, contents, dataIndices, error);
}
