// The synth is the file player's instrument: a song's channel messages, sent to a synth at the
// frames where the file player plays them, give the file player's register writes and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "library/LibraryRig.h"
#include "support/SongMessages.h"

namespace {

using Write = SongWrite;

std::vector<Write> playSynth(const FilePlay& play, int bank, std::vector<int16_t>* frames = nullptr,
                             int emulator = TONVEX_EMULATOR_NUKED)
{
    std::vector<Write> writes;
    tonvex_settings settings = settingsFor(bank);
    settings.emulator = emulator;
    settings.register_callback = recordSongWrite;
    settings.register_user = &writes;
    tonvex_player* synth = nullptr;
    EXPECT_EQ(tonvex_synth_open(&settings, &synth), TONVEX_OK);
    if (!synth)
        return writes;
    // Sent in pieces between renders, as a live sender would, each message at its own frame.
    std::vector<int16_t> buffer(2 * 512);
    size_t next = 0;
    uint64_t rendered = 0;
    const uint64_t total = play.frames + 1;  // the last iteration's writes sound from play.frames
    while (rendered < total) {
        while (next < play.messages.size() && play.messages[next].frame < rendered + 2048) {
            const SentMessage& m = play.messages[next++];
            EXPECT_EQ(tonvex_synth_send(synth, m.frame, m.bytes.data(), m.bytes.size()), TONVEX_OK);
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(512, total - rendered));
        EXPECT_EQ(tonvex_render(synth, buffer.data(), n), n);
        if (frames)
            frames->insert(frames->end(), buffer.begin(), buffer.begin() + 2 * n);
        rendered += n;
    }
    tonvex_close(synth);
    return writes;
}

// Whether the two runs wrote the same registers at the same frames; says where they part if not.
::testing::AssertionResult sameWrites(const std::vector<Write>& synth, const std::vector<Write>& file)
{
    const auto [a, b] = std::mismatch(synth.begin(), synth.end(), file.begin(), file.end());
    if (a == synth.end() && b == file.end())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the writes part at write " << (a - synth.begin()) << " of "
                                         << file.size() << ", frame " << (b != file.end() ? b->frame : a->frame);
}

TEST(SynthEquality, EverySongOfTheRepositoryGivesTheFilePlayersWrites)
{
    size_t compared = 0;
    size_t wireless = 0;
    for (const std::string& song : repositorySongs()) {
        for (const int bank : {0, 5, 8, 51}) {
            const FilePlay play = playFile(song, bank);
            if (play.frames == 0)
                continue;  // not a MIDI file the player loads
            if (play.wireless) {
                ++wireless;  // fuzzers' files: data bytes that a MIDI stream cannot carry
                continue;
            }
            EXPECT_TRUE(sameWrites(playSynth(play, bank), play.writes)) << song << " bank " << bank;
            ++compared;
        }
    }
    EXPECT_GE(compared, 36u);
    EXPECT_LE(wireless, 20u);
}

// One case per song, so that ctest runs them side by side.
class RealSong : public ::testing::TestWithParam<size_t> {};

TEST_P(RealSong, GivesTheFilePlayersWrites)
{
    const std::vector<std::string> songs = realSongs();
    if (GetParam() >= songs.size())
        GTEST_SKIP() << "no song " << GetParam() << " in " << RealSongFolder << " (Debian's openttd-openmsx)";
    const std::string& song = songs[GetParam()];
    const int bank = std::array{0, 5, 8, 21, 51}[GetParam() % 5];
    const FilePlay play = playFile(song, bank);
    ASSERT_GT(play.messages.size(), 100u) << song;
    ASSERT_FALSE(play.wireless) << song;
    // The writes do not depend on the emulator: the fast one makes the frames sooner.
    EXPECT_TRUE(sameWrites(playSynth(play, bank, nullptr, TONVEX_EMULATOR_FAST), play.writes)) << song << " bank " << bank;
}

INSTANTIATE_TEST_SUITE_P(OpenTtd, RealSong, ::testing::Range<size_t>(0, 31));

TEST(SynthEquality, TheFramesAreTheFilePlayersOnBothCores)
{
    const std::string song = sourcePath("examples/tonvex-demo.mid");
    const FilePlay play = playFile(song, 8);
    ASSERT_GT(play.messages.size(), 100u);
    for (const int emulator : {TONVEX_EMULATOR_NUKED, TONVEX_EMULATOR_FAST}) {
        tonvex_settings settings = settingsFor(8);
        settings.emulator = emulator;
        settings.loops = 0;
        const std::vector<int16_t> file = renderFile(song, settings);
        std::vector<int16_t> synth;
        playSynth(play, 8, &synth, emulator);
        ASSERT_GE(synth.size(), file.size());
        synth.resize(file.size());
        EXPECT_EQ(synth, file) << "emulator " << emulator;
    }
}

} // namespace
