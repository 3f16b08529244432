/*
 * Carries the player's port, memory and halt requests to the PC through the callbacks in
 * `machine`. Chip ports are moved to the card's base, and each data write is also reported as a
 * register and value. Timer writes are watched to learn when playback speed begins, which starts
 * the tick count and the loop timing. With a virtual clock, timer ports and the BIOS counter are
 * simulated, and halts advance the time.
 */
#include "platform/dos/DosMachine.h"

#include "platform/dos/DosPorts.h"
#include "platform/dos/start/DosStart.h"

namespace {

constexpr uint32_t BiosTickCounterAddress = 0x46C;
constexpr uint32_t BiosTicksPerDay = 0x1800B0;
constexpr uint16_t TimerDataPort = 0x40;
constexpr uint16_t TimerControlPort = 0x43;
constexpr uint16_t PlaybackDivisor = 627;
constexpr uint16_t FirstOplPort = 0x220;
constexpr uint16_t LastOplPort = 0x223;

bool isTimerPort(uint16_t port)
{
    return port >= TimerDataPort && port <= TimerControlPort;
}

bool isOplPort(uint16_t port)
{
    return port >= FirstOplPort && port <= LastOplPort;
}

// The card's port that one of the player's chip ports (0x220-0x223) stands for.
uint16_t cardPort(uint16_t oplBase, uint16_t port)
{
    // With a base of 0x388, port 0x222 becomes 0x38A.
    return static_cast<uint16_t>(oplBase + (port - FirstOplPort));
}

} // namespace

DosMachine::DosMachine(bool virtualClock, uint16_t oplBase) : virtualClock(virtualClock), oplBase(oplBase)
{
    machine.writePort = [this](uint16_t port, uint8_t value) { writePort(port, value); };
    machine.readPort = [this](uint16_t port) -> uint8_t {
        if (this->virtualClock && isTimerPort(port))
            return 0;
        if (isOplPort(port))
            return inPort(cardPort(this->oplBase, port));
        return inPort(port);
    };
    machine.readMemory32 = [this](uint32_t address) -> uint32_t {
        if (this->virtualClock && address == BiosTickCounterAddress)
            return virtualCounter;
        return *dosLinear<volatile uint32_t>(address);
    };
    machine.writeMemory32 = [this](uint32_t address, uint32_t value) {
        if (this->virtualClock) {
            // A virtual run leaves the real BIOS data as it found it.
            if (address == BiosTickCounterAddress)
                virtualCounter = value;
            return;
        }
        *dosLinear<volatile uint32_t>(address) = value;
    };
    machine.disableInterrupts = [] { ::disableInterrupts(); };
    machine.enableInterrupts = [] { ::enableInterrupts(); };
    machine.halt = [this] {
        if (this->virtualClock) {
            // A halt returns at once after adding a tick, so a loop that waits for the counter
            // still moves on.
            ++virtualCounter;
            if (spedUp)
                ++fastTicks;
            return;
        }
        haltUntilInterrupt();
        if (spedUp)
            noteWake();
    };
    machine.oplNeedsWriteDelays = true;
}

void DosMachine::writePort(uint16_t port, uint8_t value)
{
    if (isTimerPort(port)) {
        noteTimerWrite(port, value);
        if (!virtualClock)
            outPort(port, value);
        return;
    }
    if (!isOplPort(port)) {
        outPort(port, value);
        return;
    }
    outPort(cardPort(oplBase, port), value);
    // Even ports select an index, odd ports write its data. Index 0x05 at 0x222 and then a value
    // at 0x223 report register 0x105. Each set keeps its own index.
    const int set = (port - FirstOplPort) / 2;
    if ((port & 1) == 0)
        selectedIndex[set] = value;
    else if (registerWritten)
        registerWritten(static_cast<uint16_t>(set << 8 | selectedIndex[set]), value);
}

// The program writes the mode byte, then the divisor's low and high bytes.
void DosMachine::noteTimerWrite(uint16_t port, uint8_t value)
{
    if (port == TimerControlPort) {
        // A mode byte restarts the pair, so the next data byte is taken as the low one.
        writeHighNext = false;
        return;
    }
    if (port != TimerDataPort)
        return;
    if (!writeHighNext) {
        pendingLow = value;
        writeHighNext = true;
        return;
    }
    writeHighNext = false;
    // 627 arrives as 0x73 and then 0x02. Only the first such divisor sets the starting counter;
    // later ones leave the tick count running.
    const uint32_t divisor = pendingLow | value << 8;
    if (!virtualClock)
        dosTimerFast = divisor != 0;
    if (divisor == PlaybackDivisor && !spedUp) {
        spedUp = true;
        lastCounter = readCounter();
    }
}

uint32_t DosMachine::readCounter() const
{
    return virtualClock ? virtualCounter : *dosLinear<volatile uint32_t>(BiosTickCounterAddress);
}

void DosMachine::noteWake()
{
    const uint32_t now = readCounter();
    const uint32_t elapsed = now - lastWake;
    // The first halt has no earlier wake to compare with, and a counter that went backwards gives
    // a huge unsigned difference; both are left out. Waking at 100 and then 103 is one late
    // iteration with a lag of 2.
    if (timing.halts > 0 && elapsed >= 2 && elapsed < 0x80000000u) {
        ++timing.lateIterations;
        if (elapsed - 1 > timing.largestLagTicks)
            timing.largestLagTicks = elapsed - 1;
    }
    ++timing.halts;
    lastWake = now;
}

uint32_t DosMachine::ticksSinceSpeedUp()
{
    if (!spedUp || virtualClock)
        return fastTicks;
    // Adds what passed since the last call, so a midnight reset is noticed only if calls come more
    // often than once a day. From 0x1800A0 to 4, the sum is 4 + 16 = 20 ticks.
    const uint32_t now = readCounter();
    uint32_t elapsed = now - lastCounter;
    // The BIOS resets its counter at midnight.
    if (elapsed > 0x80000000u)
        elapsed = now + (lastCounter < BiosTicksPerDay ? BiosTicksPerDay - lastCounter : 0);
    fastTicks += elapsed;
    lastCounter = now;
    return fastTicks;
}
