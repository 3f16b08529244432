/*
 * Turns raw control values into a choice the synth can be opened with, and opens it, with a second
 * try on the bank's own four-op count.
 */
#include "lv2/SynthChoice.h"

#include <cmath>

#include "lv2/PluginPorts.h"

namespace {

// The limits are applied while the value is still a float, because converting one outside int's
// range is undefined. A four-op value of 7.2 rounds to 7 and is held to 6; NaN and infinities give
// the fallback.
int controlValue(float value, int lowest, int highest, int fallback)
{
    if (!std::isfinite(value))
        return fallback;
    const float rounded = std::nearbyint(value);
    if (rounded < static_cast<float>(lowest))
        return lowest;
    if (rounded > static_cast<float>(highest))
        return highest;
    return static_cast<int>(rounded);
}

} // namespace

SynthChoice choiceFromControls(float bank, float fourOp, float /*emulator*/, const tonvex_banks* banks,
                               uint32_t banksGeneration)
{
    SynthChoice choice;
    choice.banks = banks;
    choice.banksGeneration = banksGeneration;
    choice.bank = controlValue(bank, 0, tonvex_bank_count() - 1, 0);
    choice.fourOp = controlValue(fourOp, -1, MaxFourOpChannels, -1);
    choice.emulator = TONVEX_EMULATOR_NUKED;
    return choice;
}

int openChosenSynth(const SynthChoice& choice, uint32_t sampleRateHz, tonvex_player** synth, bool& fellBack)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.bank = choice.bank;
    settings.four_op_channels = choice.fourOp;
    settings.emulator = choice.emulator;
    settings.sample_rate = sampleRateHz;
    fellBack = false;
    int status = tonvex_synth_open_with_banks(&settings, choice.banks, synth);
    // Only the local settings change. The caller's choice keeps the count asked for, so it still
    // equals the controls and no reopening follows.
    if (status == TONVEX_ESILENT) {
        settings.four_op_channels = -1;
        fellBack = true;
        status = tonvex_synth_open_with_banks(&settings, choice.banks, synth);
    }
    return status;
}
