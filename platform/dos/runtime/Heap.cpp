/*
 * Carves one memory region into blocks laid end to end and serves allocations from the free ones.
 * Allocation rounds the request to a block size, takes a fitting block out of its size-class list,
 * marks it used and returns any surplus; release marks the block free, joins it with free
 * neighbours and lists the result. The size words, the lists and the bitmaps describe the same
 * free blocks, so each change has to touch them together. A block's class follows from its size,
 * so it must leave its list before that size changes. Setup has to succeed first, since until then
 * allocation yields null.
 */
#include "platform/dos/runtime/Heap.h"

#include <cstring>

namespace dosrt {

namespace {

constexpr size_t Word = sizeof(size_t);
// Block sizes are multiples of 16, so the low bits of the size word are free to carry these flags.
constexpr size_t FreeFlag = 1;
constexpr size_t PreviousFreeFlag = 2;
constexpr size_t FlagMask = FreeFlag | PreviousFreeFlag;
// A block's extent runs from its size word to the next block's size word; its payload starts
// after the size word and may use the next block's previousSize word, which only a free block's
// successor reads.
constexpr size_t MinimumBlock = (4 * Word + Heap::Alignment - 1) / Heap::Alignment * Heap::Alignment;
// Keeps the rounding in blockSizeFor from wrapping even where size_t has 32 bits.
constexpr size_t LargestRequest = (size_t{1} << 30);

int highestBit(size_t value)
{
    // Zero gives -1; 176 (binary 10110000) gives 7.
    int bit = -1;
    for (; value != 0; value >>= 1)
        ++bit;
    return bit;
}

int lowestBit(uint32_t value)
{
    // The builtin is undefined for zero, so takeFit tests each bitmap before coming here.
    return __builtin_ctz(value);
}

struct Class {
    int first;
    int second;
};

// The top bit picks the first level and the three bits below it the second. For 176, first is 7
// and 176 >> 4 is 11, less 8 gives 3, so class {7, 3} holds sizes 176 to 191. Sizes under 8 would
// make the shift negative; MinimumBlock rules them out.
Class classOf(size_t blockSize)
{
    const int first = highestBit(blockSize);
    const int second = static_cast<int>(blockSize >> (first - Heap::SecondLevelBits)) - Heap::SecondLevels;
    return {first, second};
}

} // namespace

struct Heap::Block {
    size_t previousSize;  // valid while the block before is free
    size_t sizeAndFlags;
    Block* nextFree;
    Block* previousFree;

    size_t size() const { return sizeAndFlags & ~FlagMask; }
    bool isFree() const { return (sizeAndFlags & FreeFlag) != 0; }
    bool previousIsFree() const { return (sizeAndFlags & PreviousFreeFlag) != 0; }
    Block* next() const
    {
        // Relies on size() masking the flags, so the step is right whichever flags are set. On the
        // sentinel it would return the sentinel itself, its size being zero.
        return reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(const_cast<Block*>(this)) + size());
    }
    Block* previous() const
    {
        // Meaningful only when previousIsFree() holds; otherwise previousSize is payload of the
        // block before.
        return reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(const_cast<Block*>(this)) - previousSize);
    }
    void* payload() { return reinterpret_cast<uint8_t*>(this) + 2 * Word; }
    static Block* of(const void* payload)
    {
        return reinterpret_cast<Block*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(payload)) - 2 * Word);
    }
    // Marks this block free or used, and tells its successor.
    void setFree(bool free)
    {
        // The block's size must be final before this call, because the successor is located from
        // it. Freeing also writes the successor's previousSize, which overwrites the last word of
        // this block's payload.
        Block* after = next();
        if (free) {
            sizeAndFlags |= FreeFlag;
            after->sizeAndFlags |= PreviousFreeFlag;
            after->previousSize = size();
        } else {
            sizeAndFlags &= ~FreeFlag;
            after->sizeAndFlags &= ~PreviousFreeFlag;
        }
    }
};

bool Heap::initialize(void* start, void* end)
{
    *this = Heap{};
    // The first payload is aligned: the block's size word sits just before it.
    const uintptr_t low = reinterpret_cast<uintptr_t>(start);
    const uintptr_t high = reinterpret_cast<uintptr_t>(end);
    // With 4-byte words and start at 0x1004, the payload lands at 0x1010 and the block begins at
    // 0x1008. With end at 0x2000, total is 0xFF0 and the sentinel's size word occupies the last
    // four bytes, 0x1FFC to 0x1FFF.
    const uintptr_t firstPayload = (low + 2 * Word + Alignment - 1) / Alignment * Alignment;
    if (high < firstPayload + Alignment)
        return false;
    // The sentinel's size word, `total` bytes after the first block's, must fit before `end`.
    size_t total = (high - firstPayload) / Alignment * Alignment;
    if (total > size_t{1} << (FirstLevels - 2))
        total = size_t{1} << (FirstLevels - 2);  // the size classes' range
    if (total < MinimumBlock)
        return false;
    begin = reinterpret_cast<uint8_t*>(firstPayload - 2 * Word);
    Block* block = reinterpret_cast<Block*>(begin);
    block->sizeAndFlags = total;
    Block* last = block->next();
    sentinel = reinterpret_cast<uint8_t*>(last);
    // Must precede setFree, which sets the previous-free flag in this very word. The sentinel
    // itself is not marked free, so merging stops there.
    last->sizeAndFlags = 0;
    block->setFree(true);
    insert(block);
    return true;
}

Heap::Block* Heap::firstBlock() const
{
    return reinterpret_cast<Block*>(begin);
}

void Heap::insert(Block* block)
{
    // The new block goes to the head of its list, so the most recently freed block of a class is
    // reused first. Its size must already be final.
    const Class c = classOf(block->size());
    Block*& head = lists[c.first][c.second];
    block->previousFree = nullptr;
    block->nextFree = head;
    if (head)
        head->previousFree = block;
    head = block;
    firstBitmap |= uint32_t{1} << c.first;
    secondBitmaps[c.first] |= uint32_t{1} << c.second;
}

void Heap::remove(Block* block)
{
    // The class is recomputed from the current size, so callers unlink before they grow the block.
    // A null previousFree marks the list's head.
    const Class c = classOf(block->size());
    if (block->previousFree)
        block->previousFree->nextFree = block->nextFree;
    else
        lists[c.first][c.second] = block->nextFree;
    if (block->nextFree)
        block->nextFree->previousFree = block->previousFree;
    // A bit must be cleared with the last block of its list, or takeFit would pick an empty list
    // and dereference null.
    if (!lists[c.first][c.second]) {
        secondBitmaps[c.first] &= ~(uint32_t{1} << c.second);
        if (secondBitmaps[c.first] == 0)
            firstBitmap &= ~(uint32_t{1} << c.first);
    }
}

Heap::Block* Heap::takeFit(size_t blockSize)
{
    // Rounded up to the next class boundary, every block of the class found is large enough.
    const int first = highestBit(blockSize);
    // For 272 this gives 272 + 32 - 1 = 303, class {8, 1}, whose blocks are 288 or larger. For 496
    // it gives 527, which carries into {9, 0}.
    const size_t rounded = blockSize + (size_t{1} << (first - SecondLevelBits)) - 1;
    Class c = classOf(rounded);
    // Failing that, the first block of the request's own class, where it happens to be large
    // enough: a request just below the largest free block still finds it.
    auto sameClass = [&]() -> Block* {
        const Class own = classOf(blockSize);
        Block* head = lists[own.first][own.second];
        // Only the head is examined, which keeps the cost fixed; a large enough block further down
        // the list is passed over.
        if (!head || head->size() < blockSize)
            return nullptr;
        remove(head);
        return head;
    };
    if (c.first >= FirstLevels)
        return sameClass();
    // Masks off the smaller second-level classes. If none remains, the lowest nonempty higher
    // first level is taken, where each block is big enough.
    uint32_t seconds = secondBitmaps[c.first] & (~uint32_t{0} << c.second);
    if (seconds == 0) {
        // The range test avoids shifting a 32-bit value by 32, which is undefined.
        const uint32_t firsts = c.first + 1 < FirstLevels ? firstBitmap & (~uint32_t{0} << (c.first + 1)) : 0;
        if (firsts == 0)
            return sameClass();
        c.first = lowestBit(firsts);
        seconds = secondBitmaps[c.first];
    }
    c.second = lowestBit(seconds);
    Block* block = lists[c.first][c.second];
    remove(block);
    return block;
}

void Heap::split(Block* block, size_t blockSize)
{
    const size_t rest = block->size() - blockSize;
    // A surplus too small to be a block stays with this one, so usableSize may exceed the request.
    if (rest < MinimumBlock)
        return;
    // Shrinking the size word first makes next() point at the new tail. The flags are kept because
    // the block before may be free.
    block->sizeAndFlags = blockSize | (block->sizeAndFlags & FlagMask);
    Block* tail = block->next();
    tail->sizeAndFlags = rest;  // its predecessor is in use
    tail->setFree(true);
    // After allocate the tail has no free neighbour, but when resize shrinks a block the one
    // beyond may be free and is joined here.
    insert(merge(tail));
}

// Joins a free block, not in any list, with free neighbours (taken out of theirs).
Heap::Block* Heap::merge(Block* block)
{
    Block* after = block->next();
    // Adding only size() leaves the absorbed block's flags behind. Both neighbours are unlinked
    // before any size changes.
    if (after->isFree()) {
        remove(after);
        block->sizeAndFlags += after->size();
    }
    if (block->previousIsFree()) {
        Block* before = block->previous();
        remove(before);
        before->sizeAndFlags += block->size();
        block = before;
    }
    // Repeated for the joined block so that its successor records the full size.
    block->setFree(true);
    return block;
}

namespace {

size_t blockSizeFor(size_t request)
{
    // Only one word of overhead is counted, since the payload may run into the next block's first
    // word. With 4-byte words, 12 bytes fit a 16-byte block and 13 need 32.
    size_t size = (request + Word + Heap::Alignment - 1) / Heap::Alignment * Heap::Alignment;
    return size < MinimumBlock ? MinimumBlock : size;
}

} // namespace

void* Heap::allocate(size_t size)
{
    if (!begin || size > LargestRequest)
        return nullptr;
    const size_t blockSize = blockSizeFor(size);
    Block* block = takeFit(blockSize);
    if (!block)
        return nullptr;
    // Done before split, so that the tail's setFree has the last say on the flags of the block
    // beyond.
    block->setFree(false);
    split(block, blockSize);
    return block->payload();
}

void Heap::release(void* payload)
{
    if (!payload)
        return;
    Block* block = Block::of(payload);
    // merge reads this block's previous-free flag, which setFree leaves as it was.
    block->setFree(true);
    insert(merge(block));
}

void* Heap::resize(void* payload, size_t size)
{
    if (!payload)
        return allocate(size);
    if (size == 0) {
        release(payload);
        return nullptr;
    }
    // On this and on a failed move the old block stays valid and still belongs to the caller.
    if (size > LargestRequest)
        return nullptr;
    Block* block = Block::of(payload);
    const size_t blockSize = blockSizeFor(size);
    Block* after = block->next();
    // Growth in place uses only the block after; a free block before is ignored, as using it would
    // move the data. Any excess is split off again below.
    if (blockSize > block->size() && after->isFree() && block->size() + after->size() >= blockSize) {
        remove(after);
        block->sizeAndFlags += after->size();
        block->setFree(false);
    }
    if (blockSize <= block->size()) {
        split(block, blockSize);
        return payload;
    }
    void* moved = allocate(size);
    if (!moved)
        return nullptr;
    // Copies the old block's whole capacity. It fits, because this point is reached only when the
    // new block has to be larger.
    std::memcpy(moved, payload, block->size() - Word);
    release(payload);
    return moved;
}

void* Heap::allocateZeroed(size_t count, size_t size)
{
    // Dividing rather than multiplying catches products that would wrap.
    if (size != 0 && count > LargestRequest / size)
        return nullptr;
    void* payload = allocate(count * size);
    if (payload)
        std::memset(payload, 0, count * size);
    return payload;
}

size_t Heap::usableSize(const void* payload) const
{
    return payload ? Block::of(payload)->size() - Word : 0;
}

size_t Heap::freeBytes() const
{
    // Counts whole blocks with their size words, so the sum exceeds what can be requested.
    size_t total = 0;
    for (int first = 0; first < FirstLevels; ++first)
        for (int second = 0; second < SecondLevels; ++second)
            for (const Block* block = lists[first][second]; block; block = block->nextFree)
                total += block->size();
    return total;
}

bool Heap::check() const
{
    if (!begin)
        return true;
    size_t freeInBlocks = 0;
    size_t freeCount = 0;
    bool previousFree = false;
    size_t previousSize = 0;
    const Block* block = firstBlock();
    for (; reinterpret_cast<const uint8_t*>(block) < sentinel; block = block->next()) {
        const size_t size = block->size();
        // Rejecting small sizes also guarantees that the walk advances; a zero size would loop
        // forever.
        if (size < MinimumBlock || size % Alignment != 0 ||
            reinterpret_cast<uintptr_t>(const_cast<Block*>(block)->payload()) % Alignment != 0)
            return false;
        if (block->previousIsFree() != previousFree || (previousFree && block->previousSize != previousSize))
            return false;
        if (block->isFree()) {
            if (previousFree)
                return false;  // two free neighbours are always merged
            freeInBlocks += size;
            ++freeCount;
        }
        previousFree = block->isFree();
        previousSize = size;
    }
    if (reinterpret_cast<const uint8_t*>(block) != sentinel || block->size() != 0 ||
        block->previousIsFree() != previousFree)
        return false;
    size_t listed = 0;
    size_t listedCount = 0;
    for (int first = 0; first < FirstLevels; ++first) {
        for (int second = 0; second < SecondLevels; ++second) {
            const Block* head = lists[first][second];
            const bool marked = (secondBitmaps[first] >> second & 1) != 0;
            if (marked != (head != nullptr))
                return false;
            const Block* before = nullptr;
            for (const Block* entry = head; entry; entry = entry->nextFree) {
                const Class c = classOf(entry->size());
                if (!entry->isFree() || c.first != first || c.second != second || entry->previousFree != before)
                    return false;
                listed += entry->size();
                // Ends the walk if a damaged list runs in a circle.
                if (++listedCount > freeCount)
                    return false;
                before = entry;
            }
        }
        if (((firstBitmap >> first & 1) != 0) != (secondBitmaps[first] != 0))
            return false;
    }
    // Equal count and bytes show that no free block is missing from the lists.
    return listed == freeInBlocks && listedCount == freeCount;
}

} // namespace dosrt
