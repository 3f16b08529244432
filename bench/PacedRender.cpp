// The library's synth rendered at the pace of real time, as a sound card's thread would ask for
// it, with no card, no input thread and no program around it: the yardstick for what live
// playback costs on this machine beyond a hot render of the same sound.
//
//   tonvex-paced-render RAW_MIDI SECONDS PERIOD_FRAMES [nuked|nuked-reference|fast]
//
// Sends the raw MIDI bytes at the open, renders SECONDS of sound in periods of PERIOD_FRAMES,
// sleeping until each period is due, and prints the processor time it took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tonvex/tonvex.h"

namespace {

double processorSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: tonvex-paced-render RAW_MIDI SECONDS PERIOD_FRAMES [nuked|nuked-reference|fast]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double seconds = std::atof(argv[2]);
    const size_t period = static_cast<size_t>(std::atol(argv[3]));
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    if (argc > 4 && std::string(argv[4]) == "fast")
        settings.emulator = TONVEX_EMULATOR_FAST;
    else if (argc > 4 && std::string(argv[4]) == "nuked-reference")
        settings.emulator = TONVEX_EMULATOR_NUKED_REFERENCE;
    tonvex_player* synth = nullptr;
    if (period == 0 || tonvex_synth_open(&settings, &synth) != TONVEX_OK ||
        tonvex_synth_send(synth, 0, bytes.data(), bytes.size()) != TONVEX_OK) {
        std::fprintf(stderr, "tonvex-paced-render: cannot open the synth\n");
        return 1;
    }
    std::vector<int16_t> frames(2 * period);
    const uint64_t total = static_cast<uint64_t>(seconds * settings.sample_rate);
    const double startCpu = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < total; done += period) {
        tonvex_render(synth, frames.data(), period);
        std::this_thread::sleep_until(start + std::chrono::nanoseconds((done + period) * 1000000000ull /
                                                                       settings.sample_rate));
    }
    std::printf("%.3f\n", processorSeconds() - startCpu);
    tonvex_close(synth);
    return 0;
}
