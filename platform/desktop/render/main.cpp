// tonvex-render: renders MIDI files to audio files through the tonvex library.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <optional>

#include <string>
#include <vector>

#include "platform/desktop/capture/StandardOutput.h"
#include "platform/desktop/main/ProgramArguments.h"
#include "platform/desktop/render/HostRenderHost.h"
#include "render/RenderOptions.h"
#include "render/RenderRun.h"

int main(int argc, char** argv)
{
    const ProgramArguments words(argc, argv);
    argc = words.argc;
    argv = words.argv;
    ignoreClosedPipes();
    const RenderHost host = makeHostRenderHost();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const ParsedCommandLine parsed = parseRenderCommandLine(arguments, host.coreCount(), environment);
    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::Done: {
        const int failure = fputs(parsed.text.c_str(), stdout) < 0 ? errno : 0;
        return closeStandardOutput("tonvex-render", failure) ? 0 : 1;
    }
    case ParsedCommandLine::Outcome::Refused:
        host.writeErrors("tonvex-render: " + parsed.text + "\n" + renderUsage());
        return 2;
    case ParsedCommandLine::Outcome::Run:
        break;
    }
    RenderOptions options = parsed.options;
    // A bank file that cannot be used is refused as a list that cannot be read is.
    if (!options.bankFile.empty()) {
        const std::string error = openBankSet(options.bankFile, options.banks, options.bankFileChecksum);
        if (!error.empty()) {
            host.writeErrors("tonvex-render: " + error + "\n");
            return 2;
        }
    }
    const RunOutcome outcome = runRender(options, host);
    // Ends as the stop would have ended it, now that the temporary files are gone.
    if (outcome.stopped)
        endAsTheStopWould();
    return outcome.status;
}
