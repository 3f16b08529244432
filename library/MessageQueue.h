#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/MidiStreamParser.h"

// A live message with the frame from which it is to sound.
struct QueuedMessage {
    uint64_t frame = 0;
    LiveMessage message;
};

// A bounded queue from one sending thread to one rendering thread. Neither side waits or
// allocates after construction; the sender learns of a full queue before it pushes anything.
struct MessageQueue {
    static constexpr size_t Capacity = size_t{1} << 16;

    MessageQueue() : slots(Capacity) {}

    size_t freeSlots() const
    {
        return Capacity - (tail.load(std::memory_order_relaxed) - head.load(std::memory_order_acquire));
    }
    size_t waiting() const
    {
        const size_t h = head.load(std::memory_order_acquire);  // first: the tail is never behind it
        return tail.load(std::memory_order_acquire) - h;
    }
    // Only after freeSlots() said there is room.
    void push(const QueuedMessage& message)
    {
        const size_t t = tail.load(std::memory_order_relaxed);
        slots[t % Capacity] = message;
        tail.store(t + 1, std::memory_order_release);
    }
    // The oldest message, or null when there is none.
    const QueuedMessage* front() const
    {
        const size_t h = head.load(std::memory_order_relaxed);
        return h == tail.load(std::memory_order_acquire) ? nullptr : &slots[h % Capacity];
    }
    void pop() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    std::vector<QueuedMessage> slots;
    std::atomic<size_t> head{0};
    std::atomic<size_t> tail{0};
};
