#pragma once
#include <cstddef>
#include <cstdint>

// The ring-out after a song that ends by itself: the chip's tail until its sound has died away
// (every sample below -90 dB of full scale for `quietFrames`), at most `limitFrames` long. It
// ends after the last frame that was still audible.
struct RingOut {
    uint64_t limitFrames = 0;
    uint64_t quietFrames = 0;
    uint64_t seenFrames = 0;     // tail frames looked at
    uint64_t audibleFrames = 0;  // tail frames up to and including the last audible one

    // Looks at the next `count` tail frames (interleaved stereo).
    void look(const int16_t* frames, size_t count);
    bool finished() const;
    // How many frames the next look should take.
    size_t nextCount(size_t blockFrames) const;
};

RingOut ringOutFor(unsigned sampleRateHz);

// The largest sample magnitude below -90 dB of full scale (32768 x 10^-4.5 is 1.04).
constexpr int QuietSampleMagnitude = 1;
