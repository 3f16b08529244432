#pragma once
#include <cstdint>

#include "player/Sequencer.h"

constexpr double TimerTickRateHz = 1903.0;  // the playback loop's rate, used as exact
constexpr int32_t TimerFloorMs = -536870911;

// What one iteration of playback keeps across iterations besides the sequencer's state.
struct PlaybackClock {
    uint64_t totalElapsedTicks = 0;
    uint64_t agedMs = 0;  // milliseconds already given to the voice timers
    uint32_t arpeggioCounter = 0;
};

// Converts an elapsed tick count to milliseconds without losing the fraction between
// iterations: returns the milliseconds that became due with these ticks.
int32_t dueMilliseconds(PlaybackClock& clock, uint32_t elapsedTicks);

// One iteration's voice maintenance after the scheduler: aging, vibrato and turn-taking.
void ageVoices(Sequencer& sequencer, int32_t ms);
// Every note of a modulated channel takes the vibrato's pitch in every iteration. Beyond
// VibratoNotesPerIteration such notes, far more than real music holds, they take turns:
// each iteration refreshes that many, going on from where the last one stopped.
void stepVibrato(Sequencer& sequencer, double elapsedSeconds);
void stepVibratoInTurns(Sequencer& sequencer, double elapsedSeconds);
void stepArpeggio(Sequencer& sequencer, uint32_t& arpeggioCounter);

// The voice maintenance of one iteration, after its events: aging, vibrato, turn-taking.
void maintainVoices(Sequencer& sequencer, PlaybackClock& clock, uint32_t elapsedTicks);

// The playback part of one loop iteration: the scheduler with the elapsed time, then the voice
// maintenance. The caller halts, measures the ticks and keeps the screen.
void playbackStep(Sequencer& sequencer, PlaybackClock& clock, uint32_t elapsedTicks);
