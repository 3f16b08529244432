// Outputs read back through libsndfile: the library's samples exactly, the tags, every format.
#include <gtest/gtest.h>

#include "render/RenderRig.h"

namespace {

// The demo lies in the source tree, so the test that renders it passes --out to put the result in
// its scratch folder; the other tests leave --out away and find the output beside their song.
const std::string DemoSong = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";

} // namespace

TEST(RenderRoundTrip, WavAndFlacDecodeToTheLibrarysSamplesThenItsTail)
{
    ScratchFolder folder;
    const std::string song = folder.write("night.mid", releasedNoteSong());
    // Both formats are lossless, so the decoded samples can be compared exactly. The outputs
    // differ in extension, so the second pass does not meet the first one's file.
    for (const std::string format : {"wav", "flac"}) {
        const ProgramRun run = runRender({"--format=" + format, "--loops=0", "--fade=0", song});
        ASSERT_EQ(run.status, 0) << run.errors;
        const Decoded decoded = decodeAudio(folder.file("night." + format));
        expectSongThenTail(decoded, song);
        // The title comes from inside the song; the fallback to the file name would give night.mid
        // here.
        EXPECT_EQ(decoded.title, "Night Theme") << format;
        EXPECT_EQ(decoded.comment, settingsComment(0, 0, "nuked", 0, "0")) << format;
    }
}

TEST(RenderRoundTrip, TheDemoSongInFlacIsTheProgramsOwnRenderFollowedByTheRingOut)
{
    ScratchFolder folder;
    // Without --format the output is FLAC, hence the name looked for below.
    const ProgramRun run = runRender({"--out=" + folder.path.string(), "--loops=0", "--fade=0", "--bank=8", DemoSong});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Decoded decoded = decodeAudio(folder.file("tonvex-demo.flac"));
    expectSongThenTail(decoded, DemoSong, 8);
    EXPECT_EQ(decoded.comment, settingsComment(8, 6, "nuked", 0, "0"));

    const std::string wav = folder.file("program.wav");
    // The player takes the bank as a bare argument after the song; it must match --bank above, or
    // the samples would differ.
    const ProgramRun program = runProgram({"--fast", "--once", "--wav=" + wav, DemoSong, "8"});
    ASSERT_EQ(program.status, 0);
    const Decoded played = decodeAudio(wav);
    // An empty decode would make the comparison below pass without comparing anything.
    ASSERT_GT(played.frames(), 0u);
    // std::equal gets no end for the render, so a shorter one would be read past its end. The
    // surplus frames are the ring-out, which the comparison leaves out.
    ASSERT_GE(decoded.frames(), played.frames());
    EXPECT_TRUE(std::equal(played.samples.begin(), played.samples.end(), decoded.samples.begin()));
}

// Each job in a process of its own: the fast core's players share nothing, and each file is
// what a lone player of the library renders.
TEST(RenderRoundTrip, FastCoreJobsDecodeToTheLibrarysSamplesThenItsTail)
{
    ScratchFolder folder;
    const std::string released = folder.write("night.mid", releasedNoteSong());
    const std::string held = folder.write("held.mid", heldNoteSong(3));
    const ProgramRun run = runRender({"--emulator=fast", "--jobs=2", "--loops=0", "--fade=0", released, held});
    ASSERT_EQ(run.status, 0) << run.errors;
    expectSongThenTail(decodeAudio(folder.file("night.flac")), released, 0, TONVEX_EMULATOR_FAST);
    expectSongThenTail(decodeAudio(folder.file("held.flac")), held, 0, TONVEX_EMULATOR_FAST);
}

TEST(RenderRoundTrip, OggOpusAndMp3Decode)
{
    ScratchFolder folder;
    const std::string song = folder.write("night.mid", releasedNoteSong());
    size_t songFrames = 0;
    // Called for the song's length only; the samples are dropped, as lossy output cannot match
    // them.
    libraryRender(song, 0, 0, &songFrames);
    struct Case {
        std::string format;
        int rate;
    };
    // Opus decodes at 48000 Hz, so lengths are compared in seconds rather than frames.
    for (const Case& c : {Case{"ogg", 44100}, Case{"opus", 48000}, Case{"mp3", 44100}}) {
        const ProgramRun run = runRender({"--format=" + c.format, song});
        ASSERT_EQ(run.status, 0) << c.format << ": " << run.errors;
        const Decoded decoded = decodeAudio(folder.file("night." + c.format));
        ASSERT_TRUE(decoded.opened) << c.format;
        EXPECT_EQ(decoded.rate, c.rate) << c.format;
        // Lossy codecs pad or trim a little at the ends; the song is a second of piano.
        const double seconds = static_cast<double>(decoded.frames()) / c.rate;
        EXPECT_GT(seconds, static_cast<double>(songFrames) / 44100 - 0.1) << c.format;
        // The ring-out adds ten seconds at most, and 0.2 is slack for padding: a song of one
        // second may decode to between 0.9 and 11.2 seconds.
        EXPECT_LT(seconds, static_cast<double>(songFrames) / 44100 + 10.2) << c.format;
        // A silent file of the right length would pass the checks above.
        EXPECT_GT(peakOf(decoded.samples, 0, decoded.frames()), 1000) << c.format;
        if (c.format != "mp3") {
            EXPECT_EQ(decoded.title, "Night Theme") << c.format;
        }
    }
}

TEST(RenderRoundTrip, WithoutATrackNameTheTitleIsTheFileName)
{
    ScratchFolder folder;
    const std::string song = folder.write("held chord.mid", heldNoteSong());
    const ProgramRun run = runRender({"--format=wav", song});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The fallback keeps the song's own extension, not that of the output, and drops the folder.
    EXPECT_EQ(decodeAudio(folder.file("held chord.wav")).title, "held chord.mid");
}
