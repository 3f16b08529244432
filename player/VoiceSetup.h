#pragma once
#include <cstdint>

#include "player/Sequencer.h"

// Resets the chip with the four-op channels asked for and sizes the voice bookkeeping to it:
// what playback needs after a song is loaded.
void setUpVoices(Sequencer& sequencer, uint32_t fourOpCount);
