/*
 * Renders one song to memory in two passes. The first player only measures the length in frames;
 * the second plays that many frames into a sink that appends them to the result. The same song
 * facts serve both opens and the fades. The stop callback is asked in both passes, and the sink
 * also uses it to end the job at the cut.
 */
#include "python/src/SongJob.h"

#include <algorithm>

#include "render/SongFacts.h"
#include "render/SongFrames.h"
#include "tonvex/tonvex.h"

namespace {

SongJobResult failure(int status, std::string message)
{
    SongJobResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

} // namespace

SongJobResult runSongJob(SongJob& job, const std::function<bool()>& stopRequested)
{
    if (!job.path.empty()) {
        if (std::string error = readSongFile(job.path, job.bytes); !error.empty())
            return failure(TONVEX_EREAD, job.path + ": " + error);
    }
    const std::string name = job.path.empty() ? std::string("the song's bytes") : job.path;
    const SongFacts facts = readSongFacts(job.bytes.data(), job.bytes.size());
    // Two players, as tonvex-render opens one to measure and another to render.
    PlayerHandle measured;
    if (const int status = openSong(job.bytes.data(), job.bytes.size(), facts, job.options, measured); status != TONVEX_OK)
        return failure(status, name + ": " + tonvex_strerror(status));
    uint64_t songFrames = 0;
    const SongLength length = measureSongFrames(measured.get(), job.options.sampleRateHz, stopRequested, songFrames);
    measured.reset();
    if (length == SongLength::TooLong)
        return failure(TONVEX_ERANGE, name + ": " + SongTooLongReason);
    SongJobResult result;
    // A stop while measuring gives status 0 and no samples, so the caller has to know by itself
    // that it asked for the stop.
    if (length == SongLength::Stopped)
        return result;

    PlayerHandle player;
    if (const int status = openSong(job.bytes.data(), job.bytes.size(), facts, job.options, player); status != TONVEX_OK)
        return failure(status, name + ": " + tonvex_strerror(status));
    std::vector<int16_t>& samples = result.samples;
    samples.reserve(2 * static_cast<size_t>(std::min(songFrames, job.cutFrames)));
    bool cut = false;
    FrameSink sink;
    sink.write = [&](const int16_t* frames, size_t count) {
        const uint64_t kept = samples.size() / 2;
        // `kept` never passes cutFrames, so the subtraction cannot wrap. With cutFrames 100, 64
        // kept and a block of 64, 36 frames are taken and `cut` is set.
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(count, job.cutFrames - kept));
        samples.insert(samples.end(), frames, frames + 2 * taken);
        // The second test catches a block that ends exactly on the limit, which would otherwise
        // cost one more block of rendering.
        cut = taken < count || kept + taken == job.cutFrames;
        return std::string();
    };
    sink.stopRequested = [&] { return cut || stopRequested(); };
    // Length and fades are those of the whole song, so a cut result is its plain beginning, with
    // no fade of its own at the cut.
    playSongFrames(player.get(), songFrames, songFades(facts, job.options), job.options, sink);
    return result;
}
