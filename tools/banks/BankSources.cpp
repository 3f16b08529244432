// The bank source format, one statement a line, "#" starts a comment:
//
//   include FILE
//   pair NAME  MF MAD MSR MW  CF CAD CSR CW  MSL CSL FC  [tune N] [at INDEX]
//       the twelve fields of an OperatorPair, register values in hex (modulator 20 60 80 E0,
//       carrier 20 60 80 E0, the two 40 values, C0), tune in semitones
//   instrument NAME PAIR [PAIR2] [map M] [keyon MS release MS] [at INDEX]
//   instrument NAME from INSTRUMENT [CHANGE...] [keyon MS release MS] [at INDEX]
//       a second pair makes it four-op; without keyon/release the durations are measured
//   set NAME                          then lines:  RANGE INSTRUMENT
//   bank N                            then lines:  like N | RANGE = INSTRUMENT-OR-SET | RANGE = bank N
//                                                   | RANGE clear | RANGE CHANGE...
//   RANGE: all | program(s) LIST | key(s) LIST | slot(s) LIST, a LIST like 0-31,40,48-50
//
// "at" pins a record to its table index. Statements run in order: a bank's "like" copies an earlier
// bank as it stands, a change applies to the slots of the range that hold an instrument.
#include "tools/banks/BankSources.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/banks/InstrumentTransforms.h"
#include "tools/banks/NumberList.h"

namespace {

// The main file runs at depth 0 and the deepest include at depth 16. A file that includes itself
// therefore ends in an error instead of endless recursion.
constexpr int MaxIncludeDepth = 16;

struct SlotRange {
    std::vector<uint32_t> slots;
};

// Tells which header the following lines belong to: under Set or Bank, a line that starts with no
// statement keyword goes to setLine or bankLine; under None it is an error.
enum class Block { None, Set, Bank };

// Holds the state of one whole read. The same reader serves the main file and its includes, so
// names and banks defined in one file are known in the files read after it, and defining them
// again there is an error. Finished banks and pinned records go straight into sources, which has
// to outlive the reader.
struct SourceReader {
    explicit SourceReader(BankSources& sources) : sources(sources) {}

    BankSources& sources;
    std::map<std::string, OperatorPair> pairs;
    std::map<std::string, SourceInstrument> instruments;
    // Each set maps a slot to its own copy of an instrument; a slot missing from the map is one
    // the set says nothing about.
    std::map<std::string, std::map<uint32_t, SourceInstrument>> sets;
    // True from the "bank N" line on, before any of the bank's own lines have run.
    std::vector<bool> bankDefined = std::vector<bool>(BankCount, false);

    Block block = Block::None;
    std::string currentSet;
    uint32_t currentBank = 0;

    // The place of the statement being carried out, used by fail. readText switches it on entering
    // an include and back afterwards.
    std::string fileName;
    size_t lineNumber = 0;
    std::string error;

    bool fail(const std::string& message)
    {
        error = fileName + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    }

    bool readText(const std::string& text, const std::string& name, const std::string& directory, int depth);
    bool readFile(const std::string& path, int depth);
    bool statement(const std::vector<std::string>& words, const std::string& directory, int depth);
    bool pairStatement(const std::vector<std::string>& words);
    bool instrumentStatement(const std::vector<std::string>& words);
    bool setLine(const std::vector<std::string>& words);
    bool bankLine(const std::vector<std::string>& words);
    bool parseRange(const std::vector<std::string>& words, size_t& at, SlotRange& range);
};

// The text is cut at the first "#", even in the middle of a word. Splitting on white space also
// removes the carriage return of DOS line ends.
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Accepts a sign, which negative tunes need. Trailing characters make it fail, so 12x is no
// number. The value is written even on failure and counts only after true.
bool parseNumber(const std::string& word, long low, long high, long& value)
{
    if (word.empty() || word.size() > 10)
        return false;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return *end == '\0' && end != word.c_str() && value >= low && value <= high;
}

bool parseHexByte(const std::string& word, uint8_t& value)
{
    if (word.size() != 2)
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 16);
    // strtol would take a sign as part of the number: "-1" has two characters and would otherwise
    // come out as FF.
    if (*end != '\0' || word[0] == '-' || word[0] == '+')
        return false;
    value = static_cast<uint8_t>(parsed);
    return true;
}

bool isName(const std::string& word)
{
    if (word.empty() || word.size() > 64)
        return false;
    // isalnum is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Carries out an include. The file is opened before readText changes the current place, so a file
// that cannot be read is reported at the include line that asked for it. Names inside the file are
// then resolved from its own folder, not from that of the includer.
bool SourceReader::readFile(const std::string& path, int depth)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path);
    std::ostringstream text;
    // An empty file puts the stream in a failed state, but str() still returns the empty text, so
    // such an include simply adds nothing.
    text << in.rdbuf();
    return readText(text.str(), path, directoryOf(path), depth);
}

// Runs the statements of one text in order and stops at the first failure. An include statement
// leads back here through readFile, so the place in the outer text is saved in locals and put back
// at the end; without that, later errors in the outer file would name the included one. After a
// failure nothing is restored, since the message has already been built.
bool SourceReader::readText(const std::string& text, const std::string& name, const std::string& directory,
                            int depth)
{
    const std::string outerFile = fileName;
    const size_t outerLine = lineNumber;
    fileName = name;
    lineNumber = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        const std::vector<std::string> words = wordsOf(line);
        if (!words.empty() && !statement(words, directory, depth))
            return false;
    }
    fileName = outerFile;
    lineNumber = outerLine;
    return true;
}

// Keywords are tested before the open block, so a new header or definition ends a set or bank
// without an end mark. What is left over is a line of the current block.
bool SourceReader::statement(const std::vector<std::string>& words, const std::string& directory, int depth)
{
    const std::string& keyword = words[0];
    if (keyword == "include") {
        // The included file starts outside any block, so its first line cannot continue the
        // includer's set or bank.
        block = Block::None;
        if (words.size() != 2)
            return fail("include takes one file name");
        if (depth >= MaxIncludeDepth)
            return fail("includes nest too deep");
        return readFile(directory + "/" + words[1], depth + 1);
    }
    if (keyword == "pair") {
        block = Block::None;
        return pairStatement(words);
    }
    if (keyword == "instrument") {
        block = Block::None;
        return instrumentStatement(words);
    }
    if (keyword == "set") {
        if (words.size() != 2 || !isName(words[1]))
            return fail("set takes one name");
        if (sets.count(words[1]))
            return fail("set " + words[1] + " is defined twice");
        block = Block::Set;
        currentSet = words[1];
        // The lookup creates the set at once, so even a set without lines can be named and is
        // caught when defined twice.
        sets[currentSet];
        return true;
    }
    if (keyword == "bank") {
        long bank = 0;
        if (words.size() != 2 || !parseNumber(words[1], 0, BankCount - 1, bank))
            return fail("bank takes a number from 0 to " + std::to_string(BankCount - 1));
        if (bankDefined[bank])
            return fail("bank " + words[1] + " is defined twice");
        bankDefined[bank] = true;
        block = Block::Bank;
        currentBank = static_cast<uint32_t>(bank);
        return true;
    }
    if (block == Block::Set)
        return setLine(words);
    if (block == Block::Bank)
        return bankLine(words);
    return fail("unknown statement \"" + keyword + "\"");
}

// Word 1 is the name, words 2 to 12 are the eleven register bytes, and options follow in twos from
// word 13. The pair is kept under its name for instrument statements; a pinned one is also listed
// in sources, whether or not an instrument uses it.
bool SourceReader::pairStatement(const std::vector<std::string>& words)
{
    if (words.size() < 13 || !isName(words[1]))
        return fail("pair takes a name and eleven register bytes");
    if (pairs.count(words[1]))
        return fail("pair " + words[1] + " is defined twice");
    PairBytes bytes{};
    for (size_t i = 0; i < 11; ++i)
        if (!parseHexByte(words[2 + i], bytes[i]))
            return fail("\"" + words[2 + i] + "\" is not a two-digit hex byte");
    std::optional<uint16_t> pin;
    for (size_t at = 13; at < words.size(); at += 2) {
        long value = 0;
        if (at + 1 >= words.size())
            return fail("\"" + words[at] + "\" needs a value");
        // The twelfth byte holds the tune as a signed value, so "tune -2" is stored as 254;
        // without the option it stays 0. A known option with a value out of range falls through to
        // the same message as an unknown one.
        if (words[at] == "tune" && parseNumber(words[at + 1], -128, 127, value))
            bytes[11] = static_cast<uint8_t>(static_cast<int8_t>(value));
        else if (words[at] == "at" && parseNumber(words[at + 1], 0, 65535, value))
            pin = static_cast<uint16_t>(value);
        else
            return fail("a pair ends in \"tune N\" (-128 to 127) or \"at INDEX\", not \"" + words[at] + " " +
                        words[at + 1] + "\"");
    }
    const OperatorPair pair = pairFromBytes(bytes);
    pairs[words[1]] = pair;
    if (pin)
        sources.pinnedPairs.emplace_back(pair, *pin);
    return true;
}

// Builds an instrument from one or two pairs or as a copy of an earlier instrument, then applies
// the options from left to right. Since bases are copied, an instrument can only refer to names
// defined above it.
bool SourceReader::instrumentStatement(const std::vector<std::string>& words)
{
    if (words.size() < 3 || !isName(words[1]))
        return fail("instrument takes a name and its pairs or \"from\" an instrument");
    if (instruments.count(words[1]))
        return fail("instrument " + words[1] + " is defined twice");
    SourceInstrument instrument;
    size_t at = 2;
    const bool derived = words[2] == "from";
    if (derived) {
        if (words.size() < 4 || !instruments.count(words[3]))
            return fail("\"from\" needs a defined instrument");
        instrument = instruments[words[3]];
        // Durations and pin belong to the base alone. The copy may sound different, so it gets
        // measured unless this line gives times of its own, and two instruments do not end up
        // asking for one table index.
        instrument.durations.reset();
        instrument.pinnedIndex.reset();
        at = 4;
    } else {
        if (!pairs.count(words[2]))
            return fail("no pair named " + words[2]);
        instrument.first = pairs[words[2]];
        at = 3;
        // The next word is a second pair if a pair has that name; otherwise it is read as an
        // option. In "instrument X A B at 5" both A and B are taken and the options start at word
        // 4.
        if (at < words.size() && pairs.count(words[at])) {
            instrument.second = pairs[words[at]];
            instrument.fourOp = true;
            ++at;
        }
    }
    while (at < words.size()) {
        const std::string& word = words[at];
        long value = 0;
        // All four words must be there: "keyon 500" without a release is reported as unexpected.
        if (word == "keyon" && at + 3 < words.size() && words[at + 2] == "release") {
            long release = 0;
            if (!parseNumber(words[at + 1], 0, 65535, value) || !parseNumber(words[at + 3], 0, 65535, release))
                return fail("keyon and release take milliseconds from 0 to 65535");
            instrument.durations = InstrumentDurations{static_cast<uint16_t>(value), static_cast<uint16_t>(release)};
            at += 4;
        } else if (word == "at") {
            if (at + 1 >= words.size() || !parseNumber(words[at + 1], 0, 65535, value))
                return fail("\"at\" takes a table index");
            instrument.pinnedIndex = static_cast<uint16_t>(value);
            // An instrument made from pairs takes only "map"; the other changes need "from".
            // Nothing else in this branch moves at, so parseTransform has to advance it past the
            // words it used.
            at += 2;
        } else if (word == "map" || (derived && isTransformKeyword(word))) {
            Transform transform;
            std::string message;
            if (!parseTransform(words, at, transform, message))
                return fail(message);
            // Slot 0 seeds a "vary" here: a named instrument varies one way wherever it is used.
            const std::optional<uint16_t> pin = instrument.pinnedIndex;
            // Times and pin given earlier in the line are put back after the change, so "at 7"
            // means the same before a change as after it.
            const std::optional<InstrumentDurations> durations = instrument.durations;
            instrument = applyTransform(instrument, transform, 0);
            instrument.pinnedIndex = pin;
            instrument.durations = durations;
        } else {
            return fail("unexpected \"" + word + "\" in instrument " + words[1]);
        }
    }
    // Set last, because a derived instrument still carries the name of its base.
    instrument.name = words[1];
    instruments[words[1]] = instrument;
    if (instrument.pinnedIndex)
        sources.pinnedInstruments.push_back(instrument);
    return true;
}

// Reads a range from position at and leaves at on the word behind it: one word further for "all",
// two for the other kinds. Programs fill slots 0 to 127 and keys start at 128, so "keys 35" and
// "slots 163" mean the same slot.
bool SourceReader::parseRange(const std::vector<std::string>& words, size_t& at, SlotRange& range)
{
    if (at >= words.size())
        return fail("a range is missing");
    const std::string& kind = words[at++];
    range.slots.clear();
    if (kind == "all") {
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            range.slots.push_back(slot);
        return true;
    }
    uint32_t base = 0;
    uint32_t high = 0;
    if (kind == "program" || kind == "programs") {
        high = 127;
    } else if (kind == "key" || kind == "keys") {
        base = 128;
        high = 127;
    } else if (kind == "slot" || kind == "slots") {
        high = SlotCount - 1;
    } else {
        return fail("a range starts with all, program(s), key(s) or slot(s), not \"" + kind + "\"");
    }
    if (at >= words.size())
        return fail("\"" + kind + "\" needs numbers");
    std::vector<uint32_t> numbers;
    std::string badItem;
    const std::string& list = words[at++];
    // The message quotes the item at fault when parseNumberList names one, and the whole list
    // otherwise.
    if (!parseNumberList(list, high, numbers, badItem))
        return fail("\"" + (badItem.empty() ? list : badItem) + "\" is not a number or span from 0 to " +
                    std::to_string(high));
    for (uint32_t n : numbers)
        range.slots.push_back(base + n);
    return true;
}

bool SourceReader::setLine(const std::vector<std::string>& words)
{
    size_t at = 0;
    SlotRange range;
    if (!parseRange(words, at, range))
        return false;
    if (at + 1 != words.size() || !instruments.count(words[at]))
        return fail("a set line is a range and one defined instrument");
    // A later line of the set replaces what an earlier one put in the same slot.
    for (uint32_t slot : range.slots)
        sets[currentSet][slot] = instruments[words[at]];
    return true;
}

// Changes the current bank in place, so the order of lines matters: each one works on what the
// lines above it left.
bool SourceReader::bankLine(const std::vector<std::string>& words)
{
    BankSources::Bank& bank = sources.banks[currentBank];
    if (words[0] == "like") {
        long other = 0;
        // The current bank already counts as defined, so it has to be ruled out separately.
        if (words.size() != 2 || !parseNumber(words[1], 0, BankCount - 1, other) || !bankDefined[other] ||
            static_cast<uint32_t>(other) == currentBank)
            return fail("like takes the number of a bank defined before");
        // Replaces the whole bank, including anything earlier lines put there. It is a copy, so
        // later changes here do not reach the other bank.
        bank = sources.banks[other];
        return true;
    }
    size_t at = 0;
    SlotRange range;
    if (!parseRange(words, at, range))
        return false;
    if (at >= words.size())
        return fail("a range needs \"= NAME\", \"clear\" or changes after it");
    if (words[at] == "=") {
        if (at + 2 > words.size())
            return fail("\"=\" takes an instrument, a set or \"bank N\"");
        if (words[at + 1] == "bank") {
            long other = 0;
            if (at + 3 != words.size() || !parseNumber(words[at + 2], 0, BankCount - 1, other) || !bankDefined[other] ||
                static_cast<uint32_t>(other) == currentBank)
                return fail("\"= bank N\" takes the number of a bank defined before");
            // Empty slots are copied too: where the other bank has none, this one loses its
            // instrument.
            for (uint32_t slot : range.slots)
                bank[slot] = sources.banks[other][slot];
            return true;
        }
        if (at + 2 != words.size())
            return fail("\"=\" takes one instrument, set or \"bank N\"");
        const std::string& name = words[at + 1];
        // Sets are looked up first, so a name shared by a set and an instrument means the set.
        // Slots of the range that the set does not cover keep what they had, unlike with "= bank
        // N".
        if (auto set = sets.find(name); set != sets.end()) {
            for (uint32_t slot : range.slots)
                if (auto member = set->second.find(slot); member != set->second.end())
                    bank[slot] = member->second;
        } else if (auto instrument = instruments.find(name); instrument != instruments.end()) {
            for (uint32_t slot : range.slots)
                bank[slot] = instrument->second;
        } else {
            return fail("no instrument or set named " + name);
        }
        return true;
    }
    if (words[at] == "clear") {
        if (at + 1 != words.size())
            return fail("\"clear\" stands alone");
        for (uint32_t slot : range.slots)
            bank[slot].reset();
        return true;
    }
    // All changes are parsed before the first is applied, so a mistake late in the line leaves the
    // bank untouched.
    std::vector<Transform> transforms;
    while (at < words.size()) {
        Transform transform;
        std::string message;
        if (!parseTransform(words, at, transform, message))
            return fail(message);
        transforms.push_back(transform);
    }
    // Each change works on the result of the one before it, in the order written. The slot number
    // is passed where an instrument statement passes 0. Only this bank's copy changes, not the
    // named instrument it came from.
    for (uint32_t slot : range.slots)
        if (bank[slot])
            for (const Transform& transform : transforms)
                bank[slot] = applyTransform(*bank[slot], transform, slot);
    return true;
}

} // namespace

bool readBankSourceText(const std::string& text, const std::string& fileName, const std::string& directory,
                        BankSources& sources, std::string& error)
{
    sources = BankSources{};
    // Has to come before reading, because bank lines index straight into this vector.
    sources.banks.assign(BankCount, BankSources::Bank{});
    SourceReader reader(sources);
    // A failed read leaves sources partly filled, so callers should use it only after true.
    if (!reader.readText(text, fileName, directory, 0)) {
        error = reader.error;
        return false;
    }
    // Each bank needs its "bank N" line, even if no lines follow it. The lowest missing number is
    // the one reported.
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        if (!reader.bankDefined[bank]) {
            error = fileName + ": bank " + std::to_string(bank) + " is not defined";
            return false;
        }
    return true;
}

// The main file is opened here rather than through readFile: no include line asked for it, so the
// message names only the file.
bool readBankSources(const std::string& mainFile, BankSources& sources, std::string& error)
{
    std::ifstream in(mainFile, std::ios::binary);
    if (!in) {
        error = "cannot read " + mainFile;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return readBankSourceText(text.str(), mainFile, directoryOf(mainFile), sources, error);
}
