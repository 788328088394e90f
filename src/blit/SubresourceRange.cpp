/*
 * Clamps the caller's mip and slice range once, at construction, so that walking and counting use
 * the same bounds. One slice span serves all levels, except in a 3D layout, where it is looked up
 * per level.
 */
#include "blit/SubresourceRange.h"

#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kThreeDLayout = 3;

// [first, first + count) within [0, end).
SubresourceRange::Slices Within(std::uint32_t first, std::uint32_t count, std::uint32_t end)
{
    const std::uint32_t from = std::min(first, end);
    // Summed in 64 bits so that a huge count cannot wrap: with end 6, first 4 and count 0xFFFFFFFF
    // give [4, 6), and first 9 gives the empty [6, 6).
    const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{first} + count, end);
    return {from, static_cast<std::uint32_t>(std::max<std::uint64_t>(to, from))};
}

}  // namespace

SubresourceRange::SubresourceRange(const ResourceInfo& layout, std::uint32_t hasRange, std::uint32_t firstMip,
                                   std::uint32_t mipCount, std::uint32_t firstSlice, std::uint32_t sliceCount)
    : layout_(layout), is3D_(layout.Type() == kThreeDLayout)
{
    const std::uint32_t mips = layout.HighestMip() + 1;
    const std::uint32_t arraySize = layout.ArraySize();
    const Slices levels = hasRange != 0 ? Within(firstMip, mipCount, mips) : Slices{0, mips};
    firstMip_ = levels.first;
    mipEnd_ = levels.end;
    // Not read for a 3D layout, whose depth slices are walked whole.
    slices_ = hasRange != 0 ? Within(firstSlice, sliceCount, arraySize) : Slices{0, arraySize};
}

SubresourceRange::Slices SubresourceRange::SlicesOf(std::uint32_t mip) const
{
    if (is3D_) {
        return {0, std::max(layout_.GetMipDepth(mip), 1u)};
    }
    return slices_;
}

std::uint64_t SubresourceRange::Count() const
{
    if (!is3D_) {
        return std::uint64_t{MipCount()} * slices_.Count();
    }
    // Depths of 8, 4 and 2 add up to 14.
    std::uint64_t count = 0;
    for (std::uint32_t m = firstMip_; m < mipEnd_; ++m) {
        count += SlicesOf(m).Count();
    }
    return count;
}

}  // namespace VANTO
