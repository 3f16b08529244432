#pragma once
#include <cstdint>

#include "display/ScreenLog.h"
#include "player/LoopFlags.h"
#include "platform/Keyboard.h"

// The keyboard coroutine: a falling-block game in the display's left part that also reads the
// quit keys. Each gameStep runs one short step; gameState says where the next one continues.
struct FallingBlockGame {
    FallingBlockGame(ScreenLog& screenLog, const Keyboard& keyboard, LoopFlags& flags)
        : screenLog(screenLog), keyboard(keyboard), flags(flags)
    {
    }

    int8_t well[12][17] = {};  // [x][y]
    int32_t gameState = -1;
    int32_t currentPiece = 0;
    int32_t nextPiece = 0;
    int32_t previewPiece = 0;
    int32_t pieceX = 0;
    int32_t pieceY = 0;
    int32_t rotation = 0;
    int32_t landingRow = 0;
    int32_t dropMode = 0;
    int32_t fallCounter = -1;
    int32_t linesCleared = 0;
    uint32_t score = 0;
    int32_t combo = 0;
    int32_t fullRows = 0;
    int32_t gainTimer = 0;
    int32_t settleTimer = 0;
    int32_t drawCount = 0;
    uint32_t randomState = 1;  // never seeded: the pieces come in the same order every run

    void gameStep();

    ScreenLog& screenLog;
    const Keyboard& keyboard;
    LoopFlags& flags;
    uint32_t cardCount = 1;
};
