/*
 * Lets a thread sleep until a 32-bit word differs from an expected value or time runs out, and
 * wakes one sleeper.
 */
#include "platform/desktop/sound/WordWait.h"

#include <windows.h>

#include <synchapi.h>

// Windows 8's futex: WaitOnAddress, woken by WakeByAddressSingle.
void waitForWordChange(std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout)
{
    // Rounded up, so 0.3 ms waits 1 ms rather than 0; the cap stays below INFINITE.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    WaitOnAddress(reinterpret_cast<volatile void*>(&word), &expected, sizeof expected,
                  static_cast<DWORD>(ms < 0 ? 0 : ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
}

void wakeWordWaiter(std::atomic<uint32_t>& word)
{
    WakeByAddressSingle(reinterpret_cast<void*>(&word));
}
