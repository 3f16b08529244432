#pragma once
#include <cstdint>
#include <functional>

#include "platform/Console.h"

constexpr int GridColumns = 80;
constexpr int GridRows = 19;

// The one text display: an 80 x 19 grid anchored to the cursor's line, shared by the event
// log, the note view and the game, with shadows so that only real changes reach the console.
struct ScreenLog {
    // Construction writes "\r", then "Hit Ctrl-C to quit\r" in bright white.
    explicit ScreenLog(Console& console);

    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t attribute = 7;
    int32_t logRow = 1;
    int32_t lowestRow = 0;
    char gridChars[GridColumns][GridRows];
    char shownChars[GridColumns][GridRows];
    uint8_t shownAttrs[GridColumns][GridRows];
    bool cursorParked = true;
    bool shown = true;  // false: log lines are not formatted or written (a player nobody watches)

    void moveTo(int x, int y);
    void setColour(int attribute);
    void showCell(int x, int y, char ch, int attribute);
    void setCell(int x, int y, char ch, int attribute);
    void restoreCell(int x, int y);
    void printLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void wakeDisplay();
    void parkCursor();

    Console& console;
    uint32_t cardCount = 1;
    // Run by wakeDisplay: one step of the keyboard coroutine (left empty in tester mode).
    std::function<void()> gameStep;
};
