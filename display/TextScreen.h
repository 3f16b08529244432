#pragma once
#include <cstdint>
#include <string_view>

#include "display/ScreenLog.h"
#include "platform/Console.h"

// What a terminal would show of the display, kept in memory: the console calls that draw the
// log, the note cells and the game, applied to the grid's cells (row 0 is the line on which the
// display begins). For a player that nobody watches on a terminal but somebody draws elsewhere.
struct TextScreen {
    char chars[GridRows][GridColumns];
    uint8_t attributes[GridRows][GridColumns];
    int column = 0;
    int row = 0;
    uint8_t attribute = 7;
    bool active = false;  // false: the console's calls change nothing

    TextScreen();
    void clear();
    void write(std::string_view text);
    // A console that draws into this screen; its standard output and errors go nowhere.
    Console console();
};
