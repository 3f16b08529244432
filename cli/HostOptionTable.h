#pragma once
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

// The leading "--" words of a player's command line, read against a table of rules: one table per
// machine, so that an option means the same wherever it exists.

struct HostOptionParse {
    bool ok = true;
    int firstDesignArgument = 0;  // index in argv of the MIDI file name (argc when absent)
    std::string error;            // one line naming the bad option, when !ok
};

template <typename Options>
struct HostOptionRule {
    const char* name;       // with "=" when the option takes a value
    const char* valueHelp;
    const char* help;
    bool (*apply)(Options& options, const std::string& value);
};

// A decimal number of at least 0, nothing after it.
inline bool parseHostDecimal(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value) && value >= 0.0;
}

// The options both players have, for any options structure with these fields: spelled, meaning
// and explained the same in each.
template <typename Options>
struct SharedHostOptionRules {
    static constexpr HostOptionRule<Options> help{"--help", "", "print this text and exit",
        [](Options& o, const std::string&) { return o.help = true; }};
    static constexpr HostOptionRule<Options> version{"--version", "", "print the version and exit",
        [](Options& o, const std::string&) { return o.version = true; }};
    static constexpr HostOptionRule<Options> oplLog{"--opl-log=", "FILE",
        "write every register write to FILE as \"<tick> <reg> <value>\"",
        [](Options& o, const std::string& v) { o.oplLogFile = v; return !v.empty(); }};
    static constexpr HostOptionRule<Options> seconds{"--seconds=", "S", "end after S seconds of playing time",
        [](Options& o, const std::string& v) { return parseHostDecimal(v, o.seconds); }};
    static constexpr HostOptionRule<Options> once{"--once", "", "end when the song first returns to its loop start",
        [](Options& o, const std::string&) { return o.once = true; }};
    static constexpr HostOptionRule<Options> bankFile{"--bank-file=", "FILE",
        "play the banks of FILE, a bank file of tonvex-banks, in place of the built-in ones",
        [](Options& o, const std::string& v) { o.bankFile = v; return !v.empty(); }};
    static constexpr HostOptionRule<Options> keys{"--keys=", "SCRIPT", "scripted keys TICK:KEYS,... in place of the keyboard",
        [](Options& o, const std::string& v) { o.keys = v; return true; }};
};

template <typename Options, size_t RuleCount>
HostOptionParse parseHostOptionTable(int argc, const char* const* argv, const HostOptionRule<Options> (&rules)[RuleCount],
                                     Options& options)
{
    HostOptionParse result;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0)
            break;
        if (word == "--") {
            ++i;
            break;
        }
        const HostOptionRule<Options>* match = nullptr;
        std::string value;
        for (const HostOptionRule<Options>& rule : rules) {
            const std::string_view name = rule.name;
            if (name.back() == '=') {
                if (word.rfind(name, 0) == 0) {
                    match = &rule;
                    value = word.substr(name.size());
                }
            } else if (word == name) {
                match = &rule;
            }
            if (match)
                break;
        }
        if (!match) {
            result.ok = false;
            result.error = "tonvex: unknown option '" + word + "' (see --help)";
            return result;
        }
        if (!match->apply(options, value)) {
            result.ok = false;
            result.error = "tonvex: bad value in option '" + word + "' (see --help)";
            return result;
        }
    }
    result.firstDesignArgument = i;
    return result;
}

// One line an option, its help text in a column.
template <typename Options, size_t RuleCount>
std::string hostOptionTableHelp(const HostOptionRule<Options> (&rules)[RuleCount])
{
    std::string text = "Host options (before the MIDI file name):\n";
    for (const HostOptionRule<Options>& rule : rules) {
        std::string left = std::string("  ") + rule.name + rule.valueHelp;
        if (left.size() < 26)
            left.resize(26, ' ');
        else
            left += ' ';
        text += left + rule.help + "\n";
    }
    return text;
}
