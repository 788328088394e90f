// The subresources the HiZ operation and the auxiliary resolve walk, mip-major: every mip level and
// array slice of the layout, or the caller's range of them. The slices of a 3D layout's mip level
// are its depth slices at that level.
#pragma once

#include <cstdint>

namespace VANTO {

class ResourceInfo;

class SubresourceRange {
public:
    struct Slices {
        std::uint32_t first = 0;
        std::uint32_t end = 0;   // one past the last

        std::uint32_t Count() const { return end - first; }
    };

    // A range is kept to the layout's mips and slices: levels beyond them do not exist, and a
    // range running past them would walk billions of subresources.
    SubresourceRange(const ResourceInfo& layout, std::uint32_t hasRange, std::uint32_t firstMip, std::uint32_t mipCount,
                     std::uint32_t firstSlice, std::uint32_t sliceCount);

    bool Is3D() const { return is3D_; }
    std::uint32_t FirstMip() const { return firstMip_; }
    std::uint32_t MipEnd() const { return mipEnd_; }
    std::uint32_t MipCount() const { return mipEnd_ - firstMip_; }
    Slices SlicesOf(std::uint32_t mip) const;
    // The subresources, summed over the mips (64 bits: the caller's sizes multiply them).
    std::uint64_t Count() const;

private:
    const ResourceInfo& layout_;
    bool is3D_;
    std::uint32_t firstMip_;
    std::uint32_t mipEnd_;
    Slices slices_;
};

}  // namespace VANTO
