/*
 * Describes the program's options in one table that drives both the parsing and the help text.
 * Each rule carries a small function that stores the value in the options and returns whether it
 * is acceptable.
 */
#include "platform/desktop/main/HostOptions.h"

#include <cmath>
#include <string_view>

namespace {

// A whole number from `low` to `high`.
bool parseWhole(const std::string& text, uint32_t low, uint32_t high, uint32_t& value)
{
    double number = 0;
    // The range is checked before the cast, because converting a double that does not fit in
    // uint32_t is undefined. NaN fails the comparison with its floor and infinity fails the upper
    // limit. For 10 to 500, 50.5 is refused as not whole and 501 as too high; `value` is then left
    // as it was.
    if (!parseHostDecimal(text, number) || number != std::floor(number) || number < low || number > high)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// The match is exact, upper and lower case included.
bool oneOf(const std::string& text, std::initializer_list<std::string_view> choices)
{
    for (std::string_view choice : choices)
        if (text == choice)
            return true;
    return false;
}

using Shared = SharedHostOptionRules<HostOptions>;

// One line per option.
const HostOptionRule<HostOptions> rules[] = {
    Shared::help,
    Shared::version,
    {"--opl=", "emu|ports|none", "sound: the OPL3 emulator to the sound card (default), the real chip, or none",
     [](HostOptions& o, const std::string& v) { o.opl = v; return oneOf(v, {"emu", "ports", "none"}); }},
    {"--emulator=", "nuked|nuked-reference|fast",
     "emulator core: exact Nuked OPL3 (default), Debian's Nuked as reference, or a faster one",
     [](HostOptions& o, const std::string& v) {
         // An unknown name keeps the emulator already chosen, and the missing value makes the rule
         // refuse it.
         const std::optional<EmulatorChoice> choice = emulatorNamed(v);
         o.emulator = choice.value_or(o.emulator);
         return choice.has_value();
     }},
    {"--wav=", "FILE", "also write the emulated sound to FILE (16-bit stereo WAV)",
     [](HostOptions& o, const std::string& v) { o.wavFile = v; return !v.empty(); }},
    {"--rate=", "HZ", "sample rate of the sound (default 44100; 49716 is the chip's own)",
     [](HostOptions& o, const std::string& v) { return parseWhole(v, 8000, 192000, o.sampleRateHz); }},
    {"--latency=", "MS", "sound card latency, 10 to 500 ms (default 50); the card's clock paces playback",
     [](HostOptions& o, const std::string& v) { return parseWhole(v, 10, 500, o.latencyMs); }},
    Shared::oplLog,
    {"--dro=", "FILE", "write the register stream as a DOSBox DRO 2.0 capture",
     [](HostOptions& o, const std::string& v) { o.droFile = v; return !v.empty(); }},
    {"--vgm=", "FILE", "write the register stream as a VGM file for a YMF262",
     [](HostOptions& o, const std::string& v) { o.vgmFile = v; return !v.empty(); }},
    {"--fast", "", "virtual clock: run as fast as possible (no sound card output)",
     [](HostOptions& o, const std::string&) { return o.fast = true; }},
    Shared::seconds,
    Shared::once,
    Shared::keys,
};

} // namespace

// Text rules such as --opl= store their value before judging it, so a refused word may already be
// in the options they were given; --rate= and --latency= store only an accepted number.
HostOptionParse parseHostOptions(int argc, const char* const* argv, HostOptions& options)
{
    return parseHostOptionTable(argc, argv, rules, options);
}

const char* hostOptionsHelp()
{
    // Static because the returned pointer refers to its characters; it is built on the first call
    // and reused afterwards.
    static const std::string text = hostOptionTableHelp(rules);
    return text.c_str();
}
