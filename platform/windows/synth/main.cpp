// tonvex-synth on Windows: MIDI from Windows's MIDI input devices or raw bytes, sound through SDL
// (WASAPI) or nowhere, the library's synth in between, and the screen in a console.
#include <cerrno>
#include <cstdio>
#include <io.h>
#include <memory>
#include <string>
#include <vector>

#include "midi/WinmmInput.h"
#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/capture/StandardOutput.h"
#include "platform/desktop/midi/RawMidiInput.h"
#include "platform/desktop/synth/SynthCaptures.h"
#include "platform/desktop/synth/SynthEntry.h"
#include "platform/desktop/synth/SynthSound.h"
#include "synth/SynthOptions.h"
#include "synth/SynthRun.h"
#include "terminal/HostTerminal.h"

namespace {

bool isConsole(DWORD which)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

int listInputs()
{
    const std::vector<std::string> names = WinmmInput::deviceNames();
    int failure = 0;
    for (size_t i = 0; i < names.size() && failure == 0; ++i)
        if (std::printf("%zu: %s\n", i, names[i].c_str()) < 0)
            failure = errno;
    return closeStandardOutput("tonvex-synth", failure) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    SynthOptions options;
    if (int status = 0; !readSynthCommandLine(argc, argv, options, status))
        return status;
    if (options.listInputs)
        return listInputs();
    std::string error;
    // The bank file before any port or file is opened: one that cannot be used ends the program.
    HeldBanks banks(nullptr, tonvex_banks_close);
    if (!openSynthBanks(options.bankFile, banks, error))
        return synthFailure(error);
    if (options.input == SynthOptions::Input::Default)
        options.input = SynthOptions::Input::Winmm;
    if (options.output == SynthOptions::Output::Default)
        options.output = SynthOptions::Output::Sdl;
    const unsigned rate = options.sampleRateHz;

    std::unique_ptr<WinmmInput> winmm;
    std::unique_ptr<RawMidiInput> raw;
    if (options.input == SynthOptions::Input::Winmm && !(winmm = WinmmInput::open(options.connect, error)))
        return synthFailure(error);
    if (options.input == SynthOptions::Input::Raw) {
        if (!options.connect.empty())
            return synthFailure("--connect needs --input=winmm");
        if (!(raw = RawMidiInput::open(options.rawPath, error)))
            return synthFailure(error);
    }

    SynthCaptures captures;
    if (!captures.open(options, rate, error))
        return synthFailure(error);
    const SynthEngineSettings engineSettings =
        synthEngineSettings(options, rate, captures, isConsole(STD_ERROR_HANDLE), banks.get());
    SynthEngine engine(engineSettings);
    if (const int status = engine.prepareBank(options.bank); status != TONVEX_OK)
        return synthFailure("bank " + std::to_string(options.bank) + ": " + tonvex_strerror(status));

    installEmergencySignalHandlers();
    const bool midiOnStdin = raw && options.rawPath == "-";
    HostTerminal terminal(midiOnStdin ? -1 : 0);
    SynthIo io;
    io.console = &terminal.console;
    io.display = engineSettings.keepScreen;
    if (!midiOnStdin && isConsole(STD_INPUT_HANDLE))
        io.keyboard = &terminal.keyboard;
    io.inputName = winmm ? "winmm" : options.rawPath == "-" ? "stdin" : options.rawPath;
    connectCaptures(io, captures);

    // The sound first, so that the first events find it playing.
    SynthSound sound;
    sound.start(options, rate, engine, io, terminal.console);
    if (winmm) {
        winmm->start(engine.input);
    } else {
        raw->start(engine.input);
        io.inputEnded = [&raw] { return raw->ended(); };
    }

    const int status = runSynth(engine, io);
    if (raw)
        raw->stop();
    if (winmm)
        winmm->stop();
    sound.stop();
    drainCaptures(engine, io);
    terminal.restore();
    // Each capture that failed is one line now that the console is back; the synth played on.
    return finishSynth(engine, captures, raw.get(), true, "", status);
}
