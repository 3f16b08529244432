#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fm/banks/BankSet.h"

// A bank file: a complete bank set in tonvex's own format, little-endian throughout.
//
//   offset  size   field
//   0       8      "TVXBANKS"
//   8       2      format version, BankFileVersion
//   10      2      banks, 52
//   12      2      slots per bank, 256
//   14      2      operator pairs P, 190 to 65535 (the silent pair is pair 189)
//   16      2      instrument entries E, 199 to 65535 (the blank instrument is entry 198)
//   18      2      0
//   20      4      the file's length in bytes
//   24      12 P   the operator pairs, each its twelve fields in order (fineTune as a signed byte)
//           9 E    the instrument entries: firstPair u16, secondPair u16, noteMapping u8,
//                  keyOnMs u16, releaseMs u16
//           26624  the banks' slots, bank after bank: 256 entry indices (u16) each
//           ...    the 52 bank names, each a length byte (1-255) and that many printable ASCII bytes
//           4      CRC-32 (the one of zip and PNG) of every byte before it
constexpr char BankFileMagic[8] = {'T', 'V', 'X', 'B', 'A', 'N', 'K', 'S'};
constexpr uint16_t BankFileVersion = 1;
constexpr size_t BankFileHeaderBytes = 24;
constexpr size_t BankFilePairBytes = 12;
constexpr size_t BankFileEntryBytes = 9;
constexpr size_t BankFileChecksumBytes = 4;
// A bank's name, in a bank file and wherever one is made: 1 to BankNameMostBytes bytes, each one
// for which bankNameByte holds (printable ASCII).
constexpr size_t BankNameMostBytes = 255;
constexpr bool bankNameByte(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}
// The largest file the layout allows: every count at its most and every name at its longest.
constexpr size_t BankFileLargestBytes = BankFileHeaderBytes + 65535 * (BankFilePairBytes + BankFileEntryBytes) +
                                        BankCount * SlotCount * 2 + BankCount * (1 + BankNameMostBytes) +
                                        BankFileChecksumBytes;

// A loaded bank file: its tables and the set that reads them. Never copied or moved, since the
// set points into it; shared by whoever plays with it, and never changed once loaded.
struct LoadedBanks {
    LoadedBanks() = default;
    LoadedBanks(const LoadedBanks&) = delete;
    LoadedBanks& operator=(const LoadedBanks&) = delete;

    std::vector<OperatorPair> pairs;
    std::vector<InstrumentEntry> entries;
    std::vector<uint16_t> slotValues;  // BankCount x SlotCount
    std::vector<std::string> nameTexts;
    BankSet set;
};

// Reads a bank file from bytes. Null, with what is wrong in `error` ("bad checksum"), when the
// bytes are not a complete, undamaged bank file of this version whose every index is in range.
std::unique_ptr<LoadedBanks> parseBankFile(const uint8_t* data, size_t size, std::string& error);

// The same from a file; `error` then begins with the path ("my.tvxbanks: bad checksum"), and
// `unreadable`, when given, tells a file that cannot be opened or read from one that is no bank file.
std::unique_ptr<LoadedBanks> loadBankFile(const char* path, std::string& error, bool* unreadable = nullptr);

// The bytes of a bank file that holds `banks`.
std::vector<uint8_t> bankFileBytes(const BankSet& banks);

// The CRC-32 of `size` bytes.
uint32_t bankFileChecksum(const uint8_t* data, size_t size);
