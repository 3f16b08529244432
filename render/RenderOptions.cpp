/*
 * Turns the command line into RenderOptions, or into a text to print and an outcome that says how
 * to end. One loop reads the arguments from left to right, stores each accepted value and refuses
 * at the first bad one. What depends on several options together (format with rate, force with
 * resume, list with shard) is settled after the loop, when their order on the line no longer
 * matters. A repeated option takes its last value.
 */
#include "render/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "cli/OptionValues.h"
#include "tonvex/tonvex.h"

namespace {

// The range of --four-op starts at 0, so the -1 that stands for the bank's choice cannot be asked
// for by number. These limits are also written out as plain text in renderUsage, which has to
// change with them.
constexpr int MaxFourOpChannels = 6;
constexpr unsigned MinRateHz = 8000;
constexpr unsigned MaxRateHz = 192000;
constexpr int MaxJobs = 1024;

// Leaves `value` alone on failure. The text is copied because strtod needs a terminating zero that
// a string_view does not promise. Stopping before the end refuses "8s" and "abc"; a leading space
// is tested apart because strtod would skip it. The range is written as a negated "inside" test so
// that "nan", which fails both comparisons, is refused too.
bool readSeconds(std::string_view text, double& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    const double parsed = std::strtod(copy.c_str(), &end);
    if (*end != '\0' || copy[0] == ' ' || !(parsed >= 0.0 && parsed <= MaxFadeSeconds))
        return false;
    value = parsed;
    return true;
}

ParsedCommandLine refuse(const std::string& message)
{
    ParsedCommandLine parsed;
    parsed.outcome = ParsedCommandLine::Outcome::Refused;
    parsed.text = message;
    return parsed;
}

} // namespace

// The format names, the highest bank and the emulator names are asked for at run time, so they
// follow the code that defines them; the other ranges and defaults are typed in by hand.
std::string renderUsage()
{
    return "usage: tonvex-render [options] FILE...\n"
           "       tonvex-render [options] --from=LIST [FILE...]\n"
           "  --format=" + formatNames() + "  output format (default flac)\n"
           "  --out=DIR            write the outputs in DIR (default: beside each input)\n"
           "  --bank=N             FM bank 0-" + std::to_string(tonvex_bank_count() - 1) + " (default 0)\n"
           "  --four-op=N          four-op channels 0-6 (default: the bank's choice)\n"
           "  --emulator=" + emulatorNameList() + "\n"
           "                       OPL3 emulator (default nuked: the exact sound; nuked-reference:\n"
           "                       Debian's Nuked OPL3, the same sound, slower)\n"
           "  --rate=HZ            sample rate 8000-192000 (default 44100; opus 48000)\n"
           "  --loops=N            returns to a looping song's loop start before its end (default 1)\n"
           "  --fade=SECONDS       fade over the last seconds of a looping song (default 8)\n"
           "  --jobs=N             files rendered at once (default: all cores)\n"
           "  --force              overwrite existing outputs\n"
           "  --from=LIST          also the files listed in LIST, one a line (-: standard input),\n"
           "                       each written under --out at its listed path\n"
           "  --shard=K/N          render shard K (0 to N-1) of the inputs (with --from in a Slurm\n"
           "                       array: the task's shard by default)\n"
           "  --resume             skip the complete outputs made with these settings\n"
           "  --report=FILE        a JSON line for each file rendered, skipped or failed\n"
           "  --help, --version\n";
}

ParsedCommandLine parseRenderCommandLine(const std::vector<std::string>& arguments, int coreCount,
                                         const EnvironmentLookup& environment)
{
    ParsedCommandLine parsed;
    RenderOptions& options = parsed.options;
    // A core count of 0 or less, as when it is unknown, still gives one job.
    options.jobs = coreCount > 0 ? coreCount : 1;
    std::string formatName = "flac";
    bool rateGiven = false;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // Whatever does not begin with two dashes is a file, so "-" and "-x" are files. After a
        // bare "--" even "--force" is one, which lets a file name begin with dashes.
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = argument.find('=');
        // Without "=", `equals` is npos and the name is the whole argument. "--out=a=b" splits at
        // the first "=", giving the value "a=b".
        const std::string name = argument.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        const std::string_view value = hasValue ? std::string_view(argument).substr(equals + 1) : std::string_view();
        long number = 0;
        // Ends the reading at once: later arguments are not looked at, while a bad option before
        // this one has been refused already.
        if (name == "--help" && !hasValue) {
            parsed.outcome = ParsedCommandLine::Outcome::Done;
            parsed.text = renderUsage();
            return parsed;
        }
        if (name == "--version" && !hasValue) {
            parsed.outcome = ParsedCommandLine::Outcome::Done;
            parsed.text = std::string("tonvex-render ") + tonvex_version() + "\n";
            return parsed;
        }
        // Each branch tests the name and its value together, so a known name with a bad value, a
        // missing one or one it does not take ("--force=1") falls through to the refusal at the
        // end of the chain.
        if (name == "--force" && !hasValue) {
            options.force = true;
        } else if (name == "--resume" && !hasValue) {
            options.resume = true;
        } else if (name == "--from" && hasValue && !value.empty()) {
            options.listFile = std::string(value);
        } else if (name == "--report" && hasValue && !value.empty()) {
            options.reportFile = std::string(value);
        } else if (name == "--shard" && hasValue && parseShard(value)) {
            options.shard = parseShard(value);
        } else if (name == "--format" && hasValue) {
            // Kept as a name and looked up after the loop, so an unknown format is refused with
            // the list of known ones instead of as a bad option.
            formatName = std::string(value);
        } else if (name == "--out" && hasValue && !value.empty()) {
            options.outFolder = std::string(value);
        } else if (name == "--bank" && hasValue && readWholeNumber(value, 0, tonvex_bank_count() - 1, number)) {
            options.bank = static_cast<int>(number);
        } else if (name == "--four-op" && hasValue && readWholeNumber(value, 0, MaxFourOpChannels, number)) {
            options.fourOpChannels = static_cast<int>(number);
        } else if (name == "--emulator" && hasValue && emulatorNamed(value)) {
            options.emulator = *emulatorNamed(value);
        } else if (name == "--rate" && hasValue && readWholeNumber(value, MinRateHz, MaxRateHz, number)) {
            options.sampleRateHz = static_cast<unsigned>(number);
            rateGiven = true;
        } else if (name == "--jobs" && hasValue && readWholeNumber(value, 1, MaxJobs, number)) {
            options.jobs = static_cast<int>(number);
        } else if (name == "--loops" && hasValue && readWholeNumber(value, 0, MaxLoops, number)) {
            options.loops = static_cast<int>(number);
        } else if (!(name == "--fade" && hasValue && readSeconds(value, options.fadeSeconds))) {
            // The last condition does the work of --fade as well: readSeconds stores the value
            // when it succeeds, and what is left over is refused.
            return refuse("bad option: " + argument);
        }
    }
    options.format = findOutputFormat(formatName);
    if (!options.format)
        return refuse("unknown format: " + formatName + " (" + formatNames() + ")");
    // The default rate depends on the format, so it waits until the format is known; a given
    // --rate is kept even where it equals the default.
    if (!rateGiven)
        options.sampleRateHz = defaultRateFor(*options.format);
    // Asked before any song is opened, so that a rate the format cannot take fails once here and
    // not for each file.
    if (!formatWritable(*options.format, options.sampleRateHz)) {
        if (options.format->fixedRates)
            return refuse(formatName + " takes 8000, 12000, 16000, 24000 or 48000 Hz, not " +
                          std::to_string(options.sampleRateHz));
        return refuse("the installed libsndfile cannot write " + formatName + " at " +
                      std::to_string(options.sampleRateHz) + " Hz");
    }
    if (options.force && options.resume)
        return refuse("--resume keeps complete outputs, --force overwrites them: give one");
    if (options.files.empty() && options.listFile.empty())
        return refuse("no input files");
    // A --shard on the command line wins over the array's variables, and files named without a
    // list are not divided by them. An empty lookup, the default argument, turns this off.
    if (!options.shard && !options.listFile.empty() && environment) {
        std::string error;
        options.shard = shardFromSlurm(environment, error);
        if (!error.empty())
            return refuse(error);
    }
    // The outcome becomes Run only here, after the last check; until then it keeps its default,
    // Refused.
    parsed.outcome = ParsedCommandLine::Outcome::Run;
    return parsed;
}
