#include <memory>

#include "platform/host/OplEmulator.h"

#include <adplug/woodyopl.h>

// The DOSBox-derived core of Debian's adplug library, used directly rather than through the
// library's player-facing wrapper class.
OplEmulator makeFastEmulator(uint32_t sampleRateHz)
{
    auto chip = std::make_shared<OPLChipClass>();
    chip->adlib_init(sampleRateHz, 2, 2);  // stereo, 16-bit
    OplEmulator emulator;
    emulator.writeRegister = [chip](uint16_t reg, uint8_t value) { chip->adlib_write(reg, value); };
    emulator.generate = [chip](int16_t* samples, size_t frames) {
        chip->adlib_getsample(samples, static_cast<Bits>(frames));
    };
    return emulator;
}
