// libFuzzer target: arbitrary bytes as a MIDI file played as the program plays it, with the
// display: the screen log, the note view and the falling-block game that the display's writes
// wake, on a chip and a console that go nowhere. The library's target leaves the display out.
// The last two bytes, which the loader ignores after the last track, pick the bank and the
// four-op count. Any crash, hang, leak or undefined behaviour is a bug.
#include <cstdint>
#include <string_view>

#include "display/FallingBlockGame.h"
#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "midi/MidiLoader.h"
#include "midi/ReportedBanks.h"
#include "player/FourOpChoice.h"
#include "player/LoopFlags.h"
#include "player/PlaybackStep.h"
#include "player/Sequencer.h"
#include "platform/NullMachine.h"
#include "player/VoiceSetup.h"

namespace {

constexpr uint32_t PlayIterations = 3 * 1903;
// Coarse virtual time: fewer iterations per input, the same code paths.
constexpr uint32_t TicksPerIteration = 38;

struct NullPlatform {
    int line = 0;
    Machine machine;
    Console console;
    Keyboard keyboard;

    NullPlatform()
    {
        machine = nullMachine();
        machine.writeOplRegister = [](uint16_t, uint8_t) {};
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
    NullPlatform platform;
    ScreenLog screenLog(platform.console);
    NoteView noteView(screenLog);
    ReportedBanks reportedBanks;
    LoopFlags flags;
    FallingBlockGame game(screenLog, platform.keyboard, flags);
    screenLog.gameStep = [&game] { game.gameStep(); };

    const uint32_t bank = size ? data[size - 1] % BankCount : 0;
    const uint32_t fourOpCount = size > 1 ? data[size - 2] % (FourOpChannelsPerCard + 1) : 0;
    Sequencer sequencer(platform.machine, screenLog, noteView, reportedBanks, bank);
    if (loadMidiFromMemory(sequencer, data, size).status != MidiLoadStatus::Loaded)
        return 0;
    setUpVoices(sequencer, fourOpCount);
    PlaybackClock clock;
    for (uint32_t i = 0; i < PlayIterations / TicksPerIteration && !flags.quitRequested; ++i) {
        playbackStep(sequencer, clock, i == 0 ? 0 : TicksPerIteration);
        screenLog.parkCursor();
    }
    return 0;
}
