// The playback loop as the program runs it: one halt is one timer tick, so each loop iteration
// is one 1/1903 s step of the song with all its events, refreshes, vibrato, turn-taking and
// drawing (the program's redraw of the channel strip left out). Reported per loop iteration; a
// real iteration has 525 us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchPlayer.h"
#include "midi/TrackScheduler.h"
#include "player/PlaybackStep.h"

namespace {

// One pass of the dense song's loop is 16 bars at 150 beats per minute.
constexpr double PlaySeconds = 25.6;

void playbackLoop(benchmark::State& state, const char* fileName)
{
    const uint32_t bank = static_cast<uint32_t>(state.range(0));
    const int fourOpChannels = static_cast<int>(state.range(1));
    uint64_t iterations = 0;
    uint64_t registerWrites = 0;
    uint64_t consoleCalls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto player = std::make_unique<BenchPlayer>(fileName, bank, fourOpChannels);
        if (!player->loaded) {
            state.SkipWithError("the song does not load");
            break;
        }
        const uint32_t iterationsPerRun = static_cast<uint32_t>(PlaySeconds * TimerTickRateHz);
        const uint64_t writesBefore = player->platform.registerWrites;
        const uint64_t callsBefore = player->platform.consoleCalls;
        state.ResumeTiming();

        PlaybackClock clock;
        for (uint32_t i = 0; i < iterationsPerRun; ++i) {
            player->platform.machine.halt();
            playbackStep(player->sequencer, clock, i == 0 ? 0 : 1);
            player->screenLog.parkCursor();
        }

        state.PauseTiming();
        iterations += player->platform.halts;
        registerWrites += player->platform.registerWrites - writesBefore;
        consoleCalls += player->platform.consoleCalls - callsBefore;
        player.reset();
        state.ResumeTiming();
    }
    using benchmark::Counter;
    state.counters["per_iteration"] = Counter(static_cast<double>(iterations), Counter::kIsRate | Counter::kInvert);
    state.counters["writes_per_iteration"] =
        Counter(static_cast<double>(registerWrites) / static_cast<double>(iterations ? iterations : 1));
    state.counters["console_calls_per_iteration"] =
        Counter(static_cast<double>(consoleCalls) / static_cast<double>(iterations ? iterations : 1));
}

// Where an iteration's time and register writes go: the loop's steps run one by one as the loop
// runs them (the channel strip redraw left out), each timed with the steady clock, whose own
// reading (some 20 ns) is part of every figure. Reported per second of song.
void playbackStages(benchmark::State& state, const char* fileName)
{
    using Clock = std::chrono::steady_clock;
    enum Stage { Scheduler, Aging, Vibrato, Arpeggio, Park, StageCount };
    static const char* const stageNames[StageCount] = {"scheduler", "aging", "vibrato", "arpeggio", "park"};
    const uint32_t iterationsPerRun = static_cast<uint32_t>(PlaySeconds * TimerTickRateHz);
    double stageSeconds[StageCount] = {};
    uint64_t stageWrites[StageCount] = {};
    uint64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto player = std::make_unique<BenchPlayer>(fileName);
        if (!player->loaded) {
            state.SkipWithError("the song does not load");
            break;
        }
        Sequencer& sequencer = player->sequencer;
        PlaybackClock loop;
        state.ResumeTiming();
        for (uint32_t i = 0; i < iterationsPerRun; ++i) {
            const uint32_t elapsedTicks = i == 0 ? 0 : 1;
            const double seconds = elapsedTicks / TimerTickRateHz;
            Clock::time_point marks[StageCount + 1];
            uint64_t writes[StageCount + 1];
            auto mark = [&](int stage) {
                writes[stage] = player->platform.registerWrites;
                marks[stage] = Clock::now();
            };
            mark(Scheduler);
            advancePlayback(sequencer, seconds);
            mark(Aging);
            ageVoices(sequencer, dueMilliseconds(loop, elapsedTicks));
            mark(Vibrato);
            stepVibrato(sequencer, seconds);
            mark(Arpeggio);
            stepArpeggio(sequencer, loop.arpeggioCounter);
            mark(Park);
            player->screenLog.parkCursor();
            mark(StageCount);
            for (int stage = 0; stage < StageCount; ++stage) {
                stageSeconds[stage] += std::chrono::duration<double>(marks[stage + 1] - marks[stage]).count();
                stageWrites[stage] += writes[stage + 1] - writes[stage];
            }
        }
        ++runs;
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
    const double songSeconds = static_cast<double>(runs) * PlaySeconds;
    for (int stage = 0; stage < StageCount; ++stage) {
        state.counters[std::string(stageNames[stage]) + "_us_per_s"] = stageSeconds[stage] * 1e6 / songSeconds;
        state.counters[std::string(stageNames[stage]) + "_writes_per_s"] =
            static_cast<double>(stageWrites[stage]) / songSeconds;
    }
}

void denseStages(benchmark::State& state)
{
    playbackStages(state, TONVEX_DENSE_SONG);
}

void demoStages(benchmark::State& state)
{
    playbackStages(state, TONVEX_DEMO_SONG);
}

void denseSong(benchmark::State& state)
{
    playbackLoop(state, TONVEX_DENSE_SONG);
}

void demoSong(benchmark::State& state)
{
    playbackLoop(state, TONVEX_DEMO_SONG);
}

} // namespace

// Arguments: bank, four-op channels (-1: the program's choice for the bank). Bank 0, and bank 8
// with four-op instruments on six four-op channels (each such note takes two FM channels).
BENCHMARK(denseSong)->Name("PlaybackLoop/dense")->ArgNames({"bank", "fourops"})->Args({0, -1})->Args({8, 6})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(demoSong)->Name("PlaybackLoop/demo")->ArgNames({"bank", "fourops"})->Args({0, -1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(denseStages)->Name("PlaybackStages/dense")->Unit(benchmark::kMillisecond);
BENCHMARK(demoStages)->Name("PlaybackStages/demo")->Unit(benchmark::kMillisecond);
