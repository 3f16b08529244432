#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fm/banks/OperatorPair.h"

struct InstrumentDurations {
    uint16_t keyOnMs;
    uint16_t releaseMs;
};

// An instrument as the sources describe it, before it has table indices: its register values,
// note mapping, and what the sources pin about it.
struct SourceInstrument {
    OperatorPair first{};
    OperatorPair second{};  // used only when fourOp
    bool fourOp = false;
    uint8_t noteMapping = 0;
    std::optional<InstrumentDurations> durations;  // fixed by the sources; else measured
    std::optional<uint16_t> pinnedIndex;           // InstrumentEntry index the sources demand
    std::string name;                              // where it came from, for messages and comments
};

// The twelve bytes of a pair in field order, fineTune as its byte: the identity of a pair.
using PairBytes = std::array<uint8_t, 12>;

inline PairBytes pairBytes(const OperatorPair& pair)
{
    return {pair.modulatorFlags,    pair.modulatorAttackDecay, pair.modulatorSustainRelease,
            pair.modulatorWaveform, pair.carrierFlags,         pair.carrierAttackDecay,
            pair.carrierSustainRelease, pair.carrierWaveform,  pair.modulatorScaleLevel,
            pair.carrierScaleLevel, pair.feedbackConnection,   static_cast<uint8_t>(pair.fineTune)};
}

inline OperatorPair pairFromBytes(const PairBytes& bytes)
{
    return {bytes[0], bytes[1], bytes[2],  bytes[3],  bytes[4],  bytes[5],
            bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], static_cast<int8_t>(bytes[11])};
}

inline bool samePair(const OperatorPair& a, const OperatorPair& b)
{
    return pairBytes(a) == pairBytes(b);
}

// Same sound: pairs and mapping (durations follow from them, pins and names do not matter).
inline bool sameSound(const SourceInstrument& a, const SourceInstrument& b)
{
    return a.fourOp == b.fourOp && a.noteMapping == b.noteMapping && samePair(a.first, b.first) &&
           (!a.fourOp || samePair(a.second, b.second));
}
