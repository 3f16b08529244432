#include "midi/TrackScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "player/Sequencer.h"
#include "midi/EventInterpreter.h"
#include "midi/VariableLength.h"

namespace {

constexpr double EndedWaitSeconds = std::numeric_limits<double>::infinity();
constexpr uint32_t ReturnsPerCallLimit = 4;

int32_t clampToDelay(int64_t ticks)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

void advancePlayback(Sequencer& sequencer, double elapsedSeconds)
{
    PlaybackPosition& position = sequencer.currentPosition;
    if (position.started)
        position.waitSeconds -= elapsedSeconds;

    // A return to the loop start restores the wait saved with it, so a loop cycle that fits
    // into one call would replay itself in this call for ever. From the second return on,
    // each cycle starts from the same position, and from the third on with the same tempo:
    // a fourth return within one call proves that no time can pass. The song is then over.
    uint32_t returnsThisCall = 0;
    while (position.waitSeconds <= PassThresholdSeconds) {  // false for NaN and infinity
        const uint32_t returnsBefore = sequencer.loopReturns;
        runEventPass(sequencer);
        if (sequencer.loopReturns != returnsBefore && ++returnsThisCall == ReturnsPerCallLimit) {
            position.waitSeconds = EndedWaitSeconds;
            break;
        }
    }
    // An infinite tick (division 0) times a zero delay: no time can pass any more.
    if (std::isnan(position.waitSeconds))
        position.waitSeconds = EndedWaitSeconds;
}

void runEventPass(Sequencer& sequencer)
{
    PlaybackPosition& current = sequencer.currentPosition;
    const PlaybackPosition snapshot = current;
    sequencer.loopEndRequested = false;

    std::vector<TrackCursor>& cursors = current.trackCursors;
    const uint32_t trackCount = static_cast<uint32_t>(std::min(cursors.size(), sequencer.trackData.size()));
    for (uint32_t track = 0; track < trackCount; ++track) {
        TrackCursor& cursor = cursors[track];
        if (cursor.runningStatus < 0 || cursor.delay > 0)
            continue;
        interpretEvent(sequencer, track);
        const std::vector<uint8_t>& data = sequencer.trackData[track];
        if (cursor.position >= data.size()) {
            cursor.runningStatus = -1;
            continue;
        }
        if (cursor.runningStatus < 0)
            continue;
        uint32_t delta = 0;
        if (!readVariableLength(data, cursor.position, delta)) {
            cursor.runningStatus = -1;  // cut off inside its delta time
            continue;
        }
        cursor.delay = clampToDelay(int64_t{cursor.delay} + delta);
    }

    int32_t shortest = -1;
    bool anyPlaying = false;
    for (uint32_t track = 0; track < trackCount; ++track) {
        const TrackCursor& cursor = cursors[track];
        if (cursor.runningStatus < 0)
            continue;
        if (!anyPlaying || cursor.delay < shortest)
            shortest = cursor.delay;
        anyPlaying = true;
    }
    for (TrackCursor& cursor : cursors)
        cursor.delay = clampToDelay(int64_t{cursor.delay} - shortest);
    if (current.started)
        current.waitSeconds += shortest * sequencer.secondsPerTick;

    if (sequencer.loopStartRequested) {
        sequencer.loopStartPosition = snapshot;
        sequencer.loopStartRequested = false;
    }
    if (shortest < 0 || sequencer.loopEndRequested) {
        sequencer.currentPosition = sequencer.loopStartPosition;
        sequencer.loopEndRequested = false;
        ++sequencer.loopReturns;
    }
}
