/*
 * Text bank sources go through the reader and the assembler, and the tests check how entries and
 * pairs are numbered, or which message a refused source gives. Shared records supply three pairs
 * and three instruments; a helper adds a blank instrument pinned to a chosen index and a bare line
 * for each bank the test leaves out. The blank's index in the text and the one handed to the
 * assembler have to agree. The last test needs no tables: it checks which key a slot is measured
 * at.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/banks/BankSources.h"
#include "tools/banks/TableAssembly.h"

namespace {

// Fixed durations keep these tables from being measured.
constexpr const char* Records =
    "pair p  01 F2 F4 00  01 F2 F7 00  8F 06  08\n"
    "pair q  02 F3 F5 01  03 F4 F6 02  10 20  01\n"
    "pair r  02 F3 F5 01  03 F4 F6 02  10 20  01 tune 12\n"
    "instrument a p keyon 100 release 10\n"
    "instrument b q keyon 200 release 20\n"
    "instrument c p r keyon 300 release 30\n";

// The text must define the banks below firstMissing itself: with 2 it brings banks 0 and 1, and
// the loop adds bare lines from bank 2 up to BankCount - 1.
std::string withBlankAndBanks(const std::string& text, uint32_t firstMissing, uint16_t blankIndex = 2)
{
    std::string full = std::string(Records) + "pair blank 27 62 FE 00 0A 95 D9 03 00 07 08\n" +
                       "instrument blank blank map 83 keyon 273 release 273 at " + std::to_string(blankIndex) + "\n" +
                       text;
    for (uint32_t bank = firstMissing; bank < BankCount; ++bank)
        full += "bank " + std::to_string(bank) + "\n";
    return full;
}

bool assemble(const std::string& text, AssembledTables& tables, std::string& error, uint16_t blankIndex = 2)
{
    BankSources sources;
    if (!readBankSourceText(text, "test.txt", ".", sources, error))
        return false;
    return assembleTables(sources, MeasurementOptions{}, tables, error, blankIndex);
}

TEST(TableAssembly, DuplicatesAcrossBanksShareRecordsNumberedInOrderOfFirstUse)
{
    // Slots are walked in order: b is met first and gets 0, a gets 1, and c skips the pinned 2 and
    // gets 3. Key 35 lands in slot 128 + 35 = 163.
    const std::string text = "bank 0\n  program 0 = b\n  program 1 = a\n  program 2 = c\n"
                             "bank 1\n  programs 0-127 = a\n  key 35 = b\n";
    AssembledTables tables;
    std::string error;
    ASSERT_TRUE(assemble(withBlankAndBanks(text, 2), tables, error)) << error;
    // Entries: b, a, the blank (pinned at 2), c.
    ASSERT_EQ(tables.entries.size(), 4u);
    EXPECT_EQ(tables.banks[0][0], 0);
    EXPECT_EQ(tables.banks[0][1], 1);
    EXPECT_EQ(tables.banks[0][2], 3);
    EXPECT_EQ(tables.banks[0][3], 2);  // empty slots play the blank instrument
    EXPECT_EQ(tables.banks[1][127], 1);
    EXPECT_EQ(tables.banks[1][163], 0);
    EXPECT_EQ(tables.banks[51][0], 2);
    // Pairs in entry order: q (b), p (a, c's first half), blank, r (c's second half).
    ASSERT_EQ(tables.pairs.size(), 4u);
    const InstrumentEntry& c = tables.entries[3];
    EXPECT_EQ(c.firstPair, tables.entries[1].firstPair);
    // r has the same bytes as q but a tune of 12, so it stays a record of its own, after q at 0, p
    // at 1 and the blank at 2.
    EXPECT_EQ(c.secondPair, 3);
    EXPECT_EQ(tables.pairs[3].fineTune, 12);
    EXPECT_EQ(tables.entries[0].keyOnMs, 200);
    EXPECT_EQ(tables.entries[0].releaseMs, 20);
}

TEST(TableAssembly, PinnedRecordsTakeTheirIndicesAndTheOthersFillTheGaps)
{
    const std::string text = "pair pinned 11 F2 F4 00 01 F2 F7 00 8F 06 08 at 0\n"
                             "instrument d q keyon 5 release 5 at 1\n"
                             "bank 0\n  program 0 = a\n  program 1 = b\n  program 2 = d\n";
    AssembledTables tables;
    std::string error;
    ASSERT_TRUE(assemble(withBlankAndBanks(text, 1), tables, error)) << error;
    EXPECT_EQ(tables.banks[0][0], 0);
    // a took 0, d holds 1 and the blank holds 2, so 3 is the first index left for b.
    EXPECT_EQ(tables.banks[0][1], 3);
    EXPECT_EQ(tables.banks[0][2], 1);
    EXPECT_EQ(tables.pairs[0].modulatorFlags, 0x11);  // pinned though no entry uses it
}

TEST(TableAssembly, ClashingPinsGapsAndMissingPiecesAreRefused)
{
    struct RefusedCase {
        std::string text;
        uint16_t blankIndex;
        std::string message;
    };
    // In the second case e copies d with the same durations, so both are one entry with two pins.
    // In the third only a and the blank exist, far short of index 9; in the fourth p, s and the
    // blank make three pairs, short of index 6.
    const RefusedCase cases[] = {
        {"instrument d q keyon 5 release 5 at 2\nbank 0\n  program 0 = d\n", 2,
         "two different instrument entries are pinned at 2"},
        {"instrument d q keyon 5 release 5 at 1\ninstrument e from d keyon 5 release 5 at 3\nbank 0\n  program 0 = d\n", 2,
         "one of the instrument entries is pinned at both 1 and 3"},
        {"bank 0\n  program 0 = a\n", 9, "only 2 instrument entries: not enough to reach the one pinned at 9"},
        {"pair s 11 F2 F4 00 01 F2 F7 00 8F 06 08 at 6\nbank 0\n  program 0 = a\n", 1,
         "only 3 operator pairs: not enough to reach the one pinned at 6"},
        {"instrument twin p p keyon 1 release 1\nbank 0\n  program 0 = twin\n", 1, "has two identical pairs"},
    };
    for (const RefusedCase& c : cases) {
        AssembledTables tables;
        std::string error;
        const uint32_t firstMissing = c.text.find("bank 0") != std::string::npos ? 1 : 0;
        EXPECT_FALSE(assemble(withBlankAndBanks(c.text, firstMissing, c.blankIndex), tables, error, c.blankIndex))
            << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngave: " << error;
    }
}

TEST(TableAssembly, WithoutAnInstrumentAtTheBlankIndexNothingIsBuilt)
{
    // These records carry no pins, and the empty banks all need a blank to play.
    std::string text = Records;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        text += "bank " + std::to_string(bank) + "\n";
    AssembledTables tables;
    std::string error;
    EXPECT_FALSE(assemble(text, tables, error, BlankInstrument));
    EXPECT_NE(error.find("no instrument is pinned at 198"), std::string::npos) << error;
}

TEST(TableAssembly, MeasuredKeyIsMiddleCForProgramsAndTheKeyForDrums)
{
    EXPECT_EQ(measuredKeyOf(0), 60);
    EXPECT_EQ(measuredKeyOf(127), 60);
    EXPECT_EQ(measuredKeyOf(128 + 35), 35);
    EXPECT_EQ(measuredKeyOf(255), 127);
}

} // namespace
