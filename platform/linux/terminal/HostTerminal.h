#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <termios.h>

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/desktop/terminal/DisplayCursor.h"
#include "platform/linux/terminal/TerminalKeys.h"

// The console and keyboard on a Linux terminal. Colours, cursor moves and the cursor shape
// reach only streams that are terminals; redirected streams get plain text, and the live
// display is dropped when standard error is not a terminal.
struct HostTerminal {
    // Looks at the three standard streams (file descriptors, injectable for tests). When standard
    // input is a terminal and the program runs in the foreground: raw mode without echo.
    // Registers an emergency action that gives the terminal back.
    HostTerminal(int inputFd = 0, int outputFd = 1, int errorFd = 2);
    ~HostTerminal();  // restore()
    HostTerminal(const HostTerminal&) = delete;
    HostTerminal& operator=(const HostTerminal&) = delete;
    // Idempotent: input mode, cursor visibility, colours; flushes pending output first. After a
    // live display the cursor goes to the start of a fresh line below everything it drew.
    void restore();
    Console console;
    Keyboard keyboard;
    // The errno of the first failed write to standard output (0: none); a closed pipe is none, and ends the output
    // quietly. Nothing more is written to standard output after either.
    int outputFailure = 0;

    // The emergency action: only tcsetattr and write(2) of fixed strings, safe in a signal handler.
    static void emergencyRestore(void* terminal);

private:
    static constexpr size_t FlushThresholdBytes = 32 * 1024;
    static constexpr int NoColour = -1;  // the terminal's own colours

    int inputFd;
    int outputFd;
    int errorFd;
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    bool errorIsTerminal = false;
    // Standard output and standard error on one terminal share its colour state.
    bool sameTerminal = false;
    bool emergencyRegistered = false;

    termios savedInputMode{};
    // What restore still has to undo; read by the emergency action.
    std::atomic<bool> inputModeChanged{false};
    std::atomic<bool> cursorHidden{false};
    std::atomic<bool> outputColoured{false};
    std::atomic<bool> errorColoured{false};

    int wantedAttribute = NoColour;  // nothing selected yet: text keeps the terminal's colour
    int outputColour = NoColour;     // last colour emitted on each stream
    int errorColour = NoColour;
    bool cursorShownVisible = true;
    int line = 0;
    DisplayCursor cursor;  // on the lines of `line`

    std::string outputBuffer;
    std::string displayBuffer;

    TerminalKeyDecoder keys;
    bool inputClosed = false;
    bool outputReaderGone = false;

    void enterRawMode();
    void writeOutput(std::string_view text);
    void writeError(std::string_view text);
    void writeDisplay(std::string_view text);
    void placeCursor(int column, int newLine);
    void setCursorVisible(bool visible);
    void flushOutputBuffer();
    void flushDisplayBuffer();
    void appendColour(std::string& buffer, bool errorStream, std::string_view text);
    void moveToFreshLine();
    void readWaitingKeys();
    bool keyWaiting();
    uint8_t readKey();
};
