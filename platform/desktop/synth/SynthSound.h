#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Console.h"
#include "platform/desktop/sound/ClockedOutput.h"
#include "platform/desktop/sound/SdlAudioOutput.h"
#include "platform/desktop/synth/SynthCaptures.h"
#include "synth/SynthEngine.h"
#include "synth/SynthOptions.h"
#include "synth/SynthRun.h"
#include "tonvex/tonvex.h"

// The synth's lines on standard error, "tonvex-synth: ...": the shared writers' "tonvex: " becomes
// the program's name.
std::string synthLine(const std::string& line);
// synthLine on standard error; returns 1, the program's status for it.
int synthFailure(const std::string& line);

// The banks of --bank-file (`path`), opened before any port or file; without one, the built-in
// banks (null). Held for as long as the value lives.
using HeldBanks = std::unique_ptr<tonvex_banks, void (*)(tonvex_banks*)>;
// False, with the line that names the file and what is wrong in `error`, for a file it cannot use.
bool openSynthBanks(const std::string& path, HeldBanks& banks, std::string& error);

// The engine's settings for the options, the rate the sound runs at, the captures asked and the
// banks; `keepScreen` when standard error shows the screen.
SynthEngineSettings synthEngineSettings(const SynthOptions& options, unsigned rate, const SynthCaptures& captures,
                                        bool keepScreen, const tonvex_banks* banks);
// The run's sleep and its hand-over to the captures.
void connectCaptures(SynthIo& io, SynthCaptures& captures);

// The synth's sound without JACK: the sound card through SDL (--output=sdl), or with no card (or
// --output=none) a clock of its own that renders at the sound's pace for the captures.
struct SynthSound {
    // Starts the engine's sound; says which output plays, its latency and its stalls in `io`. A
    // missing card is a notice on the console, and the clock plays instead.
    void start(const SynthOptions& options, unsigned rate, SynthEngine& engine, SynthIo& io, const Console& console);
    // Stops the audio side: the engine renders no more.
    void stop();

private:
    std::unique_ptr<SdlAudioOutput> card;
    std::unique_ptr<ClockedOutput> clocked;
    std::atomic<uint32_t> lateCardPeriods{0};
};
