// The CPU ranges of a device's live descriptor heaps, by which command lists tell whether a CPU
// descriptor handle names a record before they read it. Heaps enter when they are built and leave before
// their memory goes; both are rare and serialised by the table's mutex. Readers take no lock: they
// read an immutable sorted snapshot, published with one atomic store, and count themselves in for the
// time they hold it. A writer replaces or marks a snapshot, then waits until every reader that could
// still see the old state has left: only then does the snapshot (or the heap's memory) go. The
// reader counts are striped over cache lines so that lists on many threads do not share one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VANTO {

class DescriptorHeapRanges {
    struct Divisor;
    struct Snapshot;

public:
    DescriptorHeapRanges();
    ~DescriptorHeapRanges();
    DescriptorHeapRanges(const DescriptorHeapRanges&) = delete;
    DescriptorHeapRanges& operator=(const DescriptorHeapRanges&) = delete;

    // The heap's `count` descriptors of `increment` bytes from `begin`, of heap type `type`. Throws
    // std::bad_alloc when the new snapshot cannot be made (the table is left as it was).
    void Insert(std::uintptr_t begin, std::uint32_t count, std::uint32_t increment, std::uint32_t type);
    // Takes the heap out; on return no reader holds a view in which it is live, so its memory may go.
    // Allocates nothing.
    void Remove(std::uintptr_t begin) noexcept;

    // One reader's stay in the table: what it finds stays live, and its records readable, until it ends.
    // Made and ended on one thread, kept short (a DDI's reads of its records).
    class Reading {
    public:
        explicit Reading(const DescriptorHeapRanges& table);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        // Whether the handle names a descriptor of a live heap of `type`: inside its range, on a
        // descriptor boundary.
        bool Holds(std::uintptr_t handle, std::uint32_t type) const;

    private:
        std::atomic<std::uint32_t>* counter_;
        const Snapshot* snapshot_;
        mutable std::uint32_t recent_ = ~0u;   // the range found last
    };

private:
    static constexpr unsigned kStripes = 8;
    // The readers counted in while the epoch had either parity, on one cache line per stripe.
    struct alignas(64) Stripe {
        std::atomic<std::uint32_t> readers[2] = {0, 0};
    };

    // Waits until every reader that entered before the call has left: new readers count in under the
    // other parity while one parity drains, then the same the other way round.
    void WaitForReaders() noexcept;

    std::atomic<const Snapshot*> current_;
    std::atomic<std::uint32_t> epoch_{0};
    mutable Stripe stripes_[kStripes];
    std::mutex writer_;
};

}  // namespace VANTO
