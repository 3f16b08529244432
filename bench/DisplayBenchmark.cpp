// The display's hot paths on an in-memory console: a log line, and a note cell drawn the way the
// voice refresh draws it. "afterPark" cases park the cursor first, as the end of every loop
// iteration does, so the write also wakes the display and runs one game step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/BenchPlatform.h"
#include "display/FallingBlockGame.h"
#include "display/NoteView.h"
#include "display/ScreenLog.h"

namespace {

struct Display {
    BenchPlatform platform;
    ScreenLog screenLog{platform.console};
    NoteView noteView{screenLog};
    LoopFlags flags;
    FallingBlockGame game{screenLog, platform.keyboard, flags};

    Display()
    {
        screenLog.gameStep = [this] { game.gameStep(); };
        // The first write of a run moves the cursor down over the whole grid once; measure after it.
        screenLog.printLine("start");
    }
};

void reportConsoleCalls(benchmark::State& state, const Display& display, uint64_t before)
{
    state.counters["console_calls"] = benchmark::Counter(
        static_cast<double>(display.platform.consoleCalls - before) / static_cast<double>(state.iterations()));
}

void printLine(benchmark::State& state)
{
    const bool park = state.range(0) != 0;
    const int length = static_cast<int>(state.range(1));
    auto display = std::make_unique<Display>();
    const uint64_t before = display->platform.consoleCalls;
    const char* const text = "Meta 1: a lyric line, a marker or a copyright notice. As long as a log line may be. "
                             "And a little more.";
    for (auto _ : state) {
        if (park)
            display->screenLog.parkCursor();
        display->screenLog.printLine("%.*s", length, text);
    }
    reportConsoleCalls(state, *display, before);
}

void drawNoteCell(benchmark::State& state)
{
    const bool park = state.range(0) != 0;
    const bool changes = state.range(1) != 0;
    auto display = std::make_unique<Display>();
    const uint8_t colour = display->noteView.instrumentColour(0);
    const uint64_t before = display->platform.consoleCalls;
    uint32_t step = 0;
    for (auto _ : state) {
        if (park)
            display->screenLog.parkCursor();
        // A changing cell alternates the bend glyphs, as a bent note's pitch refresh does; an
        // unchanged one is the vibrato case, the same glyph on every loop iteration.
        const char glyph = changes && (step & 1) ? '>' : '<';
        display->noteView.drawNoteCell(5, 60, glyph, colour);
        ++step;
    }
    reportConsoleCalls(state, *display, before);
}

void drawAndClearNoteCells(benchmark::State& state)
{
    auto display = std::make_unique<Display>();
    const uint8_t colour = display->noteView.instrumentColour(0);
    const uint64_t before = display->platform.consoleCalls;
    uint32_t step = 0;
    for (auto _ : state) {
        // A note starts and ends on a spread of channels and pitches: two cells written per step.
        const uint32_t fmChannel = step % 18;
        const int tone = 30 + static_cast<int>(step * 7 % 60);
        display->noteView.drawNoteCell(fmChannel, tone, 'P', colour);
        display->noteView.clearNoteCell(fmChannel, tone);
        ++step;
    }
    reportConsoleCalls(state, *display, before);
}

} // namespace

BENCHMARK(printLine)->Name("PrintLine")->ArgNames({"afterPark", "chars"})
    ->Args({0, 20})->Args({0, 78})->Args({1, 20})->Args({1, 78});
BENCHMARK(drawNoteCell)->Name("NoteCell/draw")->ArgNames({"afterPark", "changes"})
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});
BENCHMARK(drawAndClearNoteCells)->Name("NoteCell/drawAndClear");
