/*
 * Tracks the cursor by row from the text written and the moves made, so that the end of the
 * display can find a clean line below all text.
 */
#include "platform/desktop/terminal/DisplayCursor.h"

#include <algorithm>

void DisplayCursor::follow(std::string_view text)
{
    for (char c : text) {
        if (c == '\n') {
            ++row;
            atLineStart = true;
        } else if (c == '\r') {
            atLineStart = true;
        } else {
            // Only real characters lower the text row; line breaks alone move the cursor but leave
            // a row free.
            atLineStart = false;
            lowestTextRow = std::max(lowestTextRow, row);
        }
    }
    lowestRow = std::max(lowestRow, row);
}

void DisplayCursor::moved(long long rows, int column)
{
    drew = true;
    row += rows;
    lowestRow = std::max(lowestRow, row);
    atLineStart = column <= 0;
}

bool DisplayCursor::toFreshLine(long long& rows, bool& lineBreak)
{
    if (!drew || (atLineStart && row > lowestTextRow))
        return false;
    const long long target = lowestTextRow + 1;
    // With text down to row 4 and the cursor on row 2, the target is 5. If row 5 was visited, rows
    // is 3; if not, rows is 2 and a line break does the rest.
    const long long to = target <= lowestRow ? target : lowestTextRow;
    rows = to - row;
    lineBreak = target > lowestRow;
    row = target;
    lowestRow = std::max(lowestRow, target);
    atLineStart = true;
    return true;
}

char displayable(char c)
{
    // Unsigned, so that bytes from 0x80 up do not compare as negative.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r')
        return c;
    return u >= 0x20 && u < 0x7F ? c : '?';
}

bool hasVisibleText(std::string_view text)
{
    for (char c : text)
        if (c != '\n' && c != '\r')
            return true;
    return false;
}
