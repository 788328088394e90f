/*
 * Stores an allocation's bytes either in one flat CPU range or in a map of separately allocated
 * pages. MakeOwned picks the form, and Read and Write take the flat path whenever base_ is set.
 * Flat memory the object owns is charged to a process-wide atomic total, so each path that drops
 * or fails to get such memory must give its bytes back. The objects themselves have no lock.
 */
#include "platform/runtime/HostBacking.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::runtime {

namespace {

std::atomic<std::uint64_t> gContiguousBytes{0};

std::uint64_t RoundToPages(std::uint64_t size)
{
    return (size + HostBacking::kPageSize - 1) & ~(HostBacking::kPageSize - 1);
}

// Reserves budget for `bytes` more of contiguous memory; false when it would exceed the budget.
bool TakeBudget(std::uint64_t bytes)
{
    std::uint64_t used = gContiguousBytes.load();
    // A failed exchange reloads `used`, so the limit is tested again against the current total and
    // two threads cannot both take the last bytes.
    do {
        if (used + bytes > HostBacking::kContiguousBudget) {
            return false;
        }
    } while (!gContiguousBytes.compare_exchange_weak(used, used + bytes));
    return true;
}

void* MapAnonymous(std::uint64_t size)
{
    void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

HostBacking::HostBacking(std::uint64_t size)
{
    MakeOwned(RoundToPages(size));
}

HostBacking::HostBacking(void* memory, std::uint64_t size)
    : kind_(Kind::External), base_(static_cast<std::uint8_t*>(memory)), size_(size)
{
}

HostBacking::~HostBacking()
{
    // External memory belongs to the caller, and sparse pages free themselves with the map.
    if (kind_ == Kind::Contiguous) {
        munmap(base_, static_cast<std::size_t>(size_));
        gContiguousBytes -= size_;
    }
}

void HostBacking::MakeOwned(std::uint64_t size)
{
    size_ = size;
    // A zero size stays sparse, as mmap refuses an empty length.
    if (size != 0 && size <= kContiguousLimit && TakeBudget(size)) {
        if (void* p = MapAnonymous(size)) {
            kind_ = Kind::Contiguous;
            base_ = static_cast<std::uint8_t*>(p);
            return;
        }
        gContiguousBytes -= size;
    }
    kind_ = Kind::Sparse;
}

void HostBacking::Read(std::uint64_t offset, void* out, std::size_t bytes) const
{
    if (base_ != nullptr) {
        std::memcpy(out, base_ + offset, bytes);
        return;
    }
    auto* dst = static_cast<std::uint8_t*>(out);
    while (bytes != 0) {
        // For 200 bytes at offset 4000, the first pass handles 96 bytes in page 0 and the second
        // 104 at the start of page 1.
        const std::uint64_t inPage = offset % kPageSize;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kPageSize - inPage));
        auto it = pages_.find(offset / kPageSize);
        if (it == pages_.end()) {
            std::memset(dst, 0, n);  // an untouched page reads as zero and stays untouched
        } else {
            std::memcpy(dst, it->second.get() + inPage, n);
        }
        dst += n;
        offset += n;
        bytes -= n;
    }
}

void HostBacking::Write(std::uint64_t offset, const void* in, std::size_t bytes)
{
    if (base_ != nullptr) {
        std::memcpy(base_ + offset, in, bytes);
        return;
    }
    const auto* src = static_cast<const std::uint8_t*>(in);
    while (bytes != 0) {
        const std::uint64_t inPage = offset % kPageSize;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kPageSize - inPage));
        Page& page = pages_[offset / kPageSize];
        if (!page) {
            page = std::make_unique<std::uint8_t[]>(kPageSize);  // zeroed
        }
        std::memcpy(page.get() + inPage, src, n);
        src += n;
        offset += n;
        bytes -= n;
    }
}

bool HostBacking::Grow(std::uint64_t size)
{
    size = RoundToPages(size);
    if (size <= size_) {
        return true;
    }
    switch (kind_) {
    case Kind::External:
        return false;
    case Kind::Sparse:
        if (size_ == 0) {
            MakeOwned(size);  // never sized yet: take the contiguous form when it fits
        } else {
            // No memory is needed yet; Write creates pages on demand.
            size_ = size;
        }
        return true;
    case Kind::Contiguous: {
        // Only the increase is charged: growing from 1 MB to 3 MB takes 2 MB.
        if (size > kContiguousLimit || !TakeBudget(size - size_)) {
            return false;
        }
        // Addresses taken from CpuAddress before a move are stale. On failure the old mapping
        // remains intact, so only the extra budget is returned.
        void* p = mremap(base_, static_cast<std::size_t>(size_), static_cast<std::size_t>(size), MREMAP_MAYMOVE);
        if (p == MAP_FAILED) {
            gContiguousBytes -= size - size_;
            return false;
        }
        base_ = static_cast<std::uint8_t*>(p);
        size_ = size;
        return true;
    }
    }
    return false;
}

std::uint64_t HostBacking::ContiguousBytesInUse()
{
    return gContiguousBytes.load();
}

}  // namespace platform::runtime
