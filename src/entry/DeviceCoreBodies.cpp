/*
 * Implements device-level DDI entries for formats, multisampling, mip packing, residency, node
 * mapping and sampler feedback. The bodies check their pointer arguments, then answer from the
 * format tables, a resource's layout or the device, or hand the record on to the residency
 * functions. Resource handles are resolved with GetExistingObject; only the sampler-feedback view
 * accepts a null one. Several slots have constant answers that touch neither the device nor their
 * arguments.
 */
#include "entry/DeviceCoreBodies.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/Resource.h"
#include "resources/ResourceInfo.h"
#include "resources/ResourceQueries.h"
#include "resources/SurfaceRequests.h"
#include "resources/memory/Residency.h"
#include "resources/views/SurfaceFormatTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace VANTO::ddi {

namespace pd = platform::ddi;

namespace {

// Bit 18 of the application profile's flag word widens these formats by typed UAV loads and stores.
constexpr std::uint32_t kFormatWideningFlag = 1u << 18;
// Bits 9 and 17, or-ed onto the table's mask, so widening can add capabilities but not remove any.
constexpr std::uint32_t kWidenedCaps = 0x20200;
constexpr DxgiFormat kWidenedFormats[] = {24, 25, 26, 85, 86, 115};

constexpr std::uint32_t kMaxSampleCount = 32;
constexpr std::uint32_t kTiledResourceFlag = 0x1;

// Format 0 is refused as well as anything past the last known one, so the format lookups only see
// values in range.
void RequireKnownFormat(DxgiFormat format) { RequireArgument(format != 0 && format <= kLastKnownDxgiFormat); }

}  // namespace

void CheckFormatSupport(Device& device, std::uint32_t format, std::uint32_t* support)
{
    RequireArgument(support != nullptr);
    RequireKnownFormat(format);
    std::uint32_t mask = GetFormatCapsBits(format);
    if ((device.GetAdapter().AppProfile().Flags() & kFormatWideningFlag) != 0 &&
        std::find(std::begin(kWidenedFormats), std::end(kWidenedFormats), format) != std::end(kWidenedFormats)) {
        mask |= kWidenedCaps;
    }
    *support = mask;
}

void CheckMultisampleQualityLevels(Device&, std::uint32_t format, std::uint32_t sampleCount, std::uint32_t flags,
                                   std::uint32_t* levels)
{
    RequireArgument(levels != nullptr && sampleCount <= kMaxSampleCount);
    RequireKnownFormat(format);
    const std::uint32_t quality = IsMultisampleFormat(format, sampleCount);
    // The order of the tiled cases matters: count 4 with format 2 must meet the zero case before
    // the one that accepts 4. Count 4 with format 28 gets the ordinary quality, and count 8 with
    // format 28 writes nothing.
    if ((flags & kTiledResourceFlag) == 0) {
        *levels = quality;
    } else if (sampleCount > 1 && format <= 4) {
        *levels = 0;   // tiled resources of the 128-bit formats are never multisampled
    } else if (sampleCount == 1 || sampleCount == 4) {
        *levels = quality;
    }
    // Other counts of tiled resources leave the caller's value.
}

void GetMipPacking(Device&, pd::D3D12DDI_HRESOURCE handle, std::uint32_t* packedMips, std::uint32_t* tiles)
{
    RequireArgument(packedMips != nullptr && tiles != nullptr);
    const Resource& resource = GetExistingObject(handle);
    const ResourceInfo* layout = resource.MainLayout();
    RequireArgument(layout != nullptr);
    // Row-major resources skip the layout's own packing answer: the count is fixed at 2 and the
    // tiles come from the size, so 0x50000 bytes give 5.
    if (resource.Description().layout == kTextureLayoutRowMajor) {
        *packedMips = 2;
        *tiles = static_cast<std::uint32_t>(layout->GetSize(3) >> 16);   // 64 KiB tiles
    } else {
        layout->PackedMips(packedMips, tiles);
    }
}

// The untyped record is cast without a check of its kind, so the slot must pass exactly this
// structure.
HRESULT OfferResourcesBody(Device& device, const void* args)
{
    RequireArgument(args != nullptr);
    return OfferResources(device, *static_cast<const pd::D3D12DDIARG_OFFERRESOURCES*>(args));
}

HRESULT ReclaimResourcesBody(Device& device, void* args)
{
    RequireArgument(args != nullptr);
    return ReclaimResources(device, *static_cast<pd::D3D12DDIARG_RECLAIMRESOURCES*>(args));
}

std::uint32_t GetImplicitPhysicalAdapterMask(Device&) noexcept { return 0; }

std::uint32_t GetPresentPrivateDriverDataSize(Device&, const void*) noexcept { return 0; }

void QueryNodeMap(Device&, std::uint32_t count, std::uint32_t* map)
{
    RequireArgument(map != nullptr);
    // Without this return the fill would start at map + 1 with its end at map, before its start. A
    // count of 3 yields 0, 0xFFFFFFFF, 0xFFFFFFFF.
    if (count == 0) {
        return;
    }
    map[0] = 0;
    std::fill(map + 1, map + count, 0xFFFFFFFFu);
}

std::uint32_t CheckResourceAllocationHandle(Device&, pd::D3D12DDI_HRESOURCE resource)
{
    return GetExistingObject(resource).AllocationHandle();
}

std::uint32_t CheckDriverMatchingIdentifier(Device&, std::uint32_t, const void*) noexcept { return 0; }

const void* GetShaderIdentifier(Device&, pd::D3D12DDI_HSTATEOBJECT, const char16_t*) noexcept { return nullptr; }

std::uint64_t GetShaderStackSize(Device&, pd::D3D12DDI_HSTATEOBJECT, const char16_t*) noexcept { return 0; }

std::uint64_t GetPipelineStackSize(Device&, pd::D3D12DDI_HSTATEOBJECT) noexcept { return 0; }

// Only the mode is kept; the other two arguments play no part in the result.
HRESULT SetBackgroundProcessingMode(Device& device, std::uint32_t mode, std::uint32_t, void*)
{
    device.SetBackgroundMode(mode);
    return S_OK;
}

void CreateSamplerFeedbackUnorderedAccessView(Device& device, pd::D3D12DDI_HRESOURCE, pd::D3D12DDI_HRESOURCE feedback,
                                              pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination)
{
    // An address below the device's descriptor floor is refused before anything is written through
    // it.
    RequireArgument(destination.ptr >= device.DescriptorAddressFloor());
    const Resource* resource = feedback.pDrvPrivate != nullptr ? &GetExistingObject(feedback) : nullptr;
    // The state is encoded in a local and copied in one go, so the descriptor is untouched until
    // encoding has finished.
    SurfaceState state;
    EncodeResourceSurfaceState2D(state, resource);
    std::memcpy(reinterpret_cast<void*>(destination.ptr), &state, sizeof state);
}

}  // namespace VANTO::ddi
