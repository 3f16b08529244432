/*
 * Checks when the emulator's sound goes to a sound card, to a WAV file, to both or to neither.
 * HostOpl::open sets up the emulator and the WAV, and LiveSound::open then adds the card or
 * explains in a notice why there is none. The longest test drives the emulator from a HostClock
 * paced by the card, then compares the samples the card received with those in the WAV.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "HostOplTestSupport.h"
#include "platform/desktop/sound/HostClock.h"
#include "platform/desktop/sound/LiveSound.h"

namespace {

// SDL reads the driver name when its audio starts: each test picks one and puts the old back.
struct SoundCardTest : ::testing::Test {
    std::string previous;
    bool hadPrevious = false;

    void useDriver(const char* name)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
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
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl) << error;
    EXPECT_TRUE(opl->wantsSoundCard);
    // A missing card is not an error: the result is null, the reason goes into notice, and opl
    // stays usable.
    EXPECT_EQ(LiveSound::open(*opl, options.latencyMs, notice), nullptr);
    EXPECT_EQ(notice.rfind("tonvex: no sound device (", 0), 0u) << notice;
    EXPECT_NE(notice.find("going on without sound"), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    // The WAV still needs the samples, so this call must keep the emulator; without a WAV the same
    // call stops it, as the next test shows.
    opl->dropEmulatorWithoutOutput();
    EXPECT_TRUE(opl->hasEmulator);
    playMiddleC(*opl);
    opl->advanceTo(0.1);
    opl.reset();
    // The file is read only after opl.reset() has ended it. 0.1 s at 44100 Hz gives 4410 frames.
    EXPECT_EQ(readWav(options.wavFile).frames(), 4410u);
}

TEST_F(SoundCardTest, WithoutCardOrWavTheEmulatorStops)
{
    HostOptions options;
    std::string error;
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl) << error;
    EXPECT_TRUE(opl->hasEmulator);
    opl->dropEmulatorWithoutOutput();
    EXPECT_FALSE(opl->hasEmulator);
    // Register writes and advanceTo must still be accepted without an emulator; they just render
    // nothing.
    playMiddleC(*opl);
    opl->advanceTo(0.1);
    EXPECT_EQ(opl->renderedFrames, 0u);
}

TEST_F(SoundCardTest, FastClockNeverWantsTheSoundCard)
{
    std::string error;
    auto opl = HostOpl::open(quietOptions(), error);
    ASSERT_TRUE(opl) << error;
    EXPECT_FALSE(opl->wantsSoundCard);
}

// SDL's disk driver writes what a card would get to a file, at about the card's pace.
TEST_F(SoundCardTest, TheDiskDriverGetsTheWavFramesAfterItsLeadingSilence)
{
    useDriver("disk");
    ScratchDirectory scratch;
    const std::string rawPath = scratch.file("card.raw");
    setenv("SDL_DISKAUDIOFILE", rawPath.c_str(), 1);
    HostOptions options;
    options.wavFile = scratch.file("out.wav");
    std::string error, notice;
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl) << error;
    HostClock clock(false);
    opl->currentSeconds = [&clock] { return clock.loopSeconds(); };
    auto live = LiveSound::open(*opl, 100, notice);
    if (!live)
        GTEST_SKIP() << "SDL's disk audio driver is not available: " << notice;
    // The callback dereferences live, so clock.halt() must not be called after live.reset().
    clock.followMaster([&live](int64_t periods) { live->awaitPeriods(periods); });
    // Programs timer channel 0, low byte first: 0x0273 is 627, so a tick comes 1193182 / 627, or
    // about 1903, times a second.
    clock.writePort(0x43, 0x34);
    clock.writePort(0x40, 0x73);
    clock.writePort(0x40, 0x02);
    playMiddleC(*opl);
    for (int tick = 0; tick < 380; ++tick)  // 0.2 s
        clock.halt();
    live->drain();
    const uint32_t stalls = live->stalls();
    live.reset();
    unsetenv("SDL_DISKAUDIOFILE");
    opl.reset();

    const WavContents wav = readWav(options.wavFile);
    // At least the 380 ticks' frames (380 * 627 / 1193182 s at 44100 Hz); the clock starts where
    // the time spent opening the card left it.
    ASSERT_GE(wav.frames(), 8806u);
    const std::vector<uint8_t> raw = readBytes(rawPath);
    std::vector<int16_t> card(raw.size() / 2);
    // The size is counted in whole samples, so an odd last byte in the file cannot overrun the
    // vector.
    std::memcpy(card.data(), raw.data(), card.size() * 2);
    // The driver writes silence while the device waits to start: at most 100 ms of it.
    size_t lead = 0;
    while (lead < card.size() && card[lead] == 0)
        ++lead;
    // The first non-zero sample may be on the right channel, so the index is rounded down to the
    // start of its stereo frame: 8821 becomes 8820, frame 4410.
    lead -= lead % 2;
    ASSERT_LT(lead, card.size());
    size_t wavLead = 0;
    while (wav.samples[wavLead] == 0)
        ++wavLead;
    wavLead -= wavLead % 2;
    ASSERT_GE(lead, wavLead);
    // The WAV has a quiet start of its own, which is subtracted to leave only the silence the
    // driver put in front. With lead 3000 and wavLead 200, the WAV's first sample is expected at
    // 2800.
    const size_t offset = lead - wavLead;
    EXPECT_LE(offset / 2, 4410u);
    ASSERT_GE(card.size(), offset + wav.samples.size());
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), card.begin() + static_cast<std::ptrdiff_t>(offset)))
        << stalls << " stalls";
    // After the WAV's last sample the card may have received only silence, so no sound reached it
    // that the WAV lacks.
    EXPECT_TRUE(std::all_of(card.begin() + static_cast<std::ptrdiff_t>(offset + wav.samples.size()), card.end(),
                            [](int16_t s) { return s == 0; }));
    EXPECT_EQ(stalls, 0u);
}

} // namespace
