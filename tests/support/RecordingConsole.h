#pragma once
#include <string>

#include "platform/Console.h"

// A console double. Standard output and error messages are collected as plain text; the live
// display is a transcript in which console calls appear as markers:
//   {at C,L} placeCursor   {aN} selectAttribute   {cursor on|off}   {flush}
// Display text is recorded as written (line breaks included).
struct RecordingConsole {
    std::string output;
    std::string errors;
    std::string display;
    int line = 0;  // the console line the cursor stands on
    int outputFlushes = 0;
    int attribute = 7;
    bool cursorVisible = true;
    Console console;

    RecordingConsole()
    {
        console.writeOutput = [this](std::string_view text) { output += text; };
        console.flushOutput = [this] { ++outputFlushes; };
        console.writeError = [this](std::string_view text) { errors += text; };
        console.writeDisplay = [this](std::string_view text) {
            display += text;
            for (char c : text)
                line += c == '\n';
        };
        console.flushDisplay = [this] { display += "{flush}"; };
        console.cursorLine = [this] { return line; };
        console.placeCursor = [this](int column, int newLine) {
            line = newLine;
            display += "{at " + std::to_string(column) + "," + std::to_string(newLine) + "}";
        };
        console.selectAttribute = [this](int a) {
            attribute = a;
            display += "{a" + std::to_string(a) + "}";
        };
        console.setCursorVisible = [this](bool visible) {
            cursorVisible = visible;
            display += visible ? "{cursor on}" : "{cursor off}";
        };
    }
    RecordingConsole(const RecordingConsole&) = delete;
    RecordingConsole& operator=(const RecordingConsole&) = delete;

    void clear()
    {
        output.clear();
        errors.clear();
        display.clear();
    }
};
