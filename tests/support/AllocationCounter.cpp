/*
 * Replaces the global operator new and delete so that heap allocations can be counted while a
 * window is open. The replaced forms of new all reach allocate, which adds one when the flag is
 * set, and the deletes end in release. Flag and counter belong to the whole process, so
 * allocations of other threads count too, and windows must not overlap: opening a second one
 * zeroes the first one's count.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Both are constant-initialised, so allocations made by other static initialisers already find
// them valid.
std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};

void* allocate(size_t size, size_t alignment)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // operator new must not return null for size zero, which malloc(0) may do.
    const size_t bytes = size > 0 ? size : 1;
    // aligned_alloc wants a multiple of the alignment: 40 bytes at 32 become 64.
    if (alignment > alignof(std::max_align_t))
        return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    return std::malloc(bytes);
}

// Out of line, so that the compiler does not pair free() with an operator new it cannot see through.
[[gnu::noinline]] void release(void* p)
{
    std::free(p);
}

} // namespace

AllocationWindow::AllocationWindow()
{
    // Zeroed before counting starts, so no counted allocation is wiped out.
    allocations = 0;
    counting = true;
}

AllocationWindow::~AllocationWindow()
{
    counting = false;
}

void AllocationWindow::pause()
{
    counting = false;
}

void AllocationWindow::resume()
{
    counting = true;
}

uint64_t AllocationWindow::count()
{
    counting = false;
    return allocations.load();
}

void* operator new(size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    // Forwards instead of allocating itself, so an array is counted once.
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    if (void* p = allocate(size, static_cast<size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    release(p);
}
