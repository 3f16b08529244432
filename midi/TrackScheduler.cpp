#include "midi/TrackScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "midi/EventInterpreter.h"
#include "midi/VariableLength.h"
#include "player/Sequencer.h"

namespace {

constexpr double EndedWaitSeconds = std::numeric_limits<double>::infinity();
constexpr uint32_t ReturnsWithoutWaitLimit = 4;
constexpr int64_t LongestDelay = std::numeric_limits<int32_t>::max();

void remember(LoopStartPosition& loopStart, uint32_t track, const TrackCursor& before)
{
    if (loopStart.changedMark[track] == loopStart.generation)
        return;
    loopStart.changedMark[track] = loopStart.generation;
    loopStart.changedCursors.emplace_back(track, before);
}

// The loop start becomes the position this pass began with: the current one but for the
// cursors this pass moved.
void takeLoopStart(Sequencer& sequencer, bool started, double waitSeconds, int64_t tick)
{
    LoopStartPosition& loopStart = sequencer.loopStartPosition;
    loopStart.taken = true;
    loopStart.started = started;
    loopStart.waitSeconds = waitSeconds;
    loopStart.tick = tick;
    loopStart.changedCursors.clear();
    ++loopStart.generation;
    loopStart.changedMark.resize(sequencer.currentPosition.trackCursors.size(), 0);
    for (const auto& [track, before] : sequencer.schedule.changedThisPass)
        remember(loopStart, track, before);
}

void returnToLoopStart(Sequencer& sequencer)
{
    PlaybackPosition& current = sequencer.currentPosition;
    LoopStartPosition& loopStart = sequencer.loopStartPosition;
    TrackQueue& queue = sequencer.schedule.queue;
    if (!loopStart.taken) {
        // Nothing was ever saved: the empty position, in which no track plays.
        for (TrackCursor& cursor : current.trackCursors)
            cursor.runningStatus = -1;
        queue.heap.clear();
        current.started = false;
        current.waitSeconds = 0.0;
        return;
    }
    current.started = loopStart.started;
    current.waitSeconds = loopStart.waitSeconds;
    current.tick = loopStart.tick;
    for (const auto& [track, saved] : loopStart.changedCursors) {
        current.trackCursors[track] = saved;
        if (saved.runningStatus >= 0)
            queue.push(saved.dueTick, track, current);
    }
    loopStart.changedCursors.clear();
    ++loopStart.generation;
}

} // namespace

void startSchedule(Sequencer& sequencer)
{
    TrackSchedule& schedule = sequencer.schedule;
    schedule = TrackSchedule{};
    schedule.queue.rebuild(sequencer.currentPosition);
    sequencer.loopStartPosition = LoopStartPosition{};
}

void advancePlayback(Sequencer& sequencer, double elapsedSeconds)
{
    PlaybackPosition& position = sequencer.currentPosition;
    TrackSchedule& schedule = sequencer.schedule;
    // A song that ran out of work stands still until it has caught up with its passes.
    if (position.started && !schedule.behind)
        position.waitSeconds -= elapsedSeconds;
    schedule.work = std::min(schedule.work + WorkPerIteration, WorkReserve);

    // A return to the loop start restores the wait saved with it, so a loop cycle in which no
    // time passes would replay itself for ever. From the second return on, each cycle starts
    // from the same position, and from the third on with the same tempo: a fourth return
    // without a wait in between proves that no time can pass. The song is then over.
    schedule.behind = false;
    while (schedule.passOpen || position.waitSeconds <= PassThresholdSeconds) {  // false for NaN and infinity
        if (schedule.work <= 0) {
            schedule.behind = true;
            break;
        }
        const uint32_t returnsBefore = sequencer.loopReturns;
        const uint64_t workBefore = schedule.workDone;
        if (!schedule.passOpen)
            beginPass(sequencer);
        const bool finished = playDueTracks(sequencer, schedule.workDone + static_cast<uint64_t>(schedule.work));
        if (finished)
            finishPass(sequencer);
        schedule.work -= static_cast<int64_t>(schedule.workDone - workBefore);
        if (sequencer.loopReturns != returnsBefore &&
            ++schedule.returnsWithoutWait == ReturnsWithoutWaitLimit) {
            position.waitSeconds = EndedWaitSeconds;
            break;
        }
    }
    if (!schedule.behind)
        schedule.returnsWithoutWait = 0;
    // An infinite tick (division 0) times a zero delay: no time can pass any more.
    if (std::isnan(position.waitSeconds))
        position.waitSeconds = EndedWaitSeconds;
}

void runEventPass(Sequencer& sequencer)
{
    if (!sequencer.schedule.passOpen)
        beginPass(sequencer);
    playDueTracks(sequencer, std::numeric_limits<uint64_t>::max());
    finishPass(sequencer);
}

void beginPass(Sequencer& sequencer)
{
    PlaybackPosition& current = sequencer.currentPosition;
    TrackSchedule& schedule = sequencer.schedule;
    schedule.passOpen = true;
    schedule.startedBefore = current.started;
    schedule.waitBefore = current.waitSeconds;
    schedule.tickBefore = current.tick;
    sequencer.loopEndRequested = false;
    schedule.changedThisPass.clear();
    schedule.queue.takeDue(current, schedule.dueTracks);
    schedule.nextDue = 0;
    ++schedule.workDone;
}

bool playDueTracks(Sequencer& sequencer, uint64_t workLimit)
{
    PlaybackPosition& current = sequencer.currentPosition;
    TrackSchedule& schedule = sequencer.schedule;
    while (schedule.nextDue < schedule.dueTracks.size()) {
        if (schedule.workDone >= workLimit)
            return false;
        const uint32_t track = schedule.dueTracks[schedule.nextDue++];
        TrackCursor& cursor = current.trackCursors[track];
        schedule.changedThisPass.emplace_back(track, cursor);
        ++schedule.workDone;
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
        // A due track's delay is 0; the sum saturates at the longest signed 32-bit delay.
        cursor.dueTick = current.tick + std::min<int64_t>(delta, LongestDelay);
        schedule.queue.push(cursor.dueTick, track, current);
    }
    return true;
}

void finishPass(Sequencer& sequencer)
{
    PlaybackPosition& current = sequencer.currentPosition;
    TrackSchedule& schedule = sequencer.schedule;
    schedule.passOpen = false;
    int64_t nextTick = 0;
    const bool anyPlaying = schedule.queue.earliest(current, nextTick);
    const int64_t shortest = anyPlaying ? nextTick - current.tick : -1;
    if (anyPlaying)
        current.tick = nextTick;
    if (current.started)
        current.waitSeconds += static_cast<double>(shortest) * sequencer.secondsPerTick;

    LoopStartPosition& loopStart = sequencer.loopStartPosition;
    if (sequencer.loopStartRequested) {
        takeLoopStart(sequencer, schedule.startedBefore, schedule.waitBefore, schedule.tickBefore);
        sequencer.loopStartRequested = false;
    } else if (loopStart.taken) {
        for (const auto& [track, before] : schedule.changedThisPass)
            remember(loopStart, track, before);
    }
    if (!anyPlaying || sequencer.loopEndRequested) {
        returnToLoopStart(sequencer);
        sequencer.loopEndRequested = false;
        ++sequencer.loopReturns;
    }
}
