// The pool a command list's containers and its buffers' nodes take their memory from: blocks of a few
// sizes, carved from chunks taken from the heap and kept on a free list of their size once given back,
// so that recording a list again allocates nothing. Taking a chunk is the only step that can fail, and
// a failure changes nothing (the library's pool resource is left broken by a failing upstream: its next
// allocation reads an empty chunk table). Everything goes back to the heap with the pool.
#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>

namespace VANTO {

class BlockPool final : public std::pmr::memory_resource {
public:
    BlockPool() = default;
    ~BlockPool() override;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* next;
        std::size_t bytes;
    };
    // Block sizes 8, 16, ... 4096; larger or more strictly aligned requests go to the heap directly.
    static constexpr unsigned kClasses = 10;
    static constexpr std::size_t kSmallestBlock = 8;
    static constexpr std::size_t kChunkAlignment = 16;
    static constexpr std::size_t kChunkHeader = 16;
    static constexpr std::size_t kMostChunkBytes = 64 * 1024;

    struct SizeClass {
        FreeBlock* free = nullptr;
        // Blocks in the next chunk, doubling up to kMostChunkBytes: a list takes a few blocks of each
        // size, so a list that records little holds small chunks.
        std::size_t nextBlocks = 4;
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    // The class of a request, or kClasses when it goes to the heap.
    static unsigned ClassOf(std::size_t bytes, std::size_t alignment);
    void Replenish(unsigned sizeClass);

    std::array<SizeClass, kClasses> classes_{};
    Chunk* chunks_ = nullptr;
};

}  // namespace VANTO
