#pragma once
#include <cstdint>
#include <functional>

#include "platform/Machine.h"

// The PC the program runs on: the ports, the first megabyte through the start-up's mapping, the
// interrupt flag and HLT. With a virtual clock the interval timer is left alone and the BIOS
// counter is a count of halts, one tick each: nothing waits, and the chip is still written.
// The player writes the chip at 0x220-0x223; they reach the card's four ports from `oplBase` on.
struct DosMachine {
    DosMachine(bool virtualClock, uint16_t oplBase);
    DosMachine(const DosMachine&) = delete;
    DosMachine& operator=(const DosMachine&) = delete;

    Machine machine;
    // Every register write the chip takes (a 9-bit register and its value), for the register log.
    std::function<void(uint16_t reg, uint8_t value)> registerWritten;
    // Whether the timer runs at the playback rate, set by the program through the timer's ports.
    bool timerSpedUp() const { return spedUp; }
    // Ticks of the BIOS counter since the timer was sped up (0 before), midnight wraps counted.
    uint32_t ticksSinceSpeedUp();

    // How the real-time loop kept up: halts while the timer ran fast, those that woke more than
    // one tick after the previous wake (the iteration between them outlasted its tick), and the
    // most ticks an iteration was late.
    struct LoopTiming {
        uint32_t halts = 0;
        uint32_t lateIterations = 0;
        uint32_t largestLagTicks = 0;
    };
    const LoopTiming& loopTiming() const { return timing; }

private:
    void writePort(uint16_t port, uint8_t value);
    uint32_t readCounter() const;
    void noteTimerWrite(uint16_t port, uint8_t value);
    void noteWake();

    bool virtualClock;
    uint16_t oplBase;
    uint32_t virtualCounter = 0;
    uint8_t selectedIndex[2] = {};
    bool writeHighNext = false;
    uint8_t pendingLow = 0;
    bool spedUp = false;
    uint32_t lastCounter = 0;
    uint32_t fastTicks = 0;
    LoopTiming timing;
    uint32_t lastWake = 0;
};
