#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/capture/SignalSafeFile.h"

// A 16-bit stereo PCM WAV file. Its header is valid from the moment it is created; the sizes are
// filled in when it is finished, when a write fails (for what the file then holds), and by an
// emergency action on a fatal signal.
struct WavWriter {
    static constexpr size_t HeaderBytes = 44;
    static constexpr uint32_t FrameBytes = 4;  // two 16-bit samples

    // On failure returns nullptr and sets `error` to one line without the program's name: "cannot create 'FILE':
    // reason", or "FILE: reason" when not even the header could be written.
    static std::unique_ptr<WavWriter> create(const std::string& path, uint32_t sampleRateHz, OutputPlacement placement,
                                             std::string& error);
    // Interleaved left/right samples.
    void writeFrames(const int16_t* samples, size_t frameCount);
    // The sizes, the close (and the rename into place); false when a write failed (file.failureText() says why).
    bool finish() { return file.finish(); }
    ~WavWriter() { finish(); }

    uint32_t sampleRateHz = 0;
    uint64_t dataBytes = 0;
    SignalSafeFile file;

private:
    static bool patchSizes(const SignalSafeFile& file, uint64_t fileBytes, const SignalSafeFile::Totals& totals);
};
