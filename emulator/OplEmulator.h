#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// An emulated OPL3: register writes in, 16-bit stereo samples out at the rate it was made for.
// The cores differ only in sound and speed.
struct OplEmulator {
    std::function<void(uint16_t reg, uint8_t value)> writeRegister;  // 9-bit register
    // Fills `frames` frames of interleaved left/right samples.
    std::function<void(int16_t* samples, size_t frames)> generate;
};

// The Nuked OPL3 core: exact, slower.
OplEmulator makeNukedEmulator(uint32_t sampleRateHz);
// The DOSBox-derived core ("fast").
OplEmulator makeFastEmulator(uint32_t sampleRateHz);
