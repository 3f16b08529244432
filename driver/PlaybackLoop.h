#pragma once
#include <cstdint>

#include "driver/HostControls.h"
#include "player/LoopFlags.h"
#include "player/PlaybackStep.h"
#include "driver/StartupSettings.h"
#include "platform/Keyboard.h"

constexpr uint8_t TimerModeByte = 0x34;        // channel 0, low then high byte, rate generator
constexpr uint16_t TimerControlPort = 0x43;
constexpr uint16_t TimerDataPort = 0x40;
constexpr uint16_t PlaybackDivisor = 0x0273;   // 1193182 Hz / 627 = 1903 Hz
constexpr uint32_t BiosTickCounterAddress = 0x46C;

// The state the loop keeps across iterations besides the sequencer's.
struct LoopState {
    uint32_t startTicks = 0;
    uint32_t previousTicks = 0;
    bool measured = false;
    PlaybackClock clock;
    // The fast rate's ticks for the clock's correction at the end, midnight wraps counted.
    uint32_t clockTicks = 0;
    uint64_t fastTicks = 0;
    bool counterWrapped = false;
    uint8_t midnightFlag = 0;  // as the BIOS had it before playback
};

// Ticks since the previous reading, where a counter that stepped back at midnight counts as wrapped.
uint32_t elapsedSince(uint32_t previousTicks, uint32_t nowTicks);

struct InstrumentTester;

// Speeds the timer up, runs until a quit is requested, restores timer and clock. Returns 0.
int runPlaybackLoop(Sequencer& sequencer, const StartupSettings& settings, LoopFlags& flags,
                    const Keyboard& keyboard, InstrumentTester& tester, const HostControls& controls);
