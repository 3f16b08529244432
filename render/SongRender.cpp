#include "render/SongRender.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "render/AudioFile.h"
#include "render/CompleteOutput.h"
#include "render/FadeOut.h"
#include "render/OutputNaming.h"
#include "render/RingOut.h"
#include "render/SongFacts.h"
#include "tonvex/tonvex.h"

namespace {

constexpr size_t BlockFrames = 4096;
constexpr double MeasureStepSeconds = 30.0;  // a stop is seen between steps of the measuring pass
constexpr size_t ReadChunkBytes = size_t{1} << 16;

struct PlayerCloser {
    void operator()(tonvex_player* player) const { tonvex_close(player); }
};
using PlayerHandle = std::unique_ptr<tonvex_player, PlayerCloser>;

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
// nothing in the way (`replace`: an output there, which this run may replace).
std::optional<SongResult> outputInTheWay(const std::string& output, const RenderOptions& options, const RenderHost& host,
                                         bool& replace)
{
    replace = options.force;
    if (options.force || !host.fileExists(output))
        return std::nullopt;
    if (!options.resume)
        return failed(output + " exists (--force overwrites it)");
    SongResult skipped;
    if (!outputComplete(output, *options.format, options.sampleRateHz, skipped.audioFrames)) {
        replace = true;
        return std::nullopt;
    }
    skipped.outcome = SongResult::Outcome::Skipped;
    return skipped;
}

int peakOf(const int16_t* samples, size_t count)
{
    int peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// The file's bytes, read in chunks so that no size is trusted ahead of what arrives.
std::string readInput(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::string error;
    for (;;) {
        const size_t used = bytes.size();
        bytes.resize(used + ReadChunkBytes);
        const size_t got = std::fread(bytes.data() + used, 1, ReadChunkBytes, file);
        bytes.resize(used + got);
        if (got < ReadChunkBytes) {
            if (std::ferror(file))
                error = std::strerror(errno ? errno : EIO);
            break;
        }
    }
    std::fclose(file);
    return error;
}

// Plays the song through without sound to learn its length; false when it plays on past the
// longest song or a stop came.
bool playThrough(tonvex_player* player, unsigned rateHz, const RenderHost& host, uint64_t& frames, bool& tooLong)
{
    tooLong = false;
    for (double target = MeasureStepSeconds;; target += MeasureStepSeconds) {
        if (host.stopRequested())
            return false;
        const double goal = std::min(target, MaxSongSeconds);
        tonvex_seek(player, goal);
        const double position = tonvex_position(player);
        if (position < goal)
            break;
        if (goal >= MaxSongSeconds) {
            int16_t frame[2];
            if (tonvex_render(player, frame, 1) == 1) {
                tooLong = true;
                return false;
            }
            break;
        }
    }
    frames = static_cast<uint64_t>(std::llround(tonvex_position(player) * rateHz));
    return true;
}

// Writes the song, then its fade or its ring-out; an empty reason on success.
std::string writeSong(tonvex_player* player, AudioFile& file, uint64_t songFrames, bool fades,
                      const RenderOptions& options, const RenderHost& host, JobProgress& progress,
                      uint64_t& written, int& peak, bool& wasStopped)
{
    const FadeOut fade =
        fades ? fadeAtEnd(songFrames, static_cast<uint64_t>(std::llround(options.fadeSeconds * options.sampleRateHz)))
              : FadeOut{};
    std::vector<int16_t> block(2 * BlockFrames);
    for (;;) {
        if (host.stopRequested()) {
            wasStopped = true;
            return {};
        }
        const size_t got = tonvex_render(player, block.data(), BlockFrames);
        fade.apply(block.data(), got, written);
        peak = std::max(peak, peakOf(block.data(), 2 * got));
        if (got > 0) {
            if (std::string error = file.write(block.data(), got); !error.empty())
                return error;
        }
        written += got;
        progress.framesDone.store(written, std::memory_order_relaxed);
        if (got < BlockFrames)
            break;
    }
    if (fades)
        return {};

    // The tail is kept until its end is known: the floor is recognised a second after it began.
    RingOut ringOut = ringOutFor(options.sampleRateHz);
    std::vector<int16_t> tail;
    while (!ringOut.finished()) {
        if (host.stopRequested()) {
            wasStopped = true;
            return {};
        }
        const size_t got = tonvex_render_tail(player, block.data(), ringOut.nextCount(BlockFrames));
        if (got == 0)
            break;
        ringOut.look(block.data(), got);
        tail.insert(tail.end(), block.begin(), block.begin() + 2 * got);
    }
    const size_t tailWritten = static_cast<size_t>(ringOut.audibleFrames);
    peak = std::max(peak, peakOf(tail.data(), 2 * tailWritten));
    if (tailWritten > 0) {
        if (std::string error = file.write(tail.data(), tailWritten); !error.empty())
            return error;
    }
    written += tailWritten;
    progress.framesDone.store(written, std::memory_order_relaxed);
    return {};
}

// A player for the song in `bytes`, which stay the caller's; `facts` read from them.
int openSong(const std::vector<uint8_t>& bytes, const SongFacts& facts, const RenderOptions& options, PlayerHandle& player)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = options.bank;
    settings.four_op_channels = options.fourOpChannels;
    settings.sample_rate = options.sampleRateHz;
    settings.emulator = options.fastEmulator ? TONVEX_EMULATOR_FAST : TONVEX_EMULATOR_NUKED;
    // Without markers a song would go back to its start: it plays once and rings out.
    settings.loops = facts.hasLoopMarkers ? options.loops : 0;
    tonvex_player* opened = nullptr;
    const int status = tonvex_open_memory(bytes.data(), bytes.size(), &settings, &opened);
    player.reset(opened);
    return status;
}

} // namespace

SongResult measureSong(const std::string& input, const std::string& output, const RenderOptions& options,
                       const RenderHost& host)
{
    bool replace = false;
    if (std::optional<SongResult> inTheWay = outputInTheWay(output, options, host, replace))
        return *inTheWay;
    std::vector<uint8_t> bytes;
    if (std::string error = readInput(input, bytes); !error.empty())
        return failed(error);
    PlayerHandle player;
    if (const int status = openSong(bytes, readSongFacts(bytes.data(), bytes.size()), options, player); status != TONVEX_OK)
        return failed(tonvex_strerror(status));
    SongResult result;
    bool tooLong = false;
    if (!playThrough(player.get(), options.sampleRateHz, host, result.audioFrames, tooLong))
        return tooLong ? failed("the song plays on past 1:00:00") : stopped();
    result.outcome = SongResult::Outcome::Measured;
    return result;
}

SongResult renderSong(const std::string& input, const std::string& output, const RenderOptions& options,
                      const RenderHost& host, JobProgress& progress, uint64_t songFrames)
{
    bool replace = false;
    if (std::optional<SongResult> inTheWay = outputInTheWay(output, options, host, replace))
        return *inTheWay;
    std::vector<uint8_t> bytes;
    if (std::string error = readInput(input, bytes); !error.empty())
        return failed(error);
    const SongFacts facts = readSongFacts(bytes.data(), bytes.size());
    PlayerHandle player;
    if (const int status = openSong(bytes, facts, options, player); status != TONVEX_OK)
        return failed(tonvex_strerror(status));
    progress.framesTotal.store(songFrames, std::memory_order_relaxed);

    // A listed input's output keeps the list's folders.
    if (const int error = host.makeFolders(folderOf(output)); error != 0)
        return failed("cannot make " + folderOf(output) + ": " + std::strerror(error));
    RenderHost::TemporaryFile temporary = host.createTemporary(folderOf(output), "." + fileNameOf(output) + ".part-");
    if (temporary.fd < 0)
        return failed(std::string("cannot write in ") + folderOf(output) + ": " + std::strerror(temporary.error));
    AudioTags tags;
    tags.title = facts.trackName.empty() ? fileNameOf(input) : facts.trackName;
    tags.comment = "tonvex, bank " + std::to_string(options.bank) + ": " + tonvex_bank_name(options.bank);

    AudioFile file;
    std::string error = file.open(temporary.fd, *options.format, options.sampleRateHz, tags);
    uint64_t written = 0;
    int peak = 0;
    bool wasStopped = false;
    if (error.empty()) {
        const bool fades = facts.hasLoopMarkers && options.fadeSeconds > 0.0;
        error = writeSong(player.get(), file, songFrames, fades, options, host, progress, written, peak, wasStopped);
    }
    const std::string closeError = file.close();
    if (error.empty() && !wasStopped)
        error = closeError;
    if (wasStopped || !error.empty()) {
        host.removeFile(temporary.path);
        return wasStopped ? stopped() : failed(error);
    }
    if (const int renameError = host.publish(temporary.path, output, replace); renameError != 0) {
        host.removeFile(temporary.path);
        if (renameError == EEXIST)
            return failed(output + " exists (--force overwrites it)");
        return failed(std::string("cannot rename to ") + output + ": " + std::strerror(renameError));
    }
    SongResult result;
    result.outcome = SongResult::Outcome::Rendered;
    result.audioFrames = written;
    result.peak = peak;
    return result;
}
