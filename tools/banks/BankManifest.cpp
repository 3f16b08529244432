/*
 * Turns the text of a bank manifest into two lists, one of file statements and one of name
 * statements. The text is read line by line: a line is cut into words, the words are checked from
 * left to right, and the finished statement is appended, so both lists keep the manifest's order.
 * Reading stops at the first bad line, with the manifest emptied and the error telling file and
 * line. The bank files themselves are not opened here; their paths are just worked out.
 */
#include "tools/banks/BankManifest.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "fm/banks/BankFile.h"
#include "fm/banks/BankTable.h"
#include "tools/banks/NumberList.h"
#include "tools/banks/WholeFiles.h"

namespace {

constexpr uint64_t LargestManifestBytes = 1024 * 1024;
constexpr uint32_t HighestNumber = 127;  // programs and keys alike
constexpr uint16_t PercussionSlotBase = 128;

// Splits a line into words; a word in double quotes may hold blanks. False when a quote is not closed.
bool splitWords(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        // Tested where a word would begin, so a "#" further inside stays part of the word:
        // drums#2.sbi is one word.
        if (line[at] == '#')
            break;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string::npos)
                return false;
            // An empty pair of quotes yields an empty word, which is why the caller tests names
            // and file names for emptiness. Scanning resumes right behind the closing quote, so
            // text touching it becomes a word of its own.
            words.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        const size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return true;
}

// Accepts decimal digits alone, so a sign or a blank is refused, and the limit of three digits
// keeps strtoul from overflowing. Leading zeros pass: 007 is 7. A number outside low to high still
// overwrites value before false is returned.
bool parseNumber(const std::string& word, uint32_t low, uint32_t high, uint32_t& value)
{
    if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 10));
    return value >= low && value <= high;
}

// "all" or a list of numbers and spans, 0-127; the numbers in ascending order, each once.
bool parseRange(const std::string& word, std::set<uint32_t>& numbers)
{
    numbers.clear();
    if (word == "all") {
        for (uint32_t n = 0; n <= HighestNumber; ++n)
            numbers.insert(n);
        return true;
    }
    std::vector<uint32_t> listed;
    std::string badItem;
    if (!parseNumberList(word, HighestNumber, listed, badItem))
        return false;
    numbers.insert(listed.begin(), listed.end());
    return true;
}

std::string formatWords()
{
    std::string words;
    for (BankFormat format : AllBankFormats)
        words += (words.empty() ? "" : ", ") + std::string(bankFormatWord(format));
    return words;
}

// A bare file name gives ".". A file in the root folder gives an empty string, which still makes a
// path from the root once "/" and a name are added.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

std::string ManifestLine::where(const std::string& manifestName) const
{
    return manifestName + ":" + std::to_string(lineNumber);
}

// Collected from the file statements alone: a bank that has a name statement and nothing else is
// not listed.
std::vector<uint32_t> BankManifest::banks() const
{
    std::set<uint32_t> named;
    for (const ManifestLine& line : lines)
        named.insert(line.bank);
    return {named.begin(), named.end()};
}

bool readBankManifestText(const std::string& text, const std::string& fileName, const std::string& directory,
                          BankManifest& manifest, std::string& error)
{
    manifest = BankManifest{};
    manifest.fileName = fileName;
    std::istringstream lines(text);
    size_t lineNumber = 0;
    std::vector<std::string> words;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        // Empties the manifest as well, so statements accepted from earlier lines do not outlive
        // an error.
        auto fail = [&](const std::string& message) {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + message;
            manifest = BankManifest{};
            return false;
        };
        // Left in place, the carriage return would become part of the line's last word, such as
        // the file name.
        if (!line.empty() && line.back() == '\r')  // written on DOS
            line.pop_back();
        if (!splitWords(line, words))
            return fail("a double quote is not closed");
        if (words.empty())
            continue;
        // Name statements are recognised before the word count is judged, as they are shorter than
        // the six words of a file statement. "bank 3 name" therefore gets as far as the message
        // about the missing name. Past the naming branch, words[0] to words[5] are sure to exist.
        const bool naming = words[0] == "bank" && words.size() >= 3 && words[2] == "name";
        if (words[0] != "bank" || (words.size() < 6 && !naming))
            return fail("a line is \"bank N melodic|percussion RANGE FORMAT FILE\" or \"bank N name TEXT\"");
        ManifestLine entry;
        entry.lineNumber = lineNumber;
        if (!parseNumber(words[1], 0, BankCount - 1, entry.bank))
            return fail("\"" + words[1] + "\" is no bank number from 0 to " + std::to_string(BankCount - 1));
        if (naming) {
            if (words.size() != 4)
                return fail(words.size() < 4 ? "the name is missing"
                                             : "\"" + words[4] + "\" follows the name (a name with blanks goes in double quotes)");
            const std::string& name = words[3];
            if (name.empty() || name.size() > BankNameMostBytes)
                return fail("a bank's name has 1 to " + std::to_string(BankNameMostBytes) + " characters");
            for (char c : name)
                if (!bankNameByte(c))
                    return fail("a bank's name holds printable ASCII characters only");
            manifest.names.push_back({lineNumber, entry.bank, name});
            continue;
        }
        if (words[2] == "melodic")
            entry.part = BankRole::Melodic;
        else if (words[2] == "percussion")
            entry.part = BankRole::Percussion;
        else
            return fail("\"" + words[2] + "\" is neither melodic nor percussion");
        std::set<uint32_t> numbers;
        if (!parseRange(words[3], numbers))
            return fail("\"" + words[3] + "\" is no range: \"all\" or numbers and spans from 0 to 127, like 0-31,40");
        entry.rangeText = words[3];
        // Percussion keys follow the 128 programs, so the range 35-37 gives slots 163, 164 and
        // 165. The set hands its numbers over in order, which keeps slots ascending.
        const uint16_t base = entry.part == BankRole::Percussion ? PercussionSlotBase : 0;
        for (uint32_t n : numbers)
            entry.slots.push_back(static_cast<uint16_t>(base + n));
        const std::optional<BankFormat> format = bankFormatFromWord(words[4]);
        if (!format)
            return fail("\"" + words[4] + "\" is no bank format (" + formatWords() + ")");
        entry.format = *format;
        if (words.size() > 6)
            return fail("\"" + words[6] + "\" follows the file name (a name with blanks goes in double quotes)");
        entry.fileName = words[5];
        if (entry.fileName.empty())
            return fail("the file name is empty");
        entry.path = entry.fileName[0] == '/' ? entry.fileName : directory + "/" + entry.fileName;
        manifest.lines.push_back(std::move(entry));
    }
    // Reached with a text of nothing but blank lines and comments; name statements alone are
    // enough to pass.
    if (manifest.lines.empty() && manifest.names.empty()) {
        error = fileName + ": names no bank file";
        return false;
    }
    return true;
}

bool readBankManifest(const std::string& path, BankManifest& manifest, std::string& error)
{
    // Cleared before the file is read, so a failed read does not leave the caller with an earlier
    // manifest.
    manifest = BankManifest{};
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, LargestManifestBytes, bytes, error))
        return false;
    return readBankManifestText(std::string(bytes.begin(), bytes.end()), path, directoryOf(path), manifest, error);
}
