#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

// A bounded ring from one producing thread to one consuming thread. Neither side waits, locks
// or allocates after construction: a real-time thread may be either.
template <typename T>
struct SpscRing {
    explicit SpscRing(size_t capacity) : slots(capacity > 0 ? capacity : 1) {}

    size_t capacity() const { return slots.size(); }
    size_t readable() const
    {
        const size_t h = head.load(std::memory_order_acquire);  // first: the tail is never behind it
        return tail.load(std::memory_order_acquire) - h;
    }
    size_t writable() const { return capacity() - readable(); }

    // Producer: copies as many items as fit and returns how many.
    size_t push(const T* items, size_t count)
    {
        const size_t t = tail.load(std::memory_order_relaxed);
        const size_t n = std::min(count, capacity() - (t - head.load(std::memory_order_acquire)));
        for (size_t i = 0; i < n; ++i)
            slots[(t + i) % capacity()] = items[i];
        tail.store(t + n, std::memory_order_release);
        return n;
    }
    bool push(const T& item) { return push(&item, 1) == 1; }

    // Consumer: the oldest item, or null when there is none; it stays until dropped.
    const T* front() const
    {
        const size_t h = head.load(std::memory_order_relaxed);
        return h == tail.load(std::memory_order_acquire) ? nullptr : &slots[h % capacity()];
    }
    // Consumer: copies up to `count` items out without taking them.
    size_t peek(T* items, size_t count) const
    {
        const size_t h = head.load(std::memory_order_relaxed);
        const size_t n = std::min(count, tail.load(std::memory_order_acquire) - h);
        for (size_t i = 0; i < n; ++i)
            items[i] = slots[(h + i) % capacity()];
        return n;
    }
    void drop(size_t count) { head.store(head.load(std::memory_order_relaxed) + count, std::memory_order_release); }
    size_t pop(T* items, size_t count)
    {
        const size_t n = peek(items, count);
        drop(n);
        return n;
    }

    std::vector<T> slots;
    std::atomic<size_t> head{0};
    std::atomic<size_t> tail{0};
};
