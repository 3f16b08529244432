#include "platform/dos/main/DosOptions.h"

namespace {

const HostOptionRule<DosOptions> rules[] = {
    {"--help", "", "print this text and exit",
     [](DosOptions& o, const std::string&) { return o.help = true; }},
    {"--version", "", "print the version and exit",
     [](DosOptions& o, const std::string&) { return o.version = true; }},
    {"--opl-log=", "FILE", "write every register write to FILE as \"<tick> <reg> <value>\"",
     [](DosOptions& o, const std::string& v) { o.oplLogFile = v; return !v.empty(); }},
    {"--fast", "", "virtual clock: run as fast as possible (the chip is still written)",
     [](DosOptions& o, const std::string&) { return o.fast = true; }},
    {"--seconds=", "S", "end after S seconds of playing time",
     [](DosOptions& o, const std::string& v) { return parseHostDecimal(v, o.seconds); }},
    {"--once", "", "end when the song first returns to its loop start",
     [](DosOptions& o, const std::string&) { return o.once = true; }},
    {"--keys=", "SCRIPT", "scripted keys TICK:KEYS,... in place of the keyboard",
     [](DosOptions& o, const std::string& v) { o.keys = v; return true; }},
};

} // namespace

HostOptionParse parseDosOptions(int argc, const char* const* argv, DosOptions& options)
{
    return parseHostOptionTable(argc, argv, rules, options);
}

const char* dosOptionsHelp()
{
    static const std::string text = hostOptionTableHelp(rules);
    return text.c_str();
}
