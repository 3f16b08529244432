#include <gtest/gtest.h>

#include <cstdlib>

#include "HostOplTestSupport.h"
#include "platform/host/SdlAudioOutput.h"

namespace {

// SDL reads the driver name when its audio starts: each test picks one and puts the old back.
struct SoundCardTest : ::testing::Test {
    std::string previous;
    bool hadPrevious = false;

    void useDriver(const char* name)
    {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) {
            previous = old;
            hadPrevious = true;
        }
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~SoundCardTest() override
    {
        if (hadPrevious)
            setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }
};

TEST_F(SoundCardTest, MissingDeviceIsANoticeAndTheWavStillGetsTheSound)
{
    useDriver("no-such-driver");
    ScratchDirectory scratch;
    HostOptions options;
    options.wavFile = scratch.file("out.wav");
    std::string error, notice;
    auto opl = HostOpl::open(options, error, notice);
    ASSERT_TRUE(opl) << error;
    EXPECT_FALSE(opl->audio);
    EXPECT_EQ(notice.rfind("tonvex: no sound device (", 0), 0u) << notice;
    EXPECT_NE(notice.find("going on without sound"), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    playMiddleC(*opl);
    opl->advanceTo(0.1);
    opl.reset();
    EXPECT_EQ(readWav(options.wavFile).frames(), 4410u);
}

TEST_F(SoundCardTest, FastClockNeverOpensTheSoundCard)
{
    useDriver("no-such-driver");
    std::string error, notice;
    auto opl = HostOpl::open(quietOptions(), error, notice);
    ASSERT_TRUE(opl) << error;
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(opl->audio);
}

TEST_F(SoundCardTest, QueueIsPrimedThenBoundedWhenTheLoopRunsAhead)
{
    useDriver("dummy");
    std::string notice;
    auto output = SdlAudioOutput::open(44100, notice);
    if (!output)
        GTEST_SKIP() << "SDL's dummy audio driver is not available: " << notice;
    ASSERT_GT(output->lowFrames, 0u);
    ASSERT_GT(output->primeFrames, output->lowFrames);
    ASSERT_GT(output->highFrames, output->primeFrames);

    // The first piece finds the queue empty and is preceded by silence.
    const std::vector<int16_t> tone(2 * 44100, 1000);
    output->queue(tone.data(), output->batchFrames);
    EXPECT_EQ(output->paddedFrames, output->primeFrames);
    EXPECT_LE(output->queuedFrames(), output->primeFrames + output->batchFrames);

    // Ten seconds at once, far faster than the card plays: the queue stays bounded.
    for (int second = 0; second < 10; ++second)
        for (size_t at = 0; at < 44100; at += 441)
            output->queue(tone.data() + 2 * at, 441);
    EXPECT_LE(output->queuedFrames(), output->highFrames);
    EXPECT_GT(output->droppedFrames, 9u * 44100);
}

} // namespace
