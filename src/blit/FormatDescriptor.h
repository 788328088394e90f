// The two-word description of a format that blit operations carry for each side.
#pragma once

#include "resources/FormatInfoTable.h"

#include <cstdint>

namespace VANTO {

struct FormatDescriptor {
    // The memory-layout library's format code, sign-extended from its 12 bits.
    std::uint32_t formatCode = 0;
    // The FormatInfo row's word 1: bits 2:0 components, 4:3 plane code, 13:5 bits per element,
    // 14 block-compressed, 15 packed two-texel, 16 resolved with the minimum/maximum kernels,
    // 21:18 / 25:22 / 29:26 block width, height, depth, 30 keep the view's own surface format.
    std::uint32_t flags = 0;

    static constexpr std::uint32_t kMinMaxResolve = 1u << 16;
    static constexpr std::uint32_t kKeepFormat = 1u << 30;

    static constexpr FormatDescriptor Of(const FormatInfo& info)
    {
        return {static_cast<std::uint32_t>(info.LibraryFormatCode()), info.word[1]};
    }

    constexpr std::uint32_t PlaneCode() const { return (flags >> 3) & 0x3; }
    constexpr std::uint32_t BitsPerElement() const { return (flags >> 5) & 0x1FF; }
    constexpr bool IsBlockCompressed() const { return (flags >> 14) & 1; }
    constexpr bool IsPackedTwoTexel() const { return (flags >> 15) & 1; }
    // Block extents count as 1 when the row gives 0 (the all-zero row of an unknown format): they
    // are only ever divided by.
    constexpr std::uint32_t BlockWidth() const { return AtLeastOne((flags >> 18) & 0xF); }
    constexpr std::uint32_t BlockHeight() const { return AtLeastOne((flags >> 22) & 0xF); }
    constexpr std::uint32_t BlockDepth() const { return AtLeastOne((flags >> 26) & 0xF); }

private:
    static constexpr std::uint32_t AtLeastOne(std::uint32_t v) { return v != 0 ? v : 1; }
};
static_assert(sizeof(FormatDescriptor) == 8);

}  // namespace VANTO
