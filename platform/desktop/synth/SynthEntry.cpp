/*
 * Turns the command line into options or an immediate exit status, and at the end of a run turns
 * its results into the program's status. Exit status 0 means success, 1 help or version text that
 * could not be written, and 2 a refused command line.
 */
#include "platform/desktop/synth/SynthEntry.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/desktop/capture/StandardOutput.h"
#include "platform/desktop/main/ProgramArguments.h"
#include "platform/desktop/synth/SynthSound.h"

bool readSynthCommandLine(int argc, char** argv, SynthOptions& options, int& status)
{
    const ProgramArguments arguments(argc, argv);
    const ParsedSynthCommandLine parsed =
        parseSynthCommandLine(std::vector<std::string>(arguments.argv + 1, arguments.argv + arguments.argc));
    ignoreClosedPipes();
    if (parsed.outcome == ParsedSynthCommandLine::Outcome::Done) {
        // errno is read straight after the failed write, before closing the output can change it.
        const int failure = std::fputs(parsed.text.c_str(), stdout) < 0 ? errno : 0;
        status = closeStandardOutput("tonvex-synth", failure) ? 0 : 1;
        return false;
    }
    if (parsed.outcome == ParsedSynthCommandLine::Outcome::Refused) {
        std::fprintf(stderr, "tonvex-synth: %s\n%s", parsed.text.c_str(), parsed.textAlone ? "" : synthUsage().c_str());
        status = 2;
        return false;
    }
    options = parsed.options;
    return true;
}

int finishSynth(SynthEngine& engine, SynthCaptures& captures, const RawMidiInput* raw, bool connected,
                const std::string& error, int status)
{
    // Finished before any of the returns below, so the files are completed even when the run
    // failed.
    const bool written = captures.finish(engine.framesRendered.load());
    if (!connected)
        return synthFailure(error);
    if (raw && !raw->readError().empty())
        return synthFailure(raw->readError());
    if (engine.lostCaptures.load() > 0)
        return synthFailure("the captures fell behind the sound: " + std::to_string(engine.lostCaptures.load()) +
                            " blocks of frames or register writes are missing from the files");
    // A failed capture only replaces a status of 0: with `written` false, 0 becomes 1 but 2 stays
    // 2.
    return written || status != 0 ? status : 1;
}
