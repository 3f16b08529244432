/*
 * Presses the tester's note keys and checks what a press leaves behind: the printed "noteon" line,
 * its place among the chip writes, and the registers written. A key goes to
 * tester.handleTesterKey, which plays the entry at selectedIndex of the list that rebuildList
 * makes for selectedSlot. A test that picks an entry therefore builds the list first, finds the
 * entry with positionOf, and clears the records before the key. The expected frequencies follow
 * 172.001 Hz times two to the power of note / 12, so twelve notes up doubles them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fm/banks/BankTable.h"
#include "fm/banks/BankSet.h"
#include "tester/TesterFixture.h"

namespace {

using TestNoteTest = TesterFixture;
using Write = RecordingMachine::RegisterWrite;

// The number before " Hz" of the last note line.
double printedFrequency(const std::string& output)
{
    // The number starts five characters on, after " for ", and strtod stops at the space before
    // "Hz". Searching from the end finds the last note line even when a list was printed ahead of
    // it; the -1.0 for no match fails a check for a positive frequency.
    const size_t at = output.rfind(" for ");
    return at == std::string::npos ? -1.0 : std::strtod(output.c_str() + at + 5, nullptr);
}

struct NoteKeyCase {
    uint32_t key;
    const char* line;
};

TEST_F(TestNoteTest, NoteKeysPlaySemitonesAboveThirtyEight)
{
    const NoteKeyCase cases[] = {
        {'z', "noteon at 6(0) for 1544.52 Hz\n"},  // note 38
        {'s', "noteon at 6(0) for 1636.36 Hz\n"},  // 39
        {'q', "noteon at 6(0) for 3089.03 Hz\n"},  // 50
        {'2', "noteon at 6(0) for 3272.72 Hz\n"},  // 51
        {'p', "noteon at 6(0) for 7783.87 Hz\n"},  // 66
    };
    for (const NoteKeyCase& c : cases) {
        clearRecords();
        tester.handleTesterKey(c.key);
        // The first key also prints the instrument list, so only the end of the output can be
        // compared.
        EXPECT_TRUE(recording.output.ends_with(c.line)) << static_cast<char>(c.key) << ": " << recording.output;
    }
}

TEST_F(TestNoteTest, FirstNoteKeyBuildsTheListThenPrintsBeforeWriting)
{
    tester.handleTesterKey('z');

    EXPECT_TRUE(recording.output.starts_with("SELECTED GM1\t"));
    // Chip writes come both before and after the note line. The register order in the four-op test
    // below shows that key-offs lead, so the old note is cut before the new one is announced.
    EXPECT_TRUE(transcript.ends_with("\n{flush}{w}noteon at 6(0) for 1544.52 Hz\n{flush}{w}")) << transcript;
}

TEST_F(TestNoteTest, EveryNoteKeyRisesInPitch)
{
    // With the list already built, a key prints nothing ahead of its note line, which the
    // starts_with check relies on.
    tester.rebuildList();
    double previous = 0.0;
    for (size_t i = 0; testerNoteKeys[i] != '\0'; ++i) {
        clearRecords();
        tester.handleTesterKey(static_cast<unsigned char>(testerNoteKeys[i]));
        ASSERT_TRUE(recording.output.starts_with("noteon at 6(0) for ")) << testerNoteKeys[i];
        const double frequency = printedFrequency(recording.output);
        EXPECT_GT(frequency, previous) << testerNoteKeys[i];
        previous = frequency;
    }
}

TEST_F(TestNoteTest, PercussionSlotPlaysItsOwnKeyForEveryNoteKey)
{
    tester.selectedSlot = 163;  // key 35, entry 127 transposes by 16 to note 51
    tester.rebuildList();
    for (size_t i = 0; testerNoteKeys[i] != '\0'; ++i) {
        clearRecords();
        tester.handleTesterKey(static_cast<unsigned char>(testerNoteKeys[i]));
        EXPECT_EQ(recording.output, "noteon at 6(127) for 3272.72 Hz\n") << testerNoteKeys[i];
    }
}

TEST_F(TestNoteTest, FixedMappingPlaysOneNoteForEveryKey)
{
    tester.rebuildList();
    tester.selectedIndex = positionOf(BlankInstrument);
    for (uint32_t key : {'z', 'm', 'p'}) {
        clearRecords();
        tester.handleTesterKey(key);
        EXPECT_EQ(recording.output, "noteon at 6(192) for 20780.4 Hz\n") << static_cast<char>(key);
    }
}

TEST_F(TestNoteTest, NoteMappedBelowZeroIsPlayedUnclamped)
{
    // A program slot of some bank whose entry drops "z" (note 38) below note 0.
    uint32_t slot = SlotCount;
    uint16_t entry = 0;
    for (uint32_t bank = 0; bank < BankCount && slot == SlotCount; ++bank)
        for (uint32_t s = 0; s < 128 && slot == SlotCount; ++s) {
            const uint16_t candidate = builtInBanks().instrumentFor(bank, s);
            // A mapping above 128 lowers the key by the excess, so note 38 falls below 0 only for
            // mappings above 166: 167 gives 38 - 39 = -1.
            if (instrumentEntries[candidate].noteMapping > 128 + 38) {
                slot = s;
                entry = candidate;
            }
        }
    ASSERT_LT(slot, SlotCount) << "no program slot maps note 38 below 0";
    tester.selectedSlot = slot;
    tester.rebuildList();
    tester.selectedIndex = positionOf(entry);
    // The list shows the drop, not the stored value.
    char mappingText[8];
    std::snprintf(mappingText, sizeof mappingText, "-%-2d", instrumentEntries[entry].noteMapping - 128);
    // The header takes the first output line, so list position i is printed on line i + 1.
    EXPECT_TRUE(outputLines()[tester.selectedIndex + 1].starts_with(mappingText)) << mappingText;
    clearRecords();

    tester.handleTesterKey('z');

    // Note 0 would give 172.001; a negative note lies below it, above nothing.
    const double frequency = printedFrequency(recording.output);
    EXPECT_GT(frequency, 0.0) << recording.output;
    EXPECT_LT(frequency, 172.0) << recording.output;
}

TEST_F(TestNoteTest, FourOpNoteThenTwoOpNoteCutsChannelsZeroAndThree)
{
    tester.rebuildList();
    tester.selectedIndex = positionOf(649);
    clearRecords();

    tester.handleTesterKey('z');

    EXPECT_EQ(recording.output, "noteon at 0(598) and 3(599) for 1544.52 Hz\n");
    const std::vector<uint16_t> fourOpRegisters = {
        0xB0, 0xB3, 0xB6,                                      // key-offs
        0x20, 0x23, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3,        // pair 598 on channel 0
        0x40, 0x43, 0xC0, 0xA0, 0xB0,                          // volume, pan, key-on
        0x28, 0x2B, 0x68, 0x6B, 0x88, 0x8B, 0xE8, 0xEB,        // pair 599 on channel 3
        0x48, 0x4B, 0xC3, 0xA3, 0xB3,
    };
    std::vector<uint16_t> registers;
    for (const Write& write : machine.registerWrites)
        registers.push_back(write.reg);
    ASSERT_EQ(registers, fourOpRegisters);
    const std::vector<Write>& writes = machine.registerWrites;
    // With the stored level 0x8F: 0xBF - 61 + 15 * 61 / 63 = 130 + 14 = 144, which is 0x90.
    EXPECT_EQ(writes[11], (Write{0x40, 0x90}));  // 0x8F at level 61
    EXPECT_EQ(writes[13], (Write{0xC0, 0x38}));  // pair 598 connection with both outputs
    // 772 is 0x304, so 0xA0 takes 0x04; 0xB0 takes the key bit 0x20, block 1 as 0x04 and the top
    // bits 3, together 0x27.
    EXPECT_EQ(writes[14], (Write{0xA0, 0x04}));  // F-number 772, block 1
    EXPECT_EQ(writes[15], (Write{0xB0, 0x27}));
    EXPECT_EQ(writes[26], (Write{0xC3, 0x39}));
    EXPECT_EQ(writes[28], (Write{0xB3, 0x27}));

    tester.selectedIndex = positionOf(0);
    clearRecords();
    tester.handleTesterKey('z');

    EXPECT_EQ(recording.output, "noteon at 6(0) for 1544.52 Hz\n");
    // The key-offs repeat 0x27 without the key bit 0x20, giving 0x07 on channels 0 and 3; channel
    // 6 has not sounded yet and gets 0x00. Without them the four-op note would go on under the
    // two-op note, which plays on channel 6.
    const std::vector<Write> twoOpWrites = {
        {0xB0, 0x07}, {0xB3, 0x07}, {0xB6, 0x00},
        {0x30, 0x01}, {0x33, 0x01}, {0x70, 0xF2}, {0x73, 0xF2}, {0x90, 0xF4}, {0x93, 0xF7}, {0xF0, 0x00}, {0xF3, 0x00},
        {0x50, 0x90}, {0x53, 0x07}, {0xC6, 0x38}, {0xA6, 0x04}, {0xB6, 0x27},
    };
    EXPECT_EQ(machine.registerWrites, twoOpWrites);
}

} // namespace
