#pragma once
#include <cstdint>

#include "tonvex/tonvex.h"

// What the plugin's bank, four-op and emulator controls ask of its synth.
struct SynthChoice {
    int bank = 0;
    int fourOp = -1;  // -1: the bank's own choice
    int emulator = TONVEX_EMULATOR_NUKED;
    bool operator==(const SynthChoice&) const = default;
};

// The choice that control values ask for: rounded and held to the controls' ranges, as a host
// may send any number. Only the exact sound is offered (the fast core's shared state would make
// instances wait for each other in the audio thread), so every emulator value means Nuked.
SynthChoice choiceFromControls(float bank, float fourOp, float emulator);

// A synth opened for the choice at the host's rate. When the bank would be nearly silent on
// the four-op count asked, it opens on the bank's own count instead and says so in `fellBack`.
int openChosenSynth(const SynthChoice& choice, uint32_t sampleRateHz, tonvex_player** synth, bool& fellBack);
