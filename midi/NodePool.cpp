#include "midi/NodePool.h"

namespace {

// Room for the chunk list of a pool that doubles many times over, so that growing it never
// moves the list itself in the common case.
constexpr size_t ChunkListReserve = 32;

} // namespace

NodePool::NodePool(size_t reservedBlocks)
{
    chunks.reserve(ChunkListReserve);
    addChunk(reservedBlocks > 0 ? reservedBlocks : 1);
}

void NodePool::addChunk(size_t blocks)
{
    // Not value-initialised: blocks are only touched when they are handed out.
    chunks.push_back(std::unique_ptr<Block[]>(new Block[blocks]));
    unused = chunks.back().get();
    unusedCount = blocks;
    chunkBlocks = blocks;
}

void* NodePool::take()
{
    ++inUse;
    if (freeList) {
        Block* block = freeList;
        freeList = block->next;
        return block;
    }
    if (unusedCount == 0)
        addChunk(2 * chunkBlocks);  // beyond every real song: the pool doubles
    --unusedCount;
    return unused++;
}

void NodePool::give(void* block)
{
    --inUse;
    Block* freed = static_cast<Block*>(block);
    freed->next = freeList;
    freeList = freed;
}
