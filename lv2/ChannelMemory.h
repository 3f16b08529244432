#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "midi/MidiStreamParser.h"
#include "tonvex/tonvex.h"

// What the MIDI channels have been told that outlasts a note: program, bank select,
// controllers, pitch bend and the parameters set through RPN and NRPN. A synth opened anew for a
// change of bank or four-op count hears it again before anything else, so that the change
// silences the notes but keeps each channel's instrument and settings. Fixed size: hearing and
// replaying take no memory.
struct ChannelMemory {
    struct Channel {
        bool touched = false;  // anything heard since the channel's start
        uint8_t program = 0;
        uint8_t bankMsb = 0;
        uint8_t bankLsb = 0;
        uint8_t volume = 100;
        uint8_t expression = 100;
        uint8_t modulation = 0;
        uint8_t sustain = 0;
        int16_t pan = -1;  // -1: never set
        // The bend as sent, with the bend range in effect then: the synth works out the bend
        // in semitones when it hears it.
        bool bent = false;
        uint8_t bendLsb = 0;
        uint8_t bendMsb = 0;
        uint8_t rangeAtBend = InitialBendRange;
        uint8_t bendRange = InitialBendRange;  // semitones, the data entry of RPN 0
        int16_t vibratoSpeed = -1;  // data entries of NRPN 0108, 0109 and 010A; -1: never set
        int16_t vibratoDepth = -1;
        int16_t vibratoDelay = -1;
        uint8_t parameterLsb = 0;  // the parameter data entries go to, as the synth keeps it
        uint8_t parameterMsb = 0;
        bool parameterIsNrpn = false;
    };

    static constexpr uint8_t InitialBendRange = 2;

    // Forgets everything, as a synth's open does.
    void clear();
    // Takes note of one event's bytes (the parser keeps running status and split messages).
    void hear(const uint8_t* bytes, size_t size);
    // Sends what the channels were told to `synth`, to play from its first frame; false if the
    // synth refused some of it.
    bool replay(tonvex_player* synth) const;

    std::array<Channel, 16> channels;
    MidiStreamParser parser;

private:
    void hearMessage(const LiveMessage& message);
    void controlChange(Channel& channel, uint8_t controller, uint8_t value);
};
