#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct FrameQueue;

// The sound card through SDL2: the card's audio thread takes the frames it needs from a queue,
// at the card's own pace. Opened paused; nothing is taken before start.
struct SdlAudioOutput {
    // No device (no sound server, CI): returns nullptr and sets `notice` to one line.
    static std::unique_ptr<SdlAudioOutput> open(uint32_t sampleRateHz, uint32_t wantedPeriodFrames, std::string& notice);
    // The queue must outlive the output; set before start.
    void start(FrameQueue& source);
    // Or the card's thread makes its frames itself: `fill` gets interleaved frames to fill and
    // must not wait, lock or allocate.
    void start(std::function<void(int16_t* samples, size_t frameCount)> fill);
    ~SdlAudioOutput();

    uint32_t device = 0;
    uint32_t periodFrames = 0;  // what the card takes at a time
    FrameQueue* queue = nullptr;
    std::function<void(int16_t* samples, size_t frameCount)> maker;

private:
    static void fill(void* self, uint8_t* stream, int bytes);
};
