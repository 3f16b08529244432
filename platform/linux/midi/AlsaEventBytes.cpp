/*
 * Wraps ALSA's MIDI event coder so that a sequencer event becomes plain MIDI bytes; failures,
 * including a coder that could not be created, give a length of 0.
 */
#include "platform/linux/midi/AlsaEventBytes.h"

#include <alsa/asoundlib.h>

AlsaEventBytes::AlsaEventBytes()
{
    if (snd_midi_event_new(LongestMessage, &encoder) == 0)
        snd_midi_event_no_status(encoder, 1);
}

AlsaEventBytes::~AlsaEventBytes()
{
    if (encoder)
        snd_midi_event_free(encoder);
}

size_t AlsaEventBytes::decode(const snd_seq_event_t& event, uint8_t* out)
{
    if (!encoder)
        return 0;
    const long n = snd_midi_event_decode(encoder, out, LongestMessage, &event);
    return n > 0 ? static_cast<size_t>(n) : 0;
}
