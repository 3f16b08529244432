#include <memory>

#include "emulator/Opl3Chip.h"
#include "emulator/OplEmulator.h"

// The exact sound, computed by the project's own core (emulator/Opl3Chip.h).
OplEmulator makeNukedEmulator(uint32_t sampleRateHz)
{
    auto chip = std::make_shared<opl3::Chip>();
    chip->reset(sampleRateHz);
    OplEmulator emulator;
    emulator.writeRegister = [chip](uint16_t reg, uint8_t value) { chip->write(reg, value); };
    emulator.generate = [chip](int16_t* samples, size_t frames) { chip->generate(samples, frames); };
    return emulator;
}
