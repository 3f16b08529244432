#include <gtest/gtest.h>

#include <cstdint>

#include "game/GameRig.h"

namespace {

bool isFrameCell(int x, int y)
{
    return x == 0 || x == 11 || y == 16;
}

// Holds the run's first piece far above the well, so that every call is a falling step whose
// only cell update is the frame repair.
void holdFirstPieceAbove(GameRig& rig)
{
    rig.step();
    rig.game.nextPiece = 2;
    rig.step();
    rig.game.fallCounter = -1000000;
}

struct Repair {
    bool floor;
    char ch;
    int32_t drawCount;
};

// One frame repair with the generator at `seed` and the count at `countBefore`. The frame's
// shadows are made stale first, so the repaired cell shows whatever it is given.
Repair repairOnce(uint32_t seed, int32_t countBefore)
{
    GameRig rig;
    holdFirstPieceAbove(rig);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 17; ++y)
            if (isFrameCell(x, y))
                rig.screenLog.shownChars[x + 2][y] = '?';
    rig.game.drawCount = countBefore;
    rig.game.randomState = seed;
    rig.step();
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 17; ++y)
            if (isFrameCell(x, y) && rig.shown(x, y) != '?') {
                EXPECT_EQ(rig.shownAttribute(x, y), 1);
                return {y == 16, rig.shown(x, y), rig.game.drawCount};
            }
    ADD_FAILURE() << "no frame cell was repaired";
    return {};
}

TEST(GameFrame, UpdateThatReachesTheThresholdAlreadyShowsAmpersand)
{
    struct Case {
        int32_t countBefore;
        char floorChar;
        char wallChar;
    };
    const Case cases[] = {{498, '-', ':'}, {499, '&', ':'}, {698, '&', ':'}, {699, '&', '&'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "draw count before " << c.countBefore);
        bool sawFloor = false;
        bool sawWall = false;
        for (uint32_t seed = 1; seed < 1000 && !(sawFloor && sawWall); ++seed) {
            const Repair repair = repairOnce(seed, c.countBefore);
            EXPECT_EQ(repair.drawCount, c.countBefore + 1);
            EXPECT_EQ(repair.ch, repair.floor ? c.floorChar : c.wallChar);
            (repair.floor ? sawFloor : sawWall) = true;
        }
        EXPECT_TRUE(sawFloor && sawWall);
    }
}

TEST_F(GameTest, FrameAppearsCellByCellAndTurnsIntoAmpersands)
{
    holdFirstPieceAbove(*this);

    auto frameShows = [this](char ch, bool floor) {
        int count = 0;
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 17; ++y)
                count += isFrameCell(x, y) && (y == 16) == floor && shown(x, y) == ch;
        return count;
    };
    while (game.drawCount < 499)
        step();
    EXPECT_GT(frameShows('-', true), 0);
    EXPECT_GT(frameShows(':', false), 0);
    EXPECT_EQ(frameShows('&', true) + frameShows('&', false), 0);

    while (game.drawCount < 699)
        step();
    EXPECT_GT(frameShows('&', true), 0);
    EXPECT_EQ(frameShows('&', false), 0);

    while (game.drawCount < 4000)
        step();
    EXPECT_EQ(frameShows('&', true), 12);
    EXPECT_EQ(frameShows('&', false), 32);
}

} // namespace
