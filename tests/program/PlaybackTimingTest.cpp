/*
 * Plays the demo song faster than real time and measures how long it lasted from what the run
 * leaves behind: the tick numbers in a register log, or the size of a WAV file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/RunProgram.h"

namespace {

const std::string Demo = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";

// A line that does not start with a number leaves the tick as it was, so the result is the last
// number read, or 0 for an empty log.
uint32_t lastTick(const std::string& capture)
{
    std::istringstream lines(capture);
    std::string line;
    uint32_t tick = 0;
    while (std::getline(lines, line))
        std::sscanf(line.c_str(), "%u", &tick);
    return tick;
}

// The demo song is six bars of 4/4 at 120 beats per minute: its first pass lasts 12 s, that is
// 22836 ticks of the 1903 Hz timer, before it returns to its loop start.
TEST(PlaybackTiming, FirstPassLastsWhatTheTempoMapGivesAndRepeatsExactly)
{
    const std::string first = "/tmp/tonvex-timing-1.log";
    const std::string second = "/tmp/tonvex-timing-2.log";
    for (const std::string& log : {first, second}) {
        const ProgramRun run = runProgram({"--fast", "--opl=none", "--once", "--opl-log=" + log, Demo});
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    const std::string capture = readWholeFile(first);
    EXPECT_EQ(capture, readWholeFile(second));
    EXPECT_EQ(capture.rfind("0 004 60\n0 004 80\n0 105 00\n", 0), 0u);
    EXPECT_NEAR(static_cast<double>(lastTick(capture)), 12.0 * 1903, 2.0);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(PlaybackTiming, SecondsOptionEndsTheRunAtThatLoopTime)
{
    const std::string wav = "/tmp/tonvex-timing.wav";
    const ProgramRun run = runProgram({"--fast", "--seconds=2.5", "--wav=" + wav, "--rate=49716", Demo});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string bytes = readWholeFile(wav);
    // This must hold before the subtraction below, which is unsigned and would wrap for a shorter
    // file.
    ASSERT_GT(bytes.size(), 44u);
    // A 44-byte header, then four bytes a frame (two 16-bit channels): 2.5 s are 124290 frames or
    // 497160 bytes.
    const double seconds = (bytes.size() - 44) / 4.0 / 49716.0;
    EXPECT_NEAR(seconds, 2.5, 0.01);
    std::remove(wav.c_str());
}

} // namespace
