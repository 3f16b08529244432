#pragma once
#include <cstddef>
#include <cstdint>

namespace dosrt {

// malloc's heap over one region of memory, at a bounded cost per call: free blocks are kept in
// lists by size class (a power of two split in eight), found through two levels of bitmaps, and
// merged with their free neighbours when released. Payloads are aligned to 16 bytes.
struct Heap {
    static constexpr size_t Alignment = 16;
    static constexpr int FirstLevels = 32;
    static constexpr int SecondLevelBits = 3;
    static constexpr int SecondLevels = 1 << SecondLevelBits;

    struct Block;

    // Takes over [start, end); false (and an empty heap) when it is too small to hold a block.
    bool initialize(void* start, void* end);
    void* allocate(size_t size);
    void release(void* payload);
    // realloc: the same pointer when the block can grow in place or shrink.
    void* resize(void* payload, size_t size);
    void* allocateZeroed(size_t count, size_t size);
    size_t usableSize(const void* payload) const;

    // Walks every block and list: true when the heap's structure is whole.
    bool check() const;
    size_t freeBytes() const;

    uint32_t firstBitmap = 0;
    uint32_t secondBitmaps[FirstLevels] = {};
    Block* lists[FirstLevels][SecondLevels] = {};
    uint8_t* begin = nullptr;  // the first block
    uint8_t* sentinel = nullptr;  // the zero-size block that ends the heap

    Block* firstBlock() const;
    void insert(Block* block);
    void remove(Block* block);
    Block* takeFit(size_t blockSize);
    void split(Block* block, size_t blockSize);
    Block* merge(Block* block);
};

} // namespace dosrt
