/*
 * Computes where a closing fade lies and scales blocks of samples by it, using song positions so
 * that blocks of any size join smoothly.
 */
#include "render/FadeOut.h"

#include <algorithm>
#include <cmath>

void FadeOut::apply(int16_t* frames, size_t count, uint64_t firstFrame) const
{
    // An empty fade changes nothing, and the division below never sees a length of 0.
    if (endFrame <= startFrame)
        return;
    const double length = static_cast<double>(endFrame - startFrame);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t frame = firstFrame + i;
        if (frame < startFrame)
            continue;
        // For a fade from 100 to 104 the gains are 1, 0.75, 0.5 and 0.25, then 0 from frame 104
        // on.
        const double gain = frame >= endFrame ? 0.0 : static_cast<double>(endFrame - frame) / length;
        for (size_t channel = 0; channel < 2; ++channel) {
            int16_t& sample = frames[2 * i + channel];
            sample = static_cast<int16_t>(std::lround(sample * gain));
        }
    }
}

FadeOut fadeAtEnd(uint64_t songFrames, uint64_t fadeFrames)
{
    // The min keeps the unsigned subtraction from wrapping: a song of 100 frames with a fade of
    // 300 fades from 0 to 100.
    return FadeOut{songFrames - std::min(songFrames, fadeFrames), songFrames};
}
