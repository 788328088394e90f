/*
 * Copies descriptors between CPU addresses, either as one contiguous run or as lists of ranges
 * that may be split differently on each side. For lists, a cursor walks each side and each step
 * copies what both current ranges can still supply. Each copy goes through MoveDescriptors, which
 * checks the addresses and picks the copy routine.
 */
#include "resources/views/DescriptorCopy.h"

#include "core/Exception.h"
#include "resources/views/DescriptorHeap.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace VANTO {

namespace {

using Handle = platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE;

// bytes at source to destination: the fast copy unless the runs overlap.
void MoveDescriptors(std::size_t destination, std::size_t source, std::uint64_t bytes, std::size_t floor)
{
    // Both addresses must reach the floor, and the floor itself must not be zero, so a null
    // address is refused even when there are no bytes to copy.
    RequireArgument(destination >= floor && source >= floor && floor != 0);
    RequireArgument(bytes <= std::numeric_limits<std::size_t>::max());   // no run that large fits the address space
    const std::size_t distance = destination > source ? destination - source : source - destination;
    auto* to = reinterpret_cast<void*>(destination);
    const auto* from = reinterpret_cast<const void*>(source);
    // Runs that merely touch do not overlap: 96 bytes at a distance of 96 use memcpy, while 96
    // bytes at a distance of 32 need memmove.
    if (distance >= bytes) {
        std::memcpy(to, from, static_cast<std::size_t>(bytes));
    } else if (bytes != 0) {
        std::memmove(to, from, static_cast<std::size_t>(bytes));
    }
}

// A walk over the ranges of one side of a copy.
class RangeCursor {
public:
    RangeCursor(std::uint32_t count, const Handle* starts, const std::uint32_t* sizes)
        : count_(count), starts_(starts), sizes_(sizes)
    {
    }

    bool HasSizes() const { return sizes_ != nullptr; }
    const Handle* Starts() const { return starts_; }

    // Moves to the next range that holds a descriptor; false when none is left.
    bool SkipEmpty()
    {
        // The index is tested first, because Size() reads sizes_[index_] and must not run past the
        // last range.
        while (index_ < count_ && Size() == 0) {
            ++index_;
        }
        return index_ < count_;
    }
    // Valid only while the cursor stands on a range, that is, after SkipEmpty or Advance returned
    // true.
    std::uint32_t Remaining() const { return Size() - position_; }
    std::size_t Address(std::uint32_t descriptorSize) const
    {
        return starts_[index_].ptr + static_cast<std::size_t>(position_) * descriptorSize;
    }
    // Past n more descriptors; false when no range is left.
    bool Advance(std::uint32_t n)
    {
        // n must not exceed Remaining(); any excess would be dropped at the range end and not
        // carried into the next range.
        position_ += n;
        if (position_ < Size()) {
            return true;
        }
        ++index_;
        position_ = 0;
        return SkipEmpty();
    }

private:
    // Without a size array, each range holds exactly one descriptor.
    std::uint32_t Size() const { return sizes_ != nullptr ? sizes_[index_] : 1; }

    std::uint32_t count_;
    const Handle* starts_;
    const std::uint32_t* sizes_;
    std::uint32_t index_ = 0;
    std::uint32_t position_ = 0;
};

}  // namespace

void CopyDescriptorRun(std::uint32_t count, Handle destination, Handle source, std::uint32_t heapType,
                       std::size_t addressFloor)
{
    const std::uint32_t size = DescriptorSize(heapType);
    MoveDescriptors(destination.ptr, source.ptr, std::uint64_t{count} * size, addressFloor);
}

bool CopyDescriptorRanges(std::uint32_t destinationRanges, const Handle* destinationStarts,
                          const std::uint32_t* destinationSizes, std::uint32_t sourceRanges,
                          const Handle* sourceStarts, const std::uint32_t* sourceSizes, std::uint32_t heapType,
                          std::size_t addressFloor)
{
    const std::uint32_t size = DescriptorSize(heapType);
    RangeCursor source(sourceRanges, sourceStarts, sourceSizes);
    RangeCursor destination(destinationRanges, destinationStarts, destinationSizes);
    // Checked before the start pointers, so an empty side returns false even when its pointer is
    // null.
    if (!source.SkipEmpty() || !destination.SkipEmpty()) {
        return false;
    }
    RequireArgument(sourceStarts != nullptr && destinationStarts != nullptr);
    const bool runs = source.HasSizes() && destination.HasSizes();
    for (;;) {
        // With destination sizes {3, 2} and source sizes {4, 1}, the steps are 3, 1 and 1. If
        // either side has no sizes, its ranges hold one descriptor, so the step is 1.
        const std::uint32_t n = runs ? std::min(destination.Remaining(), source.Remaining()) : 1;
        MoveDescriptors(destination.Address(size), source.Address(size), std::uint64_t{n} * size, addressFloor);
        // The copy ends as soon as either side runs out, so with unequal totals the smaller one
        // decides.
        if (!source.Advance(n) || !destination.Advance(n)) {
            return true;
        }
    }
}

}  // namespace VANTO
