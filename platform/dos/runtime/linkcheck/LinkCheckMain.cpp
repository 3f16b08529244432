// The runtime's test program: the player's core on a virtual clock (one BIOS tick a halt) with
// nothing behind the ports, linked once with the DOS runtime as i486 code (run on Linux through
// tests/dos_runtime/i486/LinuxDosStart.cpp) and once with glibc, so that
// tests/dos_runtime/i486/compare-builds.sh compares the runtime with glibc under the same main.
// Given --registers=SECONDS first, it ends after that much play and writes each register write
// with its tick to standard output. TONVEX.EXE's own main is platform/dos/main/main.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/Tonvex.h"
#include "platform/NullMachine.h"

namespace {

constexpr uint32_t BiosTickCounterAddress = 0x46C;
uint32_t ticks = 0;

} // namespace

int main(int argc, char** argv)
{
    Machine machine = nullMachine();
    machine.halt = [] { ++ticks; };
    machine.readMemory32 = [](uint32_t address) { return address == BiosTickCounterAddress ? ticks : 0u; };
    machine.writeMemory32 = [](uint32_t address, uint32_t value) {
        if (address == BiosTickCounterAddress)
            ticks = value;
    };
    HostControls controls;
    const char* const option = "--registers=";
    if (argc > 1 && std::strncmp(argv[1], option, std::strlen(option)) == 0) {
        controls.stopAfterSeconds = std::strtod(argv[1] + std::strlen(option), nullptr);
        machine.writeOplRegister = [](uint16_t reg, uint8_t value) { std::printf("%u %03X %02X\n", ticks, reg, value); };
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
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
    Platform platform{machine, console, keyboard, controls};
    return runTonvex(argc, argv, platform);
}
