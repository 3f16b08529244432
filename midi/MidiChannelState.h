#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "midi/FmChannelSet.h"
#include "midi/NodePool.h"

// A sounding note of a MIDI channel.
struct ActiveNote {
    uint8_t velocity = 0;
    int16_t tone = 0;  // mapped note number, the pitch before bend, fine tune and vibrato; may be < 0
    uint8_t midiInstrument = 0;  // program, or 128 + key on channel index 9
    uint16_t instrumentIndex = 0;
    FmChannelSet fmChannels;  // FM channel -> OperatorPair, ascending channel
};

// Ascending note number; the nodes come from the sequencer's pool.
using ActiveNoteMap =
    std::map<uint8_t, ActiveNote, std::less<uint8_t>, PoolAllocator<std::pair<const uint8_t, ActiveNote>>>;

struct MidiChannelState {
    MidiChannelState() = default;
    explicit MidiChannelState(NodePool& pool) : activeNotes(ActiveNoteMap::allocator_type(&pool)) {}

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
    ActiveNoteMap activeNotes;
};

constexpr size_t MidiChannelCount = 16;

// The channels of a sequencer, their notes' nodes taken from `pool`.
inline std::array<MidiChannelState, MidiChannelCount> channelsOnPool(NodePool& pool)
{
    return [&pool]<size_t... Index>(std::index_sequence<Index...>) {
        return std::array<MidiChannelState, MidiChannelCount>{((void)Index, MidiChannelState(pool))...};
    }(std::make_index_sequence<MidiChannelCount>{});
}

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

// Ascending (MIDI channel, note); the nodes come from the sequencer's pool.
using FmChannelUserMap =
    std::map<NoteKey, FmChannelUser, std::less<NoteKey>, PoolAllocator<std::pair<const NoteKey, FmChannelUser>>>;

struct FmChannelState {
    FmChannelState() = default;
    explicit FmChannelState(NodePool& pool) : users(FmChannelUserMap::allocator_type(&pool)) {}

    FmChannelUserMap users;
    int32_t releaseTimerMs = 0;  // > 0 release tail sounding, < 0 idle for that long
};
