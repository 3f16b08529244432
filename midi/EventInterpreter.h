#pragma once
#include <cstdint>

struct Sequencer;

// Reads one event of a track at its position, advances past it and acts on it.
void interpretEvent(Sequencer& sequencer, uint32_t track);
