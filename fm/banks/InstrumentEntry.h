#pragma once
#include <cstdint>

// An instrument: one operator pair (two-op) or two (four-op, on a joined channel pair).
struct InstrumentEntry {
    uint16_t firstPair;
    uint16_t secondPair;  // equal to firstPair for a two-op instrument
    uint8_t noteMapping;  // 0 key, 1-19 key + m, 20-127 fixed note m, 128-255 key - (m - 128)
    uint16_t keyOnMs;     // how long a held note stays audible (40000: sustains)
    uint16_t releaseMs;   // how long the sound lasts after key-off
};
