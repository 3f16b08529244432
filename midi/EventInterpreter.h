#pragma once
#include <cstdint>

struct Sequencer;

// Reads one event of a track at its position, advances past it and acts on it.
void interpretEvent(Sequencer& sequencer, uint32_t track);

// Acts on one complete channel message (its status resolved, its data bytes read), as a track's
// event does: the same state changes, register writes and log lines.
void playChannelMessage(Sequencer& sequencer, uint8_t status, uint8_t first, uint8_t second);
// The log line of a system exclusive message of `length` bytes after its status.
void logSysEx(Sequencer& sequencer, uint8_t status, uint32_t length);
