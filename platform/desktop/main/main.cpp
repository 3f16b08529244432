// The tonvex executable on Linux: host options, then the player on the host's machine model.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/Tonvex.h"
#include "fm/banks/BankFile.h"
#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/main/ProgramArguments.h"
#include "platform/desktop/capture/StandardOutput.h"
#include "platform/desktop/sound/HostClock.h"
#include "platform/desktop/sound/HostOpl.h"
#include "platform/desktop/main/HostOptions.h"
#include "terminal/HostTerminal.h"
#include "platform/desktop/sound/LiveSound.h"
#include "platform/scripted/ScriptedKeyboard.h"
#include "tonvex/tonvex.h"

namespace {

bool isOplPort(uint16_t port)
{
    return port >= 0x220 && port <= 0x223;
}

bool isTimerPort(uint16_t port)
{
    return port >= 0x40 && port <= 0x43;
}

constexpr uint32_t BiosTickCounterAddress = 0x46C;

} // namespace

int main(int argc, char** argv)
{
    const ProgramArguments arguments(argc, argv);
    argc = arguments.argc;
    argv = arguments.argv;
    ignoreClosedPipes();
    HostOptions options;
    const HostOptionParse parse = parseHostOptions(argc, argv, options);
    if (!parse.ok) {
        std::fprintf(stderr, "%s\n", parse.error.c_str());
        return 1;
    }
    if (options.version) {
        std::printf("tonvex %s\n", tonvex_version());
        return closeStandardOutput("tonvex") ? 0 : 1;
    }

    // A bank file that cannot be used ends the program as a MIDI file that cannot be would.
    std::unique_ptr<LoadedBanks> loadedBanks;
    if (!options.bankFile.empty()) {
        std::string error;
        loadedBanks = loadBankFile(options.bankFile.c_str(), error);
        if (!loadedBanks) {
            std::fprintf(stderr, "tonvex: %s\n", error.c_str());
            return 2;
        }
    }

    std::vector<const char*> designArguments{argv[0]};
    if (!options.help)
        for (int i = parse.firstDesignArgument; i < argc; ++i)
            designArguments.push_back(argv[i]);
    const bool playerRuns = designArguments.size() > 1;

    HostClock clock(options.fast);
    ScriptedKeyboard script;
    if (!options.keys.empty()) {
        std::string error;
        if (!script.parse(options.keys, error)) {
            std::fprintf(stderr, "tonvex: bad --keys script: %s\n", error.c_str());
            return 1;
        }
        script.elapsedTicks = [&clock] { return clock.ticksSinceSpeedUp(); };
    }

    // The output files and ports are opened before anything else happens, so that a missing
    // permission or an unwritable file ends the program at once. The sound card waits for the
    // playback to start, so that a refused command line never touches it.
    std::unique_ptr<HostOpl> opl;
    if (playerRuns) {
        std::string error;
        opl = HostOpl::open(options, error);
        if (!opl) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        opl->currentTick = [&clock] { return clock.ticksSinceSpeedUp(); };
        opl->currentSeconds = [&clock] { return clock.loopSeconds(); };
    }

    installEmergencySignalHandlers();
    // With scripted keys the terminal's keyboard stays as it is, so Ctrl-C still ends the run.
    HostTerminal terminal(options.keys.empty() ? 0 : -1);

    // With the card open its clock is the program's: the timer follows the frames it takes.
    std::unique_ptr<LiveSound> live;
    const auto openSoundCard = [&] {
        if (!opl || !opl->wantsSoundCard)
            return;
        opl->wantsSoundCard = false;
        std::string notice;
        live = LiveSound::open(*opl, options.latencyMs, notice);
        if (!live) {
            printError(terminal.console, "%s\n", notice.c_str());
            opl->dropEmulatorWithoutOutput();
            return;
        }
        clock.followMaster([&live](int64_t periods) { live->awaitPeriods(periods); });
    };

    Machine machine;
    machine.writePort = [&](uint16_t port, uint8_t value) {
        if (isOplPort(port)) {
            if (opl)
                opl->writePort(port, value);
        } else if (isTimerPort(port)) {
            clock.writePort(port, value);
            // The timer sped up: playback is about to start.
            if (clock.spedUpOnce())
                openSoundCard();
        }
    };
    machine.readPort = [&](uint16_t port) -> uint8_t {
        if (isOplPort(port))
            return opl ? opl->readPort(port) : 0xFF;
        if (isTimerPort(port))
            return clock.readPort(port);
        return 0xFF;
    };
    machine.readMemory32 = [&](uint32_t address) -> uint32_t {
        return address == BiosTickCounterAddress ? clock.readTickCounter() : 0;
    };
    machine.writeMemory32 = [&](uint32_t address, uint32_t value) {
        if (address == BiosTickCounterAddress)
            clock.writeTickCounter(value);
    };
    machine.oplNeedsWriteDelays = options.opl == "ports";
    machine.oplRepeatsUnheard = opl && opl->onlyEmulatorHears();
    if (!machine.oplNeedsWriteDelays)
        machine.writeOplRegister = [&](uint16_t reg, uint8_t value) {
            if (opl)
                opl->writeRegister(reg, value);
        };
    // Nothing on the host runs between instructions that could see a half-programmed timer.
    machine.disableInterrupts = [] {};
    machine.enableInterrupts = [] {};
    machine.halt = [&] {
        clock.halt();
        // Live sound renders when the loop has caught up with the card, in blocks.
        if (opl && !live)
            opl->advanceTo(clock.loopSeconds());
    };

    Platform platform{machine, terminal.console, options.keys.empty() ? terminal.keyboard : script.keyboard, {}};
    platform.controls.stopAfterSeconds = options.seconds;
    platform.controls.stopAtLoopReturn = options.once;
    if (options.help)
        platform.extraUsage = hostOptionsHelp();

    int status = runTonvex(static_cast<int>(designArguments.size()), designArguments.data(), platform,
                           loadedBanks ? loadedBanks->set : builtInBanks());
    if (live)
        live->drain();
    terminal.restore();
    const uint32_t stalls = live ? live->stalls() : 0;
    live.reset();
    // Each output that failed is one line now that the terminal is back; the player played on to its end.
    bool written = !opl || opl->finishOutputs();
    opl.reset();
    if (stalls > 0)
        std::fprintf(stderr, "tonvex: the sound stalled %u time%s (the machine was busy)\n", stalls,
                     stalls == 1 ? "" : "s");
    written = closeStandardOutput("tonvex", terminal.outputFailure) && written;
    // A status that already tells of an error keeps it.
    if (!written && status == 0)
        status = 1;
    return status;
}
