/*
 * Runs the playback loop against a simulated machine whose BIOS tick counter moves on each time
 * the loop halts, so a second of playing takes no real second. The tests then check what the loop
 * leaves behind: the timer port writes, the tick counter and midnight flag, the screen and the
 * messages. The tick arithmetic and the voice aging are also called directly, without the loop.
 * The numbers rest on a timer divisor of 627 instead of 65536, which gives 1903 ticks a second,
 * about 104.5 for each ordinary BIOS tick.
 */
#include <gtest/gtest.h>

#include <set>

#include "display/NoteView.h"
#include "driver/PlaybackLoop.h"
#include "tester/InstrumentTester.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"
#include "support/SequencerRig.h"

namespace {

// The sequencer, recorder, console and screen log come from the SequencerRig base, so they are
// constructed before the members here that refer to them. The tester is given the same flags
// object as the loop, which is how a key it handles can end the loop.
struct PlaybackLoopTest : ::testing::Test, SequencerRig {
    LoopFlags flags;
    // No key is ever waiting here, so a test using this keyboard has to end the loop by a time
    // limit or a flag.
    Keyboard keyboard{[] { return false; }, [] { return uint8_t{0}; }};
    InstrumentTester tester{sequencer.chip, screenLog, flags};
    StartupSettings settings;
    uint32_t ticksPerHalt = 1;

    void SetUp() override
    {
        recorder.memory[BiosTickCounterAddress] = 1000;
        // Each halt counts as the arrival of timer ticks. If the counter stood still here, a limit
        // such as stopAfterSeconds would have no passing time to measure.
        recorder.machine.halt = [this] {
            ++recorder.halts;
            recorder.memory[BiosTickCounterAddress] += ticksPerHalt;
        };
        resetChip(0);
        sequencer.tempoFactor = 1e-6 / 96;
        sequencer.secondsPerTick = 1.0 / 96;
    }

    // Keeps the writes to ports 0x40 to 0x43 in the order they were made and drops reads and other
    // ports, so sound chip traffic cannot disturb the comparison.
    std::vector<RecordingMachine::PortAccess> timerWrites() const
    {
        std::vector<RecordingMachine::PortAccess> writes;
        for (const auto& access : recorder.accesses)
            if (access.write && access.port >= 0x40 && access.port <= 0x43)
                writes.push_back(access);
        return writes;
    }
};

TEST_F(PlaybackLoopTest, TimerIsSpedUpAndRestoredAndTheClockCorrected)
{
    HostControls controls;
    controls.stopAfterSeconds = 1.0;  // 1903 ticks
    EXPECT_EQ(runPlaybackLoop(sequencer, settings, flags, keyboard, tester, controls), 0);
    using Access = RecordingMachine::PortAccess;
    // Command 0x34 selects timer channel 0, low byte then high byte. The first divisor is 0x0273 =
    // 627 for the fast rate; the closing 0x0000 means 65536, the BIOS's ordinary rate. Order
    // matters, since the timer takes the two bytes as one value.
    EXPECT_EQ(timerWrites(), (std::vector<Access>{{true, 0x43, 0x34}, {true, 0x40, 0x73}, {true, 0x40, 0x02},
                                                  {true, 0x43, 0x34}, {true, 0x40, 0x00}, {true, 0x40, 0x00}}));
    EXPECT_EQ(recorder.interruptsDisabled, 0);
    const uint32_t fastTicks = static_cast<uint32_t>(recorder.halts);
    EXPECT_GE(fastTicks, 1903u);
    // The factor is 627/65536. For 1903 fast ticks it gives 18.2, cut to 18, so the counter must
    // read 1018 and not 2903: the time of day advances by real time only.
    EXPECT_EQ(recorder.memory[BiosTickCounterAddress],
              1000u + static_cast<uint32_t>(fastTicks * 0.0095672607421875));
    EXPECT_EQ(console.errors, "");
}

TEST_F(PlaybackLoopTest, QuitFlagEndsTheLoopAtTheNextIterationAndBPrintsTheShellMessage)
{
    // Both flags are set before the loop starts, so zero halts shows that quitting is checked
    // ahead of the first wait.
    flags.quitRequested = true;
    flags.tsrRequested = true;
    runPlaybackLoop(sequencer, settings, flags, keyboard, tester, HostControls{});
    EXPECT_EQ(recorder.halts, 0);
    EXPECT_EQ(console.errors, "Going TSR. Type 'EXIT' to return to TONVEX_A.\n\n");
}

TEST_F(PlaybackLoopTest, ChannelStripIsDrawnOnceInBlue)
{
    HostControls controls;
    // At one tick per halt this is about 19 ticks, enough for several passes of the loop.
    controls.stopAfterSeconds = 0.01;
    runPlaybackLoop(sequencer, settings, flags, keyboard, tester, controls);
    for (int row = 1; row <= 18; ++row)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(screenLog.shownChars[x][row], '.');
            EXPECT_EQ(screenLog.shownAttrs[x][row], 1);
        }
    // 18 rows of 2 columns make 36 dots. The screen log alone would look the same after a redraw;
    // counting the characters sent to the console shows there was none.
    EXPECT_EQ(std::count(console.display.begin(), console.display.end(), '.'), 36);
}

TEST(LoopTiming, SingleTicksStillAgeTheVoicesInRealTime)
{
    PlaybackClock clock;
    int64_t total = 0;
    // One tick is about 0.53 ms, so cutting each call to whole milliseconds would add up to 0. The
    // clock has to carry the fraction from call to call for the sum to reach 1000.
    for (int i = 0; i < 1903; ++i)
        total += dueMilliseconds(clock, 1);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(dueMilliseconds(clock, 0), 0);
    EXPECT_EQ(dueMilliseconds(clock, 1903 * 5), 5000);
}

TEST(LoopTiming, CounterSteppingBackAtMidnightCountsAsAWrap)
{
    EXPECT_EQ(elapsedSince(100, 103), 3u);
    EXPECT_EQ(elapsedSince(0xFFFFFFFEu, 1), 3u);          // the 32-bit counter wrapping
    // Two ticks up to the reset and five after it make 7. Plain unsigned subtraction would give a
    // huge value here.
    EXPECT_EQ(elapsedSince(0x1800B0 - 2, 5), 7u);        // reset to 0 when a day's ticks were reached
}

// A BIOS that resets its counter when a day's ticks are reached and sets its midnight flag; the
// fast rate makes it reach that point about 104 times too soon.
TEST_F(PlaybackLoopTest, FalseMidnightsAreUndoneAndARealOneIsKept)
{
    constexpr uint32_t TicksPerDay = 0x1800B0;
    constexpr uint32_t FlagAddress = 0x470;
    struct Case {
        uint32_t startTicks;
        uint32_t flagBefore;
        uint32_t expectedTicks;  // after one second at the fast rate: 18 real ticks
        uint32_t expectedFlag;
    };
    // The flag values carry other bits above the lowest byte, and these must survive when the flag
    // is put back. In the second case 5 ticks remain before midnight and 18 pass, which leaves 13
    // and a set flag.
    const Case cases[] = {
        {TicksPerDay - 100, 0x00AB1200, TicksPerDay - 100 + 18, 0x00AB1200},  // only false midnights
        {TicksPerDay - 5, 0x00AB1200, 13, 0x00AB1201},                        // a real one too
        {TicksPerDay - 100, 0x00AB1201, TicksPerDay - 100 + 18, 0x00AB1201},  // DOS had not read the last one yet
    };
    for (const Case& c : cases) {
        recorder.memory[BiosTickCounterAddress] = c.startTicks;
        recorder.memory[FlagAddress] = c.flagBefore;
        recorder.halts = 0;
        recorder.machine.halt = [&] {
            ++recorder.halts;
            uint32_t& counter = recorder.memory[BiosTickCounterAddress];
            if (++counter >= TicksPerDay) {
                counter = 0;
                recorder.memory[FlagAddress] |= 1;
            }
        };
        // Each case starts with fresh flags and a zero halt count, so a quit or ticks from the
        // case before cannot shorten or falsify it.
        flags = LoopFlags{};
        HostControls controls;
        controls.stopAfterSeconds = 1.0;
        EXPECT_EQ(runPlaybackLoop(sequencer, settings, flags, keyboard, tester, controls), 0);
        // Guards the constants in the table: they hold only while the run takes 1882 to 1985
        // halts, which is what converts to 18 real ticks.
        EXPECT_EQ(static_cast<uint32_t>(recorder.halts * 0.0095672607421875), 18u);
        EXPECT_EQ(recorder.memory[BiosTickCounterAddress], c.expectedTicks) << c.startTicks;
        EXPECT_EQ(recorder.memory[FlagAddress], c.expectedFlag) << c.startTicks;
        EXPECT_EQ(recorder.interruptsDisabled, 0);
    }
}

TEST_F(PlaybackLoopTest, AgingFloorsCountDownsAndKeepsReleaseAtZeroWhileUsed)
{
    FmChannelState& used = sequencer.fmChannelStates[0];
    used.releaseTimerMs = 77;
    // The key-on timer starts 11 above the floor of -536870911, so aging by 20 would pass it and
    // must stop there. The age counts up instead, from 5 to 25.
    used.users[NoteKey{0, 60}] = FmChannelUser{0, 0, -536870900, 5, 60};
    sequencer.fmChannelStates[1].releaseTimerMs = 10;
    ageVoices(sequencer, 20);
    EXPECT_EQ(used.releaseTimerMs, 0);
    EXPECT_EQ(used.users.begin()->second.keyOnTimerMs, -536870911);
    EXPECT_EQ(used.users.begin()->second.ageMs, 25);
    // With no user on the channel the release timer goes on below zero, 10 - 20 = -10, while the
    // used channel's is set to 0.
    EXPECT_EQ(sequencer.fmChannelStates[1].releaseTimerMs, -10);
    sequencer.fmChannelStates[1].releaseTimerMs = -536870911;
    ageVoices(sequencer, 1000);
    EXPECT_EQ(sequencer.fmChannelStates[1].releaseTimerMs, -536870911);
}

TEST_F(PlaybackLoopTest, TesterModeHandsKeysToTheTesterAndNeverPlays)
{
    settings.testerMode = true;
    std::vector<uint8_t> keys = {0x1B};
    // The second function takes the front key without checking, so it may be called only after the
    // first has reported one.
    Keyboard scripted{[&] { return !keys.empty(); },
                      [&] {
                          const uint8_t key = keys.front();
                          keys.erase(keys.begin());
                          return key;
                      }};
    runPlaybackLoop(sequencer, settings, flags, scripted, tester, HostControls{});
    EXPECT_TRUE(flags.quitRequested);
    // The Escape key is the only thing scripted to end this run. The pass that handles it still
    // halts once, unlike a quit flag set beforehand.
    EXPECT_EQ(recorder.halts, 1);
    EXPECT_FALSE(sequencer.currentPosition.started);
}

} // namespace
