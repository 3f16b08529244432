#pragma once
#include <cstddef>
#include <cstdint>

#include "library/SpscRing.h"
#include "midi/MidiStreamParser.h"

// A live message with the frame from which it is to sound.
struct QueuedMessage {
    uint64_t frame = 0;
    LiveMessage message;
};

// The synth's messages from one sending thread to one rendering thread; the sender checks for
// room before it pushes anything, so that a call is taken whole or not at all.
constexpr size_t MessageQueueCapacity = size_t{1} << 16;
using MessageQueue = SpscRing<QueuedMessage>;
