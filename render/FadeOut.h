#pragma once
#include <cstddef>
#include <cstdint>

// A straight fade of the amplitude from full at `startFrame` to nothing at `endFrame`.
struct FadeOut {
    uint64_t startFrame = 0;
    uint64_t endFrame = 0;

    // Scales interleaved stereo `frames` whose first frame is `firstFrame` of the song.
    void apply(int16_t* frames, size_t count, uint64_t firstFrame) const;
};

// The fade over the last `fadeFrames` of a song `songFrames` long (all of it when shorter).
FadeOut fadeAtEnd(uint64_t songFrames, uint64_t fadeFrames);
