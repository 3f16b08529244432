#pragma once
#include <cstdint>
#include <map>

// A sounding note of a MIDI channel.
struct ActiveNote {
    uint8_t velocity = 0;
    int16_t tone = 0;  // mapped note number, the pitch before bend, fine tune and vibrato; may be < 0
    uint8_t midiInstrument = 0;  // program, or 128 + key on channel index 9
    uint16_t instrumentIndex = 0;
    std::map<uint16_t, uint16_t> fmChannels;  // FM channel -> OperatorPair, ascending channel
};

struct MidiChannelState {
    uint16_t portamento = 0;
    uint8_t bankLsb = 0;
    uint8_t bankMsb = 0;
    uint8_t patch = 0;
    uint8_t volume = 100;
    uint8_t expression = 100;
    uint8_t panBits = 0x30;
    uint8_t modulation = 0;
    uint8_t sustain = 0;
    double bend = 0.0;                       // semitones
    double bendSensitivity = 2.0 / 8192.0;   // semitones per bend unit
    double vibratoPhase = 0.0;               // radians
    // The sine of a phase (sin 0 = 0 to begin with), for every note of the channel that takes
    // the vibrato in an iteration.
    double sinePhase = 0.0;
    double sine = 0.0;
    double vibratoSpeed = 31.41592653;       // radians per second
    double vibratoDepth = 1.0 / 254.0;       // semitones per modulation unit
    int32_t vibratoDelayMs = 0;
    uint8_t paramLsb = 0;
    uint8_t paramMsb = 0;
    uint8_t paramIsNrpn = 0;
    std::map<uint8_t, ActiveNote> activeNotes;  // ascending note number
};

// (MIDI channel, note): orders by channel, then note.
struct NoteKey {
    uint8_t midiChannel = 0;
    uint8_t note = 0;
    auto operator<=>(const NoteKey&) const = default;
};

struct FmChannelUser {
    uint8_t sustained = 0;     // released under the sustain pedal; the channel still sounds it
    uint16_t pairIndex = 0;
    int32_t keyOnTimerMs = 0;  // > 0 still audible
    int32_t ageMs = 0;
    int16_t tone = 0;          // where the note's cell was drawn, so a pedal release clears it
    // The last pitch refreshed on this channel and its frequency (which the initial values
    // match): the turn-taking step gives a note its unchanged pitch again and again.
    double pitch = -1.0e300;
    double frequency = 0.0;
};

struct FmChannelState {
    std::map<NoteKey, FmChannelUser> users;
    int32_t releaseTimerMs = 0;  // > 0 release tail sounding, < 0 idle for that long
};
