#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The files of a folder, sorted (with `extension` only, when one is given); none when it cannot be read.
inline std::vector<std::string> filesIn(const std::string& folder, const char* extension = nullptr)
{
    std::vector<std::string> songs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && (!extension || entry.path().extension() == extension))
            songs.push_back(entry.path().string());
    std::sort(songs.begin(), songs.end());
    return songs;
}

// The repository's songs: the example, the fuzzers' seeds and the inputs they found slow.
inline std::vector<std::string> repositorySongs()
{
    std::vector<std::string> songs;
    for (const char* folder : {"/examples", "/fuzz/seeds", "/fuzz/regressions"})
        for (const std::string& song : filesIn(std::string(TONVEX_SOURCE_DIR) + folder, ".mid"))
            songs.push_back(song);
    return songs;
}

// Real songs written by others: the OpenTTD soundtrack that scripts/install-deps.sh installs.
inline const char* const RealSongFolder = "/usr/share/games/openttd/baseset/openmsx";

inline std::vector<std::string> realSongs()
{
    return filesIn(RealSongFolder, ".mid");
}
