#include "entry/device/DescriptorHeapRanges.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace VANTO {

// A division on this target is slow, and the descriptor sizes are not powers of two: whether an offset
// is a multiple of d = m x 2^k (m odd) is rotr(offset x m^-1, k) <= (2^32 - 1) / d.
struct DescriptorHeapRanges::Divisor {
    std::uint32_t inverse = 1;
    std::uint32_t shift = 0;
    std::uint32_t limit = 0;

    static Divisor Of(std::uint32_t d)
    {
        Divisor v;
        v.shift = static_cast<std::uint32_t>(std::countr_zero(d));
        const std::uint32_t odd = d >> v.shift;
        std::uint32_t x = odd;   // right in its low 3 bits; each step doubles the bits that are
        for (int i = 0; i < 4; ++i) {
            x *= 2 - odd * x;
        }
        v.inverse = x;
        v.limit = 0xFFFFFFFFu / d;
        return v;
    }
    bool Divides(std::uint32_t offset) const { return std::rotr(offset * inverse, static_cast<int>(shift)) <= limit; }
};

// Every access to the snapshot pointer, the live marks, the epoch and the reader counts is sequentially
// consistent: a reader that saw a heap live counted itself in before it looked, so a writer that
// changed the table and then saw the reader's count at 0 knows that reader has left.
struct DescriptorHeapRanges::Snapshot {
    struct Range {
        std::uintptr_t begin = 0;
        std::uint32_t bytes = 0;
        std::uint32_t type = 0;
        Divisor increment;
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
    const auto place = [&next](const Snapshot::Range& from) {
        Snapshot::Range& r = next->ranges[next->count++];
        r.begin = from.begin;
        r.bytes = from.bytes;
        r.type = from.type;
        r.increment = from.increment;
        r.live.store(true);
    };
    // A heap's memory lies in the address space, so its bytes fit a 32-bit count.
    Snapshot::Range entering;
    entering.begin = begin;
    entering.bytes = count * increment;
    entering.type = type;
    entering.increment = Divisor::Of(increment);
    bool placed = false;
    for (std::uint32_t i = 0; i < old->count; ++i) {
        const Snapshot::Range& r = old->ranges[i];
        if (!r.live.load()) {
            continue;
        }
        if (!placed && begin < r.begin) {
            place(entering);
            placed = true;
        }
        place(r);
    }
    if (!placed) {
        place(entering);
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
    // The handles of one call mostly lie in one heap: the range found last is tried first.
    const Snapshot::Range* r = recent_ < snapshot_->count ? ranges + recent_ : nullptr;
    if (r == nullptr || handle - r->begin >= r->bytes) {
        const auto before = [](std::uintptr_t h, const Snapshot::Range& range) { return h < range.begin; };
        const Snapshot::Range* after = std::upper_bound(ranges, ranges + snapshot_->count, handle, before);
        if (after == ranges) {
            return false;
        }
        r = after - 1;
        recent_ = static_cast<std::uint32_t>(r - ranges);
    }
    const std::uintptr_t offset = handle - r->begin;
    return offset < r->bytes && r->type == type && r->increment.Divides(offset) && r->live.load();
}

}  // namespace VANTO
