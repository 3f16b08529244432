#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/capture/SignalSafeFile.h"

// --vgm: the register stream as a VGM file for one YMF262. Waits are 44100 Hz samples counted
// from the absolute time of the loop's clock, so that rounding never adds up, and are at least a
// millisecond long. The header is valid
// at once; the end marker and the totals are written at the end and by an emergency action on a
// signal.
struct VgmWriter {
    static constexpr uint32_t SampleRateHz = 44100;
    static constexpr uint32_t Ymf262ClockHz = 14318180;
    static constexpr size_t HeaderBytes = 0x100;

    static std::unique_ptr<VgmWriter> create(const std::string& path, std::string& error);
    // A register write (0x000-0x1FF) at `seconds` on the loop's clock.
    void write(double seconds, uint16_t reg, uint8_t value);
    // Ends the capture at `seconds`: the last wait, the end marker, then the header's totals.
    void finish(double seconds);
    ~VgmWriter();

    uint64_t emittedSamples = 0;
    SignalSafeFile file;

private:
    // Not `exact`: a gap below a millisecond is left for a later wait.
    void waitUntil(double seconds, bool exact);
    void emit(const uint8_t* bytes, size_t count, bool ended = false);
    void patchTotals(uint64_t fileBytes, uint64_t totalSamples) const;
    static void emergencyFinish(void* self);
};
