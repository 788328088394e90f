/*
 * Answers the driver's questions about objects that were created earlier, reading the stored
 * layouts and chunk records and changing none of them. The handle-based queries resolve the handle
 * to an object, check the output pointers through Required, which throws E_INVALIDARG on null, and
 * write the answer into the caller's memory. Subresource positions come from offset requests to
 * the resource's layout objects. Debug queries first gather an object's GPU blocks in one vector,
 * so counting and filling work from the same list. The surface encoder starts from the null state
 * and overlays the fields of the main layout.
 */
#include "resources/ResourceQueries.h"

#include "commands/Commands.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "resources/FormatInfoTable.h"
#include "resources/Heap.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"
#include "resources/memory/QueryHeapMemory.h"
#include "resources/views/DescriptorHeap.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/SurfaceState.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace VANTO {

namespace pd = platform::ddi;

namespace {

// Sent with every offset request here, because the slice is addressed by array index alone and not
// by a cube face.
constexpr std::uint32_t kCubeFaceNone = 7;
constexpr std::uint64_t k64K = 0x10000;
constexpr std::uint64_t k4K = 0x1000;

template <typename T>
T& Required(T* p)
{
    if (p == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *p;
}

// Zero is excluded by hand, since 0 & (0 - 1) is 0 and would pass. An element of 96 bits fails: 96
// & 95 is 64.
bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Decides whether a tiled layout gets real offsets; CheckSubresourceInfo leaves the record all
// zero when this is false. The layout needs one of four tile mode codes, at most one sample and an
// element size that is a power of two.
bool TiledLayoutAnswered(const ResourceInfo& main)
{
    const std::uint32_t kind = main.GetTileModeCode();
    const bool kindAnswered = kind == 0 || kind == 1 || kind == 4 || kind == 5;
    // Types 3 and 4 with more than one mip level are refused unless bit 26 of Flags(2) is set.
    const bool mipmappedVolume = main.HighestMip() > 0 && (main.Type() == 3 || main.Type() == 4) &&
                                 (main.Flags(2) & (1u << 26)) == 0;
    return kindAnswered && main.SampleCount() <= 1 && IsPowerOfTwo(main.BitsPerElement()) && !mipmappedVolume;
}

// One GPU memory block an object owns.
struct DebugBlock {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint32_t allocation = 0;   // 0: the block has no allocation record
    std::uint64_t offset = 0;
};

void AddChunk(std::vector<DebugBlock>& blocks, const BufferChunk& chunk)
{
    // A chunk with neither an allocation nor a layout is treated as empty and adds no block, so
    // callers may pass records that were never filled.
    if (chunk.allocation != 0 || chunk.layout != nullptr) {
        blocks.push_back({chunk.gpuAddress, chunk.size, chunk.allocation, 0});
    }
}

// A placed resource names its heap's allocation with its offset there.
void AddResource(std::vector<DebugBlock>& blocks, const Resource& resource)
{
    const BufferChunk& chunk = resource.Surfaces().main.chunk;
    if (chunk.allocation == 0 && chunk.layout == nullptr) {
        return;
    }
    DebugBlock block{chunk.gpuAddress, chunk.size, chunk.allocation, 0};
    const Resource* backing = resource.Backing();
    // Only the allocation and the offset switch to the backing object. Start and size stay those
    // of the resource, so the address range still describes the resource itself and not the whole
    // heap.
    if (backing != nullptr && backing->AllocationHandle() != 0) {
        block.allocation = backing->AllocationHandle();
        block.offset = resource.PlacementOffset();
    }
    blocks.push_back(block);
}

// A queue's blocks: the chunks of its internal batches.
void AddQueue(std::vector<DebugBlock>& blocks, const CommandQueue& queue)
{
    for (const InternalBatchRecord& record : queue.BatchRecords()) {
        record.buffer.ForEachNode([&](const CommandBufferNode& node) { AddChunk(blocks, node.buffer.Chunk()); });
    }
}

// An allocator's blocks: the free chunks of its GPU pools (chunks the lists hold are theirs; host
// pools hold no allocation).
void AddAllocator(std::vector<DebugBlock>& blocks, CommandAllocator& allocator)
{
    for (unsigned i = 0; i < CommandAllocator::kPoolCount; ++i) {
        if (ChunkPool* pool = allocator.GpuPool(i)) {
            pool->ForEachFreeChunk([&](const BufferChunk& chunk) { AddChunk(blocks, chunk); });
        }
    }
}

// A descriptor heap's block: the storage chunk of its type (host memory for the CPU-only kinds, which
// holds none).
void AddDescriptorHeap(std::vector<DebugBlock>& blocks, const DescriptorHeap& heap)
{
    if (const DescriptorHeapStorage* storage = heap.Storage()) {
        AddChunk(blocks, storage->Chunk());
    }
}

// The blocks of an object by handle type; false for the types this driver leaves to the video DLL.
bool CollectBlocks(void* handle, std::uint32_t handleType, std::vector<DebugBlock>& blocks)
{
    switch (handleType) {
    case pd::HandleType::CommandList:
    case pd::HandleType::Fence:
        // These types own no blocks to report, yet they count as handled: the caller then receives
        // counts of 0, whereas an unhandled type leaves its counts untouched.
        return true;
    case pd::HandleType::CommandQueue:
        AddQueue(blocks, GetExistingObject(pd::D3D12DDI_HCOMMANDQUEUE{handle}));
        return true;
    case pd::HandleType::CommandAllocator:
    // Pool handles are resolved exactly like allocator handles, so both types must refer to the
    // same kind of object.
    case pd::HandleType::CommandPool:
        AddAllocator(blocks, GetExistingObject(pd::D3D12DDI_HCOMMANDALLOCATOR{handle}));
        return true;
    case pd::HandleType::DescriptorHeap:
        AddDescriptorHeap(blocks, GetExistingObject(pd::D3D12DDI_HDESCRIPTORHEAP{handle}));
        return true;
    case pd::HandleType::Heap:
        AddChunk(blocks, GetExistingObject(pd::D3D12DDI_HHEAP{handle}).Allocation());
        return true;
    case pd::HandleType::QueryHeap:
        AddChunk(blocks, QueryHeapChunkRecord(handle));
        return true;
    case pd::HandleType::Resource:
        AddResource(blocks, GetExistingObject(pd::D3D12DDI_HRESOURCE{handle}));
        return true;
    default:
        return false;
    }
}

}  // namespace

// Splits the subresource index into mip, slice and plane, asks the matching layout object for its
// offset and derives the pitches. Layouts that are not answered produce a zeroed record, not an
// error.
void CheckSubresourceInfo(Device&, pd::D3D12DDI_HRESOURCE handle, std::uint32_t subresource, void* info)
{
    const Resource& resource = GetExistingObject(handle);
    auto& record = Required(static_cast<pd::D3D12DDI_SUBRESOURCE_INFO*>(info));
    const ResourceInfo* main = resource.MainLayout();
    const ResourceSurfaces& s = resource.Surfaces();
    std::uint64_t planeStart[2] = {};
    if (main != nullptr) {
        // Planes with their own layout lie behind the main one: the first starts at the main
        // layout's size, the second after the first plane as well. A missing first plane adds 0.
        planeStart[0] = main->GetSize(1);
        planeStart[1] = planeStart[0] + (s.planes[0].chunk.layout != nullptr ? s.planes[0].chunk.layout->GetSize(1) : 0);
    }
    record = pd::D3D12DDI_SUBRESOURCE_INFO{};

    const std::uint32_t layout = resource.Description().layout;
    const bool standard = layout == kTextureLayoutStandardSwizzle64K;
    const bool tiled = layout == kTextureLayoutUndefinedSwizzle64K || (layout >= 0x100 && layout <= 0x10E);
    if (main == nullptr || (!standard && !(tiled && TiledLayoutAnswered(*main)))) {
        return;
    }

    const std::uint32_t mips = main->HighestMip() + 1;
    const std::uint32_t slices = std::max(main->ArraySize(), 1u);
    // Mips vary fastest, then slices, then planes. With 3 mips and 2 slices, subresource 8 is
    // plane 8 / 6 = 1, slice (8 / 3) % 2 = 0 and mip 8 % 3 = 2.
    std::uint32_t plane = subresource / (mips * slices);
    if (GetFormatInfo(resource.Description().format).PlaneCount() >= 2) {
        // Formats with several planes number them from 1 in the request, so the second plane
        // becomes 2. That is why the plane layouts below are indexed by plane - 2.
        ++plane;
    }
    LayoutOffsetRequest request{};
    request.arrayIndex = (subresource / mips) % slices;
    request.mipLevel = subresource % mips;
    request.cubeFace = kCubeFaceNone;
    request.plane = plane;
    // The request bits choose which results are read back: 1 for the render offset with its x and
    // y parts, 5 for the standard layout fields, 2 for the lock offset.
    request.requestBits = 1;

    if (standard) {
        request.requestBits = 5;
        // The plane is chosen by picking the layout object to ask, so the request itself names
        // plane 0.
        request.plane = 0;
        const bool ownPlane = (plane == 2 || plane == 3) && s.planes[plane - 2].chunk.layout != nullptr;
        const ResourceInfo& asked = ownPlane ? *s.planes[plane - 2].chunk.layout : *main;
        asked.GetRenderOffset(&request);
        // The returned offset is relative to the layout that was asked; a plane with its own
        // layout therefore needs its start added to give an offset within the resource.
        record.Offset = request.standardLayoutOffset + (ownPlane ? planeStart[plane - 2] : 0);
        record.RowPitch = request.standardLayoutTileRowPitch;
        record.DepthPitch = main->Type() == 3 ? request.standardLayoutTileDepthPitch : 0;
        return;
    }
    const std::uint32_t f3 = main->Flags(3);
    // Bit 9 or bit 4 of Flags(3) selects 64 KB tiles, otherwise 4 KB. The pitch is counted in
    // tiles, so 5 tiles of 4 KB give a row pitch of 20480 bytes.
    const std::uint64_t tile = (f3 & ((1u << 9) | (1u << 4))) != 0 ? k64K : k4K;
    main->GetRenderOffset(&request);
    record.Offset = request.renderOffset;
    record.RowPitch = std::uint64_t{main->GetMainPitchInTiles()} * tile;
    record.XOffset = static_cast<std::uint16_t>(request.xOffset);
    record.YOffset = static_cast<std::uint16_t>(request.yOffset);
    if (main->Type() != 3) {
        return;
    }
    // Bit 0x10 is bit 4, so this branch always goes with the 64 KB tile size chosen above. The
    // depth pitch is the layout's stored factor times the one the library gives for the tile mode;
    // the latter starts at 0.
    if ((f3 & 0xE8) == 0 && (f3 & 0x10) != 0) {
        std::uint32_t factor = 0;
        resource.GetDevice().Memory().layoutClient->GetTileModeFactor(main->Read<std::uint32_t>(ResourceInfo::kOffTileMode),
                                                                       0, 0, &factor);
        record.DepthPitch = main->Read<std::uint64_t>(ResourceInfo::kOffDepthPitchFactor) * factor;
    } else {
        // The copy keeps the mip, slice and plane of the first request and changes just the kind
        // of result wanted. A zero row pitch yields a depth pitch of 0 instead of a division by
        // zero.
        LayoutOffsetRequest lock = request;
        lock.requestBits = 2;
        main->GetRenderOffset(&lock);
        const std::uint32_t rowPitch = static_cast<std::uint32_t>(record.RowPitch);
        record.DepthPitch = rowPitch != 0 ? lock.lockOffset / rowPitch : 0;
    }
}

void CheckExistingResourceAllocationInfo(Device&, pd::D3D12DDI_HRESOURCE handle, void* info)
{
    const Resource& resource = GetExistingObject(handle);
    Required(static_cast<AllocationInfoRecord*>(info)) = resource.AllocationInfo();
}

void CheckExistingResourceAllocationInfoLegacy(Device&, pd::D3D12DDI_HRESOURCE handle, void* info,
                                               std::uint32_t* allocation)
{
    const Resource& resource = GetExistingObject(handle);
    // The record is written before the second pointer is checked, so it is already filled when a
    // null allocation pointer throws.
    Required(static_cast<LegacyAllocationInfoRecord*>(info)) = ToLegacyRecord(resource.AllocationInfo());
    Required(allocation) = resource.AllocationHandle();
}

std::uint64_t CheckResourceVirtualAddress(Device&, pd::D3D12DDI_HRESOURCE handle)
{
    const std::uint64_t address = GetExistingObject(handle).GpuAddress();
    // The left shift drops bits 48 to 63 and the signed right shift fills them with copies of bit
    // 47: 0x0000800000000000 becomes 0xFFFF800000000000, while an address with bit 47 clear keeps
    // its lower 48 bits and gets zeros above.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(address << 16) >> 16);
}

void GetDebugAllocationInfo(Device&, void* handle, std::uint32_t handleType, std::uint32_t* rangeCount, void* ranges,
                            std::uint32_t* allocationCount, void* allocations)
{
    // Both counts are inputs as well as outputs, so they are checked before anything is collected.
    // The arrays may be null.
    Required(rangeCount);
    Required(allocationCount);
    std::vector<DebugBlock> blocks;
    if (!CollectBlocks(handle, handleType, blocks)) {
        return;
    }
    // Blocks without an allocation record still produce an address range, so this count can be
    // smaller than the number of blocks.
    const auto withAllocation = static_cast<std::uint32_t>(
        std::count_if(blocks.begin(), blocks.end(), [](const DebugBlock& b) { return b.allocation != 0; }));
    if (ranges == nullptr && allocations == nullptr && *rangeCount == 0 && *allocationCount == 0) {
        *rangeCount = static_cast<std::uint32_t>(blocks.size());
        *allocationCount = withAllocation;
        return;
    }
    std::uint32_t rangesWritten = 0;
    std::uint32_t allocationsWritten = 0;
    auto* rangeOut = static_cast<pd::D3D12DDI_DEBUG_ADDRESS_RANGE*>(ranges);
    auto* allocationOut = static_cast<pd::D3D12DDI_DEBUG_ALLOCATION*>(allocations);
    for (const DebugBlock& block : blocks) {
        // The two arrays fill independently: a null or full range array does not stop allocations
        // from being written, nor the reverse. Entries beyond a capacity are dropped without an
        // error.
        if (rangeOut != nullptr && rangesWritten < *rangeCount) {
            pd::D3D12DDI_DEBUG_ADDRESS_RANGE& r = rangeOut[rangesWritten++];
            r.Reserved0 = 0;
            r.Start = block.start;
            // The end is exclusive: a block at 0x10000 of 0x4000 bytes ends at 0x14000.
            r.End = block.start + block.size;
        }
        if (block.allocation != 0 && allocationOut != nullptr && allocationsWritten < *allocationCount) {
            pd::D3D12DDI_DEBUG_ALLOCATION& a = allocationOut[allocationsWritten++];
            a = pd::D3D12DDI_DEBUG_ALLOCATION{};
            a.hAllocation = block.allocation;
            a.Offset = block.offset;
            a.Size = static_cast<std::uint32_t>(block.size);
        }
    }
    *rangeCount = rangesWritten;
    *allocationCount = allocationsWritten;
}

void EncodeResourceSurfaceState2D(SurfaceState& state, const Resource* resource)
{
    namespace F = SurfaceFields;
    // Writing the null state first makes the early return below a complete result, and gives
    // defined values to fields that are not set later, such as a zero pitch.
    InitNullSurfaceState(state);
    if (resource == nullptr || resource->MainLayout() == nullptr) {
        return;
    }
    const ResourceInfo& layout = *resource->MainLayout();
    const StoredDescription& desc = resource->Description();
    SetSurfaceBaseAddress(state, resource->GpuAddress());
    EncodeSurfaceFormat(state, desc.format);
    SetSurfaceField(state, F::Type, static_cast<std::uint32_t>(SurfaceType::TwoD));
    SetSurfaceField(state, F::TileMode, layout.GetSurfaceTileMode());
    SetSurfaceField(state, F::VerticalAlignment, layout.GetVerticalAlignmentCode());
    SetSurfaceField(state, F::HorizontalAlignment, layout.GetHorizontalAlignmentCode());
    // The field holds the slice distance in units of four rows, so 64 rows are stored as 16.
    SetSurfaceField(state, F::SlicePitch, layout.GetQPitchRows() / 4);
    // Extents are stored minus one: a width of 1920 is written as 1919. Depth, view extent and mip
    // count follow the same rule.
    SetSurfaceField(state, F::Width, layout.Width() - 1);
    SetSurfaceField(state, F::Height, layout.Height() - 1);
    const auto pitch = static_cast<std::uint32_t>(layout.RowPitch());
    // A zero pitch is skipped because subtracting one would wrap to 0xFFFFFFFF.
    if (pitch != 0) {
        SetSurfaceField(state, F::Pitch, pitch - 1);
    }
    SetSurfaceField(state, F::Depth, desc.depthOrArraySize - 1u);
    SetSurfaceField(state, F::ViewExtent, desc.depthOrArraySize - 1u);
    SetSurfaceField(state, F::MipCount, desc.mipLevels - 1u);
    // A single-slice resource is marked as an array too, since the test is for a nonzero size and
    // not for more than one.
    SetSurfaceField(state, F::Array, desc.depthOrArraySize != 0 ? 1 : 0);
    SetSurfaceField(state, F::TiledResourceMode, layout.GetTiledResourceMode());
    SetSurfaceField(state, F::MipTailFirstLevel, layout.Read<std::uint32_t>(ResourceInfo::kOffMipTailFirst));

    // Usage cache values 11 (usage code 32), 18 (72) and 8 (78).
    const UsageCacheValues& values = resource->GetDevice().GetAdapter().LayoutLibrary().CacheValues();
    std::uint32_t value = values[8];
    // The order matters: a layout that matches this test takes value 11 even if it also has the
    // Flags(1) bit tested next. Value 8 remains for layouts matching neither.
    if ((layout.Flags(0) & 0x100080) != 0 || (layout.Flags(3) & 0x40) != 0) {
        value = values[11];
    } else if ((layout.Flags(1) & 0x8) != 0) {
        value = values[18];
    }
    SetSurfaceCachePolicy(state, value & 0x7F);
    SetSurfaceField(state, F::ProtectedSession, resource->HasProtectedSession() ? 1 : 0);
}

}  // namespace VANTO
