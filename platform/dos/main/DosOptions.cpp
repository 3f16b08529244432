/*
 * Keeps the DOS program's host options in one table that drives both the parsing and the help
 * text, so the two agree.
 */
#include "platform/dos/main/DosOptions.h"

#include "platform/dos/main/OplBasePort.h"

namespace {

using Shared = SharedHostOptionRules<DosOptions>;

// A handler's result tells whether the value was accepted; `--fast` returns the true it assigns.
const HostOptionRule<DosOptions> rules[] = {
    Shared::help,
    Shared::version,
    Shared::oplLog,
    {"--fast", "", "virtual clock: run as fast as possible (the chip is still written)",
     [](DosOptions& o, const std::string&) { return o.fast = true; }},
    {"--port=", "HEX", "OPL3 base port, 210-280 or 388 (default: BLASTER's A)",
     [](DosOptions& o, const std::string& v) { return parseOplPortOption(v, o.oplPort); }},
    Shared::seconds,
    Shared::once,
    Shared::keys,
};

} // namespace

HostOptionParse parseDosOptions(int argc, const char* const* argv, DosOptions& options)
{
    return parseHostOptionTable(argc, argv, rules, options);
}

const char* dosOptionsHelp()
{
    // Static, so the returned pointer stays valid after the call.
    static const std::string text = hostOptionTableHelp(rules);
    return text.c_str();
}
