/*
 * Checks the path from a game file's GENMIDI lump to bank source text: finding the lump in a WAD,
 * reading it as an OP2 bank, and writing pairs, instruments and a set that the bank source reader
 * takes back. The small tests build their WAD and OP2 bytes in memory and start from silent
 * records, so the sounds that come out stem from the few a test fills in. The last two compare an
 * installed Freedoom WAD with the committed sources, as text and then by sound, and skip
 * themselves where it is absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fm/banks/BankTable.h"
#include "tests/bankformats/BankFileWriters.h"
#include "tools/banks/BankFormatOp2.h"
#include "tools/banks/BankSources.h"
#include "tools/banks/GenmidiImport.h"
#include "tools/banks/WadLumps.h"

namespace {

// Writes the low byte first whatever the host's byte order, so 15 becomes 0F 00 00 00.
void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST(WadLumps, FindsTheLastLumpOfTheName)
{
    // ENDOOM follows the second GENMIDI, so taking the directory's last entry would not do; the
    // search has to compare names and keep the later match, {5, 6, 7} over {3, 4}.
    const std::vector<uint8_t> wad =
        wadFile({{"MAP01", {1}}, {"GENMIDIX", {2}}, {"GENMIDI", {3, 4}}, {"GENMIDI", {5, 6, 7}}, {"ENDOOM", {8}}});
    std::span<const uint8_t> lump;
    BankFormatError error;
    ASSERT_TRUE(findWadLump(wad, "x.wad", "GENMIDI", lump, error)) << error.text();
    EXPECT_EQ(std::vector<uint8_t>(lump.begin(), lump.end()), (std::vector<uint8_t>{5, 6, 7}));
    ASSERT_TRUE(findWadLump(wad, "x.wad", "GENMIDIX", lump, error)) << error.text();  // an 8-letter name has no NUL
    EXPECT_EQ(lump.size(), 1u);
}

// A WAD of one three-byte lump at offset 12, directory at 15, given field by field so that the
// header and the directory can lie.
std::vector<uint8_t> rawWad(const char* ident, uint32_t count, uint32_t directoryOffset, uint32_t lumpOffset,
                            uint32_t lumpSize)
{
    // Four ident bytes, two 4-byte numbers, 3 lump bytes and a 16-byte directory entry make 31,
    // the file size that the error texts quote.
    std::vector<uint8_t> wad(ident, ident + 4);
    appendU32(wad, count);
    appendU32(wad, directoryOffset);
    wad.insert(wad.end(), {1, 2, 3});
    appendU32(wad, lumpOffset);
    appendU32(wad, lumpSize);
    // The length 8 keeps the NUL that pads the name to its 8-byte field; without it the string
    // would end after seven letters and the entry would be a byte short.
    for (char c : std::string("GENMIDI\0", 8))
        wad.push_back(static_cast<uint8_t>(c));
    return wad;
}

TEST(WadLumps, RefusesWhatLiesOutsideTheFileAtTheOffsetOfTheFault)
{
    // This file has to be found, or the refusals below could come from a mistake in rawWad instead
    // of the field a case changes.
    const std::vector<uint8_t> good = rawWad("IWAD", 1, 15, 12, 3);
    std::span<const uint8_t> lump;
    BankFormatError error;
    ASSERT_TRUE(findWadLump(good, "x.wad", "GENMIDI", lump, error)) << error.text();
    struct BadCase {
        std::vector<uint8_t> wad;
        const char* error;
    };
    // 0x10000000 entries of 16 bytes are 2^32, which is 0 in 32 bits, so the directory's size
    // needs wider arithmetic to be refused. In the last case the one-byte lump ends at 13, where
    // the directory starts, and the missing name is reported there.
    const BadCase cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 5), "x.wad: offset 5: file ends inside the WAD header"},
        {rawWad("JUNK", 1, 15, 12, 3), "x.wad: offset 0: not a WAD file (no IWAD or PWAD header)"},
        {rawWad("PWAD", 1, 32, 12, 3),
         "x.wad: offset 32: the WAD directory of 1 entries lies outside the file (31 bytes)"},
        {rawWad("PWAD", 0x10000000, 15, 12, 3),
         "x.wad: offset 15: the WAD directory of 268435456 entries lies outside the file (31 bytes)"},
        {rawWad("PWAD", 1, 15, 0xFFFFFFF0, 0x20),  // would wrap in 32 bits
         "x.wad: offset 4294967280: the lump GENMIDI of 32 bytes lies outside the file (31 bytes)"},
        {rawWad("PWAD", 1, 15, 12, 32), "x.wad: offset 12: the lump GENMIDI of 32 bytes lies outside the file (31 bytes)"},
        {wadFile({{"DMXGUS", {1}}}), "x.wad: offset 13: the WAD has no lump named GENMIDI"},
    };
    for (const BadCase& c : cases) {
        EXPECT_FALSE(findWadLump(c.wad, "x.wad", "GENMIDI", lump, error)) << c.error;
        // One error object serves all the cases, so its text must be replaced on each failure and
        // not added to.
        EXPECT_EQ(error.text(), c.error);
    }
}

// Every record silent but those a test fills in.
std::vector<Op2Record> silentRecords()
{
    // Index 5 is the modulator's total level and 12 the carrier's; 0x3F is the greatest
    // attenuation. Both voices get it, so a record stays silent even if its second voice is used.
    Op2Record silent;
    for (Op2Voice* voice : {&silent.first, &silent.second}) {
        voice->registers[5] = 0x3F;
        voice->registers[12] = 0x3F;
    }
    // 128 melodic programs and then 47 percussion keys.
    return std::vector<Op2Record>(175, silent);
}

//                     mod 20 60 80 E0, KSL, TL, C0, car 20 60 80 E0, KSL, TL; note offset
const Op2Voice FmVoice{{0x01, 0xF2, 0x34, 0x00, 0x40, 0x10, 0x3A, 0x01, 0xF2, 0x50, 0x00, 0x80, 0x05}, -12};
// C0 0x36 comes out as 06 once the speaker bits 0x30 are gone, and the offset 0 leaves DMX's
// octave standing as tune 12.
const Op2Voice SecondVoice{{0x02, 0xF3, 0x35, 0x01, 0x00, 0x11, 0x36, 0x02, 0xF3, 0x51, 0x01, 0x00, 0x06}, 0};
// Bit 0 of C0 is set here, which makes the voice additive; FmVoice and SecondVoice have it clear.
const Op2Voice AdditiveVoice{{0x01, 0xF2, 0x34, 0x00, 0x00, 0x10, 0x01, 0x01, 0xF2, 0x50, 0x00, 0x00, 0x05}, 0};
const Op2Voice DrumVoice{{0x00, 0xF8, 0x19, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7, 0x97, 0x01, 0x00, 0x00}, 5};

// ASSERT cannot be used in a function that returns a value, so after a failed read the test is
// marked as failed but goes on with whatever contents holds.
BankFileContents readOp2(const std::vector<uint8_t>& file)
{
    BankFileContents contents;
    BankFormatError error;
    EXPECT_TRUE(readOp2Bank(file, "test.wad", contents, error)) << error.text();
    return contents;
}

std::string importedText()
{
    std::vector<Op2Record> records = silentRecords();
    // An unused second voice is taken from the record being replaced, so it stays the silent one.
    records[0] = {0x00, 128, 0, FmVoice, records[0].second, "Piano"};
    records[3] = {0x04, 128, 0, FmVoice, SecondVoice, "Two voices"};
    records[5] = {0x04, 128, 0, AdditiveVoice, SecondVoice, "Additive first"};
    // Percussion records start at 128 for key 35, so record 163 is key 70. Fixed notes gain DMX's
    // octave: 21 becomes 33 and 4 becomes 16.
    records[128] = {0x01, 128, 21, DrumVoice, records[128].second, "Kick"};
    records[163] = {0x01, 128, 4, DrumVoice, records[163].second, "Maracas"};
    return genmidiSourceText(readOp2(op2File(records)), "test.wad");
}

// Compares whole lines, so a line with anything extra at its end fails where a substring search
// would pass.
bool hasLine(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line)
            return true;
    return false;
}

TEST(GenmidiImport, RecordsBecomePairsInstrumentsAndTheFreedoomSet)
{
    const std::string text = importedText();
    const std::string expected[] = {
        // The offset -12 and DMX's octave cancel; C0 loses the speaker bits.
        "pair fd.000a  01 F2 34 00  01 F2 50 00  50 85  0A  # Piano",
        "instrument fd.000 fd.000a",
        "pair fd.003b  02 F3 35 01  02 F3 51 01  11 06  07 tune 12  # Two voices, second voice",
        "instrument fd.003 fd.003a fd.003b",
        "instrument fd.005 fd.005a  # second voice dropped: the first is additive",
        "pair fd.128a  00 F8 19 00  00 F7 97 01  01 00  00  # Kick",  // a fixed note ignores the offset
        "instrument fd.128 fd.128a map 33",
        "instrument fd.163 fd.163a map 182  # plays note 16 on key 70",
        "# record 1 () is silent: left out",
        "  program 0 fd.000",
        "  key 35 fd.128",
        "  key 70 fd.163",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(hasLine(text, line)) << line << "\nin:\n" << text;
    EXPECT_EQ(text.find("program 1 "), std::string::npos);
}

TEST(GenmidiImport, TheTextReadsAsBankSources)
{
    // The imported text defines the set but no banks, so bank 0 is told to use it and the other
    // banks get bare headings.
    std::string text = importedText() + "bank 0\n  all = freedoom\n";
    for (uint32_t bank = 1; bank < BankCount; ++bank)
        text += "bank " + std::to_string(bank) + "\n";
    BankSources sources;
    std::string error;
    ASSERT_TRUE(readBankSourceText(text, "imported.txt", ".", sources, error)) << error;
    // Slots are not record numbers: percussion key k sits in slot 128 + k, so record 128 (key 35)
    // is slot 163 and record 163 (key 70) is slot 198. The check is fatal because the lines below
    // dereference these.
    ASSERT_TRUE(sources.banks[0][3] && sources.banks[0][163] && sources.banks[0][198]);
    EXPECT_TRUE(sources.banks[0][3]->fourOp);
    EXPECT_EQ(sources.banks[0][163]->noteMapping, 33);
    // Mapping 182 is 128 + 54, and key 70 less 54 is 16, the record's fixed 4 plus an octave.
    EXPECT_EQ(mappedNote(InstrumentEntry{0, 0, sources.banks[0][198]->noteMapping, 0, 0}, 70), 16);
    EXPECT_FALSE(sources.banks[0][1]);
}

TEST(GenmidiImport, AWadsLumpIsReadWithOffsetsInTheFile)
{
    const std::vector<uint8_t> genmidi = op2File(silentRecords());
    // The lump starts at 12 and is cut inside record 2.
    const std::vector<uint8_t> cut(genmidi.begin(), genmidi.begin() + 100);
    BankFileContents contents;
    BankFormatError error;
    EXPECT_FALSE(readGenmidiFile(wadFile({{"GENMIDI", cut}}), "doom.wad", contents, error));
    // Record 2 runs from 8 + 2 * 36 = 80 to 116, so 100 bytes end inside it; the reported offset
    // adds the lump's 12.
    EXPECT_EQ(error.text(), "doom.wad: offset 112: in the GENMIDI lump at offset 12: lump ends inside record 2");
    ASSERT_TRUE(readGenmidiFile(wadFile({{"GENMIDI", genmidi}}), "doom.wad", contents, error)) << error.text();
    EXPECT_EQ(contents.records.at(1).offset, 12u + 8 + 36);  // where record 1 lies in the WAD
    // The same function takes a bare OP2 file, where there is no lump start to add.
    ASSERT_TRUE(readGenmidiFile(genmidi, "doom.op2", contents, error)) << error.text();
    EXPECT_EQ(contents.records.at(1).offset, 8u + 36);
}

// Freedoom's GENMIDI as Debian's freedoom package installs it; skipped where it is not installed.
bool readFreedoom(BankFileContents& contents)
{
    const std::string wadPath = "/usr/share/games/doom/freedoom2.wad";
    std::ifstream in(wadPath, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BankFormatError error;
    // A false result means only that the file could not be opened. A WAD that opens but fails to
    // read is marked as a failure here and still returns true, so the caller does not skip.
    EXPECT_TRUE(readGenmidiFile(wad, wadPath, contents, error)) << error.text();
    return true;
}

// An unopened file gives an empty string and no error, so the caller has to check for that.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GenmidiImport, TheCommittedFreedoomSourcesAreWhatTheOp2ReaderMakesOfTheFreedoomWad)
{
    BankFileContents contents;
    if (!readFreedoom(contents))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::string committed = fileText(TONVEX_SOURCE_DIR "/fm/banks/sources/freedoom-genmidi.txt");
    ASSERT_FALSE(committed.empty());
    // EXPECT_TRUE on the comparison keeps both whole texts out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(genmidiSourceText(contents, "/usr/share/games/doom/freedoom2.wad") == committed);
}

// The same from the other side: every instrument the built-in data takes from the committed
// Freedoom sources sounds exactly like the record the OP2 reader gives for its slot.
TEST(GenmidiImport, FreedoomThroughTheOp2ReaderGivesTheRecordsOfTheBuiltInData)
{
    BankFileContents contents;
    if (!readFreedoom(contents))
        GTEST_SKIP() << "freedoom2.wad is not installed";
    std::string text = fileText(TONVEX_SOURCE_DIR "/fm/banks/sources/freedoom-genmidi.txt") + "bank 0\n  all = freedoom\n";
    for (uint32_t bank = 1; bank < BankCount; ++bank)
        text += "bank " + std::to_string(bank) + "\n";
    BankSources sources;
    std::string error;
    ASSERT_TRUE(readBankSourceText(text, "freedoom-genmidi.txt", ".", sources, error)) << error;
    size_t compared = 0;
    for (const BankFileRecord& record : contents.records) {
        ASSERT_TRUE(record.slot);
        const std::optional<SourceInstrument>& source = sources.banks[0][*record.slot];
        if (!source)
            continue;  // a silent record, left out
        EXPECT_TRUE(sameSound(*source, record.instrument)) << record.instrument.name;
        ++compared;
    }
    // The count stops the loop from passing when nothing, or too little, was compared.
    EXPECT_EQ(compared, 162u);  // 175 records, 13 of them silent
}

} // namespace
