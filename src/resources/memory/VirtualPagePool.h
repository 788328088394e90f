// CPU page pools of a device in CPU-page mode: one 128 MB reservation of the process's address space,
// split into one or two kinds, from which chunks take committed pages. Chunk addresses thus stay
// inside a fixed window whose base serves pools and chunk records as a relative origin.
#pragma once

#include "core/Core.h"

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace VANTO {

class VirtualPagePool {
public:
    static constexpr std::uint32_t kTotal = 0x8000000;           // 128 MB for both pools
    static constexpr std::uint32_t kTwoKindFirst = 0x800000;     // kind 0 of the two-kind pool: 8 MB
    static constexpr std::uint32_t kTwoKindSecond = 0x7800000;   // kind 1: 120 MB, directly behind kind 0
    static constexpr std::uint32_t kPage = 4096;

    // Reserve the whole total at once; a failed reservation throws E_OUTOFMEMORY.
    static std::unique_ptr<VirtualPagePool> CreateOneKind();
    static std::unique_ptr<VirtualPagePool> CreateTwoKinds();
    // Releases the whole reservation.
    ~VirtualPagePool();
    VirtualPagePool(const VirtualPagePool&) = delete;
    VirtualPagePool& operator=(const VirtualPagePool&) = delete;

    // Size rounded up to 4 KB, carved from the highest free block of the kind that fits and committed;
    // 0 when the size is 0, the kind cannot serve it or the pages cannot be committed (the block is
    // free again). Never waits or grows.
    std::uint32_t Allocate(std::uint32_t size, unsigned kind = 0);
    // Decommits the block that starts at the address and merges it with free neighbours. A null
    // address, one outside the pool or one where no block starts does nothing.
    void Free(std::uint32_t address);

    std::uint32_t Base();                 // the first block's address, read under the mutex
    std::uint32_t Total() const { return total_; }
    unsigned KindCount() const { return static_cast<unsigned>(kinds_.size()); }
    std::uint32_t Capacity(unsigned kind) const { return kinds_[kind].capacity; }
    std::uint32_t FreeSize(unsigned kind);

    struct Block {
        std::uint32_t address;
        std::uint32_t size;
        bool free;
    };
    std::vector<Block> Blocks(unsigned kind);   // the kind's blocks in address order

    // The capacity and free size of each kind, each rounded up to 4 KB; the sum, 0 without sizes.
    std::uint32_t InitSizes(std::initializer_list<std::uint32_t> sizes);

private:
    struct Kind {
        std::uint32_t capacity = 0;
        std::uint32_t freeSize = 0;
        std::list<Block> blocks;
    };

    VirtualPagePool() = default;
    static std::unique_ptr<VirtualPagePool> Create(std::initializer_list<std::uint32_t> sizes);
    std::uint32_t KindBase(const Kind& kind) const { return kind.blocks.front().address; }

    void* reservation_ = nullptr;
    std::uint32_t total_ = kTotal;
    std::vector<Kind> kinds_;
    std::mutex mutex_;
};

}  // namespace VANTO
