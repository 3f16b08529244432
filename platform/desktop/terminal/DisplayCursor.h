#pragma once
#include <string_view>

// Where a terminal's or a console's cursor really is while the live display draws, in rows from
// where it began: text on the standard streams moves it too. Kept once the display has drawn, for
// the fresh line below everything at the end.
struct DisplayCursor {
    bool drew = false;
    long long row = 0;
    bool atLineStart = true;
    long long lowestRow = 0;       // the lowest row the cursor has been on
    long long lowestTextRow = -1;  // the lowest row with text on it

    // Text written at the cursor.
    void follow(std::string_view text);
    // The cursor placed `rows` up (negative) or down, at `column`.
    void moved(long long rows, int column);
    // Below the lowest text: on a row the cursor has been on when there is one (it exists on the
    // screen), else with a line break from the lowest text row, which scrolls when it must. False
    // when the cursor is there already; else the rows to move by, and whether a line break follows
    // the return to column 0. The cursor is then taken to be there.
    bool toFreshLine(long long& rows, bool& lineBreak);
};

// Text from MIDI files reaches the display: only printable ASCII and line breaks, '?' for the rest,
// so that no byte of it acts on the terminal.
char displayable(char c);
// Whether any of it is more than line breaks (a colour matters only then).
bool hasVisibleText(std::string_view text);
