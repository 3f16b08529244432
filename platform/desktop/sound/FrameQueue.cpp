/*
 * Passes stereo frames from one pushing thread to one taking thread through a ring addressed by
 * two running totals. The difference of the totals is the fill level, and each total modulo the
 * capacity is a position in the ring. Each side copies first and then stores its own total with
 * release, which the other reads with acquire, so samples or free room are announced only once the
 * copy is finished.
 */
#include "platform/desktop/sound/FrameQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/desktop/sound/WordWait.h"

// At least one frame, since positions are taken modulo the capacity.
FrameQueue::FrameQueue(size_t capacityFrames) : ring(2 * std::max<size_t>(capacityFrames, 1)), capacity(std::max<size_t>(capacityFrames, 1))
{
}

size_t FrameQueue::push(const int16_t* samples, size_t frameCount)
{
    const uint64_t start = pushed.load(std::memory_order_relaxed);
    // The device may take more after this read, so the room can be understated but never
    // overstated.
    const size_t room = capacity - static_cast<size_t>(start - takenFrames.load(std::memory_order_acquire));
    const size_t frames = std::min(frameCount, room);
    // At most two pieces: with capacity 100, start 290 and 30 frames, 10 go to position 90 and 20
    // to position 0.
    for (size_t done = 0; done < frames;) {
        const size_t at = static_cast<size_t>((start + done) % capacity);
        const size_t piece = std::min(frames - done, capacity - at);
        std::memcpy(&ring[2 * at], samples + 2 * done, piece * 2 * sizeof(int16_t));
        done += piece;
    }
    pushed.store(start + frames, std::memory_order_release);
    return frames;
}

uint64_t FrameQueue::framesTaken() const
{
    return takenFrames.load(std::memory_order_acquire);
}

uint64_t FrameQueue::framesPushed() const
{
    return pushed.load(std::memory_order_acquire);
}

uint32_t FrameQueue::stalls() const
{
    return stallCount.load(std::memory_order_relaxed);
}

void FrameQueue::waitUntilTakenBeyond(uint64_t frames, uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The word first: a take after this read changes it, so the wait below cannot miss it.
        const uint32_t seen = takes.load(std::memory_order_acquire);
        if (takenFrames.load(std::memory_order_acquire) > frames)
            return;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            return;
        waitForWordChange(takes, seen, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
}

void FrameQueue::finish()
{
    finished.store(true, std::memory_order_release);
}

void FrameQueue::take(int16_t* samples, size_t frameCount)
{
    const uint64_t start = takenFrames.load(std::memory_order_relaxed);
    const size_t frames = std::min(frameCount, static_cast<size_t>(pushed.load(std::memory_order_acquire) - start));
    for (size_t done = 0; done < frames;) {
        const size_t at = static_cast<size_t>((start + done) % capacity);
        const size_t piece = std::min(frames - done, capacity - at);
        std::memcpy(samples + 2 * done, &ring[2 * at], piece * 2 * sizeof(int16_t));
        done += piece;
    }
    // Stored before `takes` goes up, so a waiter that sees the new word also sees the new total.
    takenFrames.store(start + frames, std::memory_order_release);
    // One stall per episode, however many periods the device goes without.
    const bool ranDry = frames < frameCount && !finished.load(std::memory_order_acquire);
    if (ranDry && !starving)
        stallCount.fetch_add(1, std::memory_order_relaxed);
    // A take that is filled whole ends the episode, so the next shortage counts again.
    starving = ranDry;
    takes.fetch_add(1, std::memory_order_release);
    wakeWordWaiter(takes);
    std::fill(samples + 2 * frames, samples + 2 * frameCount, int16_t{0});
}
