/*
 * Supplies the Linux part of the synth's command line: the help text for its input and output
 * options, held in one static object that is built on the first call and shared by later ones.
 */
#include "platform/SynthSystem.h"

const SynthSystem& synthSystem()
{
    static const SynthSystem linux{
        "  --input=jack|alsa|FILE|-  MIDI from a JACK port, an ALSA sequencer port, raw MIDI bytes\n"
        "                       from a file, FIFO or device, or standard input (default: ALSA where\n"
        "                       /dev/snd/seq exists, else JACK where a server runs)\n"
        "  --output=jack|sdl|none  JACK audio ports (default with JACK input), the sound card, or none\n"
        "  --name=NAME          the JACK or ALSA client name (default tonvex)\n"
        "  --connect=PORT       connect a MIDI source at start (repeatable)\n",
        false};
    return linux;
}

std::string foreignSynthIo(std::string_view, std::string_view)
{
    return {};
}
