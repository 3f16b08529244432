#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "library/LibraryRig.h"
#include "lv2/PluginHost.h"
#include "support/SongMessages.h"

// A message at a frame of the plugin's (or the synth's) own count.
using TimedMessages = std::vector<SentMessage>;

// The frames of the library's synth fed the messages at their frames, sent a little ahead of
// the render as a live sender would.
inline std::vector<int16_t> synthFrames(const tonvex_settings& settings, const TimedMessages& messages,
                                        uint64_t frameCount)
{
    std::vector<int16_t> samples;
    tonvex_player* synth = nullptr;
    if (tonvex_synth_open(&settings, &synth) != TONVEX_OK)
        return samples;
    constexpr size_t Piece = 1024;
    std::vector<int16_t> buffer(2 * Piece);
    size_t next = 0;
    for (uint64_t rendered = 0; rendered < frameCount;) {
        while (next < messages.size() && messages[next].frame < rendered + 2 * Piece) {
            tonvex_synth_send(synth, messages[next].frame, messages[next].bytes.data(), messages[next].bytes.size());
            ++next;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(Piece, frameCount - rendered));
        tonvex_render(synth, buffer.data(), n);
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + 2 * n);
        rendered += n;
    }
    tonvex_close(synth);
    return samples;
}

// What the plugin played, as interleaved 16-bit frames (its outputs times 32768), with the count
// of samples that were not whole 16-bit values.
struct PluginPlay {
    std::vector<int16_t> samples;
    size_t inexact = 0;
};

// Runs the host for `frameCount` frames in blocks of the sizes given (taken in turn), each with
// the messages that fall into it at their offsets. `before` is called ahead of each block with
// the block's first frame, to move a control.
template <class Before>
PluginPlay playPlugin(PluginHost& host, const TimedMessages& messages, uint64_t frameCount,
                      const std::vector<uint32_t>& blockSizes, Before before, AllocationWindow* window = nullptr)
{
    PluginPlay play;
    play.samples.reserve(2 * frameCount);
    std::vector<BlockEvent> events;
    events.reserve(4096);
    size_t next = 0;
    size_t turn = 0;
    for (uint64_t start = 0; start < frameCount;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blockSizes[turn++ % blockSizes.size()], frameCount - start));
        before(start);
        events.clear();
        while (next < messages.size() && messages[next].frame < start + n) {
            events.push_back({static_cast<uint32_t>(messages[next].frame - std::min(messages[next].frame, start)),
                              messages[next].bytes});
            ++next;
        }
        host.run(n, events, window);
        for (uint32_t i = 0; i < n; ++i) {
            for (const float value : {host.left[i], host.right[i]}) {
                const float scaled = value * 32768.0f;
                play.inexact += scaled != std::nearbyint(scaled);
                play.samples.push_back(static_cast<int16_t>(std::lround(scaled)));
            }
        }
        start += n;
    }
    return play;
}

inline PluginPlay playPlugin(PluginHost& host, const TimedMessages& messages, uint64_t frameCount,
                             const std::vector<uint32_t>& blockSizes)
{
    return playPlugin(host, messages, frameCount, blockSizes, [](uint64_t) {});
}

// The first `seconds` of a song's messages as the file player plays them on the bank.
inline TimedMessages songStart(const std::string& song, int bank, double seconds)
{
    return playFile(song, bank, static_cast<uint64_t>(seconds * 44100)).messages;
}

// Where two sample runs part, for a failure message; equal sizes expected.
inline ::testing::AssertionResult sameSamples(const std::vector<int16_t>& plugin, const std::vector<int16_t>& synth)
{
    if (plugin.size() != synth.size())
        return ::testing::AssertionFailure() << plugin.size() << " samples against " << synth.size();
    const auto [a, b] = std::mismatch(plugin.begin(), plugin.end(), synth.begin());
    if (a == plugin.end())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "they part at frame " << (a - plugin.begin()) / 2 << ": " << *a
                                         << " against " << *b;
}
