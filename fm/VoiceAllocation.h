#pragma once
#include <cstdint>

struct ActiveNote;
struct Sequencer;

// What refreshNote re-applies to a note's FM channels.
enum RefreshFlags : uint32_t {
    Patch = 0x01,
    Pan = 0x02,
    Volume = 0x04,
    Pitch = 0x08,
    Off = 0x20,
};

// Looking at this many held notes to place or release a note costs about one note refresh.
constexpr uint64_t UsersPerWorkUnit = 4;

void startNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note, uint32_t velocity,
               uint32_t midiInstrument, uint32_t instrumentIndex, int tone);
// onlyFmChannel -1 means every FM channel of the note.
void refreshNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note, uint32_t flags,
                 int onlyFmChannel = -1);
// The same for a note its caller has already found among the channel's active notes (the
// refresh may erase it).
void refreshActiveNote(Sequencer& sequencer, uint32_t midiChannel, uint32_t note, ActiveNote& active,
                       uint32_t flags, int onlyFmChannel = -1);
int32_t scoreFmChannel(Sequencer& sequencer, uint32_t fmChannel, uint16_t wantedPair);
void evacuateFmChannel(Sequencer& sequencer, uint32_t fmChannel, uint16_t wantedPair);
// midiChannel -1: any; fmChannel -1: all.
void releaseSustainedNotes(Sequencer& sequencer, int midiChannel, int fmChannel);
