#include "platform/desktop/sound/HostClock.h"

#include <ctime>
#include <utility>

namespace {

constexpr int64_t NsPerSecond = 1000000000;
constexpr int64_t InputHz = static_cast<int64_t>(HostClock::InputClockHz);
constexpr uint16_t TimerDataPort = 0x40;
constexpr uint16_t TimerControlPort = 0x43;

int64_t nowNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

// Whole seconds and the rest are converted apart, so that the products stay far from 64 bits
// however long the program runs.
int64_t periodsFromNs(int64_t ns)
{
    return ns / NsPerSecond * InputHz + ns % NsPerSecond * InputHz / NsPerSecond;
}

// The first nanosecond at which periodsFromNs reaches `periods` (periods >= 0).
int64_t nsFromPeriods(int64_t periods)
{
    const int64_t rest = periods % InputHz;
    return periods / InputHz * NsPerSecond + (rest * NsPerSecond + InputHz - 1) / InputHz;
}

// Input-clock periods since local midnight, the count a BIOS would have ticked away at 18.2 Hz.
int64_t periodsSinceLocalMidnight()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    if (!localtime_r(&seconds, &local))
        return 0;
    const int64_t secondsToday = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return periodsFromNs(secondsToday * NsPerSecond + now.tv_nsec);
}

} // namespace

HostClock::HostClock(bool virtualTime) : virtualTime(virtualTime)
{
    if (virtualTime)
        return;
    startNs = nowNs(CLOCK_MONOTONIC);
    const int64_t sinceMidnight = periodsSinceLocalMidnight();
    tickCounter = static_cast<uint32_t>(sinceMidnight / FullCountPeriods);
    countStartPeriod = -(sinceMidnight % FullCountPeriods);
}

int64_t HostClock::periodsNow() const
{
    if (virtualTime || master)
        return virtualPeriods;
    return periodsFromNs(nowNs(CLOCK_MONOTONIC) - startNs);
}

uint64_t HostClock::ticksDueAt(int64_t periods) const
{
    if (periods <= countStartPeriod)
        return 0;
    return static_cast<uint64_t>(periods - countStartPeriod) / divisor;
}

void HostClock::catchUpTo(int64_t periods)
{
    const uint64_t ticks = ticksDueAt(periods);
    countStartPeriod += static_cast<int64_t>(ticks * divisor);
    // Both counters wrap like the 32-bit BIOS field; the host never resets them at midnight.
    tickCounter += static_cast<uint32_t>(ticks);
    if (spedUp)
        fastTicks += static_cast<uint32_t>(ticks);
}

// Ticks due at the old rate are counted first; the new count then starts a full period from
// now, as the timer reloads it.
void HostClock::loadDivisor(uint32_t count)
{
    const int64_t now = periodsNow();
    catchUpTo(now);
    divisor = count == 0 ? FullCountPeriods : count;
    countStartPeriod = now;
    if (divisor == PlaybackDivisor)
        spedUp = true;
}

uint16_t HostClock::currentCount() const
{
    const int64_t now = periodsNow();
    const uint64_t intoCount = now <= countStartPeriod ? 0 : static_cast<uint64_t>(now - countStartPeriod) % divisor;
    // Counts down from the divisor to 1; the full count of 65536 reads as 0.
    return static_cast<uint16_t>(divisor - intoCount);
}

void HostClock::writePort(uint16_t port, uint8_t value)
{
    if (port == TimerControlPort) {
        if (value >> 6 != 0)
            return;  // channels 1 and 2 and the read-back command do not move the tick counter
        const uint8_t access = (value >> 4) & 3;
        if (access == 0) {
            // Latch command: a later latch is ignored until the latched count has been read.
            if (!latched) {
                latchedCount = currentCount();
                latched = true;
                readHighNext = false;
            }
            return;
        }
        accessMode = access;
        writeHighNext = false;
        readHighNext = false;
        latched = false;
        return;
    }
    if (port != TimerDataPort)
        return;
    switch (accessMode) {
    case 1:
        loadDivisor(value);
        break;
    case 2:
        loadDivisor(static_cast<uint32_t>(value) << 8);
        break;
    default:
        if (!writeHighNext) {
            pendingLow = value;
            writeHighNext = true;
        } else {
            loadDivisor(pendingLow | static_cast<uint32_t>(value) << 8);
            writeHighNext = false;
        }
        break;
    }
}

uint8_t HostClock::readPort(uint16_t port)
{
    if (port != TimerDataPort)
        return 0xFF;
    const uint16_t count = latched ? latchedCount : currentCount();
    bool high = false;
    bool done = true;
    switch (accessMode) {
    case 1:
        break;
    case 2:
        high = true;
        break;
    default:
        high = readHighNext;
        readHighNext = !readHighNext;
        done = !readHighNext;
        break;
    }
    if (done)
        latched = false;
    return static_cast<uint8_t>(high ? count >> 8 : count & 0xFF);
}

uint32_t HostClock::readTickCounter()
{
    catchUpTo(periodsNow());
    return tickCounter;
}

void HostClock::writeTickCounter(uint32_t value)
{
    catchUpTo(periodsNow());
    tickCounter = value;
}

void HostClock::halt()
{
    catchUpTo(periodsNow());
    const int64_t nextTick = countStartPeriod + divisor;
    if (virtualTime || master) {
        if (master)
            master(nextTick);
        virtualPeriods = nextTick;
        catchUpTo(nextTick);
        return;
    }
    // An absolute deadline: time spent since the tick was due is not waited again, and a
    // deadline already past returns at once.
    const int64_t deadlineNs = startNs + nsFromPeriods(nextTick);
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / NsPerSecond);
    deadline.tv_nsec = static_cast<long>(deadlineNs % NsPerSecond);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

void HostClock::followMaster(std::function<void(int64_t periods)> awaitPeriods)
{
    // The time so far carries on, rounded up to a whole period so that it never reads earlier.
    virtualPeriods = virtualTime || master ? periodsNow() : periodsNow() + 1;
    master = std::move(awaitPeriods);
}

double HostClock::secondsOf(int64_t periods)
{
    return static_cast<double>(periods) / static_cast<double>(InputClockHz);
}

double HostClock::loopSeconds() const
{
    if (virtualTime || master)
        return secondsOf(virtualPeriods);
    return static_cast<double>(nowNs(CLOCK_MONOTONIC) - startNs) / static_cast<double>(NsPerSecond);
}

uint32_t HostClock::ticksSinceSpeedUp() const
{
    if (!spedUp)
        return 0;
    return fastTicks + static_cast<uint32_t>(ticksDueAt(periodsNow()));
}
