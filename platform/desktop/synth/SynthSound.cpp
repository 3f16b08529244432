/*
 * Gives the synth engine something that pulls sound from it: an SDL card when one is asked for and
 * opens, else a clock. Both call engine.render from their own callback, while SynthIo receives the
 * output's name, latency and stall count. Those callbacks hold references to the engine, the
 * captures and this object, which must therefore outlive their use. The helpers load banks, fill
 * in the engine's settings and put messages under the synth's name.
 */
#include "platform/desktop/synth/SynthSound.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr uint32_t ClockedPeriodFrames = 256;
constexpr uint32_t LargestCardPeriod = 8192;

// The card takes a period at a time: at most half the latency, a power of two.
uint32_t cardPeriodFor(uint32_t latencyMs, uint32_t rate)
{
    // Multiplied in 64 bits: at 48000 Hz a 32-bit product would wrap from about 89 seconds of
    // latency.
    const uint32_t latencyFrames = static_cast<uint32_t>(uint64_t{rate} * latencyMs / 1000);
    uint32_t period = 64;
    // Doubles only while the doubled period still fits twice into the latency. 100 ms at 48000 Hz
    // is 4800 frames: 1024 grows to 2048, then 8192 > 4800 ends it. A latency under 256 frames
    // keeps the floor of 64.
    while (period * 4 <= latencyFrames && period < LargestCardPeriod)
        period *= 2;
    return period;
}

} // namespace

std::string synthLine(const std::string& line)
{
    const std::string player = "tonvex: ";
    if (line.compare(0, player.size(), player) == 0)
        return "tonvex-synth: " + line.substr(player.size());
    return "tonvex-synth: " + line;
}

int synthFailure(const std::string& line)
{
    std::fprintf(stderr, "%s\n", synthLine(line).c_str());
    return 1;
}

bool openSynthBanks(const std::string& path, HeldBanks& banks, std::string& error)
{
    if (path.empty())
        return true;
    char message[512] = "";
    tonvex_banks* opened = nullptr;
    if (const int status = tonvex_banks_open_file(path.c_str(), &opened, message, sizeof message); status != TONVEX_OK) {
        // An empty message buffer falls back to the path and the status text, so a failure still
        // names the file.
        error = message[0] ? message : path + ": " + tonvex_strerror(status);
        return false;
    }
    banks.reset(opened);
    return true;
}

SynthEngineSettings synthEngineSettings(const SynthOptions& options, unsigned rate, const SynthCaptures& captures,
                                        bool keepScreen, const tonvex_banks* banks)
{
    SynthEngineSettings settings;
    settings.fourOpChannels = options.fourOpChannels;
    settings.emulator = options.emulator;
    settings.sampleRateHz = rate;
    settings.captureWrites = captures.wantsWrites();
    settings.captureFrames = captures.wantsFrames();
    settings.keepScreen = keepScreen;
    settings.banks = banks;
    return settings;
}

void connectCaptures(SynthIo& io, SynthCaptures& captures)
{
    io.sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    io.writeRegisters = [&captures](const CapturedWrite* writes, size_t count) { captures.writeRegisters(writes, count); };
    io.writeFrames = [&captures](const int16_t* samples, size_t frames) { captures.writeFrames(samples, frames); };
}

void SynthSound::start(const SynthOptions& options, unsigned rate, SynthEngine& engine, SynthIo& io,
                       const Console& console)
{
    if (options.output == SynthOptions::Output::Sdl) {
        std::string notice;
        card = SdlAudioOutput::open(rate, cardPeriodFor(options.latencyMs, rate), notice);
        if (!card)
            printError(console, "%s\n", synthLine(notice).c_str());
    }
    if (card) {
        io.outputName = "sdl";
        io.latencyMs = 1000.0 * card->periodFrames / rate;
        const double periodSeconds = static_cast<double>(card->periodFrames) / rate;
        card->start([&engine, this, periodSeconds](int16_t* samples, size_t frames) {
            const auto begun = std::chrono::steady_clock::now();
            engine.render(samples, frames);
            // A render that takes longer than the period it fills counts as a stall. Relaxed order
            // is enough, as the counter guards no other data.
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() > periodSeconds)
                lateCardPeriods.fetch_add(1, std::memory_order_relaxed);
        });
        io.stalls = [this] { return lateCardPeriods.load(); };
        return;
    }
    io.outputName = "none";
    clocked = std::make_unique<ClockedOutput>(rate, ClockedPeriodFrames);
    io.latencyMs = 1000.0 * ClockedPeriodFrames / rate;
    clocked->start([&engine](int16_t* samples, size_t frames) { engine.render(samples, frames); });
    io.stalls = [this] { return clocked->stalls(); };
}

void SynthSound::stop()
{
    card.reset();
    // The clock is stopped but kept, because io.stalls still reads its count through `clocked`.
    // The card can go, its count being a member here.
    if (clocked)
        clocked->stop();
}
