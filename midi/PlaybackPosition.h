#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct TrackCursor {
    uint32_t position = 0;      // offset of the next byte in the track's buffer
    int32_t runningStatus = 0;  // last status byte; -1 marks an ended track
    // The song tick of the track's next event. Its delay is this minus the position's tick, so
    // that the time passing for every track is one addition to the position's tick.
    int64_t dueTick = 0;
};

// A whole playback state.
struct PlaybackPosition {
    bool started = false;
    double waitSeconds = 0.0;
    int64_t tick = 0;  // song ticks passed
    std::vector<TrackCursor> trackCursors;

    // Ticks until the track's next event.
    int64_t delay(uint32_t track) const { return trackCursors[track].dueTick - tick; }
};

// The loop start, kept as its difference from the current position: the cursors of the tracks
// that have played since it was taken, as they were then. Saving and returning to it cost what
// changed in between, however many tracks the song has.
struct LoopStartPosition {
    bool taken = false;
    bool started = false;
    double waitSeconds = 0.0;
    int64_t tick = 0;
    std::vector<std::pair<uint32_t, TrackCursor>> changedCursors;
    std::vector<uint64_t> changedMark;  // per track: equal to `generation` while it is in changedCursors
    uint64_t generation = 1;
};
