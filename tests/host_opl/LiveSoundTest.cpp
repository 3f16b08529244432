#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HostOplTestSupport.h"
#include "platform/desktop/sound/HostClock.h"
#include "platform/desktop/sound/LiveSound.h"

namespace {

constexpr uint32_t RateHz = 44100;
constexpr uint32_t LatencyFrames = 2205;  // 50 ms
constexpr uint32_t PeriodFrames = 512;
constexpr int TicksPerSecond = 1903;

// A sound card with a crystal of its own: each take moves the system clock by a period at the
// card's real rate. A busy machine is a card that takes several periods before the loop runs again.
struct FakeCard {
    double framesPerSystemSecond = RateHz;
    double systemSeconds = 0.0;
    bool started = false;
    int takes = 0;
    std::vector<int> busyAtTake;   // takes after which the card goes on for `busyPeriods` more
    int busyPeriods = 0;
    std::vector<int16_t> played;   // everything the card played, silence included
    std::vector<int16_t> fromQueue;

    void takePeriod(FrameQueue& queue)
    {
        std::vector<int16_t> buffer(2 * PeriodFrames);
        const uint64_t before = queue.framesTaken();
        queue.take(buffer.data(), PeriodFrames);
        const size_t got = static_cast<size_t>(queue.framesTaken() - before);
        fromQueue.insert(fromQueue.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * got));
        played.insert(played.end(), buffer.begin(), buffer.end());
        systemSeconds += PeriodFrames / framesPerSystemSecond;
    }

    SoundDevice device()
    {
        SoundDevice device;
        device.periodFrames = PeriodFrames;
        device.start = [this](FrameQueue&) { started = true; };
        device.awaitTake = [this](FrameQueue& queue, uint64_t) {
            takePeriod(queue);
            if (std::find(busyAtTake.begin(), busyAtTake.end(), ++takes) != busyAtTake.end())
                for (int i = 0; i < busyPeriods; ++i)
                    takePeriod(queue);
        };
        return device;
    }
};

// The player's side: a WAV file, the emulator, the clock that follows the card.
struct LivePlayer {
    ScratchDirectory scratch;
    std::unique_ptr<HostOpl> opl;
    HostClock clock{true};
    std::unique_ptr<LiveSound> live;

    explicit LivePlayer(FakeCard& card)
    {
        HostOptions options = quietOptions();
        options.wavFile = scratch.file("live.wav");
        std::string error;
        opl = HostOpl::open(options, error);
        if (!opl)
            return;
        opl->currentSeconds = [this] { return clock.loopSeconds(); };
        live = std::make_unique<LiveSound>(*opl, card.device(), LatencyFrames);
        clock.followMaster([this](int64_t periods) { live->awaitPeriods(periods); });
        clock.writePort(0x43, 0x34);
        clock.writePort(0x40, 0x73);
        clock.writePort(0x40, 0x02);
    }

    // A note on, then off and on again, so that the sound differs from tick to tick.
    void play(int ticks)
    {
        playMiddleC(*opl);
        for (int tick = 1; tick <= ticks; ++tick) {
            clock.halt();
            if (tick % 700 == 0)
                writeRegister(*opl, 0x0B0, tick % 1400 == 0 ? 0x2E : 0x0E);
        }
    }

    // Plays out, closes; the WAV file's samples.
    std::vector<int16_t> finish()
    {
        live->drain();
        live.reset();
        opl.reset();
        return readWav(scratch.file("live.wav")).samples;
    }
};

TEST(LiveSound, TempoFollowsTheCardAndNoFrameIsInsertedOrDropped)
{
    // The card's crystal against the system clock: slow, exact, fast.
    for (const double speed : {0.95, 1.0, 1.05}) {
        SCOPED_TRACE(speed);
        FakeCard card;
        card.framesPerSystemSecond = RateHz * speed;
        LivePlayer player(card);
        ASSERT_TRUE(player.live);
        player.play(2 * TicksPerSecond);
        EXPECT_EQ(player.clock.ticksSinceSpeedUp(), 2u * TicksPerSecond);
        // Two seconds of song took what the card needed for them, less the queue's latency.
        const double songFrames = 2.0 * RateHz;
        EXPECT_NEAR(card.systemSeconds * card.framesPerSystemSecond, songFrames - LatencyFrames, PeriodFrames);
        EXPECT_EQ(player.live->stalls(), 0u);
        const std::vector<int16_t> wav = player.finish();
        ASSERT_GE(wav.size(), 2 * static_cast<size_t>(songFrames));
        EXPECT_TRUE(card.fromQueue == wav);
        // What the card played is the song, then the silence after its end.
        ASSERT_GE(card.played.size(), wav.size());
        EXPECT_TRUE(std::equal(wav.begin(), wav.end(), card.played.begin()));
        EXPECT_TRUE(std::all_of(card.played.begin() + static_cast<std::ptrdiff_t>(wav.size()), card.played.end(),
                                [](int16_t s) { return s == 0; }));
    }
}

TEST(LiveSound, NothingIsRenderedAheadOfTheCardBeyondTheLatency)
{
    FakeCard card;
    LivePlayer player(card);
    ASSERT_TRUE(player.live);
    playMiddleC(*player.opl);
    for (int tick = 0; tick < TicksPerSecond; ++tick) {
        player.clock.halt();
        const uint64_t queued = player.live->queue.framesPushed() - player.live->queue.framesTaken();
        ASSERT_LE(queued, LatencyFrames + RateHz / TicksPerSecond + 1) << "tick " << tick;
    }
    EXPECT_TRUE(card.started);
}

TEST(LiveSound, AStarvedCardResumesTheSongWhereItStoppedAndIsCounted)
{
    FakeCard card;
    card.busyAtTake = {20, 60};
    card.busyPeriods = 6;  // 3072 frames, more than the queue holds
    LivePlayer player(card);
    ASSERT_TRUE(player.live);
    player.play(2 * TicksPerSecond);
    EXPECT_EQ(player.clock.ticksSinceSpeedUp(), 2u * TicksPerSecond);
    EXPECT_EQ(player.live->stalls(), 2u);
    const std::vector<int16_t> wav = player.finish();
    // Not a frame of the song is skipped: the card got all of it, with silence in the gaps.
    EXPECT_TRUE(card.fromQueue == wav);
    const size_t silentFrames = (card.played.size() - card.fromQueue.size()) / 2;
    EXPECT_GT(silentFrames, 2u * (6 * PeriodFrames - LatencyFrames - PeriodFrames));
    // The clock stopped with the music: the song took longer than its two seconds less the latency.
    EXPECT_GT(card.systemSeconds, 2.0 - static_cast<double>(LatencyFrames) / RateHz + 0.05);
}

TEST(LiveSound, RunningDryAtTheEndIsNotAStall)
{
    FakeCard card;
    LivePlayer player(card);
    ASSERT_TRUE(player.live);
    player.play(TicksPerSecond / 2);
    player.live->drain();
    EXPECT_EQ(player.live->queue.framesTaken(), player.live->queue.framesPushed());
    card.takePeriod(player.live->queue);
    EXPECT_EQ(player.live->stalls(), 0u);
}

} // namespace
