// How songs end: loops and the fade of a looping song, the ring-out of one that ends by itself.
#include <gtest/gtest.h>

#include <cmath>

#include "render/FadeOut.h"
#include "render/RingOut.h"
#include "render/RenderRig.h"

TEST(RenderLoops, ALoopingSongPlaysItsLoopsAndFadesToSilence)
{
    ScratchFolder folder;
    const std::string song = folder.write("loop.mid", loopingSong());
    for (int loops : {0, 1, 3}) {
        const ProgramRun run = runRender({"--force", "--format=wav", "--loops=" + std::to_string(loops), "--fade=0.5", song});
        ASSERT_EQ(run.status, 0) << run.errors;
        const Decoded decoded = decodeAudio(folder.file("loop.wav"));
        size_t songFrames = 0;
        const std::vector<int16_t> expected = libraryRender(song, loops, 0, &songFrames);
        // Half a second of intro and one second a pass through the loop; no ring-out after a fade.
        EXPECT_NEAR(static_cast<double>(songFrames) / 44100, 0.5 + (loops + 1), 0.01) << loops;
        ASSERT_EQ(decoded.frames(), songFrames) << loops;
        const size_t fadeStart = songFrames - 22050;
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 2 * fadeStart, decoded.samples.begin())) << loops;
        EXPECT_GT(peakOf(decoded.samples, fadeStart - 4410, fadeStart), 2000);
        // The gain falls in a straight line over the last half second, to nothing at the end.
        size_t wrong = 0;
        for (size_t frame = fadeStart; frame < songFrames; ++frame) {
            const double gain = static_cast<double>(songFrames - frame) / 22050;
            for (size_t i = 2 * frame; i < 2 * frame + 2; ++i)
                wrong += decoded.samples[i] != std::lround(expected[i] * gain);
        }
        EXPECT_EQ(wrong, 0u) << loops;
        EXPECT_LE(peakOf(decoded.samples, songFrames - 441, songFrames), peakOf(expected, songFrames - 441, songFrames) / 50 + 1);
        EXPECT_LE(peakOf(decoded.samples, songFrames - 1, songFrames), 1);
    }
}

TEST(RenderLoops, WithoutLoopsOrWithoutMarkersASongPlaysOnceThenRingsOut)
{
    ScratchFolder folder;
    struct Case {
        std::vector<uint8_t> song;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {loopingSong(), {"--loops=0", "--fade=0"}},
        {releasedNoteSong(), {"--loops=3", "--fade=8"}},
        {heldNoteSong(), {}},
    };
    for (const Case& c : cases) {
        const std::string song = folder.write("song.mid", c.song);
        std::vector<std::string> arguments{"--force", "--format=wav", song};
        arguments.insert(arguments.begin(), c.options.begin(), c.options.end());
        const ProgramRun run = runRender(arguments);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectSongThenTail(decodeAudio(folder.file("song.wav")), song);
    }
}

TEST(RenderRingOut, TheTailEndsWhereTheReleaseHasDiedAway)
{
    ScratchFolder folder;
    const std::string song = folder.write("night.mid", releasedNoteSong());
    const ProgramRun run = runRender({"--format=wav", song});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Decoded decoded = decodeAudio(folder.file("night.wav"));
    size_t songFrames = 0;
    const std::vector<int16_t> expected = libraryRender(song, 0, 441000, &songFrames);
    ASSERT_GT(decoded.frames(), songFrames);
    ASSERT_LT(decoded.frames(), songFrames + 441000);
    EXPECT_TRUE(std::equal(decoded.samples.begin(), decoded.samples.end(), expected.begin()));
    // The release sounded on for a while; after the cut the library's tail holds nothing above -60 dB.
    EXPECT_GT(decoded.frames(), songFrames + 4410);
    EXPECT_GT(peakOf(expected, decoded.frames() - 2205, decoded.frames()), 2);
    EXPECT_LE(peakOf(expected, decoded.frames(), songFrames + 441000), 32);
}

TEST(RenderRingOut, AHeldNoteRingsForTenSecondsAtMost)
{
    ScratchFolder folder;
    const std::string song = folder.write("held.mid", heldNoteSong());
    const ProgramRun run = runRender({"--format=wav", song});
    ASSERT_EQ(run.status, 0) << run.errors;
    size_t songFrames = 0;
    libraryRender(song, 0, 0, &songFrames);
    EXPECT_EQ(decodeAudio(folder.file("held.wav")).frames(), songFrames + 441000);
}

TEST(RenderRingOut, QuietWindowsOrTheChipsSteadyFloorEndTheTail)
{
    // At 1000 Hz: windows of 50 frames, a second of 20 windows, ten seconds at most.
    const std::vector<int16_t> loud = {300, -300, -300, 300};
    const std::vector<int16_t> silent = {0, 0, 0, 0};
    const std::vector<int16_t> floor = {0, -3, -3, 0};  // a level of 1.5, above -90 dB
    const auto feed = [](RingOut& ringOut, const std::vector<int16_t>& pair, size_t frames) {
        for (size_t i = 0; i < frames / 2 && !ringOut.finished(); ++i)
            ringOut.look(pair.data(), 2);
    };
    RingOut quiet = ringOutFor(1000);
    feed(quiet, loud, 100);
    feed(quiet, silent, 150);
    EXPECT_FALSE(quiet.finished());
    feed(quiet, silent, 50);
    EXPECT_TRUE(quiet.finished());
    EXPECT_EQ(quiet.audibleFrames, 100u);

    RingOut settled = ringOutFor(1000);
    feed(settled, loud, 100);
    feed(settled, floor, 1000);
    EXPECT_FALSE(settled.finished());  // a second of floor after the loud windows
    feed(settled, floor, 2000);
    EXPECT_TRUE(settled.finished());
    EXPECT_EQ(settled.audibleFrames, 150u);  // cut a window after the floor began
    EXPECT_EQ(settled.seenFrames, 1150u);

    RingOut held = ringOutFor(1000);
    feed(held, loud, 20000);
    EXPECT_TRUE(held.finished());
    EXPECT_EQ(held.audibleFrames, 10000u);
    EXPECT_EQ(held.nextCount(4096), 0u);
    EXPECT_EQ(ringOutFor(1000).nextCount(20000), 10000u);
}

TEST(RenderFade, TheGainFallsStraightToNothingOverTheLastFrames)
{
    const FadeOut fade = fadeAtEnd(10, 4);
    std::vector<int16_t> frames(2 * 10, 1000);
    fade.apply(frames.data() + 8, 6, 4);  // frames 4 to 9 of the song
    const std::vector<int16_t> expected{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000,
                                        1000, 1000, 1000, 1000, 750,  750,  500,  500,  250,  250};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(fadeAtEnd(3, 8).startFrame, 0u);  // a song shorter than the fade fades from its start
}
