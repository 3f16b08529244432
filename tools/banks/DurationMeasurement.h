#pragma once
#include <cstdint>
#include <vector>

#include "fm/banks/OperatorPair.h"
#include "tools/banks/SourceInstrument.h"

// One instrument to time: its pairs (second only when fourOp) and the note it sounds before each
// pair's tune is added.
struct MeasurementRequest {
    OperatorPair first{};
    OperatorPair second{};
    bool fourOp = false;
    int note = 60;
};

struct MeasurementOptions {
    unsigned threads = 0;         // 0: one per processor
    bool fullSimulation = false;  // simulate every envelope to its end instead of extrapolating
};

// The level below which a note counts as no longer audible: 40 dB of attenuation of its loudest
// output operator, where a note is masked by anything else that plays.
constexpr double AudibleAttenuationDb = 40.0;
constexpr uint16_t LongestDurationMs = 40000;  // "sustains": held notes that never fade

// Plays every request through the exact OPL3 core (Nuked OPL3's sound) at full level, once held and once keyed off at
// the end of its attack, and times how long each stays audible: keyOnMs from key-on, releaseMs from
// key-off. The results are in request order and depend on nothing but each request.
std::vector<InstrumentDurations> measureDurations(const std::vector<MeasurementRequest>& requests,
                                                  const MeasurementOptions& options);
