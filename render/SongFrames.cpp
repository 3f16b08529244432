/*
 * Turns a song file's bytes into a player, and the player into frames for a sink. A player serves
 * one of two passes: measuring seeks forward until the song ends and gives its length, playing
 * pulls blocks and hands them to the sink. Measuring leaves the player at the far end, so playing
 * needs one that stands at the start. The measured length places the fade; a song without one goes
 * on into its ring-out on the same player.
 */
#include "render/SongFrames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/FadeOut.h"
#include "render/RingOut.h"

namespace {

constexpr size_t BlockFrames = 4096;
constexpr double MeasureStepSeconds = 30.0;  // a stop is seen between steps of the measuring pass
constexpr size_t ReadChunkBytes = size_t{1} << 16;

} // namespace

// Read in chunks so that no size is trusted ahead of what arrives.
std::string readSongFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::string error;
    for (;;) {
        // Each round grows the buffer by 65536 bytes, then cuts it back to what arrived. A file of
        // 70000 bytes takes two rounds, 65536 and 4464; one of exactly 65536 needs a second round
        // that reads 0 bytes and ends the loop.
        const size_t used = bytes.size();
        bytes.resize(used + ReadChunkBytes);
        const size_t got = std::fread(bytes.data() + used, 1, ReadChunkBytes, file);
        bytes.resize(used + got);
        if (got < ReadChunkBytes) {
            // A short read is the end of the file or a failure, and only ferror tells them apart.
            // EIO stands in when errno is 0, so that the text still names an error.
            if (std::ferror(file))
                error = std::strerror(errno ? errno : EIO);
            break;
        }
    }
    std::fclose(file);
    return error;
}

int openSong(const uint8_t* bytes, size_t size, const SongFacts& facts, const RenderOptions& options,
             PlayerHandle& player)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = options.bank;
    settings.four_op_channels = options.fourOpChannels;
    settings.sample_rate = options.sampleRateHz;
    settings.emulator = static_cast<int>(options.emulator);
    // Without markers a song would go back to its start: it plays once and rings out.
    settings.loops = facts.hasLoopMarkers ? options.loops : 0;
    tonvex_player* opened = nullptr;
    const int status = tonvex_open_memory(bytes, size, &settings, &opened);
    // The handle takes the pointer before the caller sees the status, so a player left by a failed
    // open is closed too; a null one is not passed to the closer.
    player.reset(opened);
    return status;
}

bool songFades(const SongFacts& facts, const RenderOptions& options)
{
    return facts.hasLoopMarkers && options.fadeSeconds > 0.0;
}

SongLength measureSongFrames(tonvex_player* player, unsigned rateHz, const std::function<bool()>& stopRequested,
                             uint64_t& frames)
{
    // A position short of the goal means the song ended on the way. A song of 95 s passes the
    // goals 30, 60 and 90, then stops at 95 on the way to 120: 4189500 frames at 44100 Hz.
    for (double target = MeasureStepSeconds;; target += MeasureStepSeconds) {
        if (stopRequested())
            return SongLength::Stopped;
        const double goal = std::min(target, MaxSongSeconds);
        tonvex_seek(player, goal);
        const double position = tonvex_position(player);
        if (position < goal)
            break;
        // Standing exactly at the limit does not tell a song of 3600 s from a longer one, so one
        // more frame is asked for: if it comes, the song goes on.
        if (goal >= MaxSongSeconds) {
            int16_t frame[2];
            if (tonvex_render(player, frame, 1) == 1)
                return SongLength::TooLong;
            break;
        }
    }
    // Rounded, not cut off: a product a hair below a whole number would otherwise lose a frame.
    frames = static_cast<uint64_t>(std::llround(tonvex_position(player) * rateHz));
    return SongLength::Measured;
}

SongPlay playSongFrames(tonvex_player* player, uint64_t songFrames, bool fades, const RenderOptions& options,
                        const FrameSink& sink)
{
    const FadeOut fade =
        fades ? fadeAtEnd(songFrames, static_cast<uint64_t>(std::llround(options.fadeSeconds * options.sampleRateHz)))
              : FadeOut{};
    std::vector<int16_t> block(2 * BlockFrames);
    SongPlay play;
    uint64_t played = 0;
    for (;;) {
        if (sink.stopRequested()) {
            play.stopped = true;
            return play;
        }
        const size_t got = tonvex_render(player, block.data(), BlockFrames);
        // `played` is still the index of the block's first frame here, which places the block
        // within the fade; it moves on only after the write.
        fade.apply(block.data(), got, played);
        if (got > 0) {
            if (play.error = sink.write(block.data(), got); !play.error.empty())
                return play;
        }
        played += got;
        if (got < BlockFrames)
            break;
    }
    if (fades)
        return play;

    // The tail is kept until its end is known: the floor is recognised a second after it began.
    RingOut ringOut = ringOutFor(options.sampleRateHz);
    std::vector<int16_t> tail;
    while (!ringOut.finished()) {
        if (sink.stopRequested()) {
            play.stopped = true;
            return play;
        }
        const size_t got = tonvex_render_tail(player, block.data(), ringOut.nextCount(BlockFrames));
        if (got == 0)
            break;
        ringOut.look(block.data(), got);
        tail.insert(tail.end(), block.begin(), block.begin() + 2 * got);
    }
    // Only the frames up to the last audible window are written, in one call; the quiet or floor
    // frames collected after them are dropped, and a tail with no audible window writes nothing.
    if (ringOut.audibleFrames > 0)
        play.error = sink.write(tail.data(), static_cast<size_t>(ringOut.audibleFrames));
    return play;
}
