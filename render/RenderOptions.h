#pragma once
#include <optional>
#include <string>
#include <vector>

#include "emulator/EmulatorChoice.h"
#include "render/OutputFormat.h"
#include "render/ShardAssignment.h"

// The ranges of --loops and --fade, which every client of the render's logic keeps to.
constexpr int MaxLoops = 1000;
constexpr double MaxFadeSeconds = 600.0;

// What a tonvex-render command line asks for.
struct RenderOptions {
    std::vector<std::string> files;
    std::string listFile;  // --from: "" for none, "-" for standard input
    std::string outFolder;  // empty: beside each input
    const OutputFormat* format = nullptr;
    int bank = 0;
    int fourOpChannels = -1;  // -1: the bank's own choice
    EmulatorChoice emulator = EmulatorChoice::Nuked;
    unsigned sampleRateHz = 44100;
    int jobs = 1;
    bool force = false;
    bool resume = false;
    std::optional<Shard> shard;  // none: every input
    std::string reportFile;      // "" for none
    int loops = 1;
    double fadeSeconds = 8.0;
};

// How a command line was read: run it, end at once (help, version) or refuse it with a message.
struct ParsedCommandLine {
    enum class Outcome { Run, Done, Refused };
    Outcome outcome = Outcome::Refused;
    RenderOptions options;
    std::string text;  // Done: what to print on standard output; Refused: the error
};

// Reads the arguments after the program name; `coreCount` is the default of --jobs, and a run
// with --from but no --shard takes its shard from a Slurm array's variables in `environment`.
ParsedCommandLine parseRenderCommandLine(const std::vector<std::string>& arguments, int coreCount,
                                         const EnvironmentLookup& environment = {});

std::string renderUsage();
