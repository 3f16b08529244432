#include <cmath>
#include <limits>
#include <utility>

#include "MidiFixture.h"

namespace {

using namespace midibytes;

Bytes text(const std::string& s)
{
    return meta(1, s);
}

Bytes marker(const std::string& s)
{
    return meta(6, s);
}

struct TrackSchedulerTest : MidiFixture {
    // (iteration, log line) of everything printed during the iterations, at 1903 per second.
    std::vector<std::pair<int, std::string>> playIterations(int iterations)
    {
        std::vector<std::pair<int, std::string>> lines;
        for (int i = 0; i < iterations; ++i) {
            advancePlayback(sequencer, TimerPeriodSeconds);
            for (std::string& line : takeLog())
                lines.emplace_back(i, std::move(line));
        }
        return lines;
    }
};

TEST_F(TrackSchedulerTest, SameTickEventsTakeOneEventPerTrackPerPassInTrackOrder)
{
    loadSong({at(0, text("A1")) + at(0, text("A2")) + at(0, EndOfTrack),
              at(0, text("B1")) + at(0, text("B2")) + at(0, EndOfTrack),
              at(0, text("C1")) + at(0, text("C2")) + at(0, EndOfTrack)});
    runEventPass(sequencer);
    runEventPass(sequencer);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"Meta 1: A1", "Meta 1: B1", "Meta 1: C1", "Meta 1: A2",
                                                   "Meta 1: B2", "Meta 1: C2"}));
}

TEST_F(TrackSchedulerTest, NoteSoundsOneSecondThenTheSongRestartsAtOnce)
{
    loadSong({at(0, noteOn(0, 60, 100)) + at(96, noteOff(0, 60)) + at(0, EndOfTrack)});
    advancePlayback(sequencer, TimerPeriodSeconds);
    ASSERT_NE(note(0, 60), nullptr);
    EXPECT_TRUE(sequencer.currentPosition.started);
    EXPECT_DOUBLE_EQ(sequencer.currentPosition.waitSeconds, 1.0);

    for (int i = 1; i < 1903; ++i)
        advancePlayback(sequencer, TimerPeriodSeconds);
    EXPECT_EQ(sequencer.loopReturns, 0u);
    const uint32_t firstChannel = note(0, 60)->fmChannels.begin()->first;
    recorder.clear();

    advancePlayback(sequencer, TimerPeriodSeconds);  // one second after the note-on
    EXPECT_EQ(sequencer.loopReturns, 1u);
    bool keyedOff = false;
    for (const auto& write : recorder.registerWrites)
        keyedOff |= write.reg == 0xB0 + firstChannel && (write.value & 0x20) == 0;
    EXPECT_TRUE(keyedOff);
    ASSERT_NE(note(0, 60), nullptr);  // the song's first note again, in the same iteration
    EXPECT_DOUBLE_EQ(sequencer.currentPosition.waitSeconds, 1.0);
}

TEST_F(TrackSchedulerTest, LeadingSilenceAndControllersBeforeTheFirstNoteCostNoTime)
{
    Bytes body;
    for (int i = 0; i < 3000; ++i)
        body += at(i % 7, control(0, 7, i % 128));
    body += at(96 * 8, noteOn(0, 60, 100)) + at(96, EndOfTrack);
    loadSong({body});
    advancePlayback(sequencer, TimerPeriodSeconds);
    EXPECT_NE(note(0, 60), nullptr);
    EXPECT_DOUBLE_EQ(sequencer.currentPosition.waitSeconds, 1.0);
}

TEST_F(TrackSchedulerTest, TempoChangeTakesEffectInTheSamePass)
{
    loadSong({at(0, meta(0x51, bytes({0x07, 0xA1, 0x20}))) + at(200, EndOfTrack),
              at(0, noteOn(0, 60, 100)) + at(96, noteOff(0, 60)) + at(0, EndOfTrack)});
    runEventPass(sequencer);
    EXPECT_DOUBLE_EQ(sequencer.secondsPerTick, 500000 * (0.000001 / 96));
    EXPECT_DOUBLE_EQ(sequencer.currentPosition.waitSeconds, 0.5);
}

TEST_F(TrackSchedulerTest, TrackWithoutEndOfTrackEndsAtItsLastByteWhileOthersGoOn)
{
    loadSong({at(0, noteOn(0, 60, 100)) + at(96, noteOff(0, 60)),
              at(0, noteOn(0, 64, 100)) + at(200, text("later")) + at(100, EndOfTrack)});
    runEventPass(sequencer);
    EXPECT_EQ(delay(1), 104);
    runEventPass(sequencer);
    EXPECT_EQ(cursor(0).runningStatus, -1);
    EXPECT_EQ(note(0, 60), nullptr);
    EXPECT_GE(cursor(1).runningStatus, 0);
    runEventPass(sequencer);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"Meta 1: later"});
    EXPECT_EQ(sequencer.loopReturns, 0u);
}

TEST_F(TrackSchedulerTest, LoopMarkersRepeatTheStretchWithoutAPause)
{
    loadSong({at(0, noteOn(0, 60, 100)) + at(480, marker("loopStart")) + at(120, text("inside")) +
              at(360, marker("loopEnd")) + at(500, EndOfTrack)});
    const auto lines = playIterations(1903 * 17);
    std::vector<std::string> texts;
    for (const auto& [iteration, line] : lines)
        texts.push_back(line);
    EXPECT_EQ(texts, (std::vector<std::string>{"Meta 6: loopStart", "Meta 1: inside", "Meta 6: loopEnd",
                                               "Meta 6: loopStart", "Meta 1: inside", "Meta 6: loopEnd",
                                               "Meta 6: loopStart", "Meta 1: inside"}));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(sequencer.loopReturns, 2u);
    // The start marker plays again in the iteration of the end marker, and the stretch keeps
    // its length (5 s of the song before it, then 1.25 s and 3.75 s).
    EXPECT_NEAR(lines[0].first, 1903 * 5, 1);
    EXPECT_EQ(lines[3].first, lines[2].first);
    EXPECT_NEAR(lines[4].first - lines[3].first, lines[1].first - lines[0].first, 1);
    EXPECT_NEAR(lines[2].first - lines[0].first, 1903 * 5, 1);
    EXPECT_NEAR(lines[5].first - lines[3].first, 1903 * 5, 1);
}

TEST_F(TrackSchedulerTest, HugeDeltaTimesSaturateInsteadOfOverflowing)
{
    const Bytes longest = bytes({0x8F, 0xFF, 0xFF, 0xFF, 0x7F});  // 2^32 - 1 ticks
    loadSong({longest + noteOn(0, 60, 100) + longest + noteOff(0, 60) + at(0, EndOfTrack),
              at(0, noteOn(0, 64, 100)) + longest + noteOff(0, 64) + at(0, EndOfTrack)});
    EXPECT_EQ(delay(0), std::numeric_limits<int32_t>::max());
    runEventPass(sequencer);
    EXPECT_EQ(delay(1), 0);
    EXPECT_EQ(delay(0), 0);
    runEventPass(sequencer);
    EXPECT_EQ(sequencer.loopReturns, 0u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_GE(delay(i), 0);
}

// Songs in which no time can pass must leave every call returning, and then stay ended
// instead of replaying themselves in every iteration.
TEST_F(TrackSchedulerTest, SongsWithoutTimeEndInsteadOfSpinning)
{
    const Bytes note = at(0, noteOn(0, 60, 100)) + at(96, noteOff(0, 60));
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"no note ever", song({at(0, control(0, 7, 90)) + at(500, text("t")) + at(0, EndOfTrack)})},
        {"no tracks", header(0, 96)},
        {"only empty tracks", song({"", ""})},
        {"division 0", song({note + at(0, EndOfTrack)}, 0)},
        {"division 0 without notes", song({at(5, text("t")) + at(5, EndOfTrack)}, 0)},
        {"division 0 and tempo 0", song({at(0, meta(0x51, bytes({0, 0, 0}))) + note + at(0, EndOfTrack)}, 0)},
        {"tempo 0", song({at(0, meta(0x51, bytes({0, 0, 0}))) + note + at(0, EndOfTrack)})},
        {"everything at tick 0", song({at(0, noteOn(0, 60, 100)) + at(0, noteOff(0, 60)) + at(0, EndOfTrack)})},
        {"loop start and end in one pass", song({at(0, marker("loopStart")) + note + at(0, EndOfTrack),
                                                 at(0, marker("loopEnd")) + at(0, EndOfTrack)})},
        {"loop end before any note", song({at(0, marker("loopEnd")) + note + at(0, EndOfTrack)})},
        {"notes that find no FM channel", song({at(0, noteOn(0, 60, 100)) + at(96, EndOfTrack)})},
    };
    for (const auto& [name, bytes] : cases) {
        ASSERT_TRUE(load(bytes)) << name;
        sequencer.loopReturns = 0;
        if (std::string(name) == "notes that find no FM channel")
            sequencer.chip.channelCount = 0;
        advancePlayback(sequencer, TimerPeriodSeconds);
        EXPECT_LE(sequencer.loopReturns, 4u) << name;
        const uint32_t returns = sequencer.loopReturns;
        for (int i = 0; i < 100; ++i)
            advancePlayback(sequencer, TimerPeriodSeconds);
        EXPECT_EQ(sequencer.loopReturns, returns) << name;
        EXPECT_TRUE(std::isinf(sequencer.currentPosition.waitSeconds)) << name;
        sequencer.chip.resetChip(0);
        sequencer.fmChannelStates.assign(sequencer.chip.channelCount, FmChannelState(sequencer.nodePool));
        sequencer.channels = {};
    }
}

TEST_F(TrackSchedulerTest, LoopShorterThanATimerPeriodEndsOneLongerPlaysOn)
{
    // One tick per cycle: 0.1 ms at 9600 microseconds per quarter note, 1 ms at 96000. The wait a
    // return restores throws away the time of a cycle that ends within one call.
    struct Case {
        int tempoHigh;
        int tempoMid;
        int tempoLow;
        bool plays;
    };
    for (const Case c : {Case{0x00, 0x25, 0x80, false}, Case{0x01, 0x77, 0x00, true}}) {
        loadSong({at(0, meta(0x51, bytes({c.tempoHigh, c.tempoMid, c.tempoLow}))) + at(0, noteOn(0, 60, 100)) +
                  at(1, noteOff(0, 60)) + at(0, EndOfTrack)});
        sequencer.loopReturns = 0;
        for (int i = 0; i < 100; ++i)
            advancePlayback(sequencer, TimerPeriodSeconds);
        EXPECT_EQ(std::isinf(sequencer.currentPosition.waitSeconds), !c.plays) << c.plays;
        if (c.plays)
            EXPECT_NEAR(sequencer.loopReturns, 50, 1);  // every other iteration: each return drops the lateness
        else
            EXPECT_EQ(sequencer.loopReturns, 4u);
    }
}

} // namespace

namespace {

// A loop start saves the whole position, also of the tracks that played before it and wait
// through the stretch: each comes back as it was.
TEST_F(TrackSchedulerTest, LoopEndRestoresEveryTrackAsItWasAtTheLoopStart)
{
    loadSong({at(0, noteOn(0, 60, 100)) + at(100, text("A")) + at(100, marker("loopStart")) + at(100, text("B")) +
                  at(100, marker("loopEnd")) + at(0, EndOfTrack),
              at(150, text("C")) + at(200, text("D")) + at(1000, EndOfTrack),
              at(1000, text("never")) + at(0, EndOfTrack)});
    const auto lines = playIterations(1903 * 11);
    std::vector<std::string> texts;
    for (const auto& [iteration, line] : lines)
        texts.push_back(line);
    // A and C never again; the stretch of 200 ticks (2.08 s) repeats with both tracks in it.
    ASSERT_EQ(texts.size(), 19u);
    EXPECT_EQ(texts[0], "Meta 1: A");
    EXPECT_EQ(texts[1], "Meta 1: C");
    const std::string stretch[] = {"Meta 6: loopStart", "Meta 1: B", "Meta 1: D", "Meta 6: loopEnd"};
    for (size_t i = 2; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], stretch[(i - 2) % 4]) << i;
    EXPECT_EQ(sequencer.loopReturns, 4u);
}

// Each loop iteration adds a little work to a bounded reserve; a file that asks for more than
// it holds plays on more slowly, every event in its place.
TEST_F(TrackSchedulerTest, AFileDenserThanTheWorkBoundIsSlowedNeverSkipped)
{
    Bytes cycle = at(0, noteOn(0, 60, 100));
    for (int i = 0; i < 40; ++i)
        cycle += at(0, text(std::to_string(i)));
    // One tick lasts 0.6 ms at division 1666: the whole cycle of 41 passes is due in almost every iteration.
    loadSong({cycle + at(1, EndOfTrack)}, 1666);
    sequencer.schedule.work = 0;
    std::vector<std::string> texts;
    const int iterations = 200;
    const uint64_t workBefore = sequencer.schedule.workDone;
    for (int i = 0; i < iterations; ++i) {
        advancePlayback(sequencer, TimerPeriodSeconds);
        for (std::string& line : takeLog())
            texts.push_back(std::move(line));
    }
    // Unbounded, every iteration would play the whole cycle: 41 events and as many passes.
    EXPECT_LE(sequencer.schedule.workDone - workBefore, uint64_t{WorkPerIteration} * (iterations + 1));
    ASSERT_GT(texts.size(), 1000u);
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], "Meta 1: " + std::to_string(i % 40)) << i;
    EXPECT_FALSE(std::isinf(sequencer.currentPosition.waitSeconds));
}

// A pass of more due tracks than the work left goes on in the next iteration: same order.
TEST_F(TrackSchedulerTest, APassBiggerThanTheWorkLeftGoesOnInTheNextIteration)
{
    Bytes file = header(60, 96);
    for (int t = 0; t < 60; ++t)
        file += track(at(0, noteOn(0, 60, 100)) + at(0, text(std::to_string(t) + "a")) +
                      at(0, text(std::to_string(t) + "b")) + at(96, EndOfTrack));
    ASSERT_TRUE(load(file)) << console.errors;
    sequencer.schedule.work = 0;
    std::vector<std::string> texts;
    int iterations = 0;
    while (texts.size() < 120 && iterations++ < 100) {
        advancePlayback(sequencer, TimerPeriodSeconds);
        for (std::string& line : takeLog())
            texts.push_back(std::move(line));
    }
    EXPECT_GT(iterations, 3);
    ASSERT_EQ(texts.size(), 120u);
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], "Meta 1: " + std::to_string(i % 60) + (i < 60 ? "a" : "b")) << i;
}

// The proof that no time can pass counts the returns of every call since the song last waited,
// so it holds when one cycle takes many iterations of work.
TEST_F(TrackSchedulerTest, ASongWithoutNotesLongerThanTheWorkReserveStillEnds)
{
    Bytes body;
    for (int i = 0; i < 3 * static_cast<int>(WorkReserve); ++i)
        body += at(0, control(0, 7, i % 128));
    loadSong({body + at(5, EndOfTrack)});
    int iterations = 0;
    while (!std::isinf(sequencer.currentPosition.waitSeconds) && iterations++ < 100000)
        advancePlayback(sequencer, TimerPeriodSeconds);
    EXPECT_TRUE(std::isinf(sequencer.currentPosition.waitSeconds));
    EXPECT_EQ(sequencer.loopReturns, 4u);
    EXPECT_GT(iterations, 100);
}

} // namespace
