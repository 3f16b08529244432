#pragma once
#include <cstdint>

#include "driver/HostControls.h"
#include "driver/LoopFlags.h"
#include "driver/Sequencer.h"
#include "driver/StartupSettings.h"
#include "platform/Keyboard.h"

constexpr uint8_t TimerModeByte = 0x34;        // channel 0, low then high byte, rate generator
constexpr uint16_t TimerControlPort = 0x43;
constexpr uint16_t TimerDataPort = 0x40;
constexpr uint16_t PlaybackDivisor = 0x0273;   // 1193182 Hz / 627 = 1903 Hz
constexpr double TimerTickRateHz = 1903.0;     // used as exact
constexpr uint32_t BiosTickCounterAddress = 0x46C;
constexpr int32_t TimerFloorMs = -536870911;

// The state the loop keeps across iterations besides the sequencer's.
struct LoopState {
    uint32_t startTicks = 0;
    uint32_t previousTicks = 0;
    bool measured = false;
    uint64_t totalElapsedTicks = 0;
    uint64_t agedMs = 0;  // milliseconds already given to the voice timers
    uint32_t arpeggioCounter = 0;
};

// Converts an elapsed tick count to milliseconds without losing the fraction between
// iterations: returns the milliseconds that became due with these ticks.
int32_t dueMilliseconds(LoopState& state, uint32_t elapsedTicks);
// Ticks since the previous reading, where a counter that stepped back at midnight counts as wrapped.
uint32_t elapsedSince(uint32_t previousTicks, uint32_t nowTicks);

// One iteration's voice maintenance after the scheduler: aging, vibrato and turn-taking.
void ageVoices(Sequencer& sequencer, int32_t ms);
void stepVibrato(Sequencer& sequencer, double elapsedSeconds);
void stepArpeggio(Sequencer& sequencer, uint32_t& arpeggioCounter);

struct InstrumentTester;

// Speeds the timer up, runs until a quit is requested, restores timer and clock. Returns 0.
int runPlaybackLoop(Sequencer& sequencer, const StartupSettings& settings, LoopFlags& flags,
                    const Keyboard& keyboard, InstrumentTester& tester, const HostControls& controls);
