/*
 * Plays the falling-block game one call at a time and checks the well, the screen, the score and
 * the state after the steps. gameState carries the flow: 0 spawns a piece, 1 lets it fall, 2
 * scores the landing, and 4 to 12 is a pause that ends with the collapse and a return to 0. A
 * blocked spawn leads to 50, where the well is filled and wiped, and 51 to 53 lead into a new
 * game. The first step of a run only initialises, so tests that place rows or choose pieces take
 * it first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/GameRig.h"

namespace {

// The preview box, grid columns 15-18 and rows 13-16, as "#" and "." per row.
std::string previewBox(const GameRig& rig)
{
    std::string box;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            box += rig.screenLog.shownChars[15 + k][13 + r] == '#' ? '#' : '.';
    return box;
}

// Bit 0 is the top left cell and bit 15 the bottom right, four bits to a row. previewBox reads the
// screen in the same order, so the strings compare directly.
std::string boxOf(int piece)
{
    std::string box;
    for (int bit = 0; bit < 16; ++bit)
        box += (pieceShapes[piece] >> bit) & 1 ? '#' : '.';
    return box;
}

TEST_F(GameTest, FirstPieceOfTheRunFallsInFromAboveWithoutShadow)
{
    step();
    EXPECT_EQ(recording.display, "") << "initialising draws nothing, not even the frame";
    EXPECT_EQ(game.gameState, 0);
    // Row 25 is below the 16-row well, so no shadow shows until a move or rotation finds a real
    // landing row.
    EXPECT_EQ(game.landingRow, 25);

    game.nextPiece = 2;  // straight, upright in column pieceX + 2
    step();
    EXPECT_EQ(game.pieceY, -10);
    EXPECT_EQ(game.currentPiece, 2);
    press({'s'});
    // The soft drop moves one row a step. The piece covers rows y to y + 3, so nothing shows until
    // y is -3 and its lowest cell enters row 0.
    for (int y = -9; y <= 2; ++y) {
        step();
        ASSERT_EQ(game.pieceY, y);
        for (int row = 0; row < 16; ++row) {
            const bool covered = row >= y && row <= y + 3;
            EXPECT_EQ(fieldRow(row), covered ? ".....#...." : "..........") << "row " << row;
        }
    }
    EXPECT_EQ(shownAttribute(6, 2), 8);

    press({'d'});
    step();
    // The straight piece now stands in column 7, which is index 6 of the row string because the
    // well's columns start at 1. In an empty well its four cells end in rows 12 to 15.
    EXPECT_EQ(game.landingRow, 12);
    for (int row = 12; row < 16; ++row) {
        EXPECT_EQ(fieldRow(row), "......+...") << "row " << row;
        EXPECT_EQ(shownAttribute(7, row), 1);
    }
}

// One game, call by call: the first piece, rotations, moves, blocked moves, a hard drop into a
// single, the pause and collapse, then a second piece that makes a four-row clear on a combo.
TEST_F(GameTest, ScriptedGameWithSingleThenTetris)
{
    step();
    EXPECT_EQ(game.well[0][5], FrameCell);
    EXPECT_EQ(game.well[11][0], FrameCell);
    EXPECT_EQ(game.well[5][16], FrameCell);
    EXPECT_EQ(game.well[5][5], EmptyCell);
    game.nextPiece = 2;
    game.previewPiece = 5;
    fillRow(15, 10);

    step();  // spawn at row -10
    EXPECT_EQ(game.nextPiece, 5);
    EXPECT_EQ(game.fallCounter, 1);

    press({'w'});  // turns flat; the shadow appears with the first rotation
    step();
    EXPECT_EQ(game.rotation, 1);
    // The flat piece lies in the second row of its box, so landing row 13 puts its cells in row
    // 14, on the filled row 15.
    EXPECT_EQ(game.landingRow, 13);
    EXPECT_EQ(fieldRow(14), "...++++...");

    press({'w'});  // upright again, in the third rotation
    step();
    EXPECT_EQ(game.rotation, 2);
    EXPECT_EQ(game.landingRow, 11);
    EXPECT_EQ(fieldRow(14), ".....+....");
    EXPECT_EQ(fieldRow(11), ".....+....");
    EXPECT_EQ(fieldRow(10), "..........");

    press({'d', 'd', 'd', 'd'});
    for (int x = 5; x <= 8; ++x) {
        step();
        EXPECT_EQ(game.pieceX, x) << "one move per step";
    }
    // At pieceX 8 the piece stands over the gap in column 10 and reaches down to row 15, one row
    // lower than before.
    EXPECT_EQ(game.landingRow, 12);
    EXPECT_EQ(fieldRow(12), ".........+");
    EXPECT_EQ(fieldRow(11), "..........");

    press({'d'});  // into the wall
    step();
    EXPECT_EQ(game.pieceX, 8);
    press({'w'});  // flat would stick out of the well: no wall kick
    step();
    EXPECT_EQ(game.rotation, 2);
    EXPECT_EQ(game.fallCounter, 1) << "steps that try a move make no gravity step";

    press({'s', 'w'});  // the blocked rotation ends the soft drop, and gravity gets its turn
    step();
    EXPECT_EQ(game.rotation, 2);
    EXPECT_EQ(game.dropMode, 0);
    EXPECT_EQ(game.fallCounter, 2);
    EXPECT_EQ(game.pieceY, -10);

    press({' ', 'w'});  // a hard drop survives a blocked rotation
    step();
    EXPECT_EQ(game.dropMode, 2);
    EXPECT_EQ(game.pieceY, -10);
    // At row 12 the piece already rests on the floor but is still falling by state; it lands only
    // when the next move down fails.
    for (int y = -9; y <= 12; ++y) {
        step();
        ASSERT_EQ(game.pieceY, y);
        if (y == -3) {
            EXPECT_EQ(fieldRow(0), ".........#") << "the piece's lowest cell has come in";
        }
    }
    EXPECT_EQ(game.gameState, 1);

    step();  // the move to row 13 fails: landed
    EXPECT_EQ(game.gameState, 2);
    EXPECT_EQ(game.settleTimer, 3);
    for (int y = 12; y < 16; ++y) {
        EXPECT_EQ(game.well[10][y], FreshCell);
        EXPECT_EQ(shown(10, y), '#');
        EXPECT_EQ(shownAttribute(10, y), 11);
    }
    EXPECT_EQ(fieldRow(0), "..........");

    recording.clear();
    step();  // full rows and the score
    EXPECT_EQ(game.fullRows, 1);
    EXPECT_EQ(fieldRow(15), "..SINGLE..");
    EXPECT_EQ(shownAttribute(3, 15), 1);
    EXPECT_EQ(game.score, 124u) << "100 for the row, 2 x 12 for the landing row";
    EXPECT_EQ(game.linesCleared, 1);
    EXPECT_EQ(game.combo, 1);
    EXPECT_TRUE(displayed("{at 2,18}{a15}Score:{flush}{a14}   124{flush}"));
    EXPECT_TRUE(displayed("{at 2,19}{a15}Lines:{flush}{a14}     1{flush}"));
    EXPECT_TRUE(displayed("{at 15,18}{a10}+124{flush}"));
    EXPECT_TRUE(displayed("{at 15,13}{a15}Next:{flush}"));
    EXPECT_TRUE(displayed("{at 15,19}+1{flush}")) << recording.display;
    EXPECT_EQ(previewBox(*this), boxOf(game.previewPiece));
    EXPECT_EQ(game.gainTimer, 14);
    EXPECT_EQ(game.gameState, 4);

    for (int state = 5; state <= 12; ++state) {
        step();
        EXPECT_EQ(game.gameState, state);
    }
    EXPECT_EQ(fieldRow(15), "..SINGLE..") << "the message stays for the pause";

    // Row 15 goes, and the rest of the piece in rows 12 to 14 comes down to rows 13 to 15.
    step();  // collapse
    EXPECT_EQ(game.gameState, 0);
    EXPECT_EQ(fieldRow(15), ".........#");
    EXPECT_EQ(fieldRow(13), ".........#");
    EXPECT_EQ(fieldRow(12), "..........");
    EXPECT_EQ(game.well[10][12], EmptyCell);
    EXPECT_EQ(shownAttribute(10, 15), 11);

    // Four rows wait above the stump in column 10 for a second straight piece.
    for (int y = 9; y <= 12; ++y)
        fillRow(y, 10);
    game.nextPiece = 2;
    step();  // spawn at row 0, shadow at once
    EXPECT_EQ(game.pieceY, 0);
    // The shadow in column 6 stands on the filled row 9, in rows 5 to 8.
    EXPECT_EQ(game.landingRow, 5);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(fieldRow(y), ".....#....");
    for (int y = 5; y < 9; ++y)
        EXPECT_EQ(fieldRow(y), ".....+....");

    step();
    EXPECT_EQ(shownAttribute(10, 15), 11);
    step();  // the third falling step settles the fresh blocks
    EXPECT_EQ(game.well[10][15], SettledCell);
    EXPECT_EQ(shownAttribute(10, 15), 3);

    press({'d', 'd', 'd', 'd'});
    step(4);
    EXPECT_EQ(game.landingRow, 9);
    // The gain figures go at the 14th falling step after the score.
    step(6);
    // The spawn, two steps, four moves and six more steps make 13 falling steps, which take the
    // timer from 14 to 1. Steps that take a move count too.
    EXPECT_EQ(game.gainTimer, 1);
    recording.clear();
    step();
    EXPECT_EQ(game.gainTimer, 0);
    EXPECT_TRUE(displayed("{at 15,18}       {flush}\n{at 15,19}     {flush}")) << recording.display;

    press({' '});
    // Only 14 calls have passed since the spawn, so gravity has not acted and the piece is still
    // at row 0; nine drop steps bring it onto the stump.
    step(9);
    EXPECT_EQ(game.pieceY, 9);
    step();
    EXPECT_EQ(game.gameState, 2);
    recording.clear();
    step();
    EXPECT_EQ(game.fullRows, 4);
    for (int y = 9; y <= 12; ++y)
        EXPECT_EQ(fieldRow(y), "..TETRIS..") << "row " << y;
    EXPECT_EQ(game.score, 124u + 2568u) << "2500, 50 for the combo, 2 x 9 for the landing row";
    EXPECT_EQ(game.linesCleared, 5);
    EXPECT_EQ(game.combo, 2);
    EXPECT_TRUE(displayed("{a14}  2692{flush}"));
    EXPECT_TRUE(displayed("{a14}     5{flush}"));
    EXPECT_TRUE(displayed("{at 15,18}{a10}+2568{flush}"));
    EXPECT_TRUE(displayed("{at 15,19}+4{flush}"));

    step(9);
    EXPECT_EQ(game.gameState, 0);
    for (int y = 1; y <= 12; ++y)
        EXPECT_EQ(fieldRow(y), "..........") << "row " << y;
    EXPECT_EQ(fieldRow(13), ".........#");
    EXPECT_EQ(game.well[10][13], SettledCell);
}

struct ScoreCase {
    int fullRows;
    int32_t comboBefore;
    int32_t landingRow;
    uint32_t gain;
    int32_t comboAfter;
    const char* message;
};

// The gain is a base for the rows, 50 for each combo before the landing and twice the landing row:
// two rows on combo 2 at row 10 give 400 + 100 + 20 = 520. The bases are 100, 400, 900 and 2500.
// With no full row the combo pays nothing and returns to 0, so row 14 gives just 28.
TEST(GameScore, GainsByRowsComboAndLandingRow)
{
    const ScoreCase cases[] = {
        {0, 3, 14, 28, 0, ".........."},
        {1, 0, 12, 124, 1, "..SINGLE.."},
        {1, 1, 12, 174, 2, "..SINGLE.."},
        {2, 2, 10, 520, 3, "..DOUBLE.."},
        {3, 0, 10, 920, 1, "..TRIPLE.."},
        {4, 0, 12, 2524, 1, "..TETRIS.."},
        {4, 4, 12, 2724, 5, "..TETRIS.."},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullRows << " rows on combo " << c.comboBefore);
        GameRig rig;
        rig.step();
        for (int i = 0; i < c.fullRows; ++i)
            rig.fillRow(15 - i);
        rig.fillRow(14 - c.fullRows, 3);  // one short of full: stays
        rig.fillRow(0);                   // the top row is never cleared
        rig.game.score = 1000;
        rig.game.linesCleared = 7;
        rig.game.combo = c.comboBefore;
        rig.game.pieceY = c.landingRow;
        // State 2 makes the next step score at once, without playing a piece down; pieceY is read
        // as its landing row.
        rig.game.gameState = 2;
        rig.step();
        EXPECT_EQ(rig.game.fullRows, c.fullRows);
        EXPECT_EQ(rig.game.score, 1000u + c.gain);
        EXPECT_EQ(rig.game.linesCleared, 7 + c.fullRows);
        EXPECT_EQ(rig.game.combo, c.comboAfter);
        for (int i = 0; i < c.fullRows; ++i)
            EXPECT_EQ(rig.fieldRow(15 - i), c.message);
        EXPECT_EQ(rig.game.well[1][14 - c.fullRows], SettledCell);
        EXPECT_EQ(rig.game.well[5][0], SettledCell);
        EXPECT_EQ(rig.displayed("{at 15,19}+"), c.fullRows != 0);
        EXPECT_EQ(rig.game.gameState, 4);
    }
}

// Rows 14, 13 and 11 are gaps, so the filled rows 15, 12 and 10 end in rows 15, 14 and 13 with
// their holes. fullRows is only 1, which shows that it does not limit how many rows close. The
// block in row 0 stays although the rows below it are empty.
TEST_F(GameTest, CollapseClosesEveryEmptyRowButLeavesRowZero)
{
    step();
    fillRow(15, 2);
    fillRow(12, 4);
    fillRow(10, 6);
    game.well[5][0] = SettledCell;
    game.fullRows = 1;
    game.gameState = 12;
    step();
    EXPECT_EQ(game.gameState, 0);
    EXPECT_EQ(game.well[2][15], EmptyCell);
    EXPECT_EQ(game.well[4][14], EmptyCell);
    EXPECT_EQ(game.well[6][13], EmptyCell);
    EXPECT_EQ(game.well[1][12], EmptyCell);
    EXPECT_EQ(game.well[5][0], SettledCell);
    EXPECT_EQ(fieldRow(14), "###.######");
    EXPECT_EQ(fieldRow(13), "#####.####");
    EXPECT_EQ(fieldRow(12), "..........");
}

TEST_F(GameTest, GameOverFillsTheWellClearsItAndStartsAgain)
{
    startPiece(2);
    step(30);
    game.score = 5000;
    game.linesCleared = 12;
    game.combo = 2;
    // Land the piece, then block the spawn position for the next one.
    press({' '});
    while (game.gameState != 0)
        step();
    // An upright straight piece spawns in rows 0 to 3 of column 6, so this block stops it.
    game.well[6][2] = SettledCell;
    game.nextPiece = 2;
    step();
    EXPECT_EQ(game.gameState, 50);
    EXPECT_EQ(game.pieceY, 0);

    for (int y = 0; y < 16; ++y) {
        step();
        EXPECT_EQ(fieldRow(y), "##########");
        EXPECT_EQ(shownAttribute(1, y), 4);
        if (y < 15) {
            EXPECT_NE(fieldRow(y + 1), "##########");
        }
    }
    // Then wiped from the top, one row a call, so that the next game starts on a clear field.
    for (int y = 0; y < 16; ++y) {
        step();
        EXPECT_EQ(fieldRow(y), "..........");
        EXPECT_EQ(shownAttribute(10, y), 1);
        if (y < 15) {
            EXPECT_EQ(fieldRow(y + 1), "##########");
        }
    }
    // State 50 has now lasted 32 calls, 16 to fill and 16 to wipe; the next call leaves it.
    EXPECT_EQ(game.gameState, 50);
    step();
    EXPECT_EQ(game.gameState, 51);
    step();
    EXPECT_EQ(game.gameState, 52);
    EXPECT_EQ(game.score, 0u);
    EXPECT_EQ(game.linesCleared, 0);
    EXPECT_EQ(game.combo, 0);

    recording.clear();
    // The zeroed figures are drawn with a gain of +0, and the row gain is left out because no row
    // was cleared.
    step();
    EXPECT_TRUE(displayed("Score:{flush}{a14}     0{flush}"));
    EXPECT_TRUE(displayed("Lines:{flush}{a14}     0{flush}"));
    EXPECT_TRUE(displayed("{at 15,18}{a10}+0{flush}"));
    EXPECT_FALSE(displayed("{at 15,19}+"));
    EXPECT_EQ(game.gameState, 53);

    step();
    EXPECT_EQ(game.gameState, 0);
    EXPECT_EQ(game.well[6][2], EmptyCell);
    EXPECT_EQ(game.well[0][2], FrameCell);
    step();
    EXPECT_EQ(game.gameState, 1);
    EXPECT_EQ(game.pieceY, 0) << "only the run's first piece starts above the well";
    EXPECT_LT(game.landingRow, 16);
}

// A value such as 20 simply goes up by one a step. INT32_MAX has to wrap to INT32_MIN, where a
// plain signed increment would be undefined, and negative values count up to 0, the spawn state.
TEST_F(GameTest, PauseValuesCountUpAndWrapWithoutOverflow)
{
    game.gameState = 20;
    step();
    EXPECT_EQ(game.gameState, 21);
    game.gameState = INT32_MAX;
    step();
    EXPECT_EQ(game.gameState, INT32_MIN);
    game.gameState = -5;
    step(4);
    EXPECT_EQ(game.gameState, -1);
    step();
    EXPECT_EQ(game.gameState, 0);
}

// Random keys for many calls: the game must keep its pieces in the well and its state in the
// table (the sanitizer build catches any read outside the well or the tables).
TEST_F(GameTest, LongRunOfRandomKeysStaysInBounds)
{
    const uint8_t codes[] = {'a', 'd', 'w', 's', ' ', 'K', 'M', 'H', 'P', 0, 'x'};
    // The fixed seed presses the same keys in every run. Both choices below use bits above the
    // lowest eight, since the low bits of such a generator repeat quickly.
    uint32_t state = 7;
    int landings = 0;
    int gameOvers = 0;
    for (int call = 0; call < 60000; ++call) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) % 3 == 0)
            press({codes[(state >> 8) % sizeof codes]});
        // Taken before the step, so that a landing (1 to 2) or a game over (0 to 50) is counted
        // once, at the change.
        const int32_t before = game.gameState;
        step();
        landings += before == 1 && game.gameState == 2;
        gameOvers += before == 0 && game.gameState == 50;
        ASSERT_TRUE((game.gameState >= -1 && game.gameState <= 12) || (game.gameState >= 50 && game.gameState <= 53));
        if (game.gameState == 1) {
            // pieceX is the left edge of the 4 by 4 box, whose empty columns may lie beyond the
            // well: an upright straight piece in column 1 has pieceX -1.
            ASSERT_GE(game.pieceX, -1);
            ASSERT_LE(game.pieceX, 10);
            ASSERT_GE(game.pieceY, -10);
            ASSERT_LE(game.pieceY, 15);
        }
    }
    EXPECT_GT(landings, 50);
    EXPECT_GT(gameOvers, 0);
    EXPECT_FALSE(flags.quitRequested);
}

} // namespace
