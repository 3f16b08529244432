#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/TrackQueue.h"

struct Sequencer;

// Half a timer period of the playback loop: an event plays once its wait is at most this.
constexpr double PassThresholdSeconds = 1.0 / 3806.0;

// Work is counted in events played, passes, note refreshes and held notes looked at to place a
// note (UsersPerWorkUnit of them count as one). Each loop iteration adds
// WorkPerIteration to a reserve of at most WorkReserve (full at the start); passes run only
// while some is left. The densest real music stays far below both, so it plays exactly as
// scheduled; a file that asks for more is slowed down, never skipped, and the iteration stays short.
constexpr int64_t WorkPerIteration = 24;
constexpr int64_t WorkReserve = 16384;

// The scheduler's own bookkeeping beside the playback positions.
struct TrackSchedule {
    TrackQueue queue;
    int64_t work = WorkReserve;
    bool behind = false;  // the last call ran out of work with passes still due
    uint32_t returnsWithoutWait = 0;
    uint64_t workDone = 0;

    // The pass under way: a pass that runs out of work goes on in the next iteration.
    bool passOpen = false;
    std::vector<uint32_t> dueTracks;
    size_t nextDue = 0;
    std::vector<std::pair<uint32_t, TrackCursor>> changedThisPass;  // cursors as the pass found them
    bool startedBefore = false;
    double waitBefore = 0.0;
    int64_t tickBefore = 0;
};

// Called once the track cursors are loaded: every track that plays joins the queue.
void startSchedule(Sequencer& sequencer);
void advancePlayback(Sequencer& sequencer, double elapsedSeconds);
// One whole pass: every due track plays one event.
void runEventPass(Sequencer& sequencer);
// A pass in steps: the due tracks are taken at its beginning; playDueTracks plays them until
// the work done reaches workLimit and says whether all have played; finishPass finds the next
// delay, takes or returns to the loop start.
void beginPass(Sequencer& sequencer);
bool playDueTracks(Sequencer& sequencer, uint64_t workLimit);
void finishPass(Sequencer& sequencer);
