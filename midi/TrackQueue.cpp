#include "midi/TrackQueue.h"

#include <algorithm>

namespace {

// std::push_heap keeps the greatest on top: "greater" puts the earliest tick, then the lowest track there.
bool later(const TrackQueue::Entry& a, const TrackQueue::Entry& b)
{
    return a.dueTick != b.dueTick ? a.dueTick > b.dueTick : a.track > b.track;
}

// Outdated entries are cleared out once they outnumber the tracks; the rebuild is paid for by
// the pushes that made them.
constexpr size_t SpareEntries = 64;

} // namespace

bool TrackQueue::current(const Entry& entry, const PlaybackPosition& position) const
{
    const TrackCursor& cursor = position.trackCursors[entry.track];
    return cursor.runningStatus >= 0 && cursor.dueTick == entry.dueTick;
}

void TrackQueue::popTop()
{
    std::pop_heap(heap.begin(), heap.end(), later);
    heap.pop_back();
}

void TrackQueue::rebuild(const PlaybackPosition& position)
{
    heap.clear();
    for (uint32_t track = 0; track < position.trackCursors.size(); ++track)
        if (position.trackCursors[track].runningStatus >= 0)
            heap.push_back({position.trackCursors[track].dueTick, track});
    std::make_heap(heap.begin(), heap.end(), later);
}

void TrackQueue::push(int64_t dueTick, uint32_t track, const PlaybackPosition& position)
{
    if (heap.size() > 2 * position.trackCursors.size() + SpareEntries) {
        rebuild(position);  // holds the pushed cursor already
        return;
    }
    heap.push_back({dueTick, track});
    std::push_heap(heap.begin(), heap.end(), later);
}

void TrackQueue::takeDue(const PlaybackPosition& position, std::vector<uint32_t>& due)
{
    due.clear();
    while (!heap.empty() && heap.front().dueTick <= position.tick) {
        const Entry top = heap.front();
        popTop();
        // Equal entries leave the heap one after the other.
        if (current(top, position) && (due.empty() || due.back() != top.track))
            due.push_back(top.track);
    }
}

bool TrackQueue::earliest(const PlaybackPosition& position, int64_t& dueTick)
{
    while (!heap.empty() && !current(heap.front(), position))
        popTop();
    if (heap.empty())
        return false;
    dueTick = heap.front().dueTick;
    return true;
}
