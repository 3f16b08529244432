#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/capture/SignalSafeFile.h"

// --dro: the register stream as a DOSBox raw OPL capture, version 2.0, for an OPL3 (both register
// sets). Delays are whole milliseconds of the loop's clock, taken from the absolute time so that
// rounding never adds up. The header is valid at once; its totals are filled in at the end and by
// an emergency action on a signal.
struct DroWriter {
    static std::unique_ptr<DroWriter> create(const std::string& path, std::string& error);
    // A register write (0x000-0x1FF) at `seconds` on the loop's clock.
    void write(double seconds, uint16_t reg, uint8_t value);
    // Ends the capture at `seconds`: the last delay, then the header's totals.
    void finish(double seconds);
    ~DroWriter();

    uint32_t emittedMs = 0;
    SignalSafeFile file;

private:
    void delayUntil(double seconds);
    void emitPair(uint8_t code, uint8_t value);
    void patchTotals(uint64_t fileBytes, uint32_t totalMs) const;
    static void emergencyFinish(void* self);
};
