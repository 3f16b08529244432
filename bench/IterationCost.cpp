// The longest loop iterations of a song: plays SECONDS (10) of each file as the program does with
// an emulator behind the ports, on the benchmark platform, one timer tick per iteration, and
// prints the longest iteration and the mean. A live loop falls behind real time by at most what
// its iterations take beyond their tick.
//
//   tonvex-iteration-cost [--seconds=S] SONG.mid ...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/BenchPlayer.h"
#include "player/PlaybackStep.h"

int main(int argc, char** argv)
{
    double seconds = 10.0;
    int first = 1;
    if (argc > 1 && std::strncmp(argv[1], "--seconds=", 10) == 0) {
        seconds = std::atof(argv[1] + 10);
        first = 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--seconds=S] SONG.mid ...\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const uint64_t iterations = static_cast<uint64_t>(seconds * TimerTickRateHz);
    std::printf("%-32s %12s %12s\n", "file", "longest", "mean");
    for (int a = first; a < argc; ++a) {
        auto player = std::make_unique<BenchPlayer>(argv[a]);
        player->platform.machine.oplNeedsWriteDelays = false;
        if (!player->loaded) {
            std::printf("%-32s does not load\n", argv[a]);
            continue;
        }
        PlaybackClock clock;
        double longest = 0.0;
        const Clock::time_point start = Clock::now();
        for (uint64_t i = 0; i < iterations; ++i) {
            const Clock::time_point begin = Clock::now();
            playbackStep(player->sequencer, clock, i == 0 ? 0 : 1);
            player->screenLog.parkCursor();
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - begin).count());
        }
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        const char* name = std::strrchr(argv[a], '/') ? std::strrchr(argv[a], '/') + 1 : argv[a];
        std::printf("%-32s %9.3f ms %9.2f us\n", name, longest * 1e3, total / static_cast<double>(iterations) * 1e6);
    }
    return 0;
}
