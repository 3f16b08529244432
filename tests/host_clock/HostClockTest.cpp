/*
 * Checks the clock behind the player's timer loop in three modes: virtual time that moves only on
 * halt, real time, and time dictated by an external master. The tests program a divisor through
 * port writes, call halt, and compare the tick counter, the ticks since the speed-up and the
 * elapsed seconds. Time is reasoned about in whole input-clock periods and converted to seconds at
 * the end, so expected values stay exact across rate changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/desktop/sound/HostClock.h"

namespace {

constexpr uint16_t DataPort = 0x40;
constexpr uint16_t ControlPort = 0x43;
constexpr double InputHz = static_cast<double>(HostClock::InputClockHz);

// The mode byte has to come first, then low byte, then high: 627 is 0x0273, so 0x73 and 0x02 are
// sent. A divisor of 0 stands for 65536.
void programDivisor(HostClock& clock, uint16_t divisor)
{
    clock.writePort(ControlPort, 0x34);
    clock.writePort(DataPort, static_cast<uint8_t>(divisor & 0xFF));
    clock.writePort(DataPort, static_cast<uint8_t>(divisor >> 8));
}

// The input-clock periods one halt of a virtual clock lasts: the divisor in force.
long long periodsOfOneHalt(HostClock& clock)
{
    // The measurement itself spends one halt, so callers must count that tick too. Rounding
    // removes the floating-point error of going through seconds.
    const double before = clock.loopSeconds();
    clock.halt();
    return std::llround((clock.loopSeconds() - before) * InputHz);
}

TEST(VirtualClock, StartsAtZeroAndAdvancesOneTickPerHalt)
{
    HostClock clock(true);
    EXPECT_EQ(clock.readTickCounter(), 0u);
    EXPECT_EQ(clock.loopSeconds(), 0.0);
    programDivisor(clock, 627);
    for (uint32_t i = 1; i <= 5; ++i) {
        clock.halt();
        EXPECT_EQ(clock.readTickCounter(), i);
        EXPECT_EQ(clock.ticksSinceSpeedUp(), i);
    }
    EXPECT_DOUBLE_EQ(clock.loopSeconds(), 5 * 627 / InputHz);
}

TEST(VirtualClock, TicksStayExactAcrossRateChanges)
{
    HostClock clock(true);
    for (int i = 0; i < 18; ++i)
        clock.halt();
    EXPECT_EQ(clock.readTickCounter(), 18u);
    EXPECT_DOUBLE_EQ(clock.loopSeconds(), 18 * 65536 / InputHz);
    // The 18 halts at the power-on rate do not count, because no divisor has been programmed yet.
    EXPECT_EQ(clock.ticksSinceSpeedUp(), 0u);

    programDivisor(clock, 627);
    const double spedUpAt = clock.loopSeconds();
    for (int i = 0; i < 1903; ++i)
        clock.halt();
    EXPECT_EQ(clock.readTickCounter(), 18u + 1903u);
    EXPECT_EQ(clock.ticksSinceSpeedUp(), 1903u);
    // 1903 ticks at 1193182/627 Hz fall one input period short of a second.
    EXPECT_DOUBLE_EQ(clock.loopSeconds() - spedUpAt, 1903 / (InputHz / 627));
    EXPECT_LT(clock.loopSeconds() - spedUpAt, 1.0);
    // The 1904th tick ends at 1904 x 627 = 1193808 periods, past the 1193182 of one second.
    clock.halt();
    EXPECT_GT(clock.loopSeconds() - spedUpAt, 1.0);

    programDivisor(clock, 0);
    EXPECT_EQ(periodsOfOneHalt(clock), 65536);
    // The last 1 is the halt made inside periodsOfOneHalt.
    EXPECT_EQ(clock.readTickCounter(), 18u + 1904u + 1u);
    // Ticks at the normal rate still count as ticks since the speed-up.
    EXPECT_EQ(clock.ticksSinceSpeedUp(), 1905u);
    EXPECT_DOUBLE_EQ(clock.loopSeconds(), (18 * 65536 + 1904 * 627 + 65536) / InputHz);
}

TEST(VirtualClock, CounterWritesAreReadBackAndDoNotMoveTicksSinceSpeedUp)
{
    HostClock clock(true);
    programDivisor(clock, 627);
    for (int i = 0; i < 10; ++i)
        clock.halt();
    clock.writeTickCounter(123456);
    EXPECT_EQ(clock.readTickCounter(), 123456u);
    EXPECT_EQ(clock.ticksSinceSpeedUp(), 10u);
    clock.halt();
    EXPECT_EQ(clock.readTickCounter(), 123457u);

    // The counter is 32 bits wide and wraps to 0 on the next tick.
    clock.writeTickCounter(0xFFFFFFFFu);
    clock.halt();
    EXPECT_EQ(clock.readTickCounter(), 0u);
}

struct DivisorCase {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    long long periodsPerTick;
};

TEST(VirtualClock, DivisorTakesEffectWhenItsLastByteIsWritten)
{
    // Bits 4 and 5 of the mode byte choose the access: 0x34 expects low then high, 0x14 low only,
    // 0x24 high only, so a lone 0x02 there means 0x0200 = 512. Cases expecting 65536 leave the
    // divisor incomplete or untouched.
    const DivisorCase cases[] = {
        {"low byte alone keeps the old rate", {{ControlPort, 0x34}, {DataPort, 0x73}}, 65536},
        {"low then high", {{ControlPort, 0x34}, {DataPort, 0x73}, {DataPort, 0x02}}, 627},
        {"a mode byte restarts the sequence",
         {{ControlPort, 0x34}, {DataPort, 0x73}, {ControlPort, 0x34}, {DataPort, 0x73}, {DataPort, 0x02}},
         627},
        {"without a new mode byte the next pair is another divisor",
         {{ControlPort, 0x34}, {DataPort, 0x73}, {DataPort, 0x02}, {DataPort, 0x00}, {DataPort, 0x01}},
         256},
        {"channel 2's mode byte leaves channel 0 alone",
         {{ControlPort, 0x34}, {DataPort, 0x73}, {ControlPort, 0xB6}, {DataPort, 0x02}},
         627},
        {"low byte only access", {{ControlPort, 0x14}, {DataPort, 0x80}}, 128},
        {"high byte only access", {{ControlPort, 0x24}, {DataPort, 0x02}}, 512},
        {"square wave mode counts the same", {{ControlPort, 0x36}, {DataPort, 0x00}, {DataPort, 0x10}}, 4096},
        {"other ports are not the divisor", {{ControlPort, 0x34}, {0x42, 0x73}, {0x41, 0x02}}, 65536},
    };
    for (const DivisorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each case, so that neither a rate nor a half-written divisor carries
        // over.
        HostClock clock(true);
        for (const auto& [port, value] : c.writes)
            clock.writePort(port, value);
        EXPECT_EQ(periodsOfOneHalt(clock), c.periodsPerTick);
        // The second halt shows that the rate holds beyond the first tick after programming.
        EXPECT_EQ(periodsOfOneHalt(clock), c.periodsPerTick);
        EXPECT_EQ(clock.readTickCounter(), 2u);
    }
}

TEST(VirtualClock, LatchedCountReadsLowThenHigh)
{
    HostClock clock(true);
    programDivisor(clock, 627);
    clock.halt();
    // A control byte of 0x00 latches channel 0's count. A virtual clock stands on a tick boundary
    // after a halt, so the latched count is the whole divisor, 0x0273.
    clock.writePort(ControlPort, 0x00);
    EXPECT_EQ(clock.readPort(DataPort), 0x73);
    EXPECT_EQ(clock.readPort(DataPort), 0x02);
    programDivisor(clock, 0);
    clock.writePort(ControlPort, 0x00);
    EXPECT_EQ(clock.readPort(DataPort), 0x00);  // the full count of 65536
    EXPECT_EQ(clock.readPort(DataPort), 0x00);
    EXPECT_EQ(clock.readPort(ControlPort), 0xFF);
}

TEST(RealClock, StartsAtTheTimeOfDayAndNeverStepsBack)
{
    HostClock clock(false);
    const uint32_t start = clock.readTickCounter();
    EXPECT_LE(start, 0x1800B0u);  // a day's worth of ticks at 18.2 Hz
    // A tick now lasts about half a millisecond instead of 55, which keeps the five real waits
    // short.
    programDivisor(clock, 627);
    uint32_t previous = clock.readTickCounter();
    EXPECT_GE(previous, start);
    double previousSeconds = clock.loopSeconds();
    for (int i = 0; i < 5; ++i) {
        clock.halt();
        const uint32_t now = clock.readTickCounter();
        EXPECT_GT(now, previous);  // halt waits for the tick it aimed at
        EXPECT_GE(clock.loopSeconds(), previousSeconds);
        previous = now;
        previousSeconds = clock.loopSeconds();
    }
    // A lower bound only: real time runs on between halts, so more ticks than halts may pass.
    EXPECT_GE(clock.ticksSinceSpeedUp(), 5u);
}

// The sound card as master: each halt asks it for the next tick's moment and moves one tick,
// however long the master took; the time measured before carries on.
TEST(MasterClock, EachHaltWaitsForTheMasterAndMovesExactlyOneTick)
{
    HostClock clock(false);
    programDivisor(clock, 627);
    const double before = clock.loopSeconds();
    const uint32_t startTicks = clock.readTickCounter();
    std::vector<int64_t> asked;
    // The callback returns at once, so the master costs no time here. It holds a reference to the
    // vector, which must outlive the halts.
    clock.followMaster([&asked](int64_t periods) { asked.push_back(periods); });
    EXPECT_TRUE(clock.followsMaster());
    EXPECT_GE(clock.loopSeconds(), before);
    const double followedAt = clock.loopSeconds();
    for (uint32_t i = 1; i <= 4; ++i) {
        clock.halt();
        EXPECT_EQ(clock.readTickCounter(), startTicks + i);
        EXPECT_EQ(clock.readTickCounter(), startTicks + i);  // no time passes outside a halt
    }
    ASSERT_EQ(asked.size(), 4u);
    // The master is handed absolute positions, not durations: successive requests lie one divisor
    // apart.
    for (size_t i = 1; i < asked.size(); ++i)
        EXPECT_EQ(asked[i] - asked[i - 1], 627);
    EXPECT_DOUBLE_EQ(clock.loopSeconds(), asked.back() / InputHz);
    // The switch to the master can fall partway through a tick, so the first wait may be shorter
    // than 627 periods and four full ticks are the upper limit. The 1e-9 absorbs rounding.
    EXPECT_LT(clock.loopSeconds() - followedAt, 4 * 627 / InputHz + 1e-9);
}

} // namespace
