#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/capture/SignalSafeFile.h"

// A 16-bit stereo PCM WAV file. Its header is valid from the moment it is created; the sizes are
// filled in when it is finished, and by an emergency action on a fatal signal.
struct WavWriter {
    static constexpr size_t HeaderBytes = 44;
    static constexpr uint32_t FrameBytes = 4;  // two 16-bit samples

    // On failure returns nullptr and sets `error` to one line.
    static std::unique_ptr<WavWriter> create(const std::string& path, uint32_t sampleRateHz, std::string& error);
    // Interleaved left/right samples.
    void writeFrames(const int16_t* samples, size_t frameCount);
    ~WavWriter();

    uint32_t sampleRateHz = 0;
    uint64_t dataBytes = 0;
    SignalSafeFile file;

private:
    void patchSizes(uint64_t fileBytes) const;
    static void emergencyFinish(void* self);
};
