/*
 * Hands the choice and sample rate to the matching core's factory.
 */
#include "emulator/EmulatorChoice.h"

OplEmulator makeEmulator(EmulatorChoice choice, uint32_t sampleRateHz)
{
    switch (choice) {
    case EmulatorChoice::Fast:
        return makeFastEmulator(sampleRateHz);
    case EmulatorChoice::NukedReference:
        return makeNukedReferenceEmulator(sampleRateHz);
    case EmulatorChoice::Nuked:
        break;
    }
    // A value matching no enumerator also gets this core.
    return makeNukedEmulator(sampleRateHz);
}
