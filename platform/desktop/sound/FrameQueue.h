#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The frames between the emulator and a sound device: the loop's thread pushes, the device's
// thread takes. What the device has taken of the queue is the master clock of live playback, so
// the queue never drops a frame and never makes one up; when it runs dry the device gets
// silence that is not counted as taken, and the episode is counted as a stall. The device's side
// never waits or locks: the counters are atomic, and the loop sleeps on a futex that the device
// wakes after each take.
struct FrameQueue {
    explicit FrameQueue(size_t capacityFrames);

    // Loop side. Interleaved left/right samples; returns the frames that fitted.
    size_t push(const int16_t* samples, size_t frameCount);
    uint64_t framesTaken() const;
    uint64_t framesPushed() const;
    uint32_t stalls() const;
    // Returns once more than `frames` frames have been taken, or after `timeoutMs`.
    void waitUntilTakenBeyond(uint64_t frames, uint32_t timeoutMs);
    // From now on an empty queue is the end of the sound, not a stall.
    void finish();

    // Device side: fills `frameCount` frames, with silence where the queue has none.
    void take(int16_t* samples, size_t frameCount);

private:
    std::vector<int16_t> ring;  // capacity x 2 samples
    size_t capacity;
    std::atomic<uint64_t> pushed{0};
    std::atomic<uint64_t> takenFrames{0};
    std::atomic<uint32_t> takes{0};  // the futex word: one more after each take
    std::atomic<uint32_t> stallCount{0};
    bool starving = false;  // the device's own
    std::atomic<bool> finished{false};
};
