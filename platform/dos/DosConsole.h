#pragma once
#include <cstdint>
#include <string_view>

#include "platform/Console.h"

// The PC's text screen and DOS's standard output. Standard output goes through DOS (handle 1,
// with DOS's line ends), so that a redirection takes it; standard error and the live display
// are written into video memory at the BIOS cursor in the selected attribute, so they always
// reach the screen. The cursor is the BIOS's: whatever DOS prints moves it, and the next write
// here starts where DOS left it.
struct DosConsole {
    DosConsole();
    DosConsole(const DosConsole&) = delete;
    DosConsole& operator=(const DosConsole&) = delete;

    // The cursor's shape as it was at the start, the hardware cursor at the BIOS position.
    void restore();
    Console console;
    // The DOS error of the first failed write to standard output (0: none); nothing more is
    // written to it after that.
    int outputFailure = 0;

private:
    void syncFromBios();
    void syncToBios();
    void writeScreen(std::string_view text);
    void putCharacter(char c);
    void newLine();
    void writeOutput(std::string_view text);
    void setCursorShape(uint16_t shape);

    uint32_t videoLinear = 0xB8000;  // the shown page's first cell
    uint16_t crtcPort = 0x3D4;
    int columns = 80;
    int rows = 25;
    int page = 0;
    int column = 0;
    int row = 0;
    // Past the last column: the next character begins a new line first, as on a terminal, so
    // that a full last row does not scroll the screen before anything follows it.
    bool wrapPending = false;
    uint16_t lastBiosPosition = 0xFFFF;  // what this console last put in the BIOS cursor field
    uint8_t attribute = 7;
    uint16_t startShape = 0x0607;
    bool cursorHidden = false;
};
