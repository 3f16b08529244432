#pragma once
#include <string>

#include "platform/desktop/midi/RawMidiInput.h"
#include "platform/desktop/synth/SynthCaptures.h"
#include "synth/SynthEngine.h"
#include "synth/SynthOptions.h"

// The start and the end that Linux's and Windows's tonvex-synth share.

// Reads main's command line into `options`: false when it ends the program at once (--help and
// --version printed, or the refusal and the usage on standard error), with its status in `status`.
bool readSynthCommandLine(int argc, char** argv, SynthOptions& options, int& status);

// The program's status once the run has stopped and the terminal is back: the captures finished
// (each that failed one line), then the first of `error` when the inputs never connected, the raw
// input's read error or the captures lost; else the run's `status`, or 1 when a capture failed.
int finishSynth(SynthEngine& engine, SynthCaptures& captures, const RawMidiInput* raw, bool connected,
                const std::string& error, int status);
