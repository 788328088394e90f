// Binding a resource to its memory: the GPU virtual addresses of the main surface, the planes and the
// auxiliary surfaces; 64 KB standard-swizzle textures mapped range by range into a reserved window;
// the auxiliary surfaces of a resource with its own allocation cleared; and the compression surfaces
// that a resource without its own allocation may not keep dropped.
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "resources/AdapterFacts.h"
#include "resources/Resource.h"
#include "resources/ResourceInfo.h"
#include "resources/TranslationTableManager.h"
#include "resources/memory/GpuAllocation.h"

#include <cstring>

namespace VANTO {

namespace pd = platform::ddi;

namespace {

constexpr std::uint32_t kRangeKindStandardSwizzle = 2;
constexpr std::uint64_t kProtectionReadWrite = 1;
constexpr std::uint32_t kFlag3OwnStencilPlacement = 0x80000;

// Reserves a range of the standard-swizzle window for the layout and maps every range the layout
// names into it; the start of the reserved range is the surface's address.
std::uint64_t MapStandardSwizzleSurface(Device& device, const ResourceInfo& layout, std::uint64_t offset,
                                        std::uint32_t allocation, std::uint64_t baseAddress)
{
    TranslationTableManager* manager = device.TranslationTables();
    if (manager == nullptr) {
        Throw(E_FAIL);
    }
    const DeviceMemoryContext& memory = device.Memory();
    const GpuAddressRange window = memory.AddressRange(pd::AddressRange::StandardSwizzle);
    TranslationRangeRequest reserve{};
    reserve.hPagingQueue = memory.callbacks.pagingQueue.handle;
    reserve.MinimumAddress = window.base;
    reserve.MaximumAddress = window.end;
    reserve.Size = static_cast<std::uint32_t>(layout.GetSize(3));
    reserve.ReservationType = kReservationStandard;
    ThrowIfFailed(manager->ReserveRange(nullptr, &reserve, 1));
    const std::uint64_t start = reserve.VirtualAddress;

    const std::uint64_t cachePolicy = layout.GetCachePolicyBits();
    LayoutMappingRange range{};
    range.rangeKind = kRangeKindStandardSwizzle;
    bool more = true;
    while (more) {
        more = layout.NextMappingRange(&range);
        TranslationMapRequest request{};
        request.map.hPagingQueue = memory.callbacks.pagingQueue.handle;
        request.map.BaseAddress = start + range.gpuAddressOffset;
        request.map.hAllocation = allocation;
        request.map.OffsetInPages = (offset + range.allocationOffset) / kPageSize;
        request.map.SizeInPages = range.size / kPageSize;
        request.map.Protection = kProtectionReadWrite;
        request.map.DriverProtection = cachePolicy;
        request.map.PagingFenceValue = reserve.PagingFenceValue;
        request.baseAddress = baseAddress;
        ThrowIfFailed(manager->MapRange(&request, 1));
    }
    return start;
}

}  // namespace

void Resource::BindMemory(std::uint64_t baseAddress, const BufferChunk* allocation, std::uint64_t offset)
{
    Device& device = *device_;
    ResourceSurfaces& s = surfaces_;
    const ResourceInfo* main = s.main.chunk.layout;
    const bool ownAllocation = s.main.chunk.allocation != 0;

    if (description_.type != pd::ResourceType::Buffer && description_.layout == kTextureLayoutStandardSwizzle64K) {
        const std::uint32_t handle = allocation != nullptr ? allocation->allocation : 0;
        s.main.chunk.gpuAddress = MapStandardSwizzleSurface(device, *main, offset, handle, baseAddress);
        std::uint64_t planeOffset = offset + main->GetSize(3);
        for (std::uint32_t i = 0; i < s.planeCount && i < 2; ++i) {
            const ResourceInfo* plane = s.planes[i].chunk.layout;
            s.planes[i].chunk.gpuAddress = MapStandardSwizzleSurface(device, *plane, planeOffset, handle, baseAddress);
            planeOffset += plane->GetSize(3);
        }
    } else {
        s.main.chunk.gpuAddress = baseAddress + offset;
    }
    if (s.auxMask == 0) {
        return;
    }
    const std::uint64_t mainAddress = s.main.chunk.gpuAddress;
    const bool keepsCompression = KeepsPlacedCompression(device);
    const bool compressionAllowed = keepsCompression && !NoPlacedSurfaceCompression(device);
    const bool fastClearAllowed = keepsCompression || (s.auxMask & kAuxRenderTargetCompression) == 0;
    // The record's address, offset and size; the CPU clears the surface where it can.
    auto place = [&](SurfaceRecord& record, std::uint64_t surfaceOffset, std::uint64_t size) {
        record.offset = surfaceOffset;
        record.chunk.gpuAddress = mainAddress + surfaceOffset;
        record.chunk.size = static_cast<std::uint32_t>(size);
        ClearAuxSurfaceMemory(surfaceOffset, size);
    };

    if ((s.auxMask & kAuxHierarchicalDepth) != 0) {
        SurfaceRecord& hiz = s.aux[kSlotHierarchicalDepth];
        if (hiz.offset == 0) {
            place(hiz, main->GetAuxSurfaceOffset(6), main->GetAuxSurfaceSize(6));
        } else {
            place(hiz, hiz.offset, hiz.chunk.size);
        }
    }
    if ((s.auxMask & kAuxSeparateStencil) != 0) {
        SurfaceRecord& stencil = s.aux[kSlotSeparateStencil];
        if ((main->Flags(3) & kFlag3OwnStencilPlacement) == 0) {
            std::uint64_t mainWords;
            std::memcpy(&mainWords, &s.main.chunk.reserved4[2], sizeof mainWords);
            const std::uint64_t words = stencil.offset + mainWords;
            std::memcpy(&stencil.chunk.reserved4[2], &words, sizeof words);
        }
        const std::uint64_t size = stencil.chunk.layout != nullptr ? stencil.chunk.layout->GetSize(3) : 0;
        place(stencil, stencil.offset, size);
    }
    const std::uint32_t compression = s.auxMask & kAuxColourCompressionKinds;
    if (compression != 0 &&
        (ownAllocation || (s.auxMask & kAuxLibraryCompression) != 0 ||
         (compressionAllowed && (s.auxMask & (kAuxMultisampleControl | kAuxSurfaceCompression)) != 0) ||
         (fastClearAllowed && (s.auxMask & kAuxRenderTargetCompression) != 0))) {
        SurfaceRecord& ccs = s.aux[kSlotColourCompression];
        if ((s.auxMask & kAuxCompressionInMain) != 0) {
            place(ccs, main->GetAuxSurfaceOffset(1), main->GetAuxSurfaceSize(1));
        } else {
            place(ccs, ccs.offset, ccs.chunk.layout != nullptr ? ccs.chunk.layout->GetSize(3) : 0);
        }
    }
    if (!ownAllocation) {
        // A separate surface (its own layout, not inside the main surface) goes with its bits.
        auto releaseSeparate = [&](SurfaceRecord& record) {
            if (record.chunk.layout != s.main.chunk.layout && (s.auxMask & kAuxCompressionInMain) == 0) {
                ReleaseSurfaceAllocation(record);
            }
        };
        if (!fastClearAllowed && (s.auxMask & kAuxRenderTargetCompression) != 0) {
            s.auxMask &= ~(kAuxRenderTargetCompression | kAuxClearColour);
            releaseSeparate(s.aux[kSlotClearColour]);
        }
        if ((s.auxMask & kAuxLibraryCompression) == 0 && !compressionAllowed &&
            (s.auxMask & (kAuxMultisampleControl | kAuxSurfaceCompression)) != 0) {
            s.auxMask &= ~(kAuxMultisampleControl | kAuxSurfaceCompression |
                           kAuxLibraryCompression);
        }
        if ((s.auxMask & kAuxColourCompressionKinds) == 0) {
            releaseSeparate(s.aux[kSlotColourCompression]);
        }
    }
    if ((s.auxMask & kAuxClearColour) != 0) {
        SurfaceRecord& clear = s.aux[kSlotClearColour];
        if ((s.auxMask & kAuxCompressionInMain) != 0) {
            place(clear, main->GetAuxSurfaceOffset(4), main->GetAuxSurfaceSize(4));
        } else {
            place(clear, clear.offset, clear.chunk.layout != nullptr ? clear.chunk.layout->GetSize(3) : 0);
        }
    }
}

void Resource::ClearAuxSurfaceMemory(std::uint64_t offset, std::uint64_t size)
{
    BufferChunk& main = surfaces_.main.chunk;
    if (!CpuReachesAllMemory(*device_) || main.allocation == 0) {
        return;
    }
    const CallbackReference& kernel = device_->Memory().callbacks.kernel;
    // A failed lock skips the clearing without error.
    if (Failed(LockAllocation(kernel, &main.allocation, &main.cpuAddress))) {
        main.cpuAddress = 0;
        return;
    }
    if (main.cpuAddress != 0) {
        std::memset(main.Cpu() + offset, 0, static_cast<std::size_t>(size));
    }
    UnlockAllocation(kernel, main.allocation);
    main.cpuAddress = 0;
}


}  // namespace VANTO
