#pragma once
#include <cstdint>
#include <functional>

// The PC's interval timer (channel 0) and the BIOS tick counter that its interrupt advances, on
// the host's clock. Time is counted in periods of the timer's input clock, so that a tick count
// stays exact across any number of rate changes. With a virtual clock every halt jumps straight
// to the next tick: runs are deterministic and take no real time. A clock that follows a master
// (the sound card) does the same, but each halt first waits for the master to reach the tick.
struct HostClock {
    static constexpr uint64_t InputClockHz = 1193182;
    static constexpr uint32_t FullCountPeriods = 65536;  // what a divisor of 0 means
    static constexpr uint32_t PlaybackDivisor = 627;

    explicit HostClock(bool virtualTime);

    void writePort(uint16_t port, uint8_t value);  // 0x43 mode byte, 0x40 divisor bytes (low then high)
    uint8_t readPort(uint16_t port);
    uint32_t readTickCounter();                    // the BIOS counter at 0x46C
    void writeTickCounter(uint32_t value);
    // Until the next tick. A signal cuts a real wait short, like any other interrupt would.
    void halt();
    // From now on time moves only in halts, a tick at a time, and `awaitPeriods` (periods since
    // construction) holds each halt until its tick is due.
    void followMaster(std::function<void(int64_t periods)> awaitPeriods);
    bool followsMaster() const { return static_cast<bool>(master); }
    bool spedUpOnce() const { return spedUp; }  // the divisor 627 has been set
    static double secondsOf(int64_t periods);
    double loopSeconds() const;           // time since construction: real, or virtual in --fast
    uint32_t ticksSinceSpeedUp() const;   // counter ticks since the divisor 627 was first set; 0 before

private:
    int64_t periodsNow() const;  // input-clock periods since construction
    uint64_t ticksDueAt(int64_t periods) const;
    void catchUpTo(int64_t periods);
    void loadDivisor(uint32_t count);
    uint16_t currentCount() const;

    bool virtualTime;
    std::function<void(int64_t periods)> master;
    int64_t startNs = 0;          // CLOCK_MONOTONIC at construction (real clock)
    int64_t virtualPeriods = 0;   // the virtual clock's time

    uint32_t divisor = FullCountPeriods;
    int64_t countStartPeriod = 0;  // the period at which the running count began (last tick or reload)
    uint32_t tickCounter = 0;
    bool spedUp = false;
    uint32_t fastTicks = 0;

    // The channel's byte sequencing: access mode 1 low byte only, 2 high byte only, 3 low then high.
    uint8_t accessMode = 3;
    bool writeHighNext = false;
    uint8_t pendingLow = 0;
    bool readHighNext = false;
    bool latched = false;
    uint16_t latchedCount = 0;
};
