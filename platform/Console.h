#pragma once
#include <cstdarg>
#include <functional>
#include <string_view>

// The text console and the standard streams. Lines are counted relative to the cursor's
// current line; attributes are the 16 PC text colours (0 black .. 15 white).
struct Console {
    // Standard output (informational lines).
    std::function<void(std::string_view text)> writeOutput;
    std::function<void()> flushOutput;
    // Standard error messages (errors, the shell message): always written.
    std::function<void(std::string_view text)> writeError;
    // Standard error as the live display at the console cursor: cells, log lines, counters,
    // line breaks that scroll the display. A host may drop these when no terminal shows them.
    std::function<void(std::string_view text)> writeDisplay;
    std::function<void()> flushDisplay;
    // The console line the cursor stands on, and placement at a column of a line.
    std::function<int()> cursorLine;
    std::function<void(int column, int line)> placeCursor;
    std::function<void(int attribute)> selectAttribute;
    std::function<void(bool visible)> setCursorVisible;
};

// printf-style helpers on the console's streams.
void printOutput(const Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printError(const Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printDisplay(const Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
