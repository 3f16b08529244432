// tonvex-opl-replay: the emulator alone. Replays the register writes of an --opl-log capture into
// the same OPL3 core at the same sample times as `tonvex --fast --wav` renders them, and writes
// the same WAV file. What the render costs beyond this is the player's cost.
//
//   tonvex-opl-replay LOG FRAMES [--wav=FILE] [--rate=HZ] [--emulator=nuked|nuked-reference|fast]
//
// nuked is the project's own exact core, nuked-reference Debian's Nuked OPL3 that it reproduces,
// fast the DOSBox-derived core.
// FRAMES is the number of frames to generate (the render's WAV data size / 4). Prints one line:
// "<writes> writes, <frames> frames, parse <s> s, render <s> s" (processor seconds).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}
#include <adplug/woodyopl.h>

#include "bench/WavHeader.h"
#include "emulator/EmulatorChoice.h"
#include "emulator/Opl3Chip.h"

namespace {

// The virtual clock of --fast: timer ticks of 627 periods of the 1193182 Hz timer input.
constexpr double TimerInputHz = 1193182.0;
constexpr int64_t PeriodsPerTick = 627;
constexpr size_t ChunkFrames = 1024;

struct Write {
    uint32_t tick;
    uint16_t reg;
    uint8_t value;
};

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool readWholeFile(const char* path, std::string& data)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Lines "<tick> <register hex> <value hex>"; a line that does not parse ends the replay with an error.
bool parseLog(const std::string& text, std::vector<Write>& writes, size_t& badLine)
{
    const char* p = text.c_str();
    size_t line = 1;
    while (*p) {
        char* end = nullptr;
        errno = 0;
        const unsigned long tick = std::strtoul(p, &end, 10);
        if (end == p || errno || tick > UINT32_MAX)
            return badLine = line, false;
        p = end;
        const unsigned long reg = std::strtoul(p, &end, 16);
        if (end == p || reg > 0x1FF)
            return badLine = line, false;
        p = end;
        const unsigned long value = std::strtoul(p, &end, 16);
        if (end == p || value > 0xFF)
            return badLine = line, false;
        p = end;
        while (*p == ' ' || *p == '\r')
            ++p;
        if (*p == '\n')
            ++p;
        else if (*p)
            return badLine = line, false;
        writes.push_back({static_cast<uint32_t>(tick), static_cast<uint16_t>(reg), static_cast<uint8_t>(value)});
        ++line;
    }
    return true;
}

// The same arithmetic as the host's clock and render, so that every write lands on the same frame.
uint64_t frameOfTick(uint32_t tick, uint32_t rateHz)
{
    const double seconds = static_cast<double>(static_cast<int64_t>(tick) * PeriodsPerTick) / TimerInputHz;
    return static_cast<uint64_t>(std::llround(seconds * rateHz));
}

struct Core {
    // Allocated as the host allocates them, so that they lie alike in memory.
    std::shared_ptr<opl3::Chip> exact;
    std::shared_ptr<opl3_chip> nuked;
    std::shared_ptr<OPLChipClass> fast;

    void write(uint16_t reg, uint8_t value)
    {
        if (exact)
            exact->write(reg, value);
        else if (nuked)
            OPL3_WriteReg(nuked.get(), reg, value);
        else
            fast->adlib_write(reg, value);
    }
    void generate(int16_t* samples, size_t frames)
    {
        if (exact) {
            exact->generate(samples, frames);
            return;
        }
        if (nuked) {
            for (size_t i = 0; i < frames; ++i)
                OPL3_GenerateResampled(nuked.get(), samples + 2 * i);
            return;
        }
        while (frames > 0) {
            const size_t now = frames < BLOCKBUF_SIZE ? frames : BLOCKBUF_SIZE;
            fast->adlib_getsample(samples, static_cast<Bits>(now));
            samples += 2 * now;
            frames -= now;
        }
    }
};

// The emulator's whole work: the chip made, the writes at their frames, the WAV written (what
// bench/render.sh counts: callgrind collects inside this function only). False when the ticks go
// backwards, `rendered` then being the index of the write that does.
__attribute__((noinline)) bool replay(const std::vector<Write>& writes, uint64_t totalFrames, EmulatorChoice emulator,
                                      uint32_t rateHz, FILE* wav, uint64_t& rendered)
{
    Core core;
    switch (emulator) {
    case EmulatorChoice::Nuked:
        core.exact = std::make_shared<opl3::Chip>();
        core.exact->reset(rateHz);
        break;
    case EmulatorChoice::NukedReference:
        core.nuked = std::make_shared<opl3_chip>();
        OPL3_Reset(core.nuked.get(), rateHz);
        break;
    case EmulatorChoice::Fast:
        core.fast = std::make_shared<OPLChipClass>();
        core.fast->adlib_init(rateHz, 2, 2);
        break;
    }
    uint8_t header[WavHeaderBytes];
    wavHeader(header, rateHz, totalFrames);
    if (wav)
        std::fwrite(header, 1, sizeof header, wav);

    std::vector<int16_t> samples(2 * ChunkFrames);
    rendered = 0;
    auto renderUpTo = [&](uint64_t target) {
        target = target < totalFrames ? target : totalFrames;
        while (rendered < target) {
            const size_t frames = static_cast<size_t>(target - rendered < ChunkFrames ? target - rendered : ChunkFrames);
            core.generate(samples.data(), frames);
            if (wav)
                std::fwrite(samples.data(), sizeof(int16_t), 2 * frames, wav);
            rendered += frames;
        }
    };
    // The host renders up to every tick's start as the loop halts there, then the tick's writes
    // arrive: the same calls in the same order here.
    size_t next = 0;
    for (uint32_t tick = 0; next < writes.size() || frameOfTick(tick, rateHz) < totalFrames; ++tick) {
        renderUpTo(frameOfTick(tick, rateHz));
        while (next < writes.size() && writes[next].tick == tick) {
            core.write(writes[next].reg, writes[next].value);
            ++next;
        }
        if (next < writes.size() && writes[next].tick < tick) {
            rendered = next;
            return false;
        }
        if (tick == UINT32_MAX)
            break;
    }
    renderUpTo(totalFrames);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: tonvex-opl-replay LOG FRAMES [--wav=FILE] [--rate=HZ] [--emulator=%s]\n",
                 emulatorNameList().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const char* logPath = argv[1];
    char* end = nullptr;
    const unsigned long long totalFrames = std::strtoull(argv[2], &end, 10);
    if (*end || end == argv[2])
        return usage();
    std::string wavPath;
    std::optional<EmulatorChoice> emulator = EmulatorChoice::Nuked;
    uint32_t rateHz = 44100;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--wav=", 0) == 0)
            wavPath = option.substr(6);
        else if (option.rfind("--rate=", 0) == 0)
            rateHz = static_cast<uint32_t>(std::strtoul(option.c_str() + 7, nullptr, 10));
        else if (option.rfind("--emulator=", 0) == 0)
            emulator = emulatorNamed(option.substr(11));
        else
            return usage();
    }
    if (rateHz == 0 || !emulator)
        return usage();

    const double parseStart = processSeconds();
    std::string text;
    if (!readWholeFile(logPath, text)) {
        std::fprintf(stderr, "tonvex-opl-replay: cannot read '%s': %s\n", logPath, std::strerror(errno));
        return 1;
    }
    std::vector<Write> writes;
    size_t badLine = 0;
    if (!parseLog(text, writes, badLine)) {
        std::fprintf(stderr, "tonvex-opl-replay: %s:%zu: not a register log line\n", logPath, badLine);
        return 1;
    }
    text = std::string();
    FILE* wav = nullptr;
    if (!wavPath.empty() && !(wav = std::fopen(wavPath.c_str(), "wb"))) {
        std::fprintf(stderr, "tonvex-opl-replay: cannot create '%s': %s\n", wavPath.c_str(), std::strerror(errno));
        return 1;
    }
    const double renderStart = processSeconds();

    uint64_t rendered = 0;
    if (!replay(writes, totalFrames, *emulator, rateHz, wav, rendered)) {
        std::fprintf(stderr, "tonvex-opl-replay: %s: ticks go backwards at write %zu\n", logPath, static_cast<size_t>(rendered) + 1);
        return 1;
    }
    const bool written = !wav || (std::fflush(wav) == 0 && !std::ferror(wav));
    if (wav)
        std::fclose(wav);
    const double renderEnd = processSeconds();
    if (!written) {
        std::fprintf(stderr, "tonvex-opl-replay: cannot write '%s'\n", wavPath.c_str());
        return 1;
    }
    std::printf("%zu writes, %llu frames, parse %.3f s, render %.3f s\n", writes.size(),
                static_cast<unsigned long long>(rendered), renderStart - parseStart, renderEnd - renderStart);
    return 0;
}
