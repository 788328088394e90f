// The release of a resource's memory, in a fixed order: translation-table entries of standard-swizzle
// surfaces, library-made mappings, then each surface's reserved range, page-table heap, layout pieces,
// layout object and allocation. The surface part is zeroed afterwards, so a second release finds
// nothing.
#include "core/Exception.h"
#include "entry/LayoutServiceCallback.h"
#include "entry/device/Device.h"
#include "resources/AdapterFacts.h"
#include "resources/Heap.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutObjects.h"
#include "resources/Resource.h"
#include "resources/ResourceInfo.h"
#include "resources/TranslationTableManager.h"
#include "resources/memory/GpuAllocation.h"
#include "resources/postprocess/ResourceInPlaceObjects.h"

#include <cstdlib>

namespace VANTO {

namespace {



void RemoveTranslationTableEntries(Device& device, const SurfaceRecord& surface)
{
    TranslationTableManager* manager = device.TranslationTables();
    if (manager == nullptr || surface.chunk.layout == nullptr) {
        return;
    }
    const TranslationRangeRelease block{surface.chunk.gpuAddress,
                                        static_cast<std::uint32_t>(surface.chunk.layout->GetSize(3)), 0};
    manager->ReleaseRange(nullptr, &block, 1);
}

}  // namespace

void Resource::Destroy()
{
    ReleaseMemory();
    ReleasePresentObjects();
    extensionHeap_.reset();
}

void Resource::ReleasePresentObjects()
{
    if (inPlaceA_ != nullptr) {
        DestroyResourceInPlaceObject(inPlaceA_);
        inPlaceA_ = nullptr;
    }
    if (inPlaceB_ != nullptr) {
        DestroyResourceInPlaceObject(inPlaceB_);
        inPlaceB_ = nullptr;
    }
}

void Resource::ReleaseMemory()
{
    Device& device = *device_;
    ResourceSurfaces& s = surfaces_;
    const ResourceInfo* main = s.main.chunk.layout;
    // A surface never bound (its creation failed first) has no mapping to take apart.
    const bool bound = s.main.chunk.gpuAddress != 0;
    if (bound && main != nullptr && description_.type != platform::ddi::ResourceType::Buffer &&
        description_.layout == kTextureLayoutStandardSwizzle64K && !main->HasReservedAddress()) {
        RemoveTranslationTableEntries(device, s.main);
        for (std::uint32_t i = 0; i < s.planeCount && i < kMaxExtraPlanes; ++i) {
            RemoveTranslationTableEntries(device, s.planes[i]);
        }
    }
    if (bound && main != nullptr && main->LibraryMapsMemory()) {
        const bool withStencil = (s.auxMask & kAuxSeparateStencil) != 0;
        ResourceInfo* objects[2] = {s.main.chunk.layout, s.aux[kSlotSeparateStencil].chunk.layout};
        const LayoutUnmapBlock block{0, s.main.chunk.gpuAddress, s.main.chunk.size,
                                     static_cast<std::uint8_t>(withStencil ? 2 : 1), objects};
        const HRESULT hr = device.Memory().layoutClient->UnmapLayoutMemory(&block);
        if (hr != S_OK && hr != E_PENDING) {
            Throw(hr);
        }
    }

    ReleaseSurfaceAllocation(s.main);
    // A pool that a mapping update made for a resource without a reserved range.
    ReleasePageTableHeap();
    // The planes of a planar standard-swizzle texture hold layout objects of their own.
    for (std::uint32_t i = 0; i < s.planeCount && i < kMaxExtraPlanes; ++i) {
        ReleaseSurfaceAllocation(s.planes[i]);
    }
    const std::uint32_t mask = s.auxMask;
    const bool inMain = (mask & kAuxCompressionInMain) != 0;
    // Hierarchical depth never shares the main layout object, also beside compression inside the main
    // surface (render target and depth stencil at once).
    if ((mask & kAuxHierarchicalDepth) != 0 && s.aux[kSlotHierarchicalDepth].chunk.layout != main) {
        ReleaseSurfaceAllocation(s.aux[kSlotHierarchicalDepth]);
    }
    if ((mask & kAuxSeparateStencil) != 0) {
        ReleaseSurfaceAllocation(s.aux[kSlotSeparateStencil]);
    }
    // Multisample control always has a surface of its own; the compression kinds may share the main one.
    const std::uint32_t sharedKinds =
        kAuxRenderTargetCompression | kAuxSurfaceCompression | kAuxLibraryCompression;
    if ((mask & kAuxMultisampleControl) != 0 || ((mask & sharedKinds) != 0 && !inMain)) {
        ReleaseSurfaceAllocation(s.aux[kSlotColourCompression]);
    }
    if ((mask & kAuxClearColour) != 0 && !inMain) {
        ReleaseSurfaceAllocation(s.aux[kSlotClearColour]);
    }
    // The records, the plane count and the mask; the allocation information stays the resource's.
    s.main = SurfaceRecord{};
    s.planes = {};
    s.planeCount = 0;
    s.auxMask = 0;
    s.aux = {};
}

void Resource::ReleasePageTableHeap()
{
    if (pageTableHeap_ != nullptr) {
        ThrowIfFailed(EvictAllocation(device_->Memory().callbacks.kernel, &pageTableHeap_->Allocation().allocation));
        DeleteHeap(pageTableHeap_);
        pageTableHeap_ = nullptr;
    }
}

void Resource::ReleaseSurfaceAllocation(SurfaceRecord& surface)
{
    Device& device = *device_;
    DeviceMemoryContext& memory = device.Memory();
    ResourceInfo* layout = surface.chunk.layout;
    if (layout != nullptr && layout->HasReservedAddress()) {
        unsigned char scratch24[24] = {};
        unsigned char scratch28[28] = {};
        memory.layoutClient->ReleaseLayoutAddress(RuntimeAdapterHandle(device), &device, scratch24, scratch28, layout,
                                                  &LayoutLibraryServiceCallback, 0);
        ReleasePageTableHeap();
        ReleaseLayoutPieces(surface);
    }
    if (layout != nullptr) {
        DestroyLayoutObject(memory.layoutClient, layout);
        surface.chunk.layout = nullptr;
    }
    if (borrowedAllocation_ != 0) {
        surface.chunk.allocation = 0;
    } else if (surface.chunk.allocation != 0) {
        DestroyGpuAllocation(memory.callbacks.allocation, &surface.chunk.allocation, runtimeResource_.handle);
    }
}

void Resource::ReleaseLayoutPieces(SurfaceRecord& surface)
{
    ResourceInfo* layout = surface.chunk.layout;
    ResourceInfo::PieceEntry* table = layout != nullptr ? layout->PieceTable() : nullptr;
    if (table == nullptr) {
        return;
    }
    DeviceMemoryContext& memory = device_->Memory();
    const std::uint32_t count = layout->PieceCount();
    for (std::uint32_t i = 1; i < count; ++i) {
        ResourceInfo::Piece* piece = table[i].piece;
        if (piece == nullptr) {
            continue;
        }
        if (piece->allocation != 0) {
            ThrowIfFailed(DestroyGpuAllocation(memory.callbacks.allocation, &piece->allocation, runtimeResource_.handle));
        }
        if (piece->layout != nullptr) {
            DestroyLayoutObject(memory.layoutClient, piece->layout);
            piece->layout = nullptr;
        }
    }
    std::free(table[0].piece);
    std::free(table);
    layout->ClearPieceTable();
}


}  // namespace VANTO
