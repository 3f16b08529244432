/*
 * Takes one input through two passes: one learns the song's length, the other renders it to a
 * finished file. Each looks first at what stands at the output's place, then reads the input and
 * opens a player of its own, so rendering needs only the frame count from measuring. Rendered
 * frames go through a sink into a temporary file, which is closed before it is published under the
 * output's name. Once that file exists, a failure or a stop removes it before the result is
 * returned.
 */
#include "render/SongRender.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "render/AudioFile.h"
#include "render/CompleteOutput.h"
#include "render/OutputNaming.h"
#include "render/OutputSettings.h"
#include "render/SongFacts.h"
#include "render/SongFrames.h"
#include "tonvex/tonvex.h"

namespace {

SongResult failed(std::string reason)
{
    SongResult result;
    result.outcome = SongResult::Outcome::Failed;
    result.reason = std::move(reason);
    return result;
}

SongResult stopped()
{
    SongResult result;
    result.outcome = SongResult::Outcome::Stopped;
    return result;
}

// What is at the output's place before the file is rendered: a reason to fail or skip it, or
// nothing in the way (`replace`: an output there, which this run may replace). `record`: the
// output's settings record if the caller has made it already (making it opens a synth), else null.
std::optional<SongResult> outputInTheWay(const std::string& output, const RenderOptions& options, const RenderHost& host,
                                         const std::string* record, bool& replace)
{
    replace = options.force;
    if (options.force || !host.fileExists(output))
        return std::nullopt;
    if (!options.resume)
        return failed(output + " exists (--force overwrites it)");
    SongResult skipped;
    // The record is made here only when the caller has none, so a measuring pass without --resume
    // never pays for it. The call also takes the skipped result's frame count, which is returned
    // if the output is complete.
    if (!outputComplete(output, *options.format, options.sampleRateHz, record ? *record : outputSettingsRecord(options),
                        skipped.audioFrames)) {
        // The one case where a run without --force may replace a file: --resume found it
        // incomplete.
        replace = true;
        return std::nullopt;
    }
    skipped.outcome = SongResult::Outcome::Skipped;
    return skipped;
}

// `count` is in samples, not frames. They are widened to int because the magnitude of -32768 is
// 32768, one more than int16_t holds.
int peakOf(const int16_t* samples, size_t count)
{
    int peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

} // namespace

SongResult measureSong(const std::string& input, const std::string& output, const RenderOptions& options,
                       const RenderHost& host)
{
    bool replace = false;
    // This comes before the input is read, so an output that is skipped or refused costs no
    // reading or seeking. `replace` is not used further here, as this pass writes nothing.
    if (std::optional<SongResult> inTheWay = outputInTheWay(output, options, host, nullptr, replace))
        return *inTheWay;
    std::vector<uint8_t> bytes;
    if (std::string error = readSongFile(input, bytes); !error.empty())
        return failed(error);
    PlayerHandle player;
    if (const int status = openSong(bytes.data(), bytes.size(), readSongFacts(bytes.data(), bytes.size()), options, player);
        status != TONVEX_OK)
        return failed(tonvex_strerror(status));
    SongResult result;
    const SongLength length = measureSongFrames(player.get(), options.sampleRateHz,
                                                [&host] { return host.stopRequested(); }, result.audioFrames);
    // The frame count is set only for a measured song; the other two answers return results of
    // their own.
    if (length != SongLength::Measured)
        return length == SongLength::TooLong ? failed(SongTooLongReason) : stopped();
    result.outcome = SongResult::Outcome::Measured;
    return result;
}

SongResult renderSong(const std::string& input, const std::string& output, const RenderOptions& options,
                      const RenderHost& host, JobProgress& progress, uint64_t songFrames)
{
    // Made once: what a resume compares and what the output's comment tag records.
    const std::string record = outputSettingsRecord(options);
    bool replace = false;
    // Looked at again, because the output may have appeared or changed since the measuring pass.
    // This time `replace` is kept for the publishing at the end.
    if (std::optional<SongResult> inTheWay = outputInTheWay(output, options, host, &record, replace))
        return *inTheWay;
    std::vector<uint8_t> bytes;
    if (std::string error = readSongFile(input, bytes); !error.empty())
        return failed(error);
    const SongFacts facts = readSongFacts(bytes.data(), bytes.size());
    PlayerHandle player;
    if (const int status = openSong(bytes.data(), bytes.size(), facts, options, player); status != TONVEX_OK)
        return failed(tonvex_strerror(status));
    // The total is the song without its ring-out, while framesDone counts every frame handed to
    // the file. Relaxed order is enough for numbers that are only shown as progress.
    progress.framesTotal.store(songFrames, std::memory_order_relaxed);

    // A listed input's output keeps the list's folders.
    if (const int error = host.makeFolders(folderOf(output)); error != 0)
        return failed("cannot make " + folderOf(output) + ": " + std::strerror(error));
    // Made in the output's own folder, so that the final rename stays within one file system. The
    // folder has to exist by now, hence makeFolders first.
    RenderHost::TemporaryFile temporary = host.createTemporary(folderOf(output), "." + fileNameOf(output) + ".part-");
    if (temporary.fd < 0)
        return failed(std::string("cannot write in ") + folderOf(output) + ": " + std::strerror(temporary.error));
    AudioTags tags;
    tags.title = facts.trackName.empty() ? fileNameOf(input) : facts.trackName;
    tags.comment = record;

    AudioFile file;
    std::string error = file.open(temporary.fd, *options.format, options.sampleRateHz, tags);
    uint64_t written = 0;
    int peak = 0;
    bool wasStopped = false;
    if (error.empty()) {
        FrameSink sink;
        sink.write = [&](const int16_t* frames, size_t count) {
            std::string writeError = file.write(frames, count);
            // Two samples to a frame: a block of 4096 frames has 8192 samples to look through.
            peak = std::max(peak, peakOf(frames, 2 * count));
            written += count;
            progress.framesDone.store(written, std::memory_order_relaxed);
            return writeError;
        };
        sink.stopRequested = [&host] { return host.stopRequested(); };
        const SongPlay play = playSongFrames(player.get(), songFrames, songFades(facts, options), options, sink);
        error = play.error;
        wasStopped = play.stopped;
    }
    // Closed on every path, and before the file is renamed or removed. An error from closing
    // counts only when nothing went wrong earlier, so the first cause is the one reported; after a
    // stop it is dropped.
    const std::string closeError = file.close();
    if (error.empty() && !wasStopped)
        error = closeError;
    if (wasStopped || !error.empty()) {
        host.removeFile(temporary.path);
        return wasStopped ? stopped() : failed(error);
    }
    // An output that appeared while the song was rendering is met here as EEXIST and gets the same
    // words as the check at the start. The temporary file is removed whatever the error.
    if (const int renameError = host.publish(temporary.path, output, replace); renameError != 0) {
        host.removeFile(temporary.path);
        if (renameError == EEXIST)
            return failed(output + " exists (--force overwrites it)");
        return failed(std::string("cannot rename to ") + output + ": " + std::strerror(renameError));
    }
    SongResult result;
    result.outcome = SongResult::Outcome::Rendered;
    // Counts the ring-out too, so it can be larger than `songFrames`.
    result.audioFrames = written;
    result.peak = peak;
    return result;
}
