#pragma once
#include "platform/Console.h"

struct Sequencer;

// Reads a Standard MIDI File (plain or RIFF-wrapped) into the sequencer's track buffers.
// Prints its own message on failure ("%s: Invalid format\n" or the system's error report).
bool loadMidiFile(Sequencer& sequencer, const char* fileName, const Console& console);
