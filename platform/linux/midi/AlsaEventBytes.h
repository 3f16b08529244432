#pragma once
#include <cstddef>
#include <cstdint>

typedef struct snd_midi_event snd_midi_event_t;
typedef struct snd_seq_event snd_seq_event_t;

// Turns ALSA sequencer events into the MIDI bytes they stand for, through ALSA's own encoder,
// each message with its status byte (no running status across events).
struct AlsaEventBytes {
    static constexpr size_t LongestMessage = 65536;

    AlsaEventBytes();
    ~AlsaEventBytes();
    AlsaEventBytes(const AlsaEventBytes&) = delete;
    AlsaEventBytes& operator=(const AlsaEventBytes&) = delete;

    // The event's bytes into `out` (room for LongestMessage); 0 for an event that is no MIDI.
    size_t decode(const snd_seq_event_t& event, uint8_t* out);

    snd_midi_event_t* encoder = nullptr;
};
