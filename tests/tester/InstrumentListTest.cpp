/*
 * Checks the tester's instrument list: the text printed, how keys move through slots and
 * instruments, and what reaches the chip. rebuildList prints a header and one line for each
 * distinct instrument of selectedSlot, fills instrumentList and silences the chip. A slot key
 * changes selectedSlot and builds a new list; an instrument key moves selectedIndex and prints the
 * same list again, leaving the chip alone. The fixture records text and register writes, and
 * clearRecords drops the earlier ones so that a test can judge the next keys alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fm/banks/BankTable.h"
#include "tester/TesterFixture.h"

namespace {

using InstrumentListTest = TesterFixture;

bool containsLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The bank numbers after the last tab of a list line.
std::vector<uint32_t> banksOfLine(const std::string& line)
{
    // The marked line has one tab and the others have two, because the arrow takes the place of
    // the first. The last tab comes before the banks in both.
    std::istringstream numbers(line.substr(line.rfind('\t') + 1));
    std::vector<uint32_t> banks;
    for (uint32_t bank; numbers >> bank;)
        banks.push_back(bank);
    return banks;
}

TEST_F(InstrumentListTest, SlotZeroListsEveryDistinctInstrumentWithItsBanks)
{
    tester.rebuildList();

    const std::vector<std::string> lines = outputLines();
    // One header and 26 instruments.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], std::string("SELECTED GM1\t") + TesterHelpText);
    EXPECT_EQ(lines[1], "      ->0\t 0 7 25 26 45 51");
    EXPECT_TRUE(containsLine(lines, "      \t2\t 29"));
    EXPECT_TRUE(containsLine(lines, "      \t170\t 1"));
    EXPECT_TRUE(containsLine(lines, "=83   \t198\t 21"));
    EXPECT_TRUE(containsLine(lines, "   [2]\t649\t 8 18 27 31 36 46 47"));

    // Ascending distinct entries, and every bank named on exactly one line.
    EXPECT_TRUE(std::is_sorted(tester.instrumentList.begin(), tester.instrumentList.end()));
    // Sorted order would still allow equal neighbours; 26 different values among the entries rule
    // them out.
    EXPECT_EQ(std::set<uint32_t>(tester.instrumentList.begin(), tester.instrumentList.end()).size(), 26u);
    // A multiset keeps repeats, so a bank named on two lines would push the size past BankCount.
    // With the lowest and highest number and the distinct count, this shows each bank from 0 to
    // BankCount - 1 exactly once.
    std::multiset<uint32_t> banks;
    for (size_t k = 1; k < lines.size(); ++k)
        for (uint32_t bank : banksOfLine(lines[k]))
            banks.insert(bank);
    ASSERT_EQ(banks.size(), BankCount);
    EXPECT_EQ(*banks.begin(), 0u);
    EXPECT_EQ(*banks.rbegin(), BankCount - 1);
    EXPECT_EQ(std::set<uint32_t>(banks.begin(), banks.end()).size(), BankCount);
}

TEST_F(InstrumentListTest, PercussionSlotShowsKeyAndTransposition)
{
    // Slots from 128 up are percussion and are shown less 128: 163 - 128 = 35, hence GP35.
    tester.selectedSlot = 163;
    tester.rebuildList();

    const std::vector<std::string> lines = outputLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string("SELECTED GP35\t") + TesterHelpText);
    EXPECT_EQ(lines[1], "+16   ->127\t 0 8 9 16 18 25 26 27 29 30");
}

TEST_F(InstrumentListTest, HeaderInWhiteListInGreyFlushedBeforeTheChipIsSilenced)
{
    tester.rebuildList();

    const std::string header = std::string("{a15}SELECTED GM1\t") + TesterHelpText + "\n{a7}";
    EXPECT_TRUE(transcript.starts_with(header)) << transcript;
    // Text and chip writes share one transcript, so their order can be checked. A whole run of
    // register writes shows as a single {w}.
    EXPECT_TRUE(transcript.ends_with("\n{flush}{w}")) << transcript;
    EXPECT_EQ(screenLog.attribute, 7);
    // Every channel keyed off, in both register sets.
    for (uint16_t channel = 0; channel < 9; ++channel) {
        EXPECT_EQ(writesTo(0xB0 + channel), 1u) << channel;
        EXPECT_EQ(writesTo(0x1B0 + channel), 1u) << channel;
    }
}

TEST_F(InstrumentListTest, FirstKeyPlusShowsSlotOne)
{
    tester.handleTesterKey('+');

    // The slot moves before any list exists, so slot 0 is never printed and the chip is silenced
    // just once.
    EXPECT_EQ(tester.selectedSlot, 1u);
    EXPECT_EQ(tester.selectedIndex, 0u);
    EXPECT_TRUE(recording.output.starts_with(std::string("SELECTED GM2\t") + TesterHelpText + "\n"));
    EXPECT_EQ(writesTo(0xB0), 1u);
}

TEST_F(InstrumentListTest, FirstKeyStarPrintsSlotZeroTwiceMarkerMoved)
{
    tester.handleTesterKey('*');

    const std::vector<std::string> lines = outputLines();
    // The first key builds the list for slot 0, 27 lines, and then prints it again with the marker
    // on the next instrument. Line k of the first print is therefore line k + 27 of the second.
    ASSERT_EQ(lines.size(), 54u);
    EXPECT_EQ(lines[0], lines[27]);
    EXPECT_EQ(lines[1], "      ->0\t 0 7 25 26 45 51");
    EXPECT_EQ(lines[2], "      \t2\t 29");
    EXPECT_EQ(lines[28], "      \t0\t 0 7 25 26 45 51");
    EXPECT_EQ(lines[29], "      ->2\t 29");
    for (size_t k = 3; k < 27; ++k)
        EXPECT_EQ(lines[k], lines[k + 27]);
    EXPECT_EQ(tester.selectedIndex, 1u);
    // Only the first list silenced the chip.
    EXPECT_EQ(writesTo(0xB0), 1u);
}

struct SlotStep {
    uint32_t startSlot;
    uint32_t key;
    uint32_t slot;
    const char* header;
};

TEST_F(InstrumentListTest, SlotKeysWrapAtBothEnds)
{
    // Melodic slots 0 to 127 are shown counting from 1 and percussion slots 128 to 255 counting
    // from 0, so going from 127 to 128 leads from GM128 to GP0.
    const SlotStep steps[] = {
        {0, '-', 255, "SELECTED GP127"}, {0, 'D', 255, "SELECTED GP127"}, {0, 'K', 255, "SELECTED GP127"},
        {127, '+', 128, "SELECTED GP0"}, {127, 'C', 128, "SELECTED GP0"}, {127, 'M', 128, "SELECTED GP0"},
        {255, '+', 0, "SELECTED GM1"},   {128, '-', 127, "SELECTED GM128"},
    };
    for (const SlotStep& step : steps) {
        tester.selectedSlot = step.startSlot;
        tester.rebuildList();
        // Moves the marker off the first instrument, so that index 0 afterwards shows that the
        // slot key reset it.
        tester.handleTesterKey('*');
        clearRecords();

        tester.handleTesterKey(step.key);

        const std::string context = std::to_string(step.startSlot) + " key " + static_cast<char>(step.key);
        EXPECT_EQ(tester.selectedSlot, step.slot) << context;
        EXPECT_EQ(tester.selectedIndex, 0u) << context;
        EXPECT_TRUE(recording.output.starts_with(std::string(step.header) + "\t")) << context;
        // A new slot means a new list, and building one silences the chip, so there must be
        // writes.
        EXPECT_FALSE(machine.registerWrites.empty()) << context;
    }
}

TEST_F(InstrumentListTest, InstrumentKeysWrapAtBothEnds)
{
    // As the first key, this builds the list at index 0 and steps back from there, which wraps to
    // the last entry.
    tester.handleTesterKey('/');
    const uint32_t last = static_cast<uint32_t>(tester.instrumentList.size()) - 1;
    EXPECT_EQ(tester.selectedIndex, last);
    EXPECT_NE(outputLines().back().find("->"), std::string::npos);

    // Each step starts where the one before ended, so every key here crosses an end: B, P and * go
    // forward from the last entry to 0, H and A back from 0 to the last.
    const std::pair<uint32_t, uint32_t> steps[] = {{'B', 0}, {'H', last}, {'P', 0}, {'A', last}, {'*', 0}};
    for (const auto& [key, index] : steps) {
        tester.handleTesterKey(key);
        EXPECT_EQ(tester.selectedIndex, index) << static_cast<char>(key);
    }
}

TEST_F(InstrumentListTest, InstrumentKeysLeaveASoundingNoteAlone)
{
    // The note key must leave a list behind: otherwise the first key below would build one,
    // silencing the chip and printing the list twice.
    tester.handleTesterKey('z');
    clearRecords();

    for (uint32_t key : {'*', '/', 'A', 'B', 'H', 'P'})
        tester.handleTesterKey(key);

    EXPECT_TRUE(machine.registerWrites.empty());
    // Each of the six keys prints the header and every instrument once.
    EXPECT_EQ(outputLines().size(), 6 * (tester.instrumentList.size() + 1));
}

TEST_F(InstrumentListTest, EscapeAndCtrlCRequestQuitAndNothingElse)
{
    for (uint32_t key : {0x1Bu, 0x03u}) {
        // Cleared each time, so that the second key has to set the flag itself.
        flags.quitRequested = false;
        tester.handleTesterKey(key);
        EXPECT_TRUE(flags.quitRequested) << key;
        EXPECT_FALSE(flags.tsrRequested) << key;
    }
    EXPECT_TRUE(recording.output.empty());
    EXPECT_TRUE(machine.registerWrites.empty());
}

TEST_F(InstrumentListTest, OtherKeysAreIgnored)
{
    // 0 precedes an extended key; lower-case navigation letters, upper-case note letters and the
    // digits outside the note keys do nothing; codes past a byte match nothing.
    const uint32_t keys[] = {0, 'a', 'f', 'k', 'l', 'Q', 'Z', 'E', '1', '4', '8', '\r', ' ', 0xE0, 0xFF,
                             0x100 + 'z', 0x100 + '+', 0x100 + 0x1B};
    for (uint32_t key : keys)
        tester.handleTesterKey(key);

    EXPECT_TRUE(recording.output.empty());
    EXPECT_TRUE(machine.registerWrites.empty());
    // An ignored key doesn't even build the first list, as + or * would.
    EXPECT_TRUE(tester.instrumentList.empty());
    EXPECT_FALSE(flags.quitRequested);
    EXPECT_EQ(tester.selectedSlot, 0u);
}

} // namespace
