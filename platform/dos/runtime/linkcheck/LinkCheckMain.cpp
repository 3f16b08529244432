// A stand-in for the DOS program's main until it has its own: the player on a machine with
// nothing behind it, its text through the C library, so that the link pulls in all the core needs.
#include <cstdio>
#include <string_view>

#include "driver/Tonvex.h"
#include "platform/NullMachine.h"

int main(int argc, char** argv)
{
    Machine machine = nullMachine();
    Console console;
    console.writeOutput = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); };
    console.flushOutput = [] { std::fflush(stdout); };
    console.writeError = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
    console.writeDisplay = console.writeError;
    console.flushDisplay = [] {};
    console.cursorLine = [] { return 0; };
    console.placeCursor = [](int, int) {};
    console.selectAttribute = [](int) {};
    console.setCursorVisible = [](bool) {};
    Keyboard keyboard;
    keyboard.keyWaiting = [] { return false; };
    keyboard.readKey = [] { return uint8_t{27}; };
    Platform platform{machine, console, keyboard, {}};
    return runTonvex(argc, argv, platform);
}
