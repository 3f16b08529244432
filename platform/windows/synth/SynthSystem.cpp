/*
 * Gives the synth's shared command-line code its Windows help text, and the message for sound and
 * MIDI systems that exist only on Linux.
 */
#include "platform/SynthSystem.h"

#include <string>

const SynthSystem& synthSystem()
{
    static const SynthSystem windows{
        "  --input=winmm|FILE|-  MIDI from Windows's MIDI input devices, or raw MIDI bytes from a\n"
        "                       file or standard input (default: winmm where a device exists)\n"
        "  --output=sdl|none    the sound card, or none\n"
        "  --connect=DEVICE     with winmm: a MIDI input device, by number or name (repeatable;\n"
        "                       default: the first)\n"
        "  --list-inputs        list the MIDI input devices, numbered\n",
        true};
    return windows;
}

std::string foreignSynthIo(std::string_view option, std::string_view value)
{
    // An empty string means no objection here, which --output=alsa gets too. --input=alsa gives
    // "--input=alsa is Linux's alone; on Windows --input=winmm, FILE or -".
    if ((option != "--input" && option != "--output") || (value != "jack" && value != "alsa") ||
        (option == "--output" && value == "alsa"))
        return {};
    return std::string(option) + "=" + std::string(value) + " is Linux's alone; on Windows " + std::string(option) +
           (option == "--input" ? "=winmm, FILE or -" : "=sdl or none");
}
