#pragma once
#include <cstdint>
#include <vector>

#include "midi/PlaybackPosition.h"

// The tracks that still play, ordered by the tick of their next event and then by index, so
// that a pass finds its due tracks without looking at the others. An entry is only a hint:
// it counts while its tick is still its track's next one, so a moved cursor needs no removal.
struct TrackQueue {
    struct Entry {
        int64_t dueTick;
        uint32_t track;
    };

    void rebuild(const PlaybackPosition& position);
    void push(int64_t dueTick, uint32_t track, const PlaybackPosition& position);
    // The live tracks due at or before `tick`, in ascending track order, each once; removed from the queue.
    void takeDue(const PlaybackPosition& position, std::vector<uint32_t>& due);
    // The tick of the earliest live track; false when no track plays any more.
    bool earliest(const PlaybackPosition& position, int64_t& dueTick);

    std::vector<Entry> heap;

private:
    bool current(const Entry& entry, const PlaybackPosition& position) const;
    void popTop();
};
