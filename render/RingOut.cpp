#include "render/RingOut.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned RingOutLimitSeconds = 10;
// Long enough that a low note's silent half-wave is not taken for the end.
constexpr unsigned QuietMilliseconds = 200;

} // namespace

void RingOut::look(const int16_t* frames, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (std::abs(frames[2 * i]) > QuietSampleMagnitude || std::abs(frames[2 * i + 1]) > QuietSampleMagnitude)
            audibleFrames = seenFrames + i + 1;
    }
    seenFrames += count;
}

bool RingOut::finished() const
{
    return seenFrames >= limitFrames || seenFrames - audibleFrames >= quietFrames;
}

size_t RingOut::nextCount(size_t blockFrames) const
{
    return static_cast<size_t>(std::min<uint64_t>(blockFrames, limitFrames - std::min(limitFrames, seenFrames)));
}

RingOut ringOutFor(unsigned sampleRateHz)
{
    RingOut ringOut;
    ringOut.limitFrames = uint64_t{RingOutLimitSeconds} * sampleRateHz;
    ringOut.quietFrames = uint64_t{QuietMilliseconds} * sampleRateHz / 1000;
    return ringOut;
}
