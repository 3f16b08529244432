#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

// The ring-out after a song that ends by itself: the chip's tail until its sound has died away,
// at most `limitFrames` long. The sound is measured in windows as its level (root mean square)
// around the window's mean. A window below -90 dB of full scale is quiet, and a run of quiet
// windows ends the tail, which is cut after the last window that was not. The emulated chip has
// a floor above that: operators whose envelopes have run down still put out 0 or -1 with the
// sign of their phase, a steady -80 to -90 dB that never falls. A level below -60 dB that has not
// fallen by 1 dB in a second is that floor: the tail is cut where the second began.
struct RingOut {
    uint64_t limitFrames = 0;
    uint64_t windowFrames = 0;
    uint32_t quietWindowsToEnd = 0;

    uint64_t seenFrames = 0;     // tail frames looked at
    uint64_t audibleFrames = 0;  // tail frames up to the end of the last window that was not quiet
    uint32_t quietWindows = 0;   // quiet windows since then
    bool onFloor = false;
    // The levels and end frames of the last second's windows, oldest first.
    std::deque<std::pair<double, uint64_t>> recentLevels;
    size_t windowsPerSecond = 1;
    // The window being filled: frames, sums and sums of squares per channel.
    uint64_t windowFill = 0;
    double sum[2] = {0.0, 0.0};
    double squares[2] = {0.0, 0.0};

    // Looks at the next `count` tail frames (interleaved stereo).
    void look(const int16_t* frames, size_t count);
    bool finished() const;
    // How many frames the next look may take.
    size_t nextCount(size_t blockFrames) const;
};

RingOut ringOutFor(unsigned sampleRateHz);

// -90 dB of full scale: 32768 x 10^-4.5, as a level (root mean square) in sample units.
constexpr double QuietLevel = 1.036;
// -60 dB of full scale: no level above it is taken for the chip's floor.
constexpr double FloorCeilingLevel = 32.768;
