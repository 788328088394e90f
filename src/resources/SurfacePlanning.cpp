// The main surface of a resource: its layout request, layout object and allocation information.
// Auxiliary surfaces (separate stencil, hierarchical depth, multisample control, colour compression,
// clear colour) are not planned here: every resource is its main surface alone.
#include "resources/SurfacePlanning.h"

#include "entry/device/Device.h"
#include "resources/FormatInfoTable.h"
#include "resources/LayoutObjects.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kUnorderedAccess = 0x4;
constexpr std::uint32_t kProtectedFlag = 0x40;
constexpr std::uint32_t kProtectedValue = 0x3000F;
constexpr std::uint32_t kQualityPattern2 = 0xFFFFFFFE;
constexpr std::uint32_t kOptimisePrimary = 0x4;

struct MainInputs {
    bool reserved = false;
    bool primary = false;
    bool placed = false;
    bool cpuNotAvailable = false;
    std::uint32_t protectionValue = 0;
    bool sessionGiven = false;
};

bool Between(std::uint32_t v, std::uint32_t low, std::uint32_t high) { return v >= low && v <= high; }

LayoutRequest MainRequest(const ResourceDescription& desc, const MainInputs& in)
{
    const bool buffer = desc.ResourceType == ResourceType::Buffer;
    const bool depthStencil = (desc.Flags & ResourceFlag::DepthStencil) != 0;
    const bool unordered = (desc.Flags & kUnorderedAccess) != 0;
    const FormatInfo& info = GetFormatInfo(desc.Format);
    LayoutRequest request{};

    static constexpr std::uint32_t kTypes[] = {0, 6, 1, 2, 3, 2};   // by DDI type; cubes are 2D arrays
    request.resourceType = depthStencil ? 2 : kTypes[std::min<std::uint32_t>(desc.ResourceType, 5)];
    if (desc.Format >= 19 && desc.Format <= 21) {
        request.formatCode = 0x148;
    } else if (buffer && desc.Format == 0) {
        request.formatCode = 0x145;
    } else {
        request.formatCode = static_cast<std::uint32_t>(info.LibraryFormatCode()) & 0xFFF;
    }

    std::uint32_t* f = request.flags;
    f[0] = 0x800000 | (buffer ? 0x40000 : 0) | (depthStencil ? 0x40 : 0) | (in.primary ? 0x100080 : 0);
    f[1] = 0x4 | (in.reserved ? 0x8 : 0);
    const std::uint32_t layout = desc.Layout;
    const bool namedLayout = layout == TextureLayout::RowMajor || layout == TextureLayout::UndefinedSwizzle64K ||
                             layout == TextureLayout::StandardSwizzle64K || Between(layout, 0x100, 0x10E);
    const bool linearByDefault = Between(desc.Format, 5, 8) ||
                                 ((buffer || desc.ResourceType == ResourceType::Texture1D) && !depthStencil);
    if (layout == TextureLayout::RowMajor || (!namedLayout && linearByDefault)) {
        f[2] |= kLayoutFlag2Linear;
    }
    if (layout == TextureLayout::StandardSwizzle64K) {
        f[2] |= 0x4000000;
    }
    f[2] |= 0x200000;
    if (in.reserved || in.primary || in.sessionGiven || in.cpuNotAvailable) {
        f[2] |= 0x1000000;
    }
    if (!in.reserved) {
        f[2] |= 0x4;
    }
    if (layout == 2 || layout == 3 || Between(layout, 0x103, 0x108)) {
        f[3] |= 0x280;
    } else if (layout == 0x101) {
        f[3] |= 0x40;
    } else if (Between(layout, 0x109, 0x10E)) {
        f[3] |= 0x180;
    }
    f[3] |= 0x800000 | (in.placed ? 0x400000 : 0) | (unordered ? 0x801 : 0);

    request.samplePattern = desc.SampleQuality == kQualityPattern2 ? 2 : 1;
    request.sampleCount = desc.SampleCount;
    request.usageCode = unordered ? kLayoutUsageUnorderedAccess : 0;
    request.protectionValue = (desc.Flags & kProtectedFlag) != 0 ? kProtectedValue : in.protectionValue;
    request.width = desc.Width;
    request.height = desc.Height;
    const bool volume = desc.ResourceType == ResourceType::Texture3D;
    request.depth = volume ? desc.DepthOrArraySize : 1;
    request.maxLod = desc.MipLevels != 0 ? desc.MipLevels - 1u : 0;
    request.arraySize = volume ? 1 : desc.DepthOrArraySize;
    if (in.primary) {
        request.displayWord0 = 0x3C;
        request.displayWord1 = 1;
    }
    request.flagWord2Copy = (f[2] & 0x1000000) != 0 ? 0x80 : 0;
    request.legacyFormatCode = info.LegacyFormatCode();
    request.createSwitch = 1;
    return request;
}

std::uint32_t PlannedTextureLayout(const ResourceInfo& layout, std::uint32_t described)
{
    const std::uint32_t f3 = layout.Flags(3);
    if ((layout.Flags(2) & kLayoutFlag2Linear) != 0) {
        return TextureLayout::RowMajor;
    }
    if ((f3 & 0x300) == 0) {
        return (f3 & 0x80) != 0 ? 0x100 : (f3 & 0x40) != 0 ? 0x101 : TextureLayout::Unknown;
    }
    return described;
}

AllocationInfoRecord AllocationInfoOf(const ResourceInfo& layout, std::uint32_t describedLayout)
{
    AllocationInfoRecord info;
    info.resourceDataSize = layout.GetSize(3);
    info.resourceDataAlignment = layout.BaseAlignment();
    info.additionalDataHeaderAlignment = 1;
    info.additionalDataAlignment = 1;
    info.textureLayout = PlannedTextureLayout(layout, describedLayout);
    std::fill(std::begin(info.swizzleTransition), std::end(info.swizzleTransition),
              info.textureLayout >= 0x100 ? 0xFF : 0);
    return info;
}

}  // namespace

void PlanResourceSurfaces(ResourceRyl9& resource, const ResourceDescription& desc, Device& device, bool reserved,
                          bool cpuNotAvailable, std::uint32_t protectionValue, bool sessionGiven)
{
    MainInputs in;
    in.reserved = reserved;
    in.primary = resource.FlagBytes().primary;
    in.placed = desc.hPlacement.pDrvPrivate != nullptr;
    in.cpuNotAvailable = cpuNotAvailable;
    in.protectionValue = protectionValue;
    in.sessionGiven = sessionGiven;
    LayoutRequest request = MainRequest(desc, in);
    if ((desc.Flags & 0x1000) != 0) {
        request.width = (request.width + 63) / 64 * 64;
        request.height = (request.height + 63) / 64 * 64;
    }
    resource.SetCpuAccessible(!cpuNotAvailable);
    ResourceInfo* layout = CreateLayoutObject(device.Memory().layoutClient, request);
    if (layout == nullptr) {
        return;
    }
    SurfaceRecord& main = resource.Surfaces().main;
    main.chunk.layout = layout;
    main.chunk.size = static_cast<std::uint32_t>(layout->GetSize(3));
    main.offset = 0;
    resource.SetAllocationInfo(AllocationInfoOf(*layout, desc.Layout));
}

AllocationInfoRecord PlanTemporaryAllocationInfo(Device& device, const ResourceDescription& desc,
                                                 std::uint32_t optimisationFlags)
{
    MainInputs in;
    in.primary = (optimisationFlags & kOptimisePrimary) != 0;
    in.placed = true;
    in.cpuNotAvailable = true;
    LayoutRequest request = MainRequest(desc, in);
    ResourceInfo* layout = CreateLayoutObject(device.Memory().layoutClient, request);
    if (layout == nullptr) {
        return AllocationInfoRecord{};
    }
    const AllocationInfoRecord info = AllocationInfoOf(*layout, desc.Layout);
    DestroyLayoutObject(device.Memory().layoutClient, layout);
    return info;
}

}  // namespace VANTO
