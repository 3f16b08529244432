#include <gtest/gtest.h>

#include <cstdint>

#include "game/GameRig.h"

namespace {

struct KeyCase {
    uint8_t code;
    bool quit;
    bool tsr;
    int dropMode;
    int pieceX;
    int rotation;
    size_t keysLeft;
};

// Each code is followed by "d": keys that continue the reading let it move the piece right,
// keys that try a move (or the 0 of an extended key) leave it waiting.
const KeyCase keyCases[] = {
    {3, true, false, 0, 5, 0, 0},
    {27, true, false, 0, 5, 0, 0},
    {'q', true, false, 0, 5, 0, 0},
    {'Q', true, false, 0, 5, 0, 0},
    {'b', true, true, 0, 5, 0, 0},
    {' ', false, false, 2, 5, 0, 0},
    {'B', false, false, 1, 5, 0, 0},
    {'P', false, false, 1, 5, 0, 0},
    {'s', false, false, 1, 5, 0, 0},
    {'A', false, false, 0, 4, 1, 1},
    {'H', false, false, 0, 4, 1, 1},
    {'w', false, false, 0, 4, 1, 1},
    {'C', false, false, 0, 5, 0, 1},
    {'M', false, false, 0, 5, 0, 1},
    {'d', false, false, 0, 5, 0, 1},
    {'D', false, false, 0, 3, 0, 1},
    {'K', false, false, 0, 3, 0, 1},
    {'a', false, false, 0, 3, 0, 1},
    {0, false, false, 0, 4, 0, 1},
    {'S', false, false, 0, 5, 0, 0},
    {'W', false, false, 0, 5, 0, 0},
    {'p', false, false, 0, 5, 0, 0},
    {13, false, false, 0, 5, 0, 0},
    {255, false, false, 0, 5, 0, 0},
};

TEST(GameKeys, EachCodeActsByTheKeyTable)
{
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(testing::Message() << "key code " << int{c.code});
        GameRig rig;
        rig.startPiece(4);  // a T at column 4, row 0
        rig.press({c.code, 'd'});
        rig.step();
        EXPECT_EQ(rig.flags.quitRequested, c.quit);
        EXPECT_EQ(rig.flags.tsrRequested, c.tsr);
        EXPECT_EQ(rig.game.dropMode, c.dropMode);
        EXPECT_EQ(rig.game.pieceX, c.pieceX);
        EXPECT_EQ(rig.game.rotation, c.rotation);
        // A step that takes a move makes no gravity step, not even with a drop active.
        EXPECT_EQ(rig.game.pieceY, 0);
        EXPECT_EQ(rig.keys.size(), c.keysLeft);
    }
}

TEST_F(GameTest, ArrowActsOneStepAfterItsLeadingZero)
{
    startPiece(4);
    press({0, 'K'});
    step();
    EXPECT_EQ(game.pieceX, 4);
    step();
    EXPECT_EQ(game.pieceX, 3);
}

TEST_F(GameTest, DropsMoveOneRowEveryCallWhileGravityWaitsFiftyCalls)
{
    startPiece(4);
    step(48);
    EXPECT_EQ(game.pieceY, 0);
    step();
    EXPECT_EQ(game.pieceY, 1) << "the 50th call since the spawn is a gravity step";
    press({'s'});
    step(3);
    EXPECT_EQ(game.pieceY, 4);
    EXPECT_EQ(game.dropMode, 1);
}

TEST_F(GameTest, QuitKeysDoNotEndTheGame)
{
    startPiece(4);
    press({'q'});
    step(3);
    EXPECT_TRUE(flags.quitRequested);
    EXPECT_FALSE(flags.tsrRequested);
    EXPECT_EQ(game.gameState, 1);
    press({'a'});
    step();
    EXPECT_EQ(game.pieceX, 3);
}

TEST_F(GameTest, KeysWaitWhileNoPieceFalls)
{
    startPiece(4);
    game.gameState = 5;  // inside the pause after a landing
    press({'q', 'd'});
    step(7);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_FALSE(flags.quitRequested);
}

TEST_F(GameTest, KeyboardThatNeverRunsDryDoesNotHoldTheStep)
{
    startPiece(4);
    keyboard.keyWaiting = [] { return true; };
    keyboard.readKey = [] { return uint8_t{'x'}; };
    step(60);
    EXPECT_EQ(game.pieceY, 1) << "gravity still runs after a bounded number of reads";
}

} // namespace
