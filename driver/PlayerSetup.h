#pragma once
#include "player/Sequencer.h"
#include "driver/Startup.h"

struct SetupResult {
    bool proceed = false;  // false: the program ends with `status`
    int status = 0;
};

// Loads the MIDI file, configures the chip and sizes the voice bookkeeping; refuses what the
// hardware cannot drive or a four-op bank that would stay silent.
SetupResult setUpPlayer(Sequencer& sequencer, const char* fileName, const StartupResult& startup);
