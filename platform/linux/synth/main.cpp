// The tonvex-synth executable on Linux: MIDI from JACK, the ALSA sequencer or raw bytes, sound to
// JACK, the sound card or nowhere, the library's synth in between, and the screen on a terminal.
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/linux/jack/JackClient.h"
#include "platform/linux/midi/AlsaSequencerInput.h"
#include "platform/desktop/midi/RawMidiInput.h"
#include "platform/desktop/synth/SynthCaptures.h"
#include "platform/desktop/synth/SynthEntry.h"
#include "platform/desktop/synth/SynthSound.h"
#include "platform/linux/terminal/HostTerminal.h"
#include "synth/SynthOptions.h"
#include "synth/SynthRun.h"

namespace {

// For raw input the pointer may lead into options.rawPath, so it holds only while that string
// lives unchanged.
const char* inputNameOf(const SynthOptions& options)
{
    switch (options.input) {
    case SynthOptions::Input::Jack:
        return "jack";
    case SynthOptions::Input::Alsa:
        return "alsa";
    // main has replaced Input::Default before it calls this, so the raw input lands here.
    default:
        return options.rawPath == "-" ? "stdin" : options.rawPath.c_str();
    }
}

} // namespace

int main(int argc, char** argv)
{
    SynthOptions options;
    if (int status = 0; !readSynthCommandLine(argc, argv, options, status))
        return status;
    std::string error;
    // The bank file before any port or file is opened: one that cannot be used ends the program.
    HeldBanks banks(nullptr, tonvex_banks_close);
    if (!openSynthBanks(options.bankFile, banks, error))
        return synthFailure(error);
    // Settled before anything below tests the input. The ALSA sequencer wins where both are there.
    if (options.input == SynthOptions::Input::Default) {
        if (AlsaSequencerInput::sequencerPresent())
            options.input = SynthOptions::Input::Alsa;
        else if (JackClient::serverRuns())
            options.input = SynthOptions::Input::Jack;
        else
            return synthFailure("no MIDI input: no ALSA sequencer (/dev/snd/seq) and no JACK server; say which to use with "
                        "--input=alsa, --input=jack or --input=FILE (- for standard input)");
    }
    // Depends on the settled input: with no --output, JACK input gives JACK output, and ALSA or
    // raw input gives the sound card.
    if (options.output == SynthOptions::Output::Default)
        options.output = options.input == SynthOptions::Input::Jack ? SynthOptions::Output::Jack : SynthOptions::Output::Sdl;

    // One client serves both directions, so JACK input with JACK output opens a single connection.
    // It stays null when neither side uses JACK.
    std::unique_ptr<JackClient> jack;
    if (options.input == SynthOptions::Input::Jack || options.output == SynthOptions::Output::Jack) {
        jack = JackClient::open(options.name, options.input == SynthOptions::Input::Jack,
                                options.output == SynthOptions::Output::Jack, error);
        if (!jack)
            return synthFailure(error);
    }
    unsigned rate = options.sampleRateHz;
    // The server dictates the rate. With a server at 48000 Hz, --rate=44100 ends the program,
    // while no --rate at all simply takes 48000.
    if (options.output == SynthOptions::Output::Jack) {
        rate = jack->sampleRateHz();
        if (options.rateGiven && options.sampleRateHz != rate)
            return synthFailure("the JACK server runs at " + std::to_string(rate) + " Hz, not --rate=" +
                        std::to_string(options.sampleRateHz));
        if (rate < 8000 || rate > 192000)
            return synthFailure("the JACK server's rate of " + std::to_string(rate) + " Hz is outside 8000-192000");
    }

    std::unique_ptr<AlsaSequencerInput> alsa;
    std::unique_ptr<RawMidiInput> raw;
    // Only the chosen input is opened, so further down a non-null alsa or raw also tells which
    // input is in use.
    if (options.input == SynthOptions::Input::Alsa && !(alsa = AlsaSequencerInput::open(options.name, error)))
        return synthFailure(error);
    if (options.input == SynthOptions::Input::Raw && !(raw = RawMidiInput::open(options.rawPath, error)))
        return synthFailure(error);

    // Needs the final rate, so it comes after the JACK server had its say.
    SynthCaptures captures;
    if (!captures.open(options, rate, error))
        return synthFailure(error);
    const SynthEngineSettings engineSettings =
        synthEngineSettings(options, rate, captures, isatty(STDERR_FILENO), banks.get());
    // Declared after banks and captures, so it is destroyed before them and the bank pointer in
    // its settings stays valid for its whole life.
    SynthEngine engine(engineSettings);
    if (const int status = engine.prepareBank(options.bank); status != TONVEX_OK)
        return synthFailure("bank " + std::to_string(options.bank) + ": " + tonvex_strerror(status));

    // Installed before the terminal changes mode, so that a signal from then on runs the action
    // that gives the terminal back.
    installEmergencySignalHandlers();
    // MIDI bytes on standard input must not be read as keys: with -1 the terminal neither changes
    // that descriptor's mode nor reads from it.
    const bool midiOnStdin = raw && options.rawPath == "-";
    HostTerminal terminal(midiOnStdin ? -1 : 0);
    SynthIo io;
    io.console = &terminal.console;
    io.display = engineSettings.keepScreen;
    if (!midiOnStdin && isatty(STDIN_FILENO))
        io.keyboard = &terminal.keyboard;
    io.inputName = inputNameOf(options);
    connectCaptures(io, captures);

    // The sound first, so that the first events find it playing.
    SynthSound sound;
    int status = 0;
    if (options.output == SynthOptions::Output::Jack) {
        if (!jack->activate(engine, error)) {
            terminal.restore();
            return synthFailure(error);
        }
        io.outputName = "jack";
        // One period in milliseconds: 256 frames at 48000 Hz give about 5.33.
        io.latencyMs = 1000.0 * jack->periodFrames() / rate;
        io.stalls = [&jack] { return jack->xruns(); };
        io.outputFailed = [&jack](std::string& reason) { return jack->failed(reason); };
    } else {
        sound.start(options, rate, engine, io, terminal.console);
    }

    // A failed connection skips the run but not the shutdown below, and finishSynth gets the
    // reason in error.
    bool connected = true;
    if (jack && options.input == SynthOptions::Input::Jack) {
        // With JACK output the client is already active. With another output it is activated here,
        // because JACK connects ports of active clients only.
        if (!jack->active && !jack->activate(engine, error))
            connected = false;
        for (const std::string& port : options.connect)
            if (connected && !jack->connectSource(port, error))
                connected = false;
    } else if (alsa) {
        for (const std::string& port : options.connect)
            if (connected && !alsa->connectSource(port, error))
                connected = false;
        alsa->start(engine.input);
    } else if (raw) {
        // A raw source has no ports to connect, so the option is refused.
        if (!options.connect.empty()) {
            error = "--connect needs --input=jack or --input=alsa";
            connected = false;
        }
        raw->start(engine.input);
        io.inputEnded = [&raw] { return raw->ended(); };
    }

    if (connected)
        status = runSynth(engine, io);
    // Inputs stop before the sound, so no new events arrive while it winds down. The captures are
    // drained once both have stopped.
    if (raw)
        raw->stop();
    if (alsa)
        alsa->stop();
    if (jack)
        jack->deactivate();
    sound.stop();
    drainCaptures(engine, io);
    terminal.restore();
    // Each capture that failed is one line now that the terminal is back; the synth played on.
    return finishSynth(engine, captures, raw.get(), connected, error, status);
}
