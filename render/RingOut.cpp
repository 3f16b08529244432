/*
 * Finds where a tail's sound ends while the tail is still being rendered. A RingOut set up for the
 * sample rate takes the frames in order through look, which closes a window about every 50 ms and
 * then updates the quiet run, the floor test and the audible length. A caller asks finished before
 * each block and nextCount for its size, so that the limit is not overrun.
 */
#include "render/RingOut.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned RingOutLimitSeconds = 10;
constexpr unsigned WindowMilliseconds = 50;
// Long enough that a low note's quiet half-wave is not taken for the end.
constexpr uint32_t QuietWindowsToEnd = 4;
constexpr double FloorFallRatio = 1.122;  // 1 dB

} // namespace

void RingOut::look(const int16_t* frames, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        for (size_t channel = 0; channel < 2; ++channel) {
            const double sample = frames[2 * i + channel];
            sum[channel] += sample;
            squares[channel] += sample * sample;
        }
        ++seenFrames;
        // Reaching the limit closes the window too, however short, so the last frames are measured
        // as well.
        if (++windowFill < windowFrames && seenFrames < limitFrames)
            continue;
        double level = 0.0;
        for (size_t channel = 0; channel < 2; ++channel) {
            const double mean = sum[channel] / static_cast<double>(windowFill);
            // Mean square less squared mean: samples that all hold -1 give 1 - 1 = 0, so a
            // constant offset is silence. Rounding can leave this slightly below zero, hence the
            // clamp before the root.
            const double variance = squares[channel] / static_cast<double>(windowFill) - mean * mean;
            level = std::max(level, std::sqrt(std::max(0.0, variance)));
            sum[channel] = squares[channel] = 0.0;
        }
        windowFill = 0;
        recentLevels.emplace_back(level, seenFrames);
        // Twenty-one windows of 50 ms, so that the first and last end a full second apart.
        if (recentLevels.size() > windowsPerSecond + 1)
            recentLevels.pop_front();
        if (level <= QuietLevel) {
            ++quietWindows;
        } else if (recentLevels.size() > windowsPerSecond && level <= FloorCeilingLevel &&
                   recentLevels.front().first <= level * FloorFallRatio) {
            onFloor = true;
            // The cut stays where it is if quiet windows already put it earlier.
            audibleFrames = std::min(audibleFrames, recentLevels.front().second);
        } else {
            quietWindows = 0;
            audibleFrames = seenFrames;
        }
    }
}

bool RingOut::finished() const
{
    return seenFrames >= limitFrames || quietWindows >= quietWindowsToEnd || onFloor;
}

size_t RingOut::nextCount(size_t blockFrames) const
{
    // The inner minimum keeps the unsigned subtraction from wrapping once the limit is passed.
    return static_cast<size_t>(std::min<uint64_t>(blockFrames, limitFrames - std::min(limitFrames, seenFrames)));
}

RingOut ringOutFor(unsigned sampleRateHz)
{
    RingOut ringOut;
    ringOut.limitFrames = uint64_t{RingOutLimitSeconds} * sampleRateHz;
    ringOut.windowFrames = std::max<uint64_t>(1, uint64_t{WindowMilliseconds} * sampleRateHz / 1000);
    ringOut.quietWindowsToEnd = QuietWindowsToEnd;
    ringOut.windowsPerSecond = 1000 / WindowMilliseconds;
    return ringOut;
}
