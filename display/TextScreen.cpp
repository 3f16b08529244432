/*
 * Replays the display's console calls into a character grid and an attribute grid, both indexed
 * row first. console() hands out callbacks that hold this object's address, so the object must
 * stay in place as long as the returned Console is used. While active is false, writes, cursor
 * moves and colour changes are dropped.
 */
#include "display/TextScreen.h"

#include <cstring>

TextScreen::TextScreen()
{
    clear();
}

void TextScreen::clear()
{
    std::memset(chars, ' ', sizeof chars);
    std::memset(attributes, 7, sizeof attributes);
    column = 0;
    row = 0;
}

void TextScreen::write(std::string_view text)
{
    if (!active)
        return;
    for (const char c : text) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            column = 0;
            ++row;
        } else {
            // Characters outside the grid are dropped but still advance the column: there is no
            // wrapping and no scrolling.
            if (row >= 0 && row < GridRows && column >= 0 && column < GridColumns) {
                chars[row][column] = c;
                attributes[row][column] = attribute;
            }
            ++column;
        }
    }
}

Console TextScreen::console()
{
    Console console;
    console.writeOutput = [](std::string_view) {};
    console.flushOutput = [] {};
    console.writeError = [](std::string_view) {};
    console.writeDisplay = [this](std::string_view text) { write(text); };
    console.flushDisplay = [] {};
    console.cursorLine = [this] { return row; };
    console.placeCursor = [this](int x, int line) {
        if (!active)
            return;
        column = x;
        row = line;
    };
    console.selectAttribute = [this](int value) {
        if (active)
            attribute = static_cast<uint8_t>(value);
    };
    console.setCursorVisible = [](bool) {};
    return console;
}
