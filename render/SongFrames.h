#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderOptions.h"
#include "render/SongFacts.h"
#include "tonvex/tonvex.h"

// The frames tonvex-render makes of a song, for every client that must make the same ones (the
// program's jobs, the Python module): the song opened as the program plays it, played through
// without sound to learn its length, then played with its fade or its ring-out into a sink.

struct PlayerCloser {
    void operator()(tonvex_player* player) const { tonvex_close(player); }
};
using PlayerHandle = std::unique_ptr<tonvex_player, PlayerCloser>;

// The longest song rendered: a file whose song plays on past it is refused, not rendered for ever.
constexpr double MaxSongSeconds = 3600.0;
constexpr const char* SongTooLongReason = "the song plays on past 1:00:00";

// Appends the file's bytes to `bytes`: an empty string, or why the file cannot be read.
std::string readSongFile(const std::string& path, std::vector<uint8_t>& bytes);

// A player for the song in `bytes`, which stay the caller's; `facts` read from them.
int openSong(const uint8_t* bytes, size_t size, const SongFacts& facts, const RenderOptions& options,
             PlayerHandle& player);

// Whether the song ends in a fade (it loops and a fade is asked) rather than a ring-out.
bool songFades(const SongFacts& facts, const RenderOptions& options);

enum class SongLength { Measured, TooLong, Stopped };

// Plays the song through without sound to learn its length in frames; `stopRequested` is asked
// between steps.
SongLength measureSongFrames(tonvex_player* player, unsigned rateHz, const std::function<bool()>& stopRequested,
                             uint64_t& frames);

// Where a song's frames go, block by block. `write` takes interleaved stereo frames and answers an
// error text that ends the song (empty to go on); `stopRequested` is asked before every block.
struct FrameSink {
    std::function<std::string(const int16_t* frames, size_t count)> write;
    std::function<bool()> stopRequested;
};

struct SongPlay {
    std::string error;
    bool stopped = false;
};

// Plays a song measured `songFrames` long into `sink`: the song, then its fade when `fades`, else
// its ring-out.
SongPlay playSongFrames(tonvex_player* player, uint64_t songFrames, bool fades, const RenderOptions& options,
                        const FrameSink& sink);
