/*
 * Turns the arguments of tonvex-synth into SynthOptions, or into a text to print instead. They are
 * taken in order, and the first that is refused, or asks for help or the version, ends the
 * reading. A result starts as Refused and becomes Run after the last argument has passed, so an
 * early return can't be taken for a good command line. An option given twice keeps its last value,
 * except --connect, which collects them.
 */
#include "synth/SynthOptions.h"

#include <cstdlib>
#include <string_view>

#include "cli/OptionValues.h"
#include "platform/SynthSystem.h"
#include "tonvex/tonvex.h"

namespace {

// The bounds from here to MaxLatencyMs are also written as digits in synthUsage, so the two must
// change together.
constexpr int MaxFourOpChannels = 6;
constexpr long MinRateHz = 8000;
constexpr long MaxRateHz = 192000;
constexpr long MinLatencyMs = 10;
constexpr long MaxLatencyMs = 500;
constexpr size_t LongestClientName = 63;  // JACK's and ALSA's limits are at least this

// A client name reaches other programs' port lists: printable ASCII without the separator ':'.
bool plainName(std::string_view name)
{
    // A name of 63 characters passes and one of 64 is refused.
    if (name.empty() || name.size() > LongestClientName)
        return false;
    // A byte above 0x7F fails whether char is signed or not: it is either negative, so below 0x20,
    // or above 0x7E. Names with accented letters in UTF-8 are therefore refused.
    for (const char c : name)
        if (c < 0x20 || c > 0x7E || c == ':')
            return false;
    return true;
}

// The outcome stays at its default, Refused, and textAlone at false, so the usage belongs with
// this message unless the caller sets textAlone.
ParsedSynthCommandLine refuse(const std::string& message)
{
    ParsedSynthCommandLine parsed;
    parsed.text = message;
    return parsed;
}

} // namespace

std::string synthUsage()
{
    return "usage: tonvex-synth [options]\n"
           + std::string(synthSystem().ioUsage) +
           "  --bank=N             FM bank 0-" + std::to_string(tonvex_bank_count() - 1) + " (default 0)\n"
           "  --bank-file=FILE     the banks of FILE, a bank file of tonvex-banks (default: built in)\n"
           "  --four-op=N          four-op channels 0-6 (default: the bank's choice)\n"
           "  --emulator=" + emulatorNameList() + "\n"
           "                       OPL3 emulator (default nuked: the exact sound; nuked-reference:\n"
           "                       Debian's Nuked OPL3, the same sound, slower)\n"
           "  --rate=HZ            sample rate 8000-192000 (default 44100; JACK: the server's)\n"
           "  --latency=MS         10-500 ms (default 50): the sound card's period, up to half of it\n"
           "  --wav=FILE           also write the sound as 16-bit stereo WAV\n"
           "  --opl-log=FILE, --dro=FILE, --vgm=FILE  capture the register stream\n"
           "  --help, --version\n"
           "keys on a terminal: q or Esc quit, up/down or +/- change the bank, space all sound off\n";
}

ParsedSynthCommandLine parseSynthCommandLine(const std::vector<std::string>& arguments)
{
    ParsedSynthCommandLine parsed;
    SynthOptions& options = parsed.options;
    for (const std::string& argument : arguments) {
        // Both "song.mid" and "-q" stop here. A bare "--" gets through and ends as a bad option.
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0)
            return refuse("bad argument: " + argument + " (tonvex-synth takes only options)");
        const size_t equals = argument.find('=');
        // Without a '=' `equals` is npos and the whole argument is the name. The split is at the
        // first '=', so --wav=a=b.wav names the file a=b.wav.
        const std::string name = argument.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        // This view points into `argument`, so a value that is kept is copied into a std::string.
        // hasValue tells "--wav=" from "--wav", which both give an empty view.
        const std::string_view value = hasValue ? std::string_view(argument).substr(equals + 1) : std::string_view();
        long number = 0;
        if (name == "--help" && !hasValue) {
            parsed.outcome = ParsedSynthCommandLine::Outcome::Done;
            parsed.text = synthUsage();
            return parsed;
        }
        if (name == "--version" && !hasValue) {
            parsed.outcome = ParsedSynthCommandLine::Outcome::Done;
            parsed.text = std::string("tonvex-synth ") + tonvex_version() + "\n";
            return parsed;
        }
        // Asked before the options below, so that its more exact message is given instead of the
        // general "bad option".
        if (const std::string foreign = foreignSynthIo(name, value); !foreign.empty()) {
            parsed = refuse(foreign);
            parsed.textAlone = true;
            return parsed;
        }
        // A test in this chain that fails, by name or by value, falls through to the last else:
        // --latency=5 is below the minimum and is refused as a bad option.
        if (name == "--input" && hasValue && !value.empty()) {
            if (value == "winmm" && synthSystem().winmm) {
                options.input = SynthOptions::Input::Winmm;
            } else if (value == "jack") {
                options.input = SynthOptions::Input::Jack;
            } else if (value == "alsa") {
                options.input = SynthOptions::Input::Alsa;
            } else {
                // A value that matched none of the names is taken as a path, so --input=midi.fifo
                // reads from midi.fifo.
                options.input = SynthOptions::Input::Raw;
                options.rawPath = std::string(value);
            }
        } else if (name == "--output" && (value == "jack" || value == "sdl" || value == "none")) {
            // The condition needs no hasValue: without a '=' the value is empty and equals none of
            // the three names.
            options.output = value == "jack" ? SynthOptions::Output::Jack
                             : value == "sdl" ? SynthOptions::Output::Sdl
                                              : SynthOptions::Output::None;
        } else if (name == "--name" && hasValue && plainName(value)) {
            options.name = std::string(value);
        } else if (name == "--list-inputs" && !hasValue && synthSystem().winmm) {
            options.listInputs = true;
        } else if (name == "--connect" && hasValue && !value.empty()) {
            options.connect.emplace_back(value);
        } else if (name == "--bank" && hasValue && readWholeNumber(value, 0, tonvex_bank_count() - 1, number)) {
            // readWholeNumber has already checked the range and filled `number` in the condition,
            // so the cast can't lose anything; the same holds for the other numeric options.
            options.bank = static_cast<int>(number);
        } else if (name == "--bank-file" && hasValue && !value.empty()) {
            options.bankFile = std::string(value);
        } else if (name == "--four-op" && hasValue && readWholeNumber(value, 0, MaxFourOpChannels, number)) {
            options.fourOpChannels = static_cast<int>(number);
        } else if (name == "--emulator" && hasValue && emulatorNamed(value)) {
            options.emulator = *emulatorNamed(value);
        } else if (name == "--rate" && hasValue && readWholeNumber(value, MinRateHz, MaxRateHz, number)) {
            options.sampleRateHz = static_cast<unsigned>(number);
            // Tells a typed --rate=44100 from the default, which has the same value.
            options.rateGiven = true;
        } else if (name == "--latency" && hasValue && readWholeNumber(value, MinLatencyMs, MaxLatencyMs, number)) {
            options.latencyMs = static_cast<unsigned>(number);
        } else if (name == "--wav" && hasValue && !value.empty()) {
            options.wavFile = std::string(value);
        } else if (name == "--opl-log" && hasValue && !value.empty()) {
            options.oplLogFile = std::string(value);
        } else if (name == "--dro" && hasValue && !value.empty()) {
            options.droFile = std::string(value);
        } else if (name == "--vgm" && hasValue && !value.empty()) {
            options.vgmFile = std::string(value);
        } else {
            return refuse("bad option: " + argument);
        }
    }
    parsed.outcome = ParsedSynthCommandLine::Outcome::Run;
    return parsed;
}
