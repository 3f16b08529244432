#include "emulator/OplEmulator.h"

// The exact sound. Computed by Debian's Nuked OPL3 until the project's own core takes its place.
OplEmulator makeNukedEmulator(uint32_t sampleRateHz)
{
    return makeNukedReferenceEmulator(sampleRateHz);
}
