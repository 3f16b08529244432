#pragma once
#include <string>
#include <string_view>

// The MIDI inputs and sound outputs tonvex-synth has on this system, for its command line:
// Linux's JACK and ALSA sequencer, Windows's MIDI ports (winmm); raw bytes, the sound card
// through SDL and none everywhere.
struct SynthSystem {
    // The usage's lines for --input, --output, --name and --connect.
    const char* ioUsage;
    bool winmm;  // with --list-inputs, which prints the devices
};
const SynthSystem& synthSystem();
// The one line that refuses an --input or --output value naming another system's input or output
// ("--input=jack is Linux's alone ..."); empty for any other value (on Linux, for every value:
// there --input=winmm is a file of that name, as it always was).
std::string foreignSynthIo(std::string_view option, std::string_view value);
