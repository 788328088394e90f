// Host memory behind one fake kernel allocation. A 32-bit process cannot hold a multi-GB resource,
// so memory is given page by page on first touch: small allocations are anonymous MAP_NORESERVE
// mappings (the kernel commits each page when it is written), large ones a sparse page map that
// cannot be locked for CPU access. Allocations made over existing CPU pages use those pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace platform::runtime {

class HostBacking {
public:
    static constexpr std::uint64_t kPageSize = 4096;
    // Above this size, or once the contiguous budget is spent, memory is a sparse page map.
    static constexpr std::uint64_t kContiguousLimit = 256ull << 20;
    static constexpr std::uint64_t kContiguousBudget = 1ull << 30;

    // Owned memory of `size` bytes (rounded up to pages), zero until written.
    explicit HostBacking(std::uint64_t size);
    // Existing CPU memory, not owned.
    HostBacking(void* memory, std::uint64_t size);
    ~HostBacking();
    HostBacking(const HostBacking&) = delete;
    HostBacking& operator=(const HostBacking&) = delete;

    std::uint64_t Size() const { return size_; }
    // The CPU address of byte 0; null for a sparse page map.
    std::uint8_t* CpuAddress() const { return base_; }
    bool IsSparse() const { return base_ == nullptr; }

    // Both stay inside [0, Size()); the caller checks the range.
    void Read(std::uint64_t offset, void* out, std::size_t bytes) const;
    void Write(std::uint64_t offset, const void* in, std::size_t bytes);

    // Grows owned memory to `size`; a contiguous mapping may move. False when it cannot grow.
    bool Grow(std::uint64_t size);

    // Bytes held in the contiguous budget by live backings (for tests of the fallback).
    static std::uint64_t ContiguousBytesInUse();

private:
    enum class Kind { Contiguous, External, Sparse };
    using Page = std::unique_ptr<std::uint8_t[]>;

    void MakeOwned(std::uint64_t size);

    Kind kind_ = Kind::Sparse;
    std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::unordered_map<std::uint64_t, Page> pages_;  // sparse: page index -> page
};

}  // namespace platform::runtime
