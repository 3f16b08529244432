#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/RenderHost.h"
#include "render/RenderOptions.h"

// How far a running job has come, read by the progress view while the job writes it.
struct JobProgress {
    std::atomic<uint64_t> framesDone{0};
    std::atomic<uint64_t> framesTotal{0};  // the song's length once measured, 0 before
};

struct SongResult {
    enum class Outcome { Measured, Rendered, Skipped, Failed, Stopped };
    Outcome outcome = Outcome::Failed;
    std::string reason;        // Failed: why, in a few words
    uint64_t audioFrames = 0;  // Measured: the song's frames; Rendered: the frames written; Skipped: the output's
    int peak = 0;              // Rendered: the largest sample's magnitude, 0-32768
};

// The first pass over an input: the length of its song, played through without sound (Measured),
// or why it cannot be rendered to `output`. With --resume, an output that is complete is Skipped
// (its input is not read) and one that is not is rendered again.
SongResult measureSong(const std::string& input, const std::string& output, const RenderOptions& options,
                       const RenderHost& host);

// Renders one input of `songFrames` (as measured) to `output` with one player of its own: the
// song, its fade or ring-out, written under a temporary name beside `output` and renamed when
// complete. A stop request ends the job between blocks and removes its temporary file.
SongResult renderSong(const std::string& input, const std::string& output, const RenderOptions& options,
                      const RenderHost& host, JobProgress& progress, uint64_t songFrames);
