// libFuzzer target: arbitrary bytes as a MIDI file, loaded and played through the real scheduler,
// interpreter and voice allocation for a few virtual seconds on a chip and console that go
// nowhere. Any crash, hang, leak or undefined behaviour is a bug.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "display/FallingBlockGame.h"
#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "driver/PlaybackLoop.h"
#include "driver/PlayerSetup.h"
#include "player/Sequencer.h"
#include "tester/InstrumentTester.h"

namespace {

constexpr double PlaySeconds = 3.0;

struct NullPlatform {
    uint32_t ticks = 0;
    int line = 0;
    Machine machine;
    Console console;
    Keyboard keyboard;

    NullPlatform()
    {
        machine.writePort = [](uint16_t, uint8_t) {};
        machine.readPort = [](uint16_t) { return uint8_t{0}; };
        machine.readMemory32 = [this](uint32_t) { return ticks; };
        machine.writeMemory32 = [this](uint32_t, uint32_t value) { ticks = value; };
        machine.disableInterrupts = [] {};
        machine.enableInterrupts = [] {};
        // Coarse virtual time: fewer iterations per fuzz input, the same code paths.
        machine.halt = [this] { ticks += 38; };
        console.writeOutput = [](std::string_view) {};
        console.flushOutput = [] {};
        console.writeError = [](std::string_view) {};
        console.writeDisplay = [this](std::string_view text) {
            for (char c : text)
                line += c == '\n';
        };
        console.flushDisplay = [] {};
        console.cursorLine = [this] { return line; };
        console.placeCursor = [this](int, int newLine) { line = newLine; };
        console.selectAttribute = [](int) {};
        console.setCursorVisible = [](bool) {};
        keyboard.keyWaiting = [] { return false; };
        keyboard.readKey = [] { return uint8_t{0}; };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("midi", 0);
    if (fd < 0)
        return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    NullPlatform platform;
    ScreenLog screenLog(platform.console);
    NoteView noteView(screenLog);
    std::set<uint32_t> reportedBanks;
    LoopFlags flags;
    FallingBlockGame game(screenLog, platform.keyboard, flags);
    screenLog.gameStep = [&game] { game.gameStep(); };

    // The bank and the four-op count come from the last two bytes, which the loader ignores
    // after the last track, so every bank's data is exercised.
    StartupResult startup;
    startup.proceed = true;
    startup.settings.selectedBank = size ? data[size - 1] % BankCount : 0;
    startup.settings.fourOpChannelCount = size > 1 ? data[size - 2] % 7 : 0;
    startup.statistics = bankStatistics(startup.settings.selectedBank);

    Sequencer sequencer(platform.machine, screenLog, noteView, reportedBanks, startup.settings.selectedBank);
    const SetupResult setup = setUpPlayer(sequencer, path.c_str(), startup);
    close(fd);
    if (!setup.proceed)
        return 0;
    InstrumentTester tester(sequencer.chip, screenLog, flags);
    HostControls controls;
    controls.stopAfterSeconds = PlaySeconds;
    runPlaybackLoop(sequencer, startup.settings, flags, platform.keyboard, tester, controls);
    return 0;
}
