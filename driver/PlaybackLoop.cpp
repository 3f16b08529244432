#include "driver/PlaybackLoop.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "fm/VoiceAllocation.h"
#include "midi/TrackScheduler.h"
#include "player/PlaybackEnd.h"
#include "tester/InstrumentTester.h"

namespace {

// A BIOS resets its counter at midnight when it reaches a day's worth of 18.2 Hz ticks.
constexpr uint32_t BiosTicksPerDay = 0x1800B0;
constexpr double ClockCorrectionFactor = 627.0 / 65536.0;
// The byte after the counter: set by the BIOS when it wraps the counter, read (and cleared) by DOS
// to advance the date.
constexpr uint32_t BiosMidnightFlagAddress = 0x470;

void programTimer(Machine& machine, uint16_t divisor)
{
    machine.disableInterrupts();
    machine.writePort(TimerControlPort, TimerModeByte);
    machine.writePort(TimerDataPort, static_cast<uint8_t>(divisor & 0xFF));
    machine.writePort(TimerDataPort, static_cast<uint8_t>(divisor >> 8));
    machine.enableInterrupts();
}

void redrawChannelStrip(ScreenLog& screenLog, uint32_t cardCount)
{
    const int rows = static_cast<int>(std::min<uint32_t>(cardCount * 18, 54));
    for (int r = 0; r < rows && r + 1 < GridRows; ++r)
        for (int x = 0; x < 2; ++x)
            screenLog.showCell(x, r + 1, screenLog.gridChars[x][r + 1], 1);
}

// A reading more than half the counter's range behind the one before stepped back: a midnight.
bool counterSteppedBack(uint32_t previousTicks, uint32_t nowTicks)
{
    return nowTicks - previousTicks > 0x80000000u;
}

void countFastTicks(LoopState& state, uint32_t now)
{
    const uint32_t elapsed = elapsedSince(state.clockTicks, now);
    if (counterSteppedBack(state.clockTicks, now))
        state.counterWrapped = true;
    state.fastTicks += elapsed;
    state.clockTicks = now;
}

// Gives DOS back the real time that passed while the timer ran fast. The BIOS wrapped the fast
// counter at each false midnight and set its flag; only a real midnight may leave it set.
void putClockRight(Machine& machine, const LoopState& state)
{
    uint64_t ticks = state.startTicks + static_cast<uint64_t>(static_cast<double>(state.fastTicks) * ClockCorrectionFactor);
    if (!state.counterWrapped) {
        machine.writeMemory32(BiosTickCounterAddress, static_cast<uint32_t>(ticks));
        return;
    }
    const bool realMidnight = ticks >= BiosTicksPerDay;
    ticks %= BiosTicksPerDay;
    machine.disableInterrupts();
    machine.writeMemory32(BiosTickCounterAddress, static_cast<uint32_t>(ticks));
    const uint32_t flagWord = machine.readMemory32(BiosMidnightFlagAddress);
    const uint32_t flag = state.midnightFlag | (realMidnight ? 1u : 0u);
    machine.writeMemory32(BiosMidnightFlagAddress, (flagWord & ~0xFFu) | flag);
    machine.enableInterrupts();
}

} // namespace

uint32_t elapsedSince(uint32_t previousTicks, uint32_t nowTicks)
{
    if (!counterSteppedBack(previousTicks, nowTicks))
        return nowTicks - previousTicks;
    // The counter stepped back: the BIOS wrapped it at midnight.
    return nowTicks + (previousTicks < BiosTicksPerDay ? BiosTicksPerDay - previousTicks : 0);
}

int runPlaybackLoop(Sequencer& sequencer, const StartupSettings& settings, LoopFlags& flags,
                    const Keyboard& keyboard, InstrumentTester& tester, const HostControls& controls)
{
    Machine& machine = sequencer.chip.machine;
    ScreenLog& screenLog = sequencer.screenLog;
    LoopState state;

    programTimer(machine, PlaybackDivisor);
    state.startTicks = machine.readMemory32(BiosTickCounterAddress);
    state.clockTicks = state.startTicks;
    state.midnightFlag = static_cast<uint8_t>(machine.readMemory32(BiosMidnightFlagAddress));

    const uint64_t stopAfterTicks = controls.stopAfterSeconds >= 0.0
        ? static_cast<uint64_t>(controls.stopAfterSeconds * TimerTickRateHz)
        : std::numeric_limits<uint64_t>::max();

    for (;;) {
        if (flags.quitRequested)
            break;
        redrawChannelStrip(screenLog, settings.cardCount);
        machine.halt();

        const uint32_t now = machine.readMemory32(BiosTickCounterAddress);
        if (!state.measured) {
            state.previousTicks = now;
            state.measured = true;
        }
        const uint32_t elapsedTicks = elapsedSince(state.previousTicks, now);
        state.previousTicks = now;
        countFastTicks(state, now);

        if (settings.testerMode) {
            state.clock.totalElapsedTicks += elapsedTicks;
            if (keyboard.keyWaiting())
                tester.handleTesterKey(keyboard.readKey());
        } else {
            playbackStep(sequencer, state.clock, elapsedTicks);
        }
        screenLog.parkCursor();

        if (state.clock.totalElapsedTicks >= stopAfterTicks || (controls.stopAtLoopReturn && playbackOver(sequencer, 0)))
            flags.quitRequested = true;
    }

    countFastTicks(state, machine.readMemory32(BiosTickCounterAddress));
    putClockRight(machine, state);
    programTimer(machine, 0);

    if (flags.tsrRequested)
        printError(screenLog.console, "Going TSR. Type 'EXIT' to return to TONVEX_A.\n\n");
    return 0;
}
