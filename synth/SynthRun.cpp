/*
 * The synth's main loop, run beside the audio side. A pass empties the capture rings, closes a
 * synth let go, looks for a failed output, obeys at most one key, checks for the end of the input,
 * draws and sleeps. It shares state with the audio side through the engine's rings and atomics.
 * What is captured after the last pass stays in the rings, so drainCaptures is to be called again
 * once the audio side has stopped.
 */
#include "synth/SynthRun.h"

#include <optional>
#include <vector>

#include "synth/SynthView.h"
#include "tonvex/tonvex.h"

namespace {

constexpr uint32_t LoopMs = 20;
// Counted in passes of LoopMs: 100 * 20 ms is about two seconds.
constexpr uint32_t NoticeLoops = 100;
constexpr size_t DrainChunk = 2048;
constexpr uint8_t Escape = 0x1B;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanDown = 0x50;

enum class KeyAction { None, Quit, BankUp, BankDown, AllSoundOff };

// Returns at the first key that means something and leaves the later ones for the next pass;
// unknown keys are skipped.
KeyAction readKeys(Keyboard& keyboard)
{
    while (keyboard.keyWaiting()) {
        const uint8_t key = keyboard.readKey();
        if (key == 0) {
            // A key of 0 announces a scan code. It is read if it is already there, so a lone 0
            // doesn't hold up the loop.
            const uint8_t scan = keyboard.keyWaiting() ? keyboard.readKey() : 0;
            if (scan == ScanUp)
                return KeyAction::BankUp;
            if (scan == ScanDown)
                return KeyAction::BankDown;
            continue;
        }
        if (key == 'q' || key == 'Q' || key == Escape || key == 0x03)
            return KeyAction::Quit;
        if (key == '+')
            return KeyAction::BankUp;
        if (key == '-')
            return KeyAction::BankDown;
        if (key == ' ')
            return KeyAction::AllSoundOff;
    }
    return KeyAction::None;
}

} // namespace

// The rings are emptied even when there is no writer, since a full ring would make the engine
// count losses.
void drainCaptures(SynthEngine& engine, SynthIo& io)
{
    CapturedWrite writes[DrainChunk];
    while (size_t n = engine.writes.pop(writes, DrainChunk))
        if (io.writeRegisters)
            io.writeRegisters(writes, n);
    int16_t samples[2 * DrainChunk];
    while (size_t n = engine.samples.pop(samples, 2 * DrainChunk))
        if (io.writeFrames)
            io.writeFrames(samples, n / 2);
}

int runSynth(SynthEngine& engine, SynthIo& io)
{
    const uint64_t rate = engine.settings.sampleRateHz;
    std::vector<char> chars(TONVEX_SCREEN_ROWS * TONVEX_SCREEN_COLUMNS, ' ');
    std::vector<uint8_t> attributes(chars.size(), 7);
    std::optional<SynthView> view;
    if (io.display)
        view.emplace(*io.console);
    SynthStatus status;
    status.banks = engine.settings.banks;
    status.input = io.inputName;
    status.output = io.outputName;
    status.latencyMs = io.latencyMs;
    uint32_t noticeLoops = 0;
    bool ringingOut = false;
    uint64_t ringOutEnd = 0;
    int result = 0;
    for (;;) {
        drainCaptures(engine, io);
        engine.collect();
        std::string reason;
        if (io.outputFailed && io.outputFailed(reason)) {
            printError(*io.console, "tonvex-synth: %s\n", reason.c_str());
            result = 1;
            break;
        }
        const KeyAction action = io.keyboard ? readKeys(*io.keyboard) : KeyAction::None;
        if (action == KeyAction::Quit)
            break;
        if (action == KeyAction::AllSoundOff)
            engine.requestAllSoundOff();
        if (action == KeyAction::BankUp || action == KeyAction::BankDown) {
            const int count = tonvex_bank_count();
            const int current = engine.bank.load() < 0 ? 0 : engine.bank.load();
            // Going down adds count - 1, because a negative remainder would stay negative in C++:
            // with 10 banks, down from 0 is (0 + 9) % 10 = 9.
            const int wanted = (current + (action == KeyAction::BankUp ? 1 : count - 1)) % count;
            const int opened = engine.prepareBank(wanted);
            // The synth that is playing goes on after a failure, as prepareBank leaves `incoming`
            // alone.
            if (opened != TONVEX_OK) {
                status.notice = "bank " + std::to_string(wanted) + ": " + tonvex_strerror(opened);
                noticeLoops = NoticeLoops;
            }
        }
        if (io.inputEnded && io.inputEnded() && engine.idle()) {
            const uint64_t now = engine.framesRendered.load();
            if (!ringingOut) {
                ringingOut = true;
                // Set once, so the limit doesn't move while the sound dies away. At 44100 Hz,
                // input ending at frame 441000 gives 441000 + 88200 = 529200.
                ringOutEnd = now + static_cast<uint64_t>(RingOutSeconds * rate);
            }
            const uint64_t quietSince = engine.lastLoudFrame.load();
            // The sums avoid an unsigned wrap: lastLoudFrame is read after `now` and may already
            // lie past it. At 44100 Hz, a last loud frame of 450000 ends the run from frame
            // 454410.
            if (now >= ringOutEnd || now >= quietSince + static_cast<uint64_t>(QuietSeconds * rate))
                break;
        }
        if (view) {
            if (tonvex_player* shown = engine.shown.load())
                tonvex_get_screen(shown, chars.data(), attributes.data());
            status.bank = engine.bank.load() < 0 ? 0 : engine.bank.load();
            status.stalls = io.stalls ? io.stalls() : 0;
            status.lost = engine.lostMessages.load() + engine.lostCaptures.load();
            // The pass that sets a notice already counts, so it is drawn 99 times and cleared in
            // the hundredth pass.
            if (noticeLoops > 0 && --noticeLoops == 0)
                status.notice.clear();
            view->draw(synthStatusLine(status), chars.data(), attributes.data());
        }
        io.sleep(LoopMs);
    }
    if (view)
        view->finish();
    return result;
}
