#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sound card through SDL2's audio queue, fed from the playback loop's thread. The card's
// clock and the loop's drift apart: the queue is kept between a low mark (below it, silence is
// added so the card never starves) and a high mark (above it, new sound is dropped), so the
// delay between a register write and hearing it stays bounded.
struct SdlAudioOutput {
    // No device (no sound server, CI): returns nullptr and sets `notice` to one line.
    static std::unique_ptr<SdlAudioOutput> open(uint32_t sampleRateHz, std::string& notice);
    // Interleaved left/right samples at the rate given to open.
    void queue(const int16_t* samples, size_t frameCount);
    uint32_t queuedFrames() const;
    ~SdlAudioOutput();

    uint32_t device = 0;
    uint32_t sampleRateHz = 0;
    uint32_t lowFrames = 0;     // below this the card is about to starve
    uint32_t primeFrames = 0;   // what a starving queue is filled up to with silence
    uint32_t highFrames = 0;    // the most the queue may hold
    uint32_t batchFrames = 0;   // sound is handed to SDL in pieces of about this size
    uint64_t droppedFrames = 0;
    uint64_t paddedFrames = 0;
    std::vector<int16_t> pending;

private:
    void submit();
};
