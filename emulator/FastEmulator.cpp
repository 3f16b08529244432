#include <memory>
#include <mutex>

#include "emulator/OplEmulator.h"

#include <adplug/woodyopl.h>

namespace {

// The core keeps its tables and per-sample scratch at file scope, for the rate of the last chip
// made: chips of one process take turns.
std::mutex fastCoreTurn;

} // namespace

// The DOSBox-derived core of Debian's adplug library, used directly rather than through the
// library's player-facing wrapper class.
OplEmulator makeFastEmulator(uint32_t sampleRateHz)
{
    auto chip = std::make_shared<OPLChipClass>();
    {
        const std::lock_guard<std::mutex> turn(fastCoreTurn);
        chip->adlib_init(sampleRateHz, 2, 2);  // stereo, 16-bit
    }
    OplEmulator emulator;
    emulator.writeRegister = [chip](uint16_t reg, uint8_t value) {
        const std::lock_guard<std::mutex> turn(fastCoreTurn);
        chip->adlib_write(reg, value);
    };
    emulator.generate = [chip](int16_t* samples, size_t frames) {
        const std::lock_guard<std::mutex> turn(fastCoreTurn);
        chip->adlib_getsample(samples, static_cast<Bits>(frames));
    };
    return emulator;
}
