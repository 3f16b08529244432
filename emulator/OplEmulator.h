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
    // A core that the whole process shares keeps it for the calling thread over a run of calls
    // (taken before the first, given back after the last), so that another thread's player waits
    // once for the run rather than at every call. Empty for a core of its own.
    std::function<void()> holdTurn;
    std::function<void()> releaseTurn;
};

// Holds a shared core's turn for as long as it lives, when asked and the core has turns.
struct EmulatorTurn {
    EmulatorTurn(const OplEmulator& emulator, bool wanted)
        : held(wanted && emulator.holdTurn ? &emulator : nullptr)
    {
        if (held)
            held->holdTurn();
    }
    ~EmulatorTurn()
    {
        if (held)
            held->releaseTurn();
    }
    EmulatorTurn(const EmulatorTurn&) = delete;
    EmulatorTurn& operator=(const EmulatorTurn&) = delete;

    const OplEmulator* held;
};

// The exact core: Nuked OPL3's sound, sample for sample.
OplEmulator makeNukedEmulator(uint32_t sampleRateHz);
// Debian's own Nuked OPL3 (libadplug), the exact core's reference.
OplEmulator makeNukedReferenceEmulator(uint32_t sampleRateHz);
// The DOSBox-derived core ("fast").
OplEmulator makeFastEmulator(uint32_t sampleRateHz);
