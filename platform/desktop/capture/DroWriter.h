#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/capture/SignalSafeFile.h"

// --dro: the register stream as a DOSBox raw OPL capture, version 2.0, for an OPL3 (both register
// sets). Delays are whole milliseconds of the loop's clock, taken from the absolute time so that
// rounding never adds up. The header is valid at once; its totals are filled in at the end, when a
// write fails (for what the file then holds) and by an emergency action on a signal.
struct DroWriter {
    // On failure returns nullptr and sets `error` to one line without the program's name (see WavWriter).
    static std::unique_ptr<DroWriter> create(const std::string& path, OutputPlacement placement, std::string& error);
    // A register write (0x000-0x1FF) at `seconds` on the loop's clock.
    void write(double seconds, uint16_t reg, uint8_t value);
    // Ends the capture at `seconds`: the last delay, then the header's totals; false when a write failed.
    bool finish(double seconds);
    ~DroWriter();

    uint32_t emittedMs = 0;
    SignalSafeFile file;

private:
    void delayUntil(double seconds);
    void emitPair(uint8_t code, uint8_t value);
    static bool patchTotals(const SignalSafeFile& file, uint64_t fileBytes, const SignalSafeFile::Totals& totals);
};
