#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/capture/SignalSafeFile.h"

// --vgm: the register stream as a VGM file for one YMF262. Waits are 44100 Hz samples counted
// from the absolute time of the loop's clock, so that rounding never adds up, and are at least a
// millisecond long. The header is valid at once, and the end marker follows the last command on
// disk after every flush; the totals are written at the end, when a write fails (for what the
// file then holds) and by an emergency action on a signal.
struct VgmWriter {
    static constexpr uint32_t SampleRateHz = 44100;
    static constexpr uint32_t Ymf262ClockHz = 14318180;
    static constexpr size_t HeaderBytes = 0x100;

    // On failure returns nullptr and sets `error` to one line without the program's name (see WavWriter).
    static std::unique_ptr<VgmWriter> create(const std::string& path, OutputPlacement placement, std::string& error);
    // A register write (0x000-0x1FF) at `seconds` on the loop's clock.
    void write(double seconds, uint16_t reg, uint8_t value);
    // Ends the capture at `seconds`: the last wait, the end marker, then the header's totals; false when a write
    // failed.
    bool finish(double seconds);
    ~VgmWriter();

    uint64_t emittedSamples = 0;
    SignalSafeFile file;

private:
    // Not `exact`: a gap below a millisecond is left for a later wait.
    void waitUntil(double seconds, bool exact);
    void emit(const uint8_t* bytes, size_t count);
    static bool patchTotals(const SignalSafeFile& file, uint64_t fileBytes, const SignalSafeFile::Totals& totals);
};
