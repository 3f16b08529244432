#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/banks/SourceInstrument.h"

// How the bank formats' pitch fields become the tables' note mapping (0 key, 1-19 key + m, 20-127
// fixed note m, 128-255 key - (m - 128)) and the pairs' fineTune.
struct NoteShift {
    uint8_t noteMapping = 0;
    int fineTune = 0;  // semitones to add to the fineTune of every pair
};

// A transposition of the key by some semitones: a note mapping where one exists (up to +19, any
// drop), the pairs' fineTune beyond that.
NoteShift shiftForTransposition(int semitones);

// A note that sounds whatever the key: the fixed-note mapping, or the nearest fixed note (20 or
// 127) with fineTune making up the rest.
NoteShift shiftForFixedNote(int note);

// A note that a percussion slot, always played with its own key, sounds: as shiftForFixedNote, but
// a note below the lowest fixed mapping becomes the drop from the key, which leaves the pairs'
// fineTune alone (and so lets the pairs be shared with other instruments).
NoteShift shiftForNoteOnKey(int note, int key);

// Puts the shift into the instrument: the mapping, and the fineTune on its pair or pairs (so a
// four-op instrument must be joined first). Adds to remarks what could not be kept.
void applyNoteShift(SourceInstrument& instrument, const NoteShift& shift, std::string& remarks);

// A fineTune from a wider number: clamped to the signed byte, and a remark when it was.
int8_t fineTuneFrom(int semitones, std::string& remarks);

// Makes the instrument four-op with second as its second pair. Two identical pairs cannot make a
// four-op table entry, so then the instrument stays two-op and remarks says so.
void joinFourOp(SourceInstrument& instrument, const OperatorPair& second, std::string& remarks);

// Appends a remark to a "; "-separated list of them.
void addRemark(std::string& remarks, const std::string& remark);

// A name stored in a file: up to maxLength bytes, ended by the first NUL; every byte outside
// printable ASCII, and the backslash, becomes "?", so that the name is safe in messages and in
// generated line comments.
std::string storedName(const uint8_t* bytes, size_t maxLength);

// "file what (name)", or "file what" without a name: an instrument's name for messages.
std::string recordLabel(const std::string& fileName, const std::string& what, const std::string& name);
