#pragma once
#include <cstdint>
#include <vector>

struct TrackCursor {
    uint32_t position = 0;     // offset of the next byte in the track's buffer
    int32_t delay = 0;         // ticks until the track's next event
    int32_t runningStatus = 0; // last status byte; -1 marks an ended track
};

// A whole playback state; copied to save and restore the loop start.
struct PlaybackPosition {
    bool started = false;
    double waitSeconds = 0.0;
    std::vector<TrackCursor> trackCursors;
};
