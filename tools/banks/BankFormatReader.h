#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/banks/SourceInstrument.h"

// Readers for the instrument banks of the DOS sound drivers. Each turns the bytes of one file into
// SourceInstruments, placed in bank slots where the format says where they belong. A malformed file
// yields one error and no instruments.

// One instrument read from a bank file.
struct BankFileRecord {
    SourceInstrument instrument;      // its name tells the file and the record, for messages
    uint32_t record = 0;              // its position in the file's own list of instruments
    uint64_t offset = 0;              // where its bytes start in the file
    std::optional<uint16_t> slot;     // the bank slot the file gives it: program 0-127 or 128 + key
    uint8_t timbreBank = 0;           // Global Timbre Library: the MIDI bank it is filed under
    uint8_t timbrePatch = 0;          // Global Timbre Library: the patch it is filed under
    std::string storedName;           // the file's own name for it, printable characters only
    std::string remarks;              // what the tables could not hold exactly; empty when nothing
};

struct BankFileContents {
    std::vector<BankFileRecord> records;
    std::vector<std::string> remarks; // remarks about the file as a whole
};

// Where and why a file was refused.
struct BankFormatError {
    std::string fileName;
    uint64_t offset = 0;
    std::string message;

    // "x.ibk: offset 2040: file ends inside instrument 127"
    std::string text() const;
};

// Which records of a headerless bank are programs and which are percussion keys: the formats do not
// say, the game that loads the file does.
enum class BankRole : uint8_t { Melodic, Percussion };

enum class BankFormat : uint8_t {
    GlobalTimbreLibrary,  // .AD, .OPL
    DmxOp2,               // .OP2, or a WAD with a GENMIDI lump
    AdlibBnk,             // .BNK
    HmiMelodicBnk,
    HmiPercussionBnk,
    Ibk,
    IbkPercussion,
    Sbi,
};

constexpr BankFormat AllBankFormats[] = {
    BankFormat::GlobalTimbreLibrary, BankFormat::DmxOp2, BankFormat::AdlibBnk, BankFormat::HmiMelodicBnk,
    BankFormat::HmiPercussionBnk,    BankFormat::Ibk,    BankFormat::IbkPercussion, BankFormat::Sbi,
};

// The word that names a format on a command line: "gtl", "op2", "bnk", "hmi", "hmi-drums", "ibk",
// "ibk-drums", "sbi".
std::string_view bankFormatWord(BankFormat format);
std::optional<BankFormat> bankFormatFromWord(std::string_view word);

// Reads a file of the format. On failure contents is left empty and error tells why.
bool readBankFile(BankFormat format, std::span<const uint8_t> bytes, const std::string& fileName,
                  BankFileContents& contents, BankFormatError& error);
