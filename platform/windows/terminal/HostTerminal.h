#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/desktop/terminal/DisplayCursor.h"

// The console and keyboard in a Windows console, through the console's own calls: the cursor's
// place, the text attributes and the cursor's visibility are set by the console functions, keys
// come as its input events. Redirected streams get plain text, and the live display is dropped
// when standard error is no console.
struct HostTerminal {
    // With standard input a console (and `inputFd` 0), its keys come as key events without echo,
    // Ctrl-C among them (-1: the input is left as it is). Registers an emergency action that gives
    // the console back.
    explicit HostTerminal(int inputFd = 0);
    ~HostTerminal();  // restore()
    HostTerminal(const HostTerminal&) = delete;
    HostTerminal& operator=(const HostTerminal&) = delete;
    // Idempotent: input mode, cursor visibility, attributes; flushes pending output first. After a
    // live display the cursor goes to the start of a fresh line below everything it drew.
    void restore();
    Console console;
    Keyboard keyboard;
    // The errno of the first failed write to standard output (0: none); a closed pipe is none.
    int outputFailure = 0;

    static void emergencyRestore(void* terminal);

private:
    static constexpr size_t FlushThresholdBytes = 32 * 1024;
    static constexpr int NoColour = -1;

    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    HANDLE error = INVALID_HANDLE_VALUE;
    bool inputIsConsole = false;
    bool outputIsConsole = false;
    bool errorIsConsole = false;
    bool emergencyRegistered = false;

    DWORD savedInputMode = 0;
    WORD savedAttributes = 0;
    CONSOLE_CURSOR_INFO savedCursor{};
    // What restore still has to undo; read by the emergency action.
    std::atomic<bool> inputModeChanged{false};
    std::atomic<bool> cursorHidden{false};
    std::atomic<bool> attributesChanged{false};

    int wantedAttribute = NoColour;
    int shownAttribute = NoColour;
    bool cursorShownVisible = true;
    int line = 0;
    DisplayCursor cursor;  // on the lines of `line`

    std::string outputBuffer;
    std::string displayBuffer;
    bool outputReaderGone = false;
    std::deque<uint8_t> keys;

    void writeOutput(std::string_view text);
    void writeError(std::string_view text);
    void writeDisplay(std::string_view text);
    void placeCursor(int column, int newLine);
    void setCursorVisible(bool visible);
    void showAttribute(bool toConsole, std::string_view text, std::string& pending, HANDLE handle);
    void moveToFreshLine();
    void moveRows(long long rows, int column);
    void flushOutputBuffer();
    void flushDisplayBuffer();
    bool keyWaiting();
    uint8_t readKey();
};
