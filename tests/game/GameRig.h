#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "display/FallingBlockGame.h"
#include "display/GameTables.h"
#include "display/ScreenLog.h"
#include "player/LoopFlags.h"
#include "platform/Keyboard.h"
#include "support/RecordingConsole.h"

// A game on a recorded console, fed from a queue of key codes. Well coordinates in the helpers
// are the game's (x 0-11, y 0-16); with one card well cell (x, y) is grid cell (x + 2, y).
struct GameRig {
    RecordingConsole recording;
    ScreenLog screenLog{recording.console};
    std::deque<uint8_t> keys;
    Keyboard keyboard{
        [this] { return !keys.empty(); },
        [this] {
            if (keys.empty())
                return uint8_t{0};
            const uint8_t code = keys.front();
            keys.pop_front();
            return code;
        },
    };
    LoopFlags flags;
    FallingBlockGame game{screenLog, keyboard, flags};

    GameRig() { recording.clear(); }

    void step(int calls = 1)
    {
        for (int i = 0; i < calls; ++i)
            game.gameStep();
    }

    void press(std::initializer_list<uint8_t> codes) { keys.insert(keys.end(), codes); }

    char shown(int x, int y) const { return screenLog.shownChars[x + 2][y]; }
    int shownAttribute(int x, int y) const { return screenLog.shownAttrs[x + 2][y]; }

    // What the playing field's row y shows, columns 1 to 10.
    std::string fieldRow(int y) const
    {
        std::string row;
        for (int x = 1; x <= 10; ++x)
            row += shown(x, y);
        return row;
    }

    // Fills row y of the well in memory only, leaving column gap (if any) empty.
    void fillRow(int y, int gap = -1)
    {
        for (int x = 1; x <= 10; ++x)
            game.well[x][y] = x == gap ? EmptyCell : SettledCell;
    }

    // Initialises the game and spawns `piece` at row 0, as every piece after the run's first.
    void startPiece(int piece)
    {
        step();
        game.fallCounter = 0;
        game.nextPiece = piece;
        step();
    }

    bool displayed(const std::string& text) const { return recording.display.find(text) != std::string::npos; }
};

struct GameTest : ::testing::Test, GameRig {};
