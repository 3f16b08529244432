#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/RenderOptions.h"

// One song rendered to memory as tonvex-render writes it to a file, with nothing of Python in it,
// so that it runs with the interpreter's lock released.
struct SongJob {
    std::string path;            // read from here when not empty, else `bytes` is the song
    std::vector<uint8_t> bytes;
    RenderOptions options;
    uint64_t cutFrames = UINT64_MAX;  // no frame from this one on is kept
};

struct SongJobResult {
    int status = 0;          // a tonvex status
    std::string message;     // why, when the status is not 0
    std::vector<int16_t> samples;  // interleaved stereo
};

// `stopRequested` is asked between blocks; a stop ends the job with what it has.
SongJobResult runSongJob(SongJob& job, const std::function<bool()>& stopRequested);
