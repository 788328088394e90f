/*
 * Builds a resource either from a caller's description or from the private data of a shared
 * allocation, and computes how much memory it covers. Creation goes from description to surfaces,
 * then binds a placed resource and keeps its clear value. Opening goes the other way: the layout
 * object is recreated first and the description is derived from it. Both paths fill the same
 * surface and description members, which the size calculations read and which placement relies on
 * for its bounds check.
 */
#include "resources/Resource.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "resources/AdapterFacts.h"
#include "resources/ExtensionHeap.h"
#include "resources/FormatInfoTable.h"
#include "resources/Heap.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutRequest.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace pd = platform::ddi;

namespace {

constexpr std::uint32_t kDepthOne = 0x3F800000;   // 1.0f
constexpr std::uint32_t kFamilyR32G8X24 = 19;
constexpr std::uint32_t kFamilyR24G8 = 44;
// Flag word 2 bit 24 of an opened layout: the memory is not CPU accessible.
constexpr std::uint32_t kLayoutCpuNotAvailable = 0x1000000;

bool IsCombinedDepthStencilFormat(std::uint32_t format)
{
    const std::uint32_t family = GetFormatInfo(format).Family();
    return family == kFamilyR32G8X24 || family == kFamilyR24G8;
}

}  // namespace

// Only the bytes that belong to the given description form are read from the caller. Fields beyond
// a shorter form stay zero, so later code can read the full structure whichever form came in.
ResourceArgs CopyDescription(const void* caller, DescriptionLayout layout)
{
    ResourceArgs desc{};
    std::memcpy(&desc, caller, DescriptionBytes(layout));
    return desc;
}

std::uint32_t ProtectedSessionValue(Device&, pd::D3D12DDI_HPROTECTEDRESOURCESESSION)
{
    // The video DLL offers no session query the driver knows of: sessions add no protection value.
    return 0;
}

void Resource::InitialiseFields(Device& device, pd::D3D10DDI_HRTRESOURCE runtimeResource,
                                        pd::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    runtimeResource_ = runtimeResource;
    device_ = &device;
    session_ = session;
}

Resource::Resource(const ResourceArgs& desc, DescriptionLayout layout, Device& device,
                           pd::D3D10DDI_HRTRESOURCE runtimeResource, pd::D3D12DDI_HPROTECTEDRESOURCESESSION session,
                           const ResourceCreation& creation, const pd::D3D12DDI_CLEAR_VALUES* clearValue,
                           void* handleMemory)
    : handleMemory_(handleMemory)
{
    InitialiseFields(device, runtimeResource, session);
    flags_.reserved = creation.reserved;
    flags_.primary = creation.primary;
    flags_.extensionHeap = creation.extensionMarker;
    borrowedAllocation_ = BorrowedAllocation::Created;
    accelerationStructure_ = DescribesAccelerationStructure(layout, desc);

    const bool sessionGiven = session.pDrvPrivate != nullptr;
    const std::uint32_t protection = sessionGiven ? ProtectedSessionValue(device, session) : 0;
    const ResourceCreationFlags flags{creation.reserved, creation.primary, creation.cpuNotAvailable};
    PlanResourceSurfaces(surfaces_, desc, PlanningEnvironmentOf(device), flags, protection, sessionGiven);
    try {
        // A description the library cannot lay out has no surface to give memory to.
        if (MainLayout() == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
        // The description has to be stored before binding: the bounds check in BindToPlacement
        // reaches LayoutSize, which reads the stored type and layout.
        CopyDescription(desc);
        if (desc.placement.pDrvPrivate != nullptr) {
            BindToPlacement(desc);
        }
    } catch (...) {
        // No destructor body would release the planned surfaces when construction fails, so they
        // are released here before the exception goes on.
        ReleaseMemory();
        throw;
    }
    // This relies on CopyDescription having run, because the sample count, format and resource
    // flags are read from the stored copies.
    KeepClearValue(clearValue);
}

void Resource::CopyDescription(const ResourceArgs& desc)
{
    description_.type = desc.type;
    // The extension-heap marker travels inside the width, so it is masked out to leave the plain
    // width. That the marker was present is remembered in flags_.extensionHeap.
    description_.width = desc.width & ~pd::kExtensionHeapMarker;
    description_.height = desc.height;
    description_.depthOrArraySize = desc.depthOrArraySize;
    description_.mipLevels = desc.mipLevels;
    description_.format = desc.format;
    description_.sampleCount = desc.sampleCount;
    description_.sampleQuality = desc.sampleQuality;
    description_.layout = desc.layout;
    resourceFlags_ = desc.flags;
    flags_.combinedDepthStencil = IsCombinedDepthStencilFormat(desc.format);
}

void Resource::KeepClearValue(const pd::D3D12DDI_CLEAR_VALUES* clearValue)
{
    if (clearValue != nullptr) {
        clearValue_ = *clearValue;
        // Where the adapter setting asks for it, a given clear value is dropped for multisampled
        // resources: with 4 samples it becomes all zero, with 1 sample it is kept.
        if (DiscardMsaaClearValues(*device_) && description_.sampleCount >= 2) {
            clearValue_ = pd::D3D12DDI_CLEAR_VALUES{};
        }
    } else if ((resourceFlags_ & ResourceFlag::DepthStencil) != 0) {
        // Without a given value, a depth-stencil resource defaults to depth 1.0 and stencil 0 in
        // its own format. Other resources keep the zeroed member.
        clearValue_.Format = description_.format;
        std::memcpy(&clearValue_.DepthStencil.Depth, &kDepthOne, sizeof kDepthOne);
        clearValue_.DepthStencil.Stencil = 0;
    }
}

std::uint64_t Resource::LayoutSize() const
{
    const ResourceInfo* main = MainLayout();
    if (main == nullptr) {
        return 0;
    }
    // Extra planes count only for the 64K standard swizzle. Buffers and the remaining texture
    // layouts report the main layout alone, and MemoryExtent accounts for their planes separately.
    if (description_.type == pd::ResourceType::Buffer || description_.layout != kTextureLayoutStandardSwizzle64K) {
        return main->GetSize(3);
    }
    std::uint64_t size = main->GetStandardLayoutSize();
    // The second limit keeps the index below kMaxExtraPlanes whatever count was planned. A plane
    // without a layout object adds nothing.
    for (std::uint32_t i = 0; i < surfaces_.planeCount && i < kMaxExtraPlanes; ++i) {
        if (const ResourceInfo* plane = surfaces_.planes[i].chunk.layout) {
            size += plane->GetStandardLayoutSize();
        }
    }
    return size;
}

std::uint64_t Resource::MemoryExtent() const
{
    const ResourceInfo* main = MainLayout();
    if (main == nullptr) {
        return 0;
    }
    std::uint64_t planesEnd = main->GetSize(3);
    for (std::uint32_t i = 0; i < surfaces_.planeCount && i < kMaxExtraPlanes; ++i) {
        if (const ResourceInfo* plane = surfaces_.planes[i].chunk.layout) {
            planesEnd += plane->GetSize(3);
        }
    }
    // The extent is the furthest end, not a sum of everything. With a main layout of 65536 bytes
    // and one plane of 16384, planesEnd is 81920; a separate auxiliary surface of 4096 bytes at
    // offset 98304 then raises the extent to 102400.
    std::uint64_t extent = std::max(LayoutSize(), planesEnd);
    for (const SurfaceRecord& aux : surfaces_.aux) {
        // A surface inside the main one holds the main layout object.
        if (aux.chunk.layout != nullptr && aux.chunk.layout != main) {
            extent = std::max(extent, aux.offset + aux.chunk.layout->GetSize(3));
        }
    }
    return extent;
}

void Resource::BindToPlacement(const ResourceArgs& desc)
{
    // The placement handle points at the backing resource's handle memory, whose first word holds
    // the Resource address. The handle itself must not be null, which the constructor checks
    // before calling.
    backing_ = *static_cast<Resource* const*>(desc.placement.pDrvPrivate);
    if (backing_ == nullptr) {
        Throw(E_INVALIDARG);
    }
    heap_ = backing_->GetHeap();
    // The runtime checks placements too; the driver still computes no address outside its heap.
    const std::uint64_t heapBytes = heap_ != nullptr ? heap_->Bytes() : 0;
    // Comparing the offset first keeps the subtraction from wrapping, and subtracting avoids an
    // offset-plus-extent sum that could overflow. In a heap of 1048576 bytes, offset 983040 leaves
    // room for an extent of up to 65536. Without a heap the size counts as 0, so a resource with a
    // non-zero extent is refused.
    if (desc.placementOffset > heapBytes || MemoryExtent() > heapBytes - desc.placementOffset) {
        Throw(E_INVALIDARG);
    }
    placementOffset_ = desc.placementOffset;
    // The offset is applied to the backing resource's address as it stands now, so that resource
    // must already be bound.
    BindMemory(backing_->GpuAddress(), heap_ != nullptr ? &heap_->Allocation() : nullptr, desc.placementOffset);
}

Resource::Resource(Opened, const pd::D3D12DDIARG_OPENHEAP_0003& args, Device& device,
                           pd::D3D10DDI_HRTRESOURCE runtimeResource, pd::D3D12DDI_HPROTECTEDRESOURCESESSION session,
                           void* handleMemory)
    : handleMemory_(handleMemory)
{
    InitialiseFields(device, runtimeResource, session);
    borrowedAllocation_ = BorrowedAllocation::Opened;
    accelerationStructure_ = (args.Flags & pd::kOpenFlagAccelerationStructure) != 0;
    // This either stores a main layout or throws, which lets DescribeFromLayout dereference the
    // layout without a check.
    CreateLayoutFromPrivateData(args);
    DescribeFromLayout();
}

void Resource::CreateLayoutFromPrivateData(const pd::D3D12DDIARG_OPENHEAP_0003& args)
{
    const pd::D3D12DDI_OPENALLOCATIONINFO* opened = args.pOpenAllocationInfo;
    if (opened == nullptr || opened->pPrivateDriverData == nullptr) {
        Throw(E_INVALIDARG);
    }
    LayoutClient* client = device_->GetLayoutClient();
    // A missing client and a layout the library cannot recreate both end as E_OUTOFMEMORY, whereas
    // missing private data is reported as E_INVALIDARG above.
    ResourceInfo* layout = client != nullptr ? client->CreateLayoutFromPrivateData(opened->pPrivateDriverData) : nullptr;
    if (layout == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    surfaces_.main.chunk.layout = layout;
    surfaces_.main.chunk.allocation = opened->hAllocation;
    surfaces_.cpuAccessible = (layout->Flags(2) & kLayoutCpuNotAvailable) == 0;
}

void Resource::DescribeFromLayout()
{
    const ResourceInfo& layout = *MainLayout();
    // Library type 6, the buffer type of LayoutResourceType, has no case of its own and lands in
    // the default, as do type codes not listed here.
    switch (layout.Type()) {
    case 1:
        description_.type = pd::ResourceType::Texture1D;
        break;
    case 2:
    case 4:
    case 25:
        description_.type = pd::ResourceType::Texture2D;
        break;
    case 3:
        description_.type = pd::ResourceType::Texture3D;
        break;
    default:
        description_.type = pd::ResourceType::Buffer;
        break;
    }
    description_.width = layout.Width();
    description_.height = layout.Height();
    const bool volume = description_.type == pd::ResourceType::Texture3D;
    description_.depthOrArraySize = static_cast<std::uint16_t>(volume ? layout.Depth() : layout.ArraySize());
    // The library gives the index of the last mip, so a highest mip of 9 means 10 levels.
    description_.mipLevels = static_cast<std::uint16_t>(layout.HighestMip() + 1);
    description_.format = 0;
    // The library's format code is translated back by searching the table. The lowest format
    // number with that code wins, and format 0 remains when no row matches.
    for (std::uint32_t format = 0; format < kFormatInfoRowCount; ++format) {
        if (static_cast<std::uint32_t>(GetFormatInfo(format).LibraryFormatCode()) == layout.Format()) {
            description_.format = format;
            break;
        }
    }
    flags_.combinedDepthStencil = IsCombinedDepthStencilFormat(description_.format);
    description_.sampleCount = std::max(layout.SampleCount(), 1u);
    // This reverses the request's encoding, where sample pattern 2 stands for quality 0xFFFFFFFE.
    // Other patterns are described as 0xFFFFFFFF.
    description_.sampleQuality = layout.SamplePattern() == 2 ? 0xFFFFFFFEu : 0xFFFFFFFFu;

    AllocationInfoRecord info{};
    info.resourceDataSize = layout.GetSize(3);
    info.resourceDataAlignment = layout.BaseAlignment();
    info.additionalHeaderAlignment = 1;
    info.additionalDataAlignment = 1;
    // Tiled layouts of an opened resource count as the standard swizzle.
    info.textureLayout = DeriveTextureLayout(layout.Flags(0), layout.Flags(2), layout.Flags(3),
                                             kTextureLayoutStandardSwizzle64K, layout.Type(), layout.BitsPerElement());
    // The fill depends on the texture layout derived just above: the bytes are 0xFF from
    // kFirstDriverTextureLayout upwards and 0 below it.
    std::fill(std::begin(info.swizzleTransition), std::end(info.swizzleTransition),
              info.textureLayout >= kFirstDriverTextureLayout ? 0xFF : 0);
    surfaces_.allocationInfo = info;

    surfaces_.main.offset = 0;
    surfaces_.main.chunk.size = static_cast<std::uint32_t>(layout.GetSize(3));
}


}  // namespace VANTO
