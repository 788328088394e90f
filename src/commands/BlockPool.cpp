/*
 * Serves small requests from ten free lists, one per power-of-two block size, and passes the
 * others to the heap. An empty list is refilled with a whole chunk, and a returned block goes to
 * the front of its list, so the latest one back is the next one out. Nothing here locks, so calls
 * on one pool must not overlap.
 */
#include "commands/BlockPool.h"

#include <algorithm>
#include <new>

namespace VANTO {

BlockPool::~BlockPool()
{
    while (chunks_ != nullptr) {
        Chunk* const chunk = chunks_;
        chunks_ = chunk->next;
        ::operator delete(chunk, std::align_val_t{kChunkAlignment});
    }
}

unsigned BlockPool::ClassOf(std::size_t bytes, std::size_t alignment)
{
    if (alignment > kChunkAlignment) {
        return kClasses;
    }
    std::size_t block = kSmallestBlock;
    unsigned sizeClass = 0;
    // The alignment counts as a size, so a 4-byte request aligned to 16 gets a 16-byte block. 100
    // bytes end in class 4 (128 bytes), and 5000 run past 4096 to kClasses.
    const std::size_t wanted = std::max(bytes, alignment);
    while (sizeClass < kClasses && block < wanted) {
        block <<= 1;
        ++sizeClass;
    }
    return sizeClass;
}

// A chunk of the class's next size, its blocks all free. Nothing changes when the heap refuses it.
void BlockPool::Replenish(unsigned sizeClass)
{
    SizeClass& c = classes_[sizeClass];
    const std::size_t block = kSmallestBlock << sizeClass;
    const std::size_t bytes = kChunkHeader + c.nextBlocks * block;
    auto* const chunk = static_cast<Chunk*>(::operator new(bytes, std::align_val_t{kChunkAlignment}));
    chunk->next = chunks_;
    chunk->bytes = bytes;
    chunks_ = chunk;
    std::byte* const first = reinterpret_cast<std::byte*>(chunk) + kChunkHeader;
    // Linked from the last block to the first, so blocks are handed out in rising address order.
    for (std::size_t i = c.nextBlocks; i-- > 0;) {
        auto* const free = reinterpret_cast<FreeBlock*>(first + i * block);
        free->next = c.free;
        c.free = free;
    }
    // For 4096-byte blocks the chunks hold 4, 8, then 16 blocks and stay at 16.
    c.nextBlocks = std::min(2 * c.nextBlocks, std::max<std::size_t>(1, kMostChunkBytes / block));
}

void* BlockPool::do_allocate(std::size_t bytes, std::size_t alignment)
{
    const unsigned sizeClass = ClassOf(bytes, alignment);
    if (sizeClass == kClasses) {
        return ::operator new(bytes, std::align_val_t{std::max(alignment, kChunkAlignment)});
    }
    SizeClass& c = classes_[sizeClass];
    if (c.free == nullptr) {
        Replenish(sizeClass);
    }
    FreeBlock* const block = c.free;
    c.free = block->next;
    return block;
}

void BlockPool::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    // The size and alignment must be those of the allocation: they alone choose the list or the
    // heap, as the block carries no record of its class.
    const unsigned sizeClass = ClassOf(bytes, alignment);
    if (sizeClass == kClasses) {
        ::operator delete(p, std::align_val_t{std::max(alignment, kChunkAlignment)});
        return;
    }
    auto* const block = static_cast<FreeBlock*>(p);
    block->next = classes_[sizeClass].free;
    classes_[sizeClass].free = block;
}

}  // namespace VANTO
