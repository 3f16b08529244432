#include "platform/desktop/sound/WordWait.h"

#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The futex calls on a 32-bit atomic word (std::atomic<uint32_t> is one on Linux).
void waitForWordChange(std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout)
{
    timespec wait{static_cast<time_t>(timeout.count() / 1000000000), static_cast<long>(timeout.count() % 1000000000)};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &wait, nullptr, 0);
}

void wakeWordWaiter(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
