#include "entry/device/DescriptorHeapRanges.h"

#include <algorithm>
#include <thread>

namespace VANTO {

// Every access to the snapshot pointer, the live marks, the epoch and the reader counts is sequentially
// consistent: a reader that saw a heap live counted itself in before it looked, so a writer that
// changed the table and then saw the reader's count at 0 knows that reader has left.
struct DescriptorHeapRanges::Snapshot {
    struct Range {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::uint32_t increment = 0;
        std::uint32_t type = 0;
        std::atomic<bool> live{false};
    };
    // Sorted by begin; live ranges never overlap, as live heaps hold memory of their own.
    std::uint32_t count = 0;
    std::unique_ptr<Range[]> ranges;
};

namespace {

constexpr unsigned kNoStripe = ~0u;
std::atomic<unsigned> nextStripe{0};

unsigned ThreadStripe(unsigned stripes)
{
    thread_local unsigned stripe = kNoStripe;
    if (stripe == kNoStripe) {
        stripe = nextStripe.fetch_add(1, std::memory_order_relaxed) % stripes;
    }
    return stripe;
}

}  // namespace

DescriptorHeapRanges::DescriptorHeapRanges() : current_(new Snapshot) {}

DescriptorHeapRanges::~DescriptorHeapRanges() { delete current_.load(); }

void DescriptorHeapRanges::Insert(std::uintptr_t begin, std::uint32_t count, std::uint32_t increment,
                                  std::uint32_t type)
{
    std::lock_guard lock(writer_);
    const Snapshot* old = current_.load();
    std::uint32_t live = 0;
    for (std::uint32_t i = 0; i < old->count; ++i) {
        live += old->ranges[i].live.load() ? 1 : 0;
    }
    // Heaps that left are dropped here, so the table holds at most the live heaps and those that left
    // since the last one came.
    auto next = std::make_unique<Snapshot>();
    next->ranges = std::make_unique<Snapshot::Range[]>(live + 1);
    const auto place = [&next](std::uint64_t b, std::uint64_t e, std::uint32_t inc, std::uint32_t t) {
        Snapshot::Range& r = next->ranges[next->count++];
        r.begin = b;
        r.end = e;
        r.increment = inc;
        r.type = t;
        r.live.store(true);
    };
    const std::uint64_t first = begin;
    bool placed = false;
    for (std::uint32_t i = 0; i < old->count; ++i) {
        const Snapshot::Range& r = old->ranges[i];
        if (!r.live.load()) {
            continue;
        }
        if (!placed && first < r.begin) {
            place(first, first + std::uint64_t{count} * increment, increment, type);
            placed = true;
        }
        place(r.begin, r.end, r.increment, r.type);
    }
    if (!placed) {
        place(first, first + std::uint64_t{count} * increment, increment, type);
    }
    current_.store(next.release());
    WaitForReaders();
    delete old;
}

void DescriptorHeapRanges::Remove(std::uintptr_t begin) noexcept
{
    std::lock_guard lock(writer_);
    const Snapshot* s = current_.load();
    for (std::uint32_t i = 0; i < s->count; ++i) {
        Snapshot::Range& r = s->ranges[i];
        if (r.begin == begin && r.live.load()) {
            r.live.store(false);
            WaitForReaders();
            return;
        }
    }
}

void DescriptorHeapRanges::WaitForReaders() noexcept
{
    for (int round = 0; round < 2; ++round) {
        const std::uint32_t draining = epoch_.fetch_add(1) & 1;
        for (Stripe& stripe : stripes_) {
            while (stripe.readers[draining].load() != 0) {
                std::this_thread::yield();
            }
        }
    }
}

DescriptorHeapRanges::Reading::Reading(const DescriptorHeapRanges& table)
{
    const std::uint32_t parity = table.epoch_.load() & 1;
    counter_ = &table.stripes_[ThreadStripe(kStripes)].readers[parity];
    counter_->fetch_add(1);
    snapshot_ = table.current_.load();
}

DescriptorHeapRanges::Reading::~Reading() { counter_->fetch_sub(1); }

bool DescriptorHeapRanges::Reading::Holds(std::uintptr_t handle, std::uint32_t type) const
{
    const Snapshot::Range* ranges = snapshot_->ranges.get();
    const auto before = [](std::uint64_t h, const Snapshot::Range& r) { return h < r.begin; };
    const Snapshot::Range* after = std::upper_bound(ranges, ranges + snapshot_->count, std::uint64_t{handle}, before);
    if (after == ranges) {
        return false;
    }
    const Snapshot::Range& r = after[-1];
    const std::uint64_t offset = handle - r.begin;
    return r.type == type && offset % r.increment == 0 && offset < r.end - r.begin && r.live.load();
}

}  // namespace VANTO
