/*
 * Keeps chunk holders under one mutex; RetireAll works with it held, while Clear detaches the
 * nodes first.
 */
#include "resources/memory/ChunkBufferList.h"

namespace VANTO {

ChunkBuffer& ChunkBufferList::Add(const ChunkBuffer& buffer)
{
    std::lock_guard lock(mutex_);
    // Stores a copy, so the caller's holder still names the same chunk and must not give it back
    // as well.
    return buffers_.emplace_back(buffer);
}

void ChunkBufferList::RetireAll()
{
    std::lock_guard lock(mutex_);
    for (ChunkBuffer& buffer : buffers_) {
        buffer.Retire();
    }
    buffers_.clear();
}

void ChunkBufferList::Clear()
{
    // Swapped out so that the releases run without the list's mutex.
    std::list<ChunkBuffer> buffers;
    {
        std::lock_guard lock(mutex_);
        buffers.swap(buffers_);
    }
    for (ChunkBuffer& buffer : buffers) {
        buffer.Release();
    }
}

std::size_t ChunkBufferList::Size()
{
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

}  // namespace VANTO
