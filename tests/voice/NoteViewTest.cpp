/*
 * Checks how notes appear on the text screen: which cell, letter and colour they get, and what a
 * cell shows once its note is gone. FM channels choose the row and tones the column, and since
 * columns wrap, different tones can land in one cell. Drawing goes through the screen log, which
 * remembers the shown characters and attributes; the tests read these back or compare the recorded
 * console output.
 */
#include <string>

#include "voice/VoiceFixture.h"

namespace {

struct CellCase {
    uint32_t fmChannel;
    int tone;
    int column;
    int row;
};

struct CellGeometryTest : ::testing::TestWithParam<CellCase> {};

TEST_P(CellGeometryTest, ToneGivesColumnAndChannelGivesRow)
{
    EXPECT_EQ(NoteView::noteColumn(GetParam().tone), GetParam().column);
    EXPECT_EQ(NoteView::channelRow(GetParam().fmChannel), GetParam().row);
}

// The expected columns fit 2 + (tone - 22) mod 77: tone 98 gives 78, and 99 wraps to 2. For tone
// -1 the count starts from 65535, which gives 65. Rows wrap after 54 channels.
INSTANTIATE_TEST_SUITE_P(Cases, CellGeometryTest,
                         ::testing::Values(CellCase{0, 60, 40, 1}, CellCase{17, 22, 2, 18},
                                           CellCase{9, 98, 78, 10}, CellCase{1, 0, 57, 2},
                                           CellCase{2, 99, 2, 3}, CellCase{3, 127, 30, 4},
                                           // Below 0 the tone counts as unsigned 16-bit.
                                           CellCase{4, -1, 65, 5}, CellCase{5, -20, 46, 6},
                                           CellCase{53, 60, 40, 54}, CellCase{54, 60, 40, 1}));

TEST(NoteGlyph, BendSignsOverrideTheSlotLetter)
{
    EXPECT_EQ(NoteView::noteGlyph(-0.5, 0), '<');
    // Any bend above zero counts, however small, while -0.0 compares equal to zero and keeps the
    // letter.
    EXPECT_EQ(NoteView::noteGlyph(1e-9, 0), '>');
    EXPECT_EQ(NoteView::noteGlyph(0.0, 0), slotCategoryLetters[0]);
    EXPECT_EQ(NoteView::noteGlyph(-0.0, 166), slotCategoryLetters[166]);
}

struct NoteViewTest : VoiceFixture {};

TEST_F(NoteViewTest, OneCounterServesBothPalettes)
{
    EXPECT_EQ(noteView.instrumentColour(5), 10);    // first slot, melodic: entry 0
    EXPECT_EQ(noteView.instrumentColour(130), 3);   // second slot, percussion: entry 1
    EXPECT_EQ(noteView.instrumentColour(5), 10);    // kept, not counted again
    EXPECT_EQ(noteView.instrumentColour(6), 12);
    EXPECT_EQ(noteView.instrumentColour(7), 13);
    EXPECT_EQ(noteView.instrumentColour(200), 6);
    EXPECT_EQ(noteView.instrumentColour(255), 7);
    // The counter stands at 6 here and the palettes repeat after six entries, so slot 0 gets the
    // colour of slot 5.
    EXPECT_EQ(noteView.instrumentColour(0), 10);    // seventh slot: entry 0 again
    EXPECT_EQ(noteView.instrumentColour(128), 3);
    EXPECT_EQ(noteView.coloursAssigned, 8u);
}

TEST_F(NoteViewTest, DrawWakesTheDisplayBeforeComparing)
{
    noteView.drawNoteCell(0, 60, 'P', 10);
    EXPECT_EQ(console.display, "{cursor off}\n{at 40,1}{a10}P");
    EXPECT_EQ(gameSteps, 1);

    screenLog.parkCursor();
    console.clear();
    noteView.drawNoteCell(0, 60, 'P', 10);
    EXPECT_EQ(gameSteps, 2);
    // The cell already shows this letter and colour, so nothing is redrawn, but the game step and
    // the cursor change still happen.
    EXPECT_EQ(console.display, "{cursor off}");

    noteView.clearNoteCell(0, 60);
    EXPECT_EQ(console.display, "{cursor off}{at 40,1}{a1}.");
}

TEST_F(NoteViewTest, NotesSharingAColumnRestoreTheSameCell)
{
    noteView.drawNoteCell(17, 22, 'P', 10);
    // Tones 22 and 99 both fall in column 2, so the later note overwrites the earlier one.
    noteView.drawNoteCell(17, 99, 'D', 3);
    EXPECT_EQ(shownChar(17, 22), 'D');
    noteView.clearNoteCell(17, 22);
    // Clearing doesn't ask which note drew the cell: releasing tone 22 also wipes the letter of
    // tone 99.
    EXPECT_EQ(shownChar(17, 99), '.');
    EXPECT_EQ(shownAttr(17, 99), 1);
}

TEST_F(NoteViewTest, ClearingOverLogTextShowsTheLetterInDarkGrey)
{
    screenLog.printLine("Hello");  // row 1, columns 2-6
    noteView.drawNoteCell(0, 22 + 2, 'P', 10);  // column 4
    EXPECT_EQ(shownChar(0, 24), 'P');
    noteView.clearNoteCell(0, 24);
    EXPECT_EQ(shownChar(0, 24), 'l');
    EXPECT_EQ(shownAttr(0, 24), 8);
}

// A key mapped below 0 is drawn at the right end, and its pedal cell is cleared where it was drawn.
TEST_F(NoteViewTest, NegativeToneIsDrawnAndClearedInOneColumn)
{
    // The pedal must be down before the note goes off; that keeps the user on the channel and puts
    // the mark in the cell.
    midi(9).sustain = 1;
    startNote(sequencer, 9, 35, 100, 128 + 35, pianoIndex, -20);
    EXPECT_EQ(shownChar(0, -20), slotCategoryLetters[128 + 35]);
    refreshNote(sequencer, 9, 35, Off);
    // The column follows the tone, not the key: -20 gives column 46, where key 35 would give 15.
    EXPECT_EQ(shownChar(0, -20), SustainMark);

    releaseSustainedNotes(sequencer, 9, -1);
    EXPECT_EQ(shownChar(0, -20), '.');
    EXPECT_EQ(shownAttr(0, -20), 1);
}

} // namespace
