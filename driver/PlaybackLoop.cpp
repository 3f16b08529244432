#include "driver/PlaybackLoop.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "fm/VoiceAllocation.h"
#include "midi/TrackScheduler.h"
#include "tester/InstrumentTester.h"

namespace {

// A BIOS resets its counter at midnight when it reaches a day's worth of 18.2 Hz ticks.
constexpr uint32_t BiosTicksPerDay = 0x1800B0;
constexpr double ClockCorrectionFactor = 627.0 / 65536.0;

void programTimer(Machine& machine, uint16_t divisor)
{
    machine.disableInterrupts();
    machine.writePort(TimerControlPort, TimerModeByte);
    machine.writePort(TimerDataPort, static_cast<uint8_t>(divisor & 0xFF));
    machine.writePort(TimerDataPort, static_cast<uint8_t>(divisor >> 8));
    machine.enableInterrupts();
}

int32_t countDown(int32_t timer, int32_t ms)
{
    const int64_t value = static_cast<int64_t>(timer) - ms;
    return value < TimerFloorMs ? TimerFloorMs : static_cast<int32_t>(value);
}

void redrawChannelStrip(ScreenLog& screenLog, uint32_t cardCount)
{
    const int rows = static_cast<int>(std::min<uint32_t>(cardCount * 18, 54));
    for (int r = 0; r < rows && r + 1 < GridRows; ++r)
        for (int x = 0; x < 2; ++x)
            screenLog.showCell(x, r + 1, screenLog.gridChars[x][r + 1], 1);
}

} // namespace

uint32_t elapsedSince(uint32_t previousTicks, uint32_t nowTicks)
{
    const uint32_t elapsed = nowTicks - previousTicks;
    if (elapsed <= 0x80000000u)
        return elapsed;
    // The counter stepped back: the BIOS wrapped it at midnight.
    return nowTicks + (previousTicks < BiosTicksPerDay ? BiosTicksPerDay - previousTicks : 0);
}

int32_t dueMilliseconds(LoopState& state, uint32_t elapsedTicks)
{
    state.totalElapsedTicks += elapsedTicks;
    const uint64_t totalMs = state.totalElapsedTicks * 1000 / 1903;
    const uint64_t due = totalMs - state.agedMs;
    state.agedMs = totalMs;
    return static_cast<int32_t>(std::min<uint64_t>(due, std::numeric_limits<int32_t>::max()));
}

void ageVoices(Sequencer& sequencer, int32_t ms)
{
    if (sequencer.chip.channelCount == 0)
        return;
    for (FmChannelState& state : sequencer.fmChannelStates) {
        if (state.users.empty()) {
            state.releaseTimerMs = countDown(state.releaseTimerMs, ms);
            continue;
        }
        state.releaseTimerMs = 0;
        for (auto& [key, user] : state.users) {
            user.keyOnTimerMs = countDown(user.keyOnTimerMs, ms);
            const int64_t age = static_cast<int64_t>(user.ageMs) + ms;
            user.ageMs = static_cast<int32_t>(std::min<int64_t>(age, std::numeric_limits<int32_t>::max()));
        }
    }
}

void stepVibrato(Sequencer& sequencer, double elapsedSeconds)
{
    for (uint32_t k = 0; k < sequencer.channels.size(); ++k) {
        MidiChannelState& channel = sequencer.channels[k];
        if (channel.modulation == 0 || channel.activeNotes.empty()) {
            channel.vibratoPhase = 0.0;
            continue;
        }
        for (auto it = channel.activeNotes.begin(); it != channel.activeNotes.end();) {
            const uint8_t note = it->first;
            it = std::next(it);  // a refresh may remove the note it is given
            refreshNote(sequencer, k, note, Pitch);
        }
        channel.vibratoPhase += elapsedSeconds * channel.vibratoSpeed;
    }
}

void stepArpeggio(Sequencer& sequencer, uint32_t& arpeggioCounter)
{
    ++arpeggioCounter;
    if (sequencer.chip.channelCount == 0)
        return;
    for (uint32_t c = 0; c < sequencer.fmChannelStates.size(); ++c) {
        const auto& users = sequencer.fmChannelStates[c].users;
        const uint32_t n = static_cast<uint32_t>(users.size());
        if (n < 2)
            continue;
        const uint32_t divisor = n == 2 ? 3 : n == 3 ? 2 : 1;
        const uint32_t i = (arpeggioCounter / divisor) % n;
        const auto chosen = std::next(users.begin(), i);
        if (chosen->second.sustained)
            continue;
        const NoteKey key = chosen->first;
        const bool audible = chosen->second.keyOnTimerMs > 0;
        if (!findActiveNote(sequencer, key.midiChannel, key.note))
            continue;
        refreshNote(sequencer, key.midiChannel, key.note, audible ? (Pan | Volume | Pitch) : Off,
                    static_cast<int>(c));
    }
}

int runPlaybackLoop(Sequencer& sequencer, const StartupSettings& settings, LoopFlags& flags,
                    const Keyboard& keyboard, InstrumentTester& tester, const HostControls& controls)
{
    Machine& machine = sequencer.chip.machine;
    ScreenLog& screenLog = sequencer.screenLog;
    LoopState state;

    programTimer(machine, PlaybackDivisor);
    state.startTicks = machine.readMemory32(BiosTickCounterAddress);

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

        if (settings.testerMode) {
            state.totalElapsedTicks += elapsedTicks;
            if (keyboard.keyWaiting())
                tester.handleTesterKey(keyboard.readKey());
        } else {
            const double seconds = elapsedTicks / TimerTickRateHz;
            advancePlayback(sequencer, seconds);
            ageVoices(sequencer, dueMilliseconds(state, elapsedTicks));
            stepVibrato(sequencer, seconds);
            stepArpeggio(sequencer, state.arpeggioCounter);
        }
        screenLog.parkCursor();

        // A song that can never wait again has ended as surely as one that went back to its start.
        const bool songReturned = sequencer.loopReturns > 0 || std::isinf(sequencer.currentPosition.waitSeconds);
        if (state.totalElapsedTicks >= stopAfterTicks || (controls.stopAtLoopReturn && songReturned))
            flags.quitRequested = true;
    }

    // Give DOS back the real time that passed while the timer ran fast.
    const uint32_t now = machine.readMemory32(BiosTickCounterAddress);
    const uint32_t fastTicks = now - state.startTicks;
    machine.writeMemory32(BiosTickCounterAddress,
                          state.startTicks + static_cast<uint32_t>(fastTicks * ClockCorrectionFactor));
    programTimer(machine, 0);

    if (flags.tsrRequested)
        printError(screenLog.console, "Going TSR. Type 'EXIT' to return to TONVEX_A.\n\n");
    return 0;
}
