#pragma once
#include <cstdint>

// Raw OPL3 register values for one two-operator FM channel. The modulator is the operator at
// the channel's operator offset, the carrier the operator 3 above it.
struct OperatorPair {
    uint8_t modulatorFlags;          // 0x20: tremolo 7, vibrato 6, sustain 5, KSR 4, multiplier 3-0
    uint8_t modulatorAttackDecay;    // 0x60: attack 7-4, decay 3-0
    uint8_t modulatorSustainRelease; // 0x80: sustain level 7-4, release 3-0
    uint8_t modulatorWaveform;       // 0xE0
    uint8_t carrierFlags;
    uint8_t carrierAttackDecay;
    uint8_t carrierSustainRelease;
    uint8_t carrierWaveform;
    uint8_t modulatorScaleLevel;     // 0x40: key scale level 7-6, attenuation 5-0
    uint8_t carrierScaleLevel;
    uint8_t feedbackConnection;      // 0xC0: feedback 3-1, connection 0; pan bits added on write
    int8_t fineTune;                 // semitones added to every note played with this pair
};
