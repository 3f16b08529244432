/*
 * Draws single cells and log lines on a character grid through the console, tracking cursor,
 * colour and content so that a cell already showing the right thing costs no output. gridChars
 * holds what belongs in a cell, shownChars and shownAttrs what showCell last drew there, and
 * restoreCell goes back from the second to the first. A burst of drawing begins with wakeDisplay
 * and ends with parkCursor, which arms the next wake.
 */
#include "display/ScreenLog.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int LogFirstColumn = 2;
constexpr int LastColumn = GridColumns - 1;
constexpr int LogBufferBytes = 512;
constexpr int DotAttribute = 1;
constexpr int LogTextAttribute = 8;

bool insideGrid(int x, int y)
{
    return x >= 0 && x < GridColumns && y >= 0 && y < GridRows;
}

// Text from MIDI files reaches the log: nothing in it may act on the terminal.
char printable(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F ? c : '?';
}

} // namespace

ScreenLog::ScreenLog(Console& console) : console(console)
{
    // Nothing is drawn for these dots. Attribute 0 makes the first showCell of '.' in attribute 1
    // count as a change, so it does reach the console.
    std::memset(gridChars, '.', sizeof gridChars);
    std::memset(shownChars, '.', sizeof shownChars);
    std::memset(shownAttrs, 0, sizeof shownAttrs);
    console.writeDisplay("\r");
    moveTo(0, 0);
    setColour(15);
    console.writeDisplay("Hit Ctrl-C to quit\r");
    console.flushDisplay();
}

void ScreenLog::moveTo(int x, int y)
{
    if (y > lowestRow)
        lowestRow = y;
    // Newlines can scroll the console to make room, so cursorLine is read after them. From row 2
    // to 5, three newlines leave a difference of 0; from row 5 to 2 the cursor goes to line - 3.
    while (cursorY < y) {
        console.writeDisplay("\n");
        cursorX = 0;
        ++cursorY;
    }
    const int line = console.cursorLine();
    console.placeCursor(x, line + (y - cursorY));
    cursorX = x;
    cursorY = y;
}

void ScreenLog::setColour(int newAttribute)
{
    if (newAttribute == attribute)
        return;
    console.selectAttribute(newAttribute);
    attribute = newAttribute;
}

void ScreenLog::showCell(int x, int y, char ch, int cellAttribute)
{
    if (!insideGrid(x, y))
        return;
    if (shownChars[x][y] == ch && shownAttrs[x][y] == cellAttribute)
        return;
    shownChars[x][y] = ch;
    shownAttrs[x][y] = static_cast<uint8_t>(cellAttribute);
    moveTo(x, y);
    setColour(cellAttribute);
    console.writeDisplay(std::string_view(&ch, 1));
    ++cursorX;
}

void ScreenLog::setCell(int x, int y, char ch, int cellAttribute)
{
    if (!insideGrid(x, y))
        return;
    gridChars[x][y] = ch;
    showCell(x, y, ch, cellAttribute);
}

void ScreenLog::restoreCell(int x, int y)
{
    if (!insideGrid(x, y))
        return;
    const char ch = gridChars[x][y];
    showCell(x, y, ch, ch == '.' || ch == '&' ? DotAttribute : LogTextAttribute);
}

void ScreenLog::printLine(const char* format, ...)
{
    if (!shown)
        return;
    char text[LogBufferBytes];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length <= 0)
        return;
    // vsnprintf returns the untruncated length: 600 means that 511 characters were stored.
    const int stored = length < LogBufferBytes ? length : LogBufferBytes - 1;

    wakeDisplay();
    const int row = logRow;
    moveTo(LogFirstColumn, row);

    bool rowComplete = false;
    int x = LogFirstColumn;
    for (int i = 0; i < stored && text[i] != '\n'; ++i) {
        const char c = printable(text[i]);
        setColour(c == '.' ? DotAttribute : LogTextAttribute);
        gridChars[x][row] = c;
        console.writeDisplay(std::string_view(&c, 1));
        cursorX = x + 1;
        ++x;
        if (x > LastColumn) {
            rowComplete = true;
            break;
        }
    }
    if (!rowComplete) {
        // Remove what a longer earlier line left, but not where a note or game cell was drawn last.
        for (; x <= LastColumn; ++x) {
            // Log text goes into gridChars but not shownChars, so a '.' in shownChars beside
            // another character in gridChars marks old log text.
            if (gridChars[x][row] != '.' && shownChars[x][row] == '.') {
                moveTo(x, row);
                setColour(DotAttribute);
                gridChars[x][row] = '.';
                console.writeDisplay(".");
                ++cursorX;
            }
        }
    }
    console.flushDisplay();
    // With one card the rows run from 1 to 18: 17 gives 18, and 18 gives 18 % 18 + 1 = 1. Row 0
    // keeps the quit hint.
    logRow = logRow % static_cast<int32_t>(18 * cardCount) + 1;
}

void ScreenLog::wakeDisplay()
{
    if (!cursorParked)
        return;
    // Cleared before the step, so that a wakeDisplay call made during gameStep returns at once
    // instead of starting another step.
    cursorParked = false;
    if (gameStep)
        gameStep();
    console.setCursorVisible(false);
}

void ScreenLog::parkCursor()
{
    if (cursorParked)
        return;
    cursorParked = true;
    moveTo(0, lowestRow);
    setColour(7);
    console.setCursorVisible(true);
    console.flushDisplay();
}
