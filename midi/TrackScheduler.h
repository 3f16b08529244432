#pragma once

struct Sequencer;

// Half a timer period of the playback loop: an event plays once its wait is at most this.
constexpr double PassThresholdSeconds = 1.0 / 3806.0;

void advancePlayback(Sequencer& sequencer, double elapsedSeconds);
void runEventPass(Sequencer& sequencer);
