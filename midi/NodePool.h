#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

// Blocks of one size for the nodes of the voice bookkeeping's maps, so that playing notes takes
// no memory from the heap once a player is open. The first chunk is reserved at construction;
// only input that holds more notes than any music does makes it take further chunks from the
// heap. Freed blocks are kept for reuse until the pool goes.
struct NodePool {
    static constexpr size_t BlockBytes = 128;
    static constexpr size_t BlockAlignment = alignof(std::max_align_t);
    // Far more held notes and channel users than the densest real song keeps at once.
    static constexpr size_t ReservedBlocks = 1024;

    explicit NodePool(size_t reservedBlocks = ReservedBlocks);
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* take();
    void give(void* block);
    size_t blocksInUse() const { return inUse; }

private:
    union Block {
        Block* next;
        alignas(BlockAlignment) unsigned char bytes[BlockBytes];
    };
    void addChunk(size_t blocks);

    std::vector<std::unique_ptr<Block[]>> chunks;
    Block* freeList = nullptr;
    Block* unused = nullptr;  // the newest chunk's blocks from here on were never handed out
    size_t unusedCount = 0;
    size_t chunkBlocks = 0;   // the size of the newest chunk
    size_t inUse = 0;
};

// A standard allocator on a NodePool: single nodes that fit a block come from the pool,
// anything else (and everything of an allocator without a pool) from the heap. It never
// follows a container's contents into another container, so a map keeps the pool it was made with.
template <class T>
struct PoolAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::false_type;

    PoolAllocator() = default;
    explicit PoolAllocator(NodePool* pool) : pool(pool) {}
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool)
    {
    }

    static constexpr bool fitsBlock = sizeof(T) <= NodePool::BlockBytes && alignof(T) <= NodePool::BlockAlignment;

    T* allocate(size_t n)
    {
        if (fitsBlock && pool && n == 1)
            return static_cast<T*>(pool->take());
        return std::allocator<T>{}.allocate(n);
    }
    void deallocate(T* p, size_t n)
    {
        if (fitsBlock && pool && n == 1)
            pool->give(p);
        else
            std::allocator<T>{}.deallocate(p, n);
    }

    template <class U>
    bool operator==(const PoolAllocator<U>& other) const
    {
        return pool == other.pool;
    }

    NodePool* pool = nullptr;
};
