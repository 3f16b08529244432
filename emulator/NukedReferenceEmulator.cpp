#include <memory>

#include "emulator/OplEmulator.h"

extern "C" {
#include <adplug/nukedopl.h>
}

OplEmulator makeNukedReferenceEmulator(uint32_t sampleRateHz)
{
    auto chip = std::make_shared<opl3_chip>();
    OPL3_Reset(chip.get(), sampleRateHz);
    OplEmulator emulator;
    emulator.writeRegister = [chip](uint16_t reg, uint8_t value) { OPL3_WriteReg(chip.get(), reg, value); };
    // The resampled call runs the chip at its own 49716 Hz and interpolates to the asked rate.
    emulator.generate = [chip](int16_t* samples, size_t frames) {
        for (size_t i = 0; i < frames; ++i)
            OPL3_GenerateResampled(chip.get(), samples + 2 * i);
    };
    return emulator;
}
