#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/sound/FrameQueue.h"

struct HostOpl;
struct SdlAudioOutput;

// What live playback needs of a sound device: the SDL card in the program, fakes in tests.
struct SoundDevice {
    uint32_t periodFrames = 0;  // what the device takes at a time
    std::function<void(FrameQueue& queue)> start;
    // Returns once the device has taken more than `taken` frames of the queue, or after a while.
    std::function<void(FrameQueue& queue, uint64_t taken)> awaitTake;
};

// Live playback on a sound device, whose clock is the master clock of the program: the host's
// timer reaches a moment once the device has taken the frames up to it, less the latency of
// the queue. The emulator renders in blocks, when the loop has done every tick that is due.
struct LiveSound {
    static constexpr uint32_t DefaultLatencyMs = 50;

    // The sound card for `opl`'s emulator; nullptr and one line in `notice` when there is none.
    static std::unique_ptr<LiveSound> open(HostOpl& opl, uint32_t latencyMs, std::string& notice);
    LiveSound(HostOpl& opl, SoundDevice device, uint32_t latencyFrames);
    ~LiveSound();
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    // The host clock's master: returns once the device's clock has reached `periods` (of the
    // timer's input clock since the clock started).
    void awaitPeriods(int64_t periods);
    // At the end: the sound made so far reaches the device, which plays it out.
    void drain();
    uint32_t stalls() const { return queue.stalls(); }

    HostOpl& opl;
    SoundDevice device;
    uint32_t latencyFrames;
    FrameQueue queue;
    bool started = false;
    std::unique_ptr<SdlAudioOutput> card;  // closed before the queue goes
};
