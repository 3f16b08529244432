// tonvex-library-render: the library's render of a song, to set beside the emulator alone
// (tonvex-opl-replay) and beside other players of the same process. Renders FRAMES frames of the
// song with loops -1 through <tonvex/tonvex.h>, in blocks of 4096, writing the same WAV file as
// `tonvex --fast --wav` of that length.
//
//   tonvex-library-render SONG FRAMES [--wav=FILE] [--rate=HZ] [--emulator=nuked|nuked-reference|fast]
//                         [--bank=N] [--players=N] [--together]
//
// With --players=N, N players each render the song, one after another in this thread, or with
// --together each in a thread of its own at the same time; the WAV is the first player's. Prints
// one line: "<players> players, <frames> frames each, <mode>: wall <s> s, processor <s> s".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/WavHeader.h"
#include "tonvex/tonvex.h"

namespace {

constexpr size_t BlockFrames = 4096;

struct Job {
    std::string song;
    uint64_t frames = 0;
    tonvex_settings settings{};
    FILE* wav = nullptr;  // the first player's output, when asked
    bool ok = false;
};

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void writeWavHeader(FILE* wav, uint32_t rateHz, uint64_t frames)
{
    uint8_t header[WavHeaderBytes];
    wavHeader(header, rateHz, frames);
    std::fwrite(header, 1, sizeof header, wav);
}

// One player's whole render, from opening the song to closing the player: what callgrind counts
// (bench/render.sh collects inside this function only, as it does inside the replay's).
__attribute__((noinline)) void renderWithLibrary(Job& job)
{
    tonvex_player* player = nullptr;
    if (tonvex_open_file(job.song.c_str(), &job.settings, &player) != TONVEX_OK)
        return;
    std::vector<int16_t> block(2 * BlockFrames);
    uint64_t done = 0;
    while (done < job.frames) {
        const size_t want = static_cast<size_t>(job.frames - done < BlockFrames ? job.frames - done : BlockFrames);
        const size_t got = tonvex_render(player, block.data(), want);
        if (job.wav)
            std::fwrite(block.data(), sizeof(int16_t), 2 * got, job.wav);
        done += got;
        if (got < want)
            break;
    }
    tonvex_close(player);
    job.ok = done == job.frames;
}

int usage()
{
    std::fprintf(stderr, "usage: tonvex-library-render SONG FRAMES [--wav=FILE] [--rate=HZ] "
                         "[--emulator=nuked|nuked-reference|fast] [--bank=N] [--players=N] [--together]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    char* end = nullptr;
    const unsigned long long frames = std::strtoull(argv[2], &end, 10);
    if (*end || end == argv[2])
        return usage();
    Job prototype;
    prototype.song = argv[1];
    prototype.frames = frames;
    tonvex_default_settings(&prototype.settings);
    prototype.settings.loops = -1;
    std::string wavPath;
    int players = 1;
    bool together = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--wav=", 0) == 0)
            wavPath = option.substr(6);
        else if (option.rfind("--rate=", 0) == 0)
            prototype.settings.sample_rate = static_cast<unsigned>(std::strtoul(option.c_str() + 7, nullptr, 10));
        else if (option == "--emulator=nuked")
            prototype.settings.emulator = TONVEX_EMULATOR_NUKED;
        else if (option == "--emulator=nuked-reference")
            prototype.settings.emulator = TONVEX_EMULATOR_NUKED_REFERENCE;
        else if (option == "--emulator=fast")
            prototype.settings.emulator = TONVEX_EMULATOR_FAST;
        else if (option.rfind("--bank=", 0) == 0)
            prototype.settings.bank = std::atoi(option.c_str() + 7);
        else if (option.rfind("--players=", 0) == 0)
            players = std::atoi(option.c_str() + 10);
        else if (option == "--together")
            together = true;
        else
            return usage();
    }
    if (players < 1)
        return usage();

    std::vector<Job> jobs(static_cast<size_t>(players), prototype);
    if (!wavPath.empty()) {
        if (!(jobs[0].wav = std::fopen(wavPath.c_str(), "wb"))) {
            std::fprintf(stderr, "tonvex-library-render: cannot create '%s'\n", wavPath.c_str());
            return 1;
        }
        writeWavHeader(jobs[0].wav, prototype.settings.sample_rate, frames);
    }
    const double processStart = processSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    if (together) {
        std::vector<std::thread> threads;
        for (Job& job : jobs)
            threads.emplace_back(renderWithLibrary, std::ref(job));
        for (std::thread& thread : threads)
            thread.join();
    } else {
        for (Job& job : jobs)
            renderWithLibrary(job);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double processor = processSeconds() - processStart;
    if (jobs[0].wav && (std::ferror(jobs[0].wav) | std::fclose(jobs[0].wav)) != 0) {
        std::fprintf(stderr, "tonvex-library-render: cannot write '%s'\n", wavPath.c_str());
        return 1;
    }
    for (const Job& job : jobs) {
        if (!job.ok) {
            std::fprintf(stderr, "tonvex-library-render: %s: cannot render %llu frames\n", job.song.c_str(), frames);
            return 1;
        }
    }
    std::printf("%d players, %llu frames each, %s: wall %.3f s, processor %.3f s\n", players, frames,
                together ? "together" : "one at a time", wall, processor);
    return 0;
}
