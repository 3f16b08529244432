// The bank file's writer, beside its reader (fm/banks/BankFile.cpp): the layout is in BankFile.h.
#include "fm/banks/BankFile.h"

#include <cstring>

namespace {

// Keeps only the low 16 bits of value, low byte first: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// Overwrites four bytes already in the vector, in put32's order, so at + 3 must lie below its
// size.
void set32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> bankFileBytes(const BankSet& banks)
{
    std::vector<uint8_t> bytes(BankFileMagic, BankFileMagic + sizeof BankFileMagic);
    put16(bytes, BankFileVersion);
    put16(bytes, BankCount);
    put16(bytes, SlotCount);
    put16(bytes, static_cast<uint32_t>(banks.pairCount));
    put16(bytes, static_cast<uint32_t>(banks.entryCount));
    put16(bytes, 0);
    put32(bytes, 0);  // the length, once known
    for (size_t i = 0; i < banks.pairCount; ++i) {
        const OperatorPair& p = banks.pairs[i];
        // Copied field by field, so the file's order doesn't hang on the struct's layout. The cast
        // stores fineTune in two's complement: -12 becomes 0xF4.
        const uint8_t fields[BankFilePairBytes] = {p.modulatorFlags, p.modulatorAttackDecay, p.modulatorSustainRelease,
                                                   p.modulatorWaveform, p.carrierFlags, p.carrierAttackDecay,
                                                   p.carrierSustainRelease, p.carrierWaveform, p.modulatorScaleLevel,
                                                   p.carrierScaleLevel, p.feedbackConnection,
                                                   static_cast<uint8_t>(p.fineTune)};
        bytes.insert(bytes.end(), fields, fields + BankFilePairBytes);
    }
    // Nine bytes an entry; writing the fields singly keeps the struct's padding out of the file.
    for (size_t i = 0; i < banks.entryCount; ++i) {
        const InstrumentEntry& e = banks.entries[i];
        put16(bytes, e.firstPair);
        put16(bytes, e.secondPair);
        bytes.push_back(e.noteMapping);
        put16(bytes, e.keyOnMs);
        put16(bytes, e.releaseMs);
    }
    // Bank by bank with no separators: with 256 slots, bank 2's slot 5 is index 2 * 256 + 5 = 517.
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            put16(bytes, banks.instrumentFor(bank, slot));
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        // The names are checked where they are made; what a reader would refuse is never written.
        std::string name = banks.names[bank] ? banks.names[bank] : "";
        // A null or empty name becomes "?", so the length byte below is at least 1.
        if (name.empty())
            name.push_back('?');
        if (name.size() > BankNameMostBytes)
            name.resize(BankNameMostBytes);
        for (char& c : name)
            if (!bankNameByte(c))
                c = '?';
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    // Six 16-bit fields follow the magic, so offset 20 is the length's place only while the magic
    // has 8 bytes. The sum counts the checksum, which isn't appended yet.
    set32(bytes, 20, static_cast<uint32_t>(bytes.size() + BankFileChecksumBytes));
    // Comes last because it covers every byte before it, the patched length included.
    put32(bytes, bankFileChecksum(bytes.data(), bytes.size()));
    return bytes;
}
