/*
 * Ties each bank format to its command-line word and to the reader that decodes it. A caller can
 * turn a word into a format with bankFormatFromWord and hand that to readBankFile, which passes
 * the reader's result straight back.
 */
#include "tools/banks/BankFormatReader.h"

#include "tools/banks/BankFormatAdlibBnk.h"
#include "tools/banks/BankFormatGtl.h"
#include "tools/banks/BankFormatHmi.h"
#include "tools/banks/BankFormatIbk.h"
#include "tools/banks/BankFormatOp2.h"
#include "tools/banks/BankFormatSbi.h"

std::string BankFormatError::text() const
{
    return fileName + ": offset " + std::to_string(offset) + ": " + message;
}

std::string_view bankFormatWord(BankFormat format)
{
    switch (format) {
    case BankFormat::GlobalTimbreLibrary: return "gtl";
    case BankFormat::DmxOp2: return "op2";
    case BankFormat::AdlibBnk: return "bnk";
    case BankFormat::HmiMelodicBnk: return "hmi";
    case BankFormat::HmiPercussionBnk: return "hmi-drums";
    case BankFormat::Ibk: return "ibk";
    case BankFormat::IbkPercussion: return "ibk-drums";
    case BankFormat::Sbi: return "sbi";
    }
    // Reached only by a value outside the enumerators; each listed format has a word of its own.
    return "";
}

// Searches the words of AllBankFormats, so a new format is found only once it is in that array and
// in the switch above. The match is exact: "IBK" finds nothing.
std::optional<BankFormat> bankFormatFromWord(std::string_view word)
{
    for (BankFormat format : AllBankFormats)
        if (bankFormatWord(format) == word)
            return format;
    return std::nullopt;
}

bool readBankFile(BankFormat format, std::span<const uint8_t> bytes, const std::string& fileName,
                  BankFileContents& contents, BankFormatError& error)
{
    switch (format) {
    case BankFormat::GlobalTimbreLibrary: return readGlobalTimbreLibrary(bytes, fileName, contents, error);
    // Takes the WAD-aware reader, which falls back to the plain bank layout when the bytes are no
    // WAD.
    case BankFormat::DmxOp2: return readGenmidiFile(bytes, fileName, contents, error);
    case BankFormat::AdlibBnk: return readAdlibBnk(bytes, fileName, contents, error);
    case BankFormat::HmiMelodicBnk: return readHmiBnk(bytes, fileName, BankRole::Melodic, contents, error);
    case BankFormat::HmiPercussionBnk: return readHmiBnk(bytes, fileName, BankRole::Percussion, contents, error);
    case BankFormat::Ibk: return readIbk(bytes, fileName, BankRole::Melodic, contents, error);
    case BankFormat::IbkPercussion: return readIbk(bytes, fileName, BankRole::Percussion, contents, error);
    case BankFormat::Sbi: return readSbi(bytes, fileName, contents, error);
    }
    // No reader has run for such a value, so contents is emptied here to keep the promise made for
    // failures.
    contents = {};
    error = {fileName, 0, "unknown bank format"};
    return false;
}
