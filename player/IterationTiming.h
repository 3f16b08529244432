#pragma once
#include <cmath>
#include <cstdint>

// The playback loop on a virtual clock: the timer's 1193182 Hz input divided by 627 gives one
// iteration per tick, and the n-th tick after the loop starts falls at n x 627 input periods.
constexpr uint64_t TimerInputClockHz = 1193182;
constexpr uint64_t PlaybackTickPeriods = 627;

// The first sample frame after iteration `iteration` halted: the sound of the writes made before
// it ends there. The loop's seconds rounded to the nearest frame, as the program's renderer does.
inline uint64_t framesAtIteration(uint64_t iteration, uint32_t sampleRateHz)
{
    const double seconds =
        static_cast<double>(iteration * PlaybackTickPeriods) / static_cast<double>(TimerInputClockHz);
    return static_cast<uint64_t>(std::llround(seconds * sampleRateHz));
}

// At least as many frames as any one iteration spans: rounding its two ends adds at most one
// frame to its exact span; one more to spare.
inline uint64_t mostFramesPerIteration(uint32_t sampleRateHz)
{
    return uint64_t{sampleRateHz} * PlaybackTickPeriods / TimerInputClockHz + 2;
}
