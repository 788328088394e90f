// Fixed code maps between layout, format and surface codes.
#include "blit/BlitRoutines.h"

#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

namespace VANTO {

namespace {

// Tile flags of the layout's flag word 3.
constexpr std::uint32_t kWTiled = 0x20;
constexpr std::uint32_t kXTiled = 0x40;
constexpr std::uint32_t kYTiled = 0x80;
constexpr std::uint32_t kStandard4K = 0x100;
constexpr std::uint32_t kStandard64K = 0x200;

// Shared by the two standard-tiling predicates below: Y tiled, neither W nor X tiled, and a layout
// that supports standard tiling. The 4K and 64K bits are left to those callers.
bool StandardTilingCandidate(const ResourceInfo& layout)
{
    const std::uint32_t flags = layout.Flags(3);
    return (flags & kYTiled) != 0 && (flags & (kWTiled | kXTiled)) == 0 && layout.SupportsStandardTiling();
}

}  // namespace

std::uint32_t DepthFormatOfSurfaceFormat(std::uint32_t surfaceFormat)
{
    switch (surfaceFormat) {
    case 216:   // R32_FLOAT
        return 1;
    case 217:   // R24_UNORM_X8
        return 3;
    case 266:   // R16_UNORM
        return 5;
    default:
        return 0;
    }
}

std::uint32_t SampleCountCode(std::uint32_t samples)
{
    switch (samples) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    // A single sample lands here too, so 0 stands both for 1 and for counts without a code, such
    // as 3 or 32.
    default:
        return 0;
    }
}

std::uint32_t SurfaceTypeOfLayoutType(std::uint32_t layoutType)
{
    switch (layoutType) {
    case 0:
    case 1:
        return static_cast<std::uint32_t>(SurfaceType::OneD);
    case 2:
    case 25:
        return static_cast<std::uint32_t>(SurfaceType::TwoD);
    case 3:
        return static_cast<std::uint32_t>(SurfaceType::ThreeD);
    default:
        return static_cast<std::uint32_t>(SurfaceType::Buffer);
    }
}

void SubstituteSurfaceFormat(std::uint32_t layoutFormat, std::uint32_t& surfaceFormat, LayoutClient& client)
{
    constexpr std::uint32_t kSubstituted = 359;
    constexpr std::uint32_t kSubstitute = 138;
    // For any other layout format surfaceFormat stays as the caller passed it.
    if (layoutFormat == kSubstituted) {
        surfaceFormat = client.GetSurfaceFormat(kSubstitute);
    }
}

std::uint32_t FootprintDimension(const CopyFootprint& footprint)
{
    // Depth is tested first, so a footprint 1 high and 4 deep counts as 3D. Extents of 0 and 1 are
    // treated alike.
    if (footprint.depth > 1) {
        return 3;
    }
    return footprint.height > 1 ? 2 : 1;
}

std::uint32_t CountTrailingElements(std::uint32_t count, std::uint32_t elementSize)
{
    if (elementSize == 0) {
        return 0;
    }
    // The size is rounded up to 16 bytes and the first 16 are taken off, so padding counts as
    // elements: 5 elements of 4 bytes make 20 bytes, rounded to 32, and the result is 16 / 4 = 4.
    const std::uint32_t bytes = (count * elementSize + 15) & ~15u;
    return bytes == 16 ? 0 : (bytes - 16) / elementSize;
}

bool IsStandardTiled4KLayout(const ResourceInfo& layout)
{
    return StandardTilingCandidate(layout) && (layout.Flags(3) & kStandard4K) != 0;
}

bool IsStandardTiled64KLayout(const ResourceInfo& layout)
{
    const std::uint32_t flags = layout.Flags(3);
    // The 4K bit wins when both size bits are set, so no layout passes both this test and the 4K
    // one.
    return StandardTilingCandidate(layout) && (flags & kStandard4K) == 0 && (flags & kStandard64K) != 0;
}

}  // namespace VANTO
