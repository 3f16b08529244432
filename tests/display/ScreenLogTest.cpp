/*
 * ScreenLog writes to a recording console that turns cursor moves, colours and flushes into text
 * such as {at 4,3} and {a10}, so the tests compare the exact output, including what is left out as
 * redundant. Two pictures of the screen are checked: the log's own characters, and the cells
 * shown, which may have a note drawn over them. Log lines fill rows 1 to 18 and then start again
 * at row 1. The first line printed after the cursor is parked triggers one game step.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/ScreenLog.h"
#include "support/RecordingConsole.h"

namespace {

struct ScreenLogTest : ::testing::Test {
    // Must stay ahead of log, whose construction already prints to this console.
    RecordingConsole recording;
    ScreenLog log{recording.console};
    int gameSteps = 0;

    void SetUp() override
    {
        log.gameStep = [this] { ++gameSteps; };
        recording.clear();
    }
};

TEST(ScreenLogConstruction, PrintsStartupLineInBrightWhite)
{
    RecordingConsole recording;
    ScreenLog log(recording.console);
    EXPECT_EQ(recording.display, "\r{at 0,0}{a15}Hit Ctrl-C to quit\r{flush}");
    EXPECT_EQ(log.attribute, 15);
    EXPECT_TRUE(log.cursorParked);
    EXPECT_EQ(log.gridChars[5][5], '.');
    EXPECT_EQ(log.shownAttrs[5][5], 0);
}

TEST_F(ScreenLogTest, MoveToWritesLineBreaksOnlyDownwards)
{
    log.moveTo(4, 3);
    // From row 0 to row 3 takes three line breaks; the later move up to row 1 needs only the
    // position, and lowestRow keeps the 3.
    EXPECT_EQ(recording.display, "\n\n\n{at 4,3}");
    EXPECT_EQ(log.cursorY, 3);
    EXPECT_EQ(log.lowestRow, 3);
    recording.clear();
    log.moveTo(0, 1);
    EXPECT_EQ(recording.display, "{at 0,1}");
    EXPECT_EQ(log.lowestRow, 3);
}

TEST_F(ScreenLogTest, ShowCellDrawsOnlyChanges)
{
    log.showCell(10, 2, 'A', 10);
    EXPECT_EQ(recording.display, "\n\n{at 10,2}{a10}A");
    EXPECT_EQ(log.cursorX, 11);
    recording.clear();
    log.showCell(10, 2, 'A', 10);
    EXPECT_EQ(recording.display, "");
    EXPECT_EQ(log.cursorX, 11);
    log.setColour(10);
    EXPECT_EQ(recording.display, "");
}

TEST_F(ScreenLogTest, RestoreCellUsesLogColours)
{
    log.setCell(3, 1, '&', 1);
    log.gridChars[4][1] = 'x';
    log.showCell(3, 1, 'N', 12);
    log.showCell(4, 1, 'N', 12);
    recording.clear();
    log.restoreCell(3, 1);
    log.restoreCell(4, 1);
    // The '&' comes back in the colour it was set with; the x, placed without one, comes back in
    // 8.
    EXPECT_EQ(recording.display, "{at 3,1}{a1}&{at 4,1}{a8}x");
}

TEST_F(ScreenLogTest, FirstDisplayWriteWakesOnceAndParkingRestoresCursor)
{
    log.printLine("one");
    log.printLine("two");
    EXPECT_EQ(gameSteps, 1);
    EXPECT_FALSE(log.cursorParked);
    EXPECT_NE(recording.display.find("{cursor off}"), std::string::npos);
    recording.clear();
    log.parkCursor();
    log.parkCursor();
    EXPECT_EQ(recording.display, "{at 0,2}{a7}{cursor on}{flush}");
    log.printLine("three");
    EXPECT_EQ(gameSteps, 2);
}

TEST_F(ScreenLogTest, PrintLineWritesTextWithBlueDots)
{
    log.printLine("a.b %d", 7);
    EXPECT_EQ(recording.display, "{cursor off}\n{at 2,1}{a8}a{a1}.{a8}b 7{flush}");
    // Text starts in column 2, so a, the dot, b, the space and 7 fill columns 2 to 6.
    EXPECT_EQ(std::string(1, log.gridChars[2][1]) + log.gridChars[3][1] + log.gridChars[6][1], "a.7");
    EXPECT_EQ(log.shownChars[2][1], '.');  // the log does not touch the shown shadows
    EXPECT_EQ(log.logRow, 2);
}

TEST_F(ScreenLogTest, LongLineIsCutAtColumn79WithoutTailClearing)
{
    log.printLine("%s", std::string(100, 'x').c_str());
    EXPECT_EQ(log.gridChars[79][1], 'x');
    EXPECT_EQ(log.gridChars[2][1], 'x');
    // Columns 2 to 79 hold 78 of the 100 characters.
    EXPECT_EQ(std::count(recording.display.begin(), recording.display.end(), 'x'), 78);
}

TEST_F(ScreenLogTest, EmptyTextChangesNothing)
{
    log.printLine("%s", "");
    EXPECT_EQ(recording.display, "");
    EXPECT_EQ(gameSteps, 0);
    EXPECT_EQ(log.logRow, 1);
    EXPECT_TRUE(log.cursorParked);
}

TEST_F(ScreenLogTest, ShorterLineClearsLeftoversExceptUnderDrawnCells)
{
    log.printLine("abcdef");
    log.showCell(6, 1, 'N', 10);  // a note drawn over the 'e'
    // The first line took row 1, so these 17 take rows 2 to 18.
    for (int i = 0; i < 17; ++i)
        log.printLine("filler");
    ASSERT_EQ(log.logRow, 1);  // the 19th line lands on row 1 again
    recording.clear();
    log.printLine("ab");
    EXPECT_EQ(log.gridChars[4][1], '.');
    EXPECT_EQ(log.gridChars[5][1], '.');
    EXPECT_EQ(log.gridChars[6][1], 'e');  // under the note: the screen keeps what it shows
    EXPECT_EQ(log.gridChars[7][1], '.');
    // c, d and f in columns 4, 5 and 7 turn into dots. No colour precedes ab because the fillers
    // left 8 set.
    EXPECT_EQ(recording.display, "{at 2,1}ab{at 4,1}{a1}.{at 5,1}.{at 7,1}.{flush}");
}

TEST_F(ScreenLogTest, LeadingLineBreakPrintsNothingButClearsAndAdvances)
{
    log.printLine("abc");
    log.logRow = 1;
    recording.clear();
    // The text ends at the line break, leaving nothing to print, yet unlike an empty text this
    // still clears the old line and uses up the row.
    log.printLine("\nhidden");
    EXPECT_EQ(log.gridChars[2][1], '.');
    EXPECT_EQ(log.gridChars[3][1], '.');
    EXPECT_EQ(recording.display.find("hidden"), std::string::npos);
    EXPECT_EQ(log.logRow, 2);
}

TEST_F(ScreenLogTest, ControlCharactersInTextBecomePlaceholders)
{
    log.printLine("Meta 1: %s", "\x1b[2J\x07\xff");
    EXPECT_EQ(recording.display.find('\x1b'), std::string::npos);
    EXPECT_EQ(recording.display.find('\x07'), std::string::npos);
    // "Meta 1: " fills columns 2 to 9, so the escape character falls on column 10.
    EXPECT_EQ(log.gridChars[10][1], '?');
    EXPECT_EQ(log.gridChars[11][1], '[');
}

} // namespace
