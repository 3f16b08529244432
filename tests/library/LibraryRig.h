#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "tonvex/tonvex.h"

inline std::string sourcePath(const std::string& relative)
{
    return std::string(TONVEX_SOURCE_DIR) + "/" + relative;
}

// Every frame a player renders until the song ends, asked for in odd-sized pieces so that
// piece boundaries fall anywhere within the loop's iterations.
inline std::vector<int16_t> renderAll(tonvex_player* player, size_t piece = 1000)
{
    std::vector<int16_t> samples;
    std::vector<int16_t> buffer(2 * piece);
    for (;;) {
        const size_t got = tonvex_render(player, buffer.data(), piece);
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + 2 * got);
        if (got < piece)
            return samples;
    }
}

inline std::vector<int16_t> renderFile(const std::string& path, const tonvex_settings& settings)
{
    tonvex_player* player = nullptr;
    if (tonvex_open_file(path.c_str(), &settings, &player) != TONVEX_OK)
        return {};
    std::vector<int16_t> samples = renderAll(player);
    tonvex_close(player);
    return samples;
}

// The sample data of the WAV file the program writes for the song with these arguments.
inline std::vector<int16_t> programWav(std::vector<std::string> arguments)
{
    char name[] = "/tmp/tonvex-lib-wav-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    arguments.insert(arguments.begin(), std::string("--wav=") + name);
    const ProgramRun run = runProgram(arguments);
    const std::string wav = readWholeFile(name);
    unlink(name);
    constexpr size_t HeaderBytes = 44;
    if (run.status != 0 || wav.size() < HeaderBytes)
        return {};
    std::vector<int16_t> samples((wav.size() - HeaderBytes) / 2);
    std::memcpy(samples.data(), wav.data() + HeaderBytes, samples.size() * 2);
    return samples;
}

// Where two renders first differ: the shorter's length when they do not.
inline size_t firstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

inline tonvex_settings settingsFor(int bank)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = bank;
    return settings;
}
