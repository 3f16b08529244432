/*
 * Pushes a block into the ring piece by piece, trying again every millisecond while the ring is
 * full.
 */
#include "platform/desktop/midi/MidiInputThread.h"

#include <chrono>

bool handOver(SpscRing<uint8_t>& ring, const uint8_t* bytes, size_t size, const std::atomic<bool>& stopping)
{
    size_t done = 0;
    while (done < size) {
        done += ring.push(bytes + done, size - done);
        if (done == size)
            break;
        // Reached only with bytes left over, so a block that fits whole returns true even while
        // stopping.
        if (stopping.load(std::memory_order_acquire))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
