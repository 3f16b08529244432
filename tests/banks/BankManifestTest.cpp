/*
 * Feeds manifests to the reader and checks the outcome: lines that fill banks, lines that name
 * them, or a single error message. Text in memory goes through readBankManifestText, which is also
 * given the file name to show in errors and the folder that relative bank files are resolved
 * against; readBankManifest gets a path on disk instead. Success leaves the results in the
 * BankManifest, while failure is judged by the returned false and the error string. Melodic
 * programs and percussion keys share one slot numbering, with key k at slot 128 + k.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/banks/BankManifest.h"

namespace {

std::vector<uint16_t> span(uint16_t first, uint16_t last)
{
    std::vector<uint16_t> slots;
    // Both ends are included, and a first above last gives an empty list. The counter is wider
    // than the slots so that a last of 65535 still ends the loop instead of wrapping to 0.
    for (uint32_t slot = first; slot <= last; ++slot)
        slots.push_back(static_cast<uint16_t>(slot));
    return slots;
}

TEST(BankManifest, ReadsBankPartRangeFormatAndFile)
{
    // The comment and the blank line count as lines, which makes the first bank line number 3. The
    // rest varies the layout: leading blanks, a tab, a DOS line end, a trailing comment, and a #
    // inside quotes that belongs to the file name.
    const std::string text = "# Doom and a little more\n"
                             "\n"
                             "bank 5 melodic all op2 doom/DOOM2.WAD   # the WAD's GENMIDI lump\n"
                             "bank 5 percussion 35-40,81 op2 doom/DOOM2.WAD\r\n"
                             "  bank 49 melodic 9,7 sbi \"my games/piano #1.sbi\"\n"
                             "bank 12\tpercussion 3-3 gtl /games/SAMPLE.AD\n";
    BankManifest manifest;
    std::string error;
    ASSERT_TRUE(readBankManifestText(text, "games/m.txt", "games", manifest, error)) << error;
    ASSERT_EQ(manifest.lines.size(), 4u);
    const ManifestLine& melodic = manifest.lines[0];
    EXPECT_EQ(melodic.lineNumber, 3u);
    EXPECT_EQ(melodic.bank, 5u);
    EXPECT_EQ(melodic.part, BankRole::Melodic);
    EXPECT_EQ(melodic.slots, span(0, 127));
    EXPECT_EQ(melodic.format, BankFormat::DmxOp2);
    EXPECT_EQ(melodic.fileName, "doom/DOOM2.WAD");
    EXPECT_EQ(melodic.path, "games/doom/DOOM2.WAD");
    EXPECT_EQ(melodic.where(manifest.fileName), "games/m.txt:3");

    // Keys 35-40 become slots 163 to 168, and key 81 becomes slot 209.
    std::vector<uint16_t> drums = span(128 + 35, 128 + 40);
    drums.push_back(128 + 81);
    EXPECT_EQ(manifest.lines[1].part, BankRole::Percussion);
    EXPECT_EQ(manifest.lines[1].slots, drums);
    EXPECT_EQ(manifest.lines[1].fileName, "doom/DOOM2.WAD");  // the DOS line end is no part of it

    // The manifest says 9,7, but the slots come out in ascending order.
    EXPECT_EQ(manifest.lines[2].slots, (std::vector<uint16_t>{7, 9}));
    EXPECT_EQ(manifest.lines[2].path, "games/my games/piano #1.sbi");
    EXPECT_EQ(manifest.lines[2].format, BankFormat::Sbi);
    EXPECT_EQ(manifest.lines[3].slots, (std::vector<uint16_t>{131}));
    // An absolute path stays as written; the folder goes in front of relative ones only.
    EXPECT_EQ(manifest.lines[3].path, "/games/SAMPLE.AD");
    // The lines name banks 5, 5, 49 and 12 in that order; banks() gives each once, ascending.
    EXPECT_EQ(manifest.banks(), (std::vector<uint32_t>{5, 12, 49}));
}

TEST(BankManifest, AnErrorNamesTheManifestAndTheLine)
{
    // One character over the limit of 255. The string must outlive the cases below, which keep
    // only its c_str() pointer.
    const std::string longName = "bank 5 name " + std::string(256, 'x');
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"bank 52 melodic all op2 x", "\"52\" is no bank number from 0 to 51"},
        {"bank -1 melodic all op2 x", "\"-1\" is no bank number from 0 to 51"},
        {"bank 5 drums all op2 x", "\"drums\" is neither melodic nor percussion"},
        {"bank 5 melodic 0-128 op2 x", "\"0-128\" is no range: \"all\" or numbers and spans from 0 to 127, like 0-31,40"},
        {"bank 5 melodic 9-3 op2 x", "\"9-3\" is no range: \"all\" or numbers and spans from 0 to 127, like 0-31,40"},
        {"bank 5 melodic 3, op2 x", "\"3,\" is no range: \"all\" or numbers and spans from 0 to 127, like 0-31,40"},
        {"bank 5 melodic ,3 op2 x", "\",3\" is no range: \"all\" or numbers and spans from 0 to 127, like 0-31,40"},
        {"bank 5 melodic all wav x", "\"wav\" is no bank format (gtl, op2, bnk, hmi, hmi-drums, ibk, ibk-drums, sbi)"},
        {"bank 5 melodic all sbi my piano.sbi", "\"piano.sbi\" follows the file name (a name with blanks goes in double quotes)"},
        {"bank 5 melodic all sbi \"my piano.sbi", "a double quote is not closed"},
        {"bank 5 melodic all sbi \"\"", "the file name is empty"},
        {"bank 5 melodic all sbi", "a line is \"bank N melodic|percussion RANGE FORMAT FILE\" or \"bank N name TEXT\""},
        {"banks 5 melodic all sbi x", "a line is \"bank N melodic|percussion RANGE FORMAT FILE\" or \"bank N name TEXT\""},
        {"bank 52 name x", "\"52\" is no bank number from 0 to 51"},
        {"bank 5 name", "the name is missing"},
        {"bank 5 name My Doom", "\"Doom\" follows the name (a name with blanks goes in double quotes)"},
        {"bank 5 name \"\"", "a bank's name has 1 to 255 characters"},
        {longName.c_str(), "a bank's name has 1 to 255 characters"},
        {"bank 5 name \"caf\xC3\xA9\"", "a bank's name holds printable ASCII characters only"},
    };
    for (const Case& c : cases) {
        BankManifest manifest;
        std::string error;
        const std::string text = "bank 1 melodic all hmi MELODIC.BNK\n" + std::string(c.line) + "\n";
        EXPECT_FALSE(readBankManifestText(text, "m.txt", ".", manifest, error)) << c.line;
        EXPECT_EQ(error, "m.txt:2: " + std::string(c.error));
        // The valid first line must not show up either: a failed read hands out no partial result.
        EXPECT_TRUE(manifest.lines.empty()) << c.line;
    }
}

// A name is for bank files: the bank keeps its instruments unless a line fills it.
TEST(BankManifest, ANameLineNamesABankAndFillsNone)
{
    BankManifest manifest;
    std::string error;
    ASSERT_TRUE(readBankManifestText("bank 5 name \"Doom II  (mine)\"\nbank 5 name Doom\nbank 7 name Warcraft\n", "m.txt",
                                     ".", manifest, error)) << error;
    // Names alone make a valid manifest, yet they add nothing to lines or to banks().
    EXPECT_TRUE(manifest.lines.empty());
    EXPECT_TRUE(manifest.banks().empty());
    ASSERT_EQ(manifest.names.size(), 3u);
    EXPECT_EQ(manifest.names[0].text, "Doom II  (mine)");
    // Bank 5 is named twice and both names are kept in manifest order, each with its own line
    // number.
    EXPECT_EQ(manifest.names[1].lineNumber, 2u);
    EXPECT_EQ(manifest.names[2].bank, 7u);
}

TEST(BankManifest, AManifestMustNameAFileAndExist)
{
    BankManifest manifest;
    std::string error;
    EXPECT_FALSE(readBankManifestText("# nothing yet\n\n", "m.txt", ".", manifest, error));
    // The error concerns the manifest as a whole, so it carries no line number.
    EXPECT_EQ(error, "m.txt: names no bank file");
    EXPECT_FALSE(readBankManifest("/nonexistent/m.txt", manifest, error));
    EXPECT_EQ(error, "/nonexistent/m.txt: cannot be opened: No such file or directory");
}

TEST(BankManifest, TheCommittedExampleReads)
{
    const std::string folder = TONVEX_SOURCE_DIR "/fm/banks/sources";
    BankManifest manifest;
    std::string error;
    ASSERT_TRUE(readBankManifest(folder + "/example-manifest.txt", manifest, error)) << error;
    EXPECT_FALSE(manifest.lines.empty());
    // The folder comes from the manifest's own path here, since the caller passes none.
    for (const ManifestLine& line : manifest.lines)
        EXPECT_EQ(line.path, folder + "/" + line.fileName);
}

} // namespace
