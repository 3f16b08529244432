#include <memory>
#include <mutex>
#include <vector>

#include "emulator/OplEmulator.h"

#include <adplug/woodyopl.h>

namespace {

// The core keeps its tables and per-sample scratch at file scope, for the rate of the last chip
// made: chips of one process take turns. Recursive: a thread that holds the turn over a run of
// calls takes it again at each call.
std::recursive_mutex fastCoreTurn;

// Writes wait for the chip's next turn, so that a turn is taken once per generated block rather
// than once per write; a long run of writes without sound (a seek) is applied in turns this long.
constexpr size_t MaxWaitingWrites = 4096;

struct FastChip {
    OPLChipClass core;
    struct Write {
        uint16_t reg;
        uint8_t value;
    };
    std::vector<Write> waiting;

    // Called with the turn taken.
    void applyWaiting()
    {
        for (const Write& write : waiting)
            core.adlib_write(write.reg, write.value);
        waiting.clear();
    }
};

} // namespace

// The DOSBox-derived core of Debian's adplug library, used directly rather than through the
// library's player-facing wrapper class.
OplEmulator makeFastEmulator(uint32_t sampleRateHz)
{
    auto chip = std::make_shared<FastChip>();
    chip->waiting.reserve(MaxWaitingWrites);
    {
        const std::lock_guard<std::recursive_mutex> turn(fastCoreTurn);
        chip->core.adlib_init(sampleRateHz, 2, 2);  // stereo, 16-bit
    }
    OplEmulator emulator;
    emulator.writeRegister = [chip](uint16_t reg, uint8_t value) {
        chip->waiting.push_back({reg, value});
        if (chip->waiting.size() == MaxWaitingWrites) {
            const std::lock_guard<std::recursive_mutex> turn(fastCoreTurn);
            chip->applyWaiting();
        }
    };
    emulator.generate = [chip](int16_t* samples, size_t frames) {
        const std::lock_guard<std::recursive_mutex> turn(fastCoreTurn);
        chip->applyWaiting();
        chip->core.adlib_getsample(samples, static_cast<Bits>(frames));
    };
    emulator.holdTurn = [] { fastCoreTurn.lock(); };
    emulator.releaseTurn = [] { fastCoreTurn.unlock(); };
    return emulator;
}
