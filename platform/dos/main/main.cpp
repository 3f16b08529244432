// TONVEX.EXE: the host options, then the player on the PC itself: the real chip at the port that
// --port or BLASTER gives (0x220 by default), the interval timer, the BIOS tick counter, the text
// screen and the BIOS keyboard.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/Tonvex.h"
#include "fm/banks/BankFile.h"
#include "platform/dos/DosConsole.h"
#include "platform/dos/DosKeyboard.h"
#include "platform/dos/DosMachine.h"
#include "platform/dos/main/DosOptions.h"
#include "platform/dos/main/DosRegisterLog.h"
#include "platform/dos/main/OplBasePort.h"
#include "platform/dos/runtime/ErrorTexts.h"
#include "platform/scripted/ScriptedKeyboard.h"

#ifndef TONVEX_VERSION_TEXT
#error "the build gives the version as TONVEX_VERSION_TEXT"
#endif

int main(int argc, char** argv)
{
    DosConsole screen;
    DosOptions options;
    const HostOptionParse parse = parseDosOptions(argc, argv, options);
    if (!parse.ok) {
        printError(screen.console, "%s\n", parse.error.c_str());
        screen.restore();
        return 1;
    }
    if (options.version) {
        printOutput(screen.console, "tonvex %s\n", TONVEX_VERSION_TEXT);
        return screen.outputFailure == 0 ? 0 : 1;
    }

    // A bank file that cannot be used ends the program as a MIDI file that cannot be would.
    std::unique_ptr<LoadedBanks> loadedBanks;
    if (!options.bankFile.empty()) {
        std::string error;
        loadedBanks = loadBankFile(options.bankFile.c_str(), error);
        if (!loadedBanks) {
            printError(screen.console, "tonvex: %s\n", error.c_str());
            screen.restore();
            return 2;
        }
    }

    std::vector<const char*> designArguments{argv[0]};
    if (!options.help)
        for (int i = parse.firstDesignArgument; i < argc; ++i)
            designArguments.push_back(argv[i]);
    const bool playerRuns = designArguments.size() > 1;

    // Without --port: BLASTER's card, read only when the player runs, else 0x220.
    uint16_t oplBase = options.oplPort;
    if (oplBase == 0) {
        const BlasterPort blaster = playerRuns ? blasterPort(std::getenv("BLASTER")) : BlasterPort{};
        if (!blaster.readable)
            printError(screen.console, "%s\n", UnreadableBlasterLine);
        oplBase = blaster.port;
    }
    DosMachine dos(options.fast, oplBase);
    DosKeyboard biosKeys;
    ScriptedKeyboard script;
    if (!options.keys.empty()) {
        std::string error;
        if (!script.parse(options.keys, error)) {
            printError(screen.console, "tonvex: bad --keys script: %s\n", error.c_str());
            screen.restore();
            return 1;
        }
        script.elapsedTicks = [&dos] { return dos.ticksSinceSpeedUp(); };
    }

    DosRegisterLog log;
    bool logging = false;
    if (playerRuns && !options.oplLogFile.empty()) {
        std::string error;
        if (!log.create(options.oplLogFile, error)) {
            printError(screen.console, "tonvex: %s\n", error.c_str());
            screen.restore();
            return 1;
        }
        logging = true;
        dos.registerWritten = [&](uint16_t reg, uint8_t value) { log.record(dos.ticksSinceSpeedUp(), reg, value); };
    }

    Platform platform{dos.machine, screen.console, options.keys.empty() ? biosKeys.keyboard : script.keyboard, {}};
    platform.controls.stopAfterSeconds = options.seconds;
    platform.controls.stopAtLoopReturn = options.once;
    if (options.help)
        platform.extraUsage = dosOptionsHelp();

    int status = runTonvex(static_cast<int>(designArguments.size()), designArguments.data(), platform,
                           loadedBanks ? loadedBanks->set : builtInBanks());
    screen.restore();
#ifdef TONVEX_DOS_LOOP_TIMING
    // The benchmark's build: how the real-time loop kept up, on standard output.
    const DosMachine::LoopTiming& timing = dos.loopTiming();
    printOutput(screen.console, "loop timing: %u iterations, %u late, largest lag %u ticks\n", timing.halts,
                timing.lateIterations, timing.largestLagTicks);
#endif

    bool written = true;
    std::string error;
    if (logging && !log.finish(error)) {
        printError(screen.console, "tonvex: %s\n", error.c_str());
        written = false;
    }
    if (screen.outputFailure != 0) {
        printError(screen.console, "tonvex: standard output: %s\n", std::strerror(dosrt::errnoOfDosError(static_cast<unsigned>(screen.outputFailure))));
        written = false;
    }
    // A status that already tells of an error keeps it.
    if (!written && status == 0)
        status = 1;
    return status;
}
