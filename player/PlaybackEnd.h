#pragma once
#include <cmath>
#include <cstdint>

#include "player/Sequencer.h"

// Whether playback is over once the song has gone back to its loop start more than
// `allowedReturns` times (< 0: returns never end it). A song that can never wait again has
// ended as surely as one that went back to its start.
inline bool playbackOver(const Sequencer& sequencer, int64_t allowedReturns)
{
    if (std::isinf(sequencer.currentPosition.waitSeconds))
        return true;
    return allowedReturns >= 0 && sequencer.loopReturns > allowedReturns;
}
