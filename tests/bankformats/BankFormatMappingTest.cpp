/*
 * Checks how transpositions and fixed notes are split between the one-byte note mapping and
 * fineTune, and how that split is then applied to instruments of one or two operator pairs. The
 * expected splits are also played back through a local copy of the mapping rule, so a split has to
 * give the right note as well as the expected numbers. The rest covers the joining of four-op
 * halves, with the remarks it leaves, and the cleaning of stored names.
 */
#include <gtest/gtest.h>

#include "tools/banks/BankFormatMapping.h"

namespace {

// The note the player sounds for a key, by the tables' mapping rule, plus the fineTune.
int soundedNote(const NoteShift& shift, int key)
{
    // Mapping 140 on key 60 gives 60 - (140 - 128) = 48, while mapping 83 gives 83 on any key.
    const int m = shift.noteMapping;
    const int note = m == 0 ? key : m < 20 ? key + m : m < 128 ? m : key - (m - 128);
    return note + shift.fineTune;
}

TEST(BankFormatMapping, TranspositionsSoundTheShiftedKey)
{
    struct Case {
        int semitones;
        uint8_t mapping;
        int fineTune;
    };
    // The rows sit on both sides of each limit. For -300 the mapping 255 takes 127 semitones and
    // fineTune the other 173, so key 60 sounds at 60 - 127 - 173 = -240.
    const Case cases[] = {
        {0, 0, 0},       {1, 1, 0},     {19, 19, 0},       // raises up to 19 are mappings
        {20, 0, 20},     {127, 0, 127},                    // beyond, 20 would be a fixed note
        {-1, 129, 0},    {-12, 140, 0}, {-127, 255, 0},   // every drop fits the downward mapping
        {-128, 255, -1}, {-300, 255, -173},                // the rest of a longer drop in fineTune
    };
    for (const Case& c : cases) {
        const NoteShift shift = shiftForTransposition(c.semitones);
        EXPECT_EQ(shift.noteMapping, c.mapping) << c.semitones;
        EXPECT_EQ(shift.fineTune, c.fineTune) << c.semitones;
        EXPECT_EQ(soundedNote(shift, 60), 60 + c.semitones) << c.semitones;
    }
}

TEST(BankFormatMapping, FixedNotesSoundWhateverTheKey)
{
    struct Case {
        int note;
        uint8_t mapping;
        int fineTune;
    };
    // Fixed mappings run from 20 to 127. A note outside takes the nearer end and leaves the
    // difference to fineTune: 19 is 20 - 1, and 200 is 127 + 73.
    const Case cases[] = {{20, 20, 0}, {83, 83, 0}, {127, 127, 0}, {19, 20, -1}, {0, 20, -20}, {200, 127, 73}};
    for (const Case& c : cases) {
        const NoteShift shift = shiftForFixedNote(c.note);
        EXPECT_EQ(shift.noteMapping, c.mapping) << c.note;
        EXPECT_EQ(shift.fineTune, c.fineTune) << c.note;
        for (int key : {0, 35, 127})
            EXPECT_EQ(soundedNote(shift, key), c.note) << c.note << " on key " << key;
    }
}

TEST(BankFormatMapping, ShiftsGoOnBothPairsAndAreClampedWithANote)
{
    SourceInstrument instrument;
    instrument.first.fineTune = 100;
    std::string remarks;
    // The second pair differs from the first in its first byte and its fineTune, so the two are
    // joined as four-op.
    joinFourOp(instrument, OperatorPair{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -5}, remarks);
    ASSERT_TRUE(instrument.fourOp);
    // 40 is too large for a raising mapping and goes wholly into fineTune. The first pair reaches
    // 100 + 40 = 140 and is cut to 127; the second reaches -5 + 40 = 35 and leaves no remark.
    applyNoteShift(instrument, shiftForTransposition(40), remarks);
    EXPECT_EQ(instrument.noteMapping, 0);
    EXPECT_EQ(instrument.first.fineTune, 127);
    EXPECT_EQ(instrument.second.fineTune, 35);
    EXPECT_EQ(remarks, "a shift of 140 semitones is held as 127");
}

TEST(BankFormatMapping, HalvesThatClampingMakesEqualBecomeTwoOp)
{
    SourceInstrument instrument;
    instrument.first.fineTune = 120;
    OperatorPair second = instrument.first;
    second.fineTune = 125;
    std::string remarks;
    joinFourOp(instrument, second, remarks);
    ASSERT_TRUE(instrument.fourOp);
    // The halves differ only in fineTune. 120 + 30 and 125 + 30 are both cut to 127, which removes
    // that difference, so identity has to be tested again after the shift.
    applyNoteShift(instrument, shiftForTransposition(30), remarks);
    EXPECT_FALSE(instrument.fourOp);
    EXPECT_EQ(instrument.first.fineTune, 127);
    EXPECT_EQ(remarks, "a shift of 150 semitones is held as 127; a shift of 155 semitones is held as 127; its two "
                       "halves became identical: kept as two-op");
}

TEST(BankFormatMapping, IdenticalHalvesStayTwoOp)
{
    SourceInstrument instrument;
    instrument.first = {0x21, 0xF0, 0xF3, 0, 0x21, 0xF1, 0xF4, 0, 0x10, 0, 0x0A, 0};
    std::string remarks;
    joinFourOp(instrument, instrument.first, remarks);
    EXPECT_FALSE(instrument.fourOp);
    EXPECT_EQ(remarks, "its two halves are identical: kept as two-op");
}

TEST(BankFormatMapping, StoredNamesEndAtTheFirstNulOrTheFieldAndArePrintable)
{
    // All nine bytes are used and no NUL follows, so only the length ends the name.
    const uint8_t full[] = {'P', 'I', 'A', 'N', 'O', '1', '2', '3', '4'};
    EXPECT_EQ(storedName(full, sizeof full), "PIANO1234");
    const uint8_t ended[] = {'B', 'D', 0, 'X', 'X'};
    EXPECT_EQ(storedName(ended, sizeof ended), "BD");
    // The newline, the byte above ASCII and the backslash each become '?', while '*' and '/' stay.
    const uint8_t odd[] = {'a', '\n', 0xC3, '*', '/', 'b', '\\'};
    EXPECT_EQ(storedName(odd, sizeof odd), "a??*/b?");
}

} // namespace
