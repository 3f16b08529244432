#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Console.h"

struct Sequencer;

enum class MidiLoadStatus { Loaded, Unreadable, InvalidFormat };

struct MidiLoadResult {
    MidiLoadStatus status = MidiLoadStatus::Loaded;
    int systemError = 0;  // errno of a file that cannot be opened
};

// Reads a Standard MIDI File (plain or RIFF-wrapped) into the sequencer's track buffers, from a
// file or from bytes in memory; the two parse alike. Nothing is printed.
MidiLoadResult loadMidiFromFile(Sequencer& sequencer, const char* fileName);
MidiLoadResult loadMidiFromMemory(Sequencer& sequencer, const uint8_t* data, size_t size);

// The program's load: prints its own message on failure ("%s: Invalid format\n" or the system's
// error report).
bool loadMidiFile(Sequencer& sequencer, const char* fileName, const Console& console);
