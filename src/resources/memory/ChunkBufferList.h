// A locked list of chunk buffers: holders whose chunks go back together, either to their pools'
// retired lists (reuse after the next rewind) or for good.
#pragma once

#include "resources/memory/ChunkBuffer.h"

#include <list>
#include <mutex>

namespace VANTO {

class ChunkBufferList {
public:
    ChunkBufferList() = default;
    ~ChunkBufferList() { Clear(); }
    ChunkBufferList(const ChunkBufferList&) = delete;
    ChunkBufferList& operator=(const ChunkBufferList&) = delete;

    // Adds a holder under the list's mutex and returns it; the element stays where it is until removed.
    ChunkBuffer& Add(const ChunkBuffer& buffer);
    // Under the list's mutex every holder's chunk is retired to its pool, every holder cleared, and the
    // list emptied.
    void RetireAll();
    // Every holder's chunk is released for good (untracking) with the member its flavour names: the
    // two-kind page-pool release for the state and device-internal flavours; the nodes are freed.
    void Clear();
    std::size_t Size();

    template <typename Fn>
    void ForEach(Fn&& fn)
    {
        std::lock_guard lock(mutex_);
        for (ChunkBuffer& buffer : buffers_) {
            fn(buffer);
        }
    }

private:
    std::list<ChunkBuffer> buffers_;
    std::mutex mutex_;
};

}  // namespace VANTO
