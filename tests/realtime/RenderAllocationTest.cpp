// Rendering takes no memory from the heap: a synth after its open (real songs' messages sent and
// rendered as an audio callback would, its own answers to all sound off and GM reset included),
// a song's player once it has played its song through.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "library/LibraryRig.h"
#include "support/AllocationCounter.h"
#include "support/SongMessages.h"

namespace {

constexpr size_t BlockFrames = 256;  // a typical host's block
constexpr uint64_t AgainFrames = 30 * 44100;  // the song's start played again after the resets

// Sends the messages due before each block ends and renders the block, as a plugin's run() does.
// Returns the frames rendered (the render writes into `buffer`, which the caller sized).
uint64_t playLive(tonvex_player* synth, const std::vector<SentMessage>& messages, uint64_t from, uint64_t frames,
                  std::vector<int16_t>& buffer, size_t& next, bool& allSent)
{
    allSent = true;
    uint64_t rendered = 0;
    while (rendered < frames) {
        const uint64_t blockEnd = from + rendered + BlockFrames;
        while (next < messages.size() && messages[next].frame < blockEnd) {
            const SentMessage& m = messages[next++];
            allSent = allSent && tonvex_synth_send(synth, m.frame, m.bytes.data(), m.bytes.size()) == TONVEX_OK;
        }
        if (tonvex_render(synth, buffer.data(), BlockFrames) != BlockFrames)
            return rendered;
        rendered += BlockFrames;
    }
    return rendered;
}

// Messages at one frame: all sound off on every channel, then a GM reset.
std::vector<SentMessage> resetsAt(uint64_t frame)
{
    std::vector<SentMessage> resets;
    for (uint8_t k = 0; k < 16; ++k)
        resets.push_back({frame, {static_cast<uint8_t>(0xB0 | k), 120, 0}});
    resets.push_back({frame, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});
    return resets;
}

// The song played live on a fresh synth, then the resets, then the song's start again: the
// allocations counted from just after the open.
uint64_t allocationsPlaying(const FilePlay& play, int bank, int emulator)
{
    tonvex_settings settings = settingsFor(bank);
    settings.emulator = emulator;
    tonvex_player* synth = nullptr;
    EXPECT_EQ(tonvex_synth_open(&settings, &synth), TONVEX_OK);
    if (!synth)
        return 0;
    // Everything the test itself needs, made before the window opens.
    std::vector<int16_t> buffer(2 * BlockFrames);
    const uint64_t songFrames = play.frames + BlockFrames;
    const std::vector<SentMessage> resets = resetsAt(songFrames);
    std::vector<SentMessage> again;
    for (const SentMessage& m : play.messages)
        if (m.frame < AgainFrames)
            again.push_back({m.frame + songFrames + BlockFrames, m.bytes});

    bool allSent = true;
    bool sent = true;
    uint64_t rendered = 0;
    AllocationWindow window;
    size_t next = 0;
    rendered += playLive(synth, play.messages, 0, songFrames, buffer, next, sent);
    allSent = allSent && sent;
    next = 0;
    rendered += playLive(synth, resets, rendered, BlockFrames, buffer, next, sent);
    allSent = allSent && sent;
    next = 0;
    rendered += playLive(synth, again, rendered, AgainFrames, buffer, next, sent);
    allSent = allSent && sent;
    const uint64_t counted = window.count();

    EXPECT_TRUE(allSent);
    EXPECT_GE(rendered, songFrames + BlockFrames + AgainFrames);
    tonvex_close(synth);
    return counted;
}

class RealSongAllocations : public ::testing::TestWithParam<size_t> {};

TEST_P(RealSongAllocations, TheSynthsRenderTakesNoMemory)
{
    const std::vector<std::string> songs = realSongs();
    if (GetParam() >= songs.size())
        GTEST_SKIP() << "no song " << GetParam() << " in " << RealSongFolder << " (Debian's openttd-openmsx)";
    const std::string& song = songs[GetParam()];
    const int bank = std::array{0, 5, 8, 21, 51}[GetParam() % 5];
    // Two minutes of each song, then its first half minute again after the resets.
    const FilePlay play = playFile(song, bank, 120 * 44100);
    ASSERT_GT(play.messages.size(), 100u) << song;
    // The fast core makes the frames sooner; the cores do not differ in what the player does.
    EXPECT_EQ(allocationsPlaying(play, bank, TONVEX_EMULATOR_FAST), 0u) << song << " bank " << bank;
}

INSTANTIATE_TEST_SUITE_P(OpenTtd, RealSongAllocations, ::testing::Range<size_t>(0, 31));

TEST(SynthAllocations, TheDemoSongOnTheNukedCoreTakesNoMemory)
{
    for (const int bank : {0, 8}) {
        const FilePlay play = playFile(sourcePath("examples/tonvex-demo.mid"), bank);
        ASSERT_GT(play.messages.size(), 100u);
        EXPECT_EQ(allocationsPlaying(play, bank, TONVEX_EMULATOR_NUKED), 0u) << "bank " << bank;
    }
}

// The window sees what it should: a synth's open takes memory.
TEST(SynthAllocations, TheCounterSeesAnOpen)
{
    AllocationWindow window;
    tonvex_player* synth = nullptr;
    ASSERT_EQ(tonvex_synth_open(nullptr, &synth), TONVEX_OK);
    const uint64_t counted = window.count();
    tonvex_close(synth);
    EXPECT_GT(counted, 0u);
}

} // namespace

namespace {

// A song's player, once it has played its song through (its scheduler's lists have grown to the
// song's tracks), takes no more memory: another pass, rendered in part and passed in part.
class RealSongPasses : public ::testing::TestWithParam<size_t> {};

TEST_P(RealSongPasses, ASongAfterItsFirstPassTakesNoMemory)
{
    const std::vector<std::string> songs = realSongs();
    if (GetParam() >= songs.size())
        GTEST_SKIP() << "no song " << GetParam() << " in " << RealSongFolder << " (Debian's openttd-openmsx)";
    const std::string& song = songs[GetParam()];
    tonvex_settings settings = settingsFor(std::array{0, 5, 8, 21, 51}[GetParam() % 5]);
    settings.loops = -1;
    tonvex_player* player = nullptr;
    ASSERT_EQ(tonvex_open_file(song.c_str(), &settings, &player), TONVEX_OK);
    const double passSeconds = static_cast<double>(playFile(song, settings.bank, 600 * 44100).frames) / 44100;
    ASSERT_GT(passSeconds, 10.0);
    ASSERT_EQ(tonvex_seek(player, passSeconds + 1.0), TONVEX_OK);
    std::vector<int16_t> buffer(2 * BlockFrames);
    AllocationWindow window;
    for (uint64_t f = 0; f < 10 * 44100; f += BlockFrames)
        tonvex_render(player, buffer.data(), BlockFrames);
    const int sought = tonvex_seek(player, 2 * passSeconds + 2.0);
    const uint64_t counted = window.count();
    EXPECT_EQ(sought, TONVEX_OK);
    EXPECT_EQ(counted, 0u) << song;
    tonvex_close(player);
}

INSTANTIATE_TEST_SUITE_P(OpenTtd, RealSongPasses, ::testing::Range<size_t>(0, 31));

} // namespace
