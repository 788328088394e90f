/*
 * Finds room for GPU mappings in an ordered map and tells which mapping covers an address. Place
 * tries the low half, then the high half, and leaves the fit to PlaceIn. Neither records anything,
 * so a caller must Insert the result before placing again or it gets the same address. Insert
 * checks nothing itself, and there is no locking here.
 */
#include "platform/runtime/GpuAddressSpace.h"

#include <algorithm>
#include <array>

namespace platform::runtime {

namespace {

constexpr std::uint64_t kGuard = GpuAddressSpace::kPageSize;

struct Segment {
    std::uint64_t low;
    std::uint64_t high;  // exclusive
};

constexpr std::array<Segment, 2> kSegments{{
    {GpuAddressSpace::kLowest, GpuAddressSpace::kLowHalfEnd},
    {GpuAddressSpace::kHighHalfStart, GpuAddressSpace::kHighHalfEnd},
}};

constexpr std::uint64_t AlignUp(std::uint64_t v)
{
    return (v + GpuAddressSpace::kPageSize - 1) & ~(GpuAddressSpace::kPageSize - 1);
}

}  // namespace

std::optional<std::uint64_t> GpuAddressSpace::Place(std::uint64_t minimum, std::uint64_t maximum,
                                                    std::uint64_t size) const
{
    if (size == 0) {
        return std::nullopt;
    }
    const std::uint64_t limit = maximum == 0 ? ~0ull : maximum;
    for (const Segment& s : kSegments) {
        const std::uint64_t low = std::max(s.low, minimum);
        const std::uint64_t high = std::min(s.high, limit);
        if (low < high) {
            if (auto base = PlaceIn(low, high, size)) {
                return base;
            }
        }
    }
    return std::nullopt;
}

// With one page mapped at 0x100000000, a one-page request from there gets 0x100002000, past the
// mapping and its guard page.
std::optional<std::uint64_t> GpuAddressSpace::PlaceIn(std::uint64_t low, std::uint64_t high, std::uint64_t size) const
{
    std::uint64_t cursor = AlignUp(low);
    auto it = mappings_.lower_bound(cursor);
    // A mapping that starts below the range may still reach into it.
    if (it != mappings_.begin()) {
        const GpuMapping& prev = std::prev(it)->second;
        cursor = std::max(cursor, prev.base + prev.size + kGuard);
    }
    for (; it != mappings_.end(); ++it) {
        // The order test comes first because the unsigned subtraction would wrap.
        if (cursor <= it->first && size + kGuard <= it->first - cursor) {
            break;
        }
        cursor = std::max(cursor, it->second.base + it->second.size + kGuard);
    }
    if (cursor >= high || size > high - cursor) {
        return std::nullopt;
    }
    return cursor;
}

bool GpuAddressSpace::CanPlaceAt(std::uint64_t base, std::uint64_t size) const
{
    if (size == 0 || base % kPageSize != 0 || size % kPageSize != 0) {
        return false;
    }
    const bool inSegment = std::any_of(kSegments.begin(), kSegments.end(), [&](const Segment& s) {
        return base >= s.low && base < s.high && size <= s.high - base;
    });
    if (!inSegment) {
        return false;
    }
    auto it = mappings_.lower_bound(base);
    // The sum cannot wrap, as the segment check bounded it. Unlike PlaceIn, touching neighbours
    // are accepted.
    if (it != mappings_.end() && it->first < base + size) {
        return false;
    }
    if (it != mappings_.begin()) {
        const GpuMapping& prev = std::prev(it)->second;
        if (prev.base + prev.size > base) {
            return false;
        }
    }
    return true;
}

void GpuAddressSpace::Insert(const GpuMapping& mapping)
{
    mappings_[mapping.base] = mapping;
}

void GpuAddressSpace::Remove(std::uint64_t base)
{
    mappings_.erase(base);
}

const GpuMapping* GpuAddressSpace::Find(std::uint64_t address) const
{
    auto it = mappings_.upper_bound(address);
    if (it == mappings_.begin()) {
        return nullptr;
    }
    --it;
    // For a page at 0x100000000, 0x100000FFF is found and 0x100001000 gives null.
    return address - it->second.base < it->second.size ? &it->second : nullptr;
}

}  // namespace platform::runtime
