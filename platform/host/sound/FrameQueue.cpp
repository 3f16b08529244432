/*
 * Carries 16-bit stereo frames from a caller of push to a caller of take through a ring guarded by
 * one mutex. Two running totals give the positions: pushed minus takenFrames is the fill level,
 * and each total modulo the capacity is a place in the ring. take signals after every call, so a
 * producer can sleep in waitUntilTakenBeyond until enough has been consumed.
 */
#include "platform/host/sound/FrameQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

FrameQueue::FrameQueue(size_t capacityFrames) : ring(2 * std::max<size_t>(capacityFrames, 1)), capacity(std::max<size_t>(capacityFrames, 1))
{
}

size_t FrameQueue::push(const int16_t* samples, size_t frameCount)
{
    std::lock_guard<std::mutex> guard(lock);
    const size_t room = capacity - static_cast<size_t>(pushed - takenFrames);
    const size_t frames = std::min(frameCount, room);
    for (size_t done = 0; done < frames;) {
        // With capacity 4, pushed at 6 and 3 frames to store, the first piece puts 2 frames at
        // slot 2 and the second puts 1 at slot 0.
        const size_t at = static_cast<size_t>((pushed + done) % capacity);
        const size_t piece = std::min(frames - done, capacity - at);
        std::memcpy(&ring[2 * at], samples + 2 * done, piece * 2 * sizeof(int16_t));
        done += piece;
    }
    pushed += frames;
    return frames;
}

uint64_t FrameQueue::framesTaken() const
{
    std::lock_guard<std::mutex> guard(lock);
    return takenFrames;
}

uint64_t FrameQueue::framesPushed() const
{
    std::lock_guard<std::mutex> guard(lock);
    return pushed;
}

uint32_t FrameQueue::stalls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return stallCount;
}

void FrameQueue::waitUntilTakenBeyond(uint64_t frames, uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock);
    taken.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return takenFrames > frames; });
}

void FrameQueue::finish()
{
    std::lock_guard<std::mutex> guard(lock);
    // From here on an empty queue is the expected end: take still pads with silence but counts no
    // stall.
    finished = true;
}

void FrameQueue::take(int16_t* samples, size_t frameCount)
{
    size_t frames = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        frames = std::min(frameCount, static_cast<size_t>(pushed - takenFrames));
        for (size_t done = 0; done < frames;) {
            const size_t at = static_cast<size_t>((takenFrames + done) % capacity);
            const size_t piece = std::min(frames - done, capacity - at);
            std::memcpy(samples + 2 * done, &ring[2 * at], piece * 2 * sizeof(int16_t));
            done += piece;
        }
        takenFrames += frames;
        // One stall per episode, however many periods the device goes without.
        const bool ranDry = frames < frameCount && !finished;
        if (ranDry && !starving)
            ++stallCount;
        starving = ranDry;
    }
    // Signalled after the lock is released, so the woken thread need not block on it at once.
    taken.notify_one();
    std::fill(samples + 2 * frames, samples + 2 * frameCount, int16_t{0});
}
