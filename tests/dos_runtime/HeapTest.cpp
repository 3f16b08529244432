// The heap under a random stress of malloc, calloc, realloc and free, with its structure checked
// as it goes and every payload's bytes kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dos/runtime/Heap.h"

namespace {

// The tests run the heap inside a plain vector and keep their own list of live blocks beside it.
// Each entry holds the pointer, the requested size and a seed from which the expected bytes can be
// recomputed, so a block that overlaps another or is moved badly shows up when it is next checked.
// The stress test draws allocations, releases and resizes at random, then releases the rest and
// expects the starting amount of free memory. The other test covers requests at and beyond the
// limits, and growth in place.
struct Allocation {
    uint8_t* payload;
    size_t size;
    uint8_t fill;
};

// Byte i must be fill + i modulo 256: a seed of 250 gives 250 to 255, then 0, 1 and so on. A
// rising pattern also catches contents shifted by a few bytes, which a constant would hide.
bool intact(const Allocation& allocation)
{
    for (size_t i = 0; i < allocation.size; ++i)
        if (allocation.payload[i] != static_cast<uint8_t>(allocation.fill + i))
            return false;
    return true;
}

// Writes the pattern from the given offset on, so a grown block gets just its new tail filled.
void fill(Allocation& allocation, size_t from)
{
    for (size_t i = from; i < allocation.size; ++i)
        allocation.payload[i] = static_cast<uint8_t>(allocation.fill + i);
}

} // namespace

TEST(Heap, KeepsItsStructureAndEveryPayloadUnderRandomUse)
{
    std::vector<uint8_t> memory(4 << 20);
    dosrt::Heap heap;
    // An odd start, as the end of a program image is.
    ASSERT_TRUE(heap.initialize(memory.data() + 3, memory.data() + memory.size() - 5));
    const size_t emptyFree = heap.freeBytes();
    ASSERT_TRUE(heap.check());

    std::mt19937 random(30);
    std::vector<Allocation> live;
    size_t failures = 0;
    for (int step = 0; step < 200000; ++step) {
        const unsigned choice = random() % 100;
        // Mostly small blocks, some of several kilobytes, a few of hundreds.
        const size_t size = random() % 20 == 0 ? random() % 300000 : random() % 8 == 0 ? random() % 8000 : random() % 100;
        if (choice < 45 || live.empty()) {
            Allocation allocation{static_cast<uint8_t*>(choice % 3 == 0 ? heap.allocateZeroed(size, 1) : heap.allocate(size)),
                                  size, static_cast<uint8_t>(random())};
            if (!allocation.payload) {
                // Running out of memory is expected here; the count proves at the end that it
                // happened.
                ++failures;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(allocation.payload) % dosrt::Heap::Alignment, 0u);
            ASSERT_GE(heap.usableSize(allocation.payload), size);
            if (choice % 3 == 0) {
                // The vector starts out zeroed, but reused blocks can hold old patterns, so this
                // shows that the heap clears them itself.
                for (size_t i = 0; i < size; ++i)
                    ASSERT_EQ(allocation.payload[i], 0);
            }
            fill(allocation, 0);
            live.push_back(allocation);
        } else if (choice < 80) {
            const size_t index = random() % live.size();
            ASSERT_TRUE(intact(live[index])) << "step " << step;
            heap.release(live[index].payload);
            // The last entry fills the gap, which saves shifting the list; the order of entries
            // has no meaning.
            live[index] = live.back();
            live.pop_back();
        } else {
            Allocation& allocation = live[random() % live.size()];
            ASSERT_TRUE(intact(allocation));
            auto* moved = static_cast<uint8_t*>(heap.resize(allocation.payload, size));
            if (!moved && size != 0) {
                ++failures;
                ASSERT_TRUE(intact(allocation));  // a failed realloc keeps the block
                continue;
            }
            // A resize to zero counts as a release: the entry goes and the returned pointer is
            // dropped. If the block stayed allocated, the final free count would fall short.
            if (size == 0) {
                allocation = live.back();
                live.pop_back();
                continue;
            }
            // The size is set to the common part first, so that the check covers just the bytes a
            // resize must keep. From 100 to 300 it checks 100 bytes and then fills 100 to 299;
            // from 100 to 40 it checks 40 and fills nothing.
            const size_t kept = std::min(size, allocation.size);
            allocation.payload = moved;
            const size_t oldSize = allocation.size;
            allocation.size = kept;
            ASSERT_TRUE(intact(allocation));
            allocation.size = size;
            fill(allocation, std::min(oldSize, size));
        }
        if (step % 5000 == 0) {
            ASSERT_TRUE(heap.check()) << "step " << step;
        }
    }
    EXPECT_GT(failures, 0u) << "the stress should reach the end of the memory";
    for (const Allocation& allocation : live) {
        ASSERT_TRUE(intact(allocation));
        heap.release(allocation.payload);
    }
    ASSERT_TRUE(heap.check());
    // Everything merged back into the one block it started as.
    EXPECT_EQ(heap.freeBytes(), emptyFree);
    // The free count could be right with the memory still in pieces; a request this large needs it
    // in one block.
    EXPECT_NE(heap.allocate(emptyFree - 64), nullptr);
}

TEST(Heap, RefusesWhatDoesNotFit)
{
    std::vector<uint8_t> memory(4096);
    dosrt::Heap heap;
    EXPECT_FALSE(heap.initialize(memory.data(), memory.data() + 16));
    // After a refused start the heap must answer null, and it can still be initialized properly
    // afterwards.
    EXPECT_EQ(heap.allocate(1), nullptr);
    ASSERT_TRUE(heap.initialize(memory.data(), memory.data() + memory.size()));
    EXPECT_EQ(heap.allocate(4096), nullptr);
    // Adding a header or rounding this size up would wrap round to a small number.
    EXPECT_EQ(heap.allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(heap.allocateZeroed(SIZE_MAX / 2, 4), nullptr);  // the product overflows
    void* all = heap.allocate(heap.freeBytes() - 2 * sizeof(size_t));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(heap.allocate(1), nullptr);
    // The refused resize leaves the block valid, so it can still be released below.
    EXPECT_EQ(heap.resize(all, 8192), nullptr);
    heap.release(all);
    EXPECT_TRUE(heap.check());
    // realloc grows into a free neighbour in place.
    void* first = heap.allocate(100);
    void* second = heap.allocate(100);
    heap.release(second);
    // The released neighbour had 100 bytes, so growing to 1000 in place also needs it merged with
    // the free memory behind it.
    EXPECT_EQ(heap.resize(first, 1000), first);
    EXPECT_TRUE(heap.check());
}
