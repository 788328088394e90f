#include "commands/TileMappings.h"

#include "commands/CommandQueue.h"
#include "commands/KernelCall.h"
#include "commands/ResourceSurfaceFacts.h"
#include "commands/TileRegions.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/DeviceHooks.h"
#include "platform/ddi/SyncArgs.h"
#include "resources/Heap.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"
#include "resources/TileMappingRequests.h"
#include "resources/memory/GpuAllocation.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

constexpr std::uint32_t kBothSets = kGpuVaBucket0 | kGpuVaBucket1;
constexpr std::uint64_t kTilePoolGranularity = 65536;
// Settings word 40 bit 25: the library stamps page-table fence values although the adapter could.
constexpr unsigned kPageTableStampWord = 40;
constexpr unsigned kPageTableStampBit = 25;
// The internal batch that carries GPU page-table work runs in pipeline mode 0.
constexpr std::uint32_t kPageTableBatchMode = 0;

// Unless the adapter has the capability and the settings leave it to the library, the driver puts the
// page-table fence value into each set and waits for it afterwards.
bool DriverStampsFence(const Adapter& adapter)
{
    return !(adapter.Switches().pageTableCapability && !adapter.Setting(kPageTableStampWord, kPageTableStampBit));
}

// The value before the increment; the fence is raised from other threads' mappings too.
std::uint64_t RaiseFence(QueueFence& fence)
{
    std::atomic_ref<std::uint64_t> value(fence.value);
    std::uint64_t seen = value.load();
    while (!value.compare_exchange_weak(seen, seen + 1)) {
    }
    return seen;
}

std::uint64_t FenceValue(QueueFence& fence) { return std::atomic_ref<std::uint64_t>(fence.value).load(); }

// The context the staging area's fence operations run on: the queue's primary context.
std::uint32_t StagingContext(CommandQueue& queue)
{
    const std::uint32_t record = queue.ModeMap()[0].record;
    return record < CommandQueue::kRecordCount ? queue.Records()[record].Context(0) : 0;
}

bool IsStaged(const PageTableStaging& staging) { return !staging.Empty(); }

// Every region of an update inside its resource's tiles, and the tiles they cover together. Without
// start coordinates a region starts at the origin, without sizes it is one tile.
std::uint64_t RequireTileRegions(const Resource& resource, std::uint32_t count,
                                 const pd::D3D12_TILED_RESOURCE_COORDINATE* starts, const pd::D3D12_TILE_REGION_SIZE* sizes)
{
    std::uint64_t tiles = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        tiles += RequireTileRegion(resource, starts != nullptr ? starts[i] : pd::D3D12_TILED_RESOURCE_COORDINATE{},
                                   sizes != nullptr ? sizes[i] : pd::D3D12_TILE_REGION_SIZE{1, 0, 0, 0, 0});
    }
    return tiles;
}

// Every range of an update that maps tiles of the heap lies inside the heap's tiles: from its start
// offset, as many tiles as it maps (one when it reuses a single tile, none when it is null or skipped).
// Without flags a range maps, without offsets it starts at the heap's first tile, and a single range
// without tile counts maps as many tiles as the regions cover.
void RequireHeapRanges(const Heap& heap, const TileMappingRequest& request, std::uint64_t regionTiles)
{
    namespace Flag = pd::TileRangeFlag;
    const std::uint64_t heapTiles = heap.Bytes() / kTileBytes;
    for (std::uint32_t i = 0; i < request.rangeCount; ++i) {
        const std::uint32_t flags = request.rangeFlags != nullptr ? request.rangeFlags[i] : Flag::None;
        if ((flags & (Flag::Null | Flag::Skip)) != 0) {
            continue;
        }
        std::uint64_t tiles = request.rangeTileCounts != nullptr ? request.rangeTileCounts[i] : regionTiles;
        if ((flags & Flag::ReuseSingleTile) != 0) {
            tiles = std::min<std::uint64_t>(tiles, 1);
        }
        const std::uint64_t start = request.heapOffsets != nullptr ? request.heapOffsets[i] : 0;
        RequireArgument(tiles == 0 || (start < heapTiles && tiles <= heapTiles - start));
    }
}

// The library's operation on the staging area, then what is left staged; the internal batch around both
// when the GPU updates the page tables. A failed operation is reported once, as E_FAIL.
template <typename Operation>
void RunTileMappingOperation(CommandQueue& queue, Operation&& operation)
{
    Device& device = queue.GetDevice();
    LayoutClient* client = device.GetLayoutClient();
    if (client == nullptr) {
        Throw(E_FAIL);
    }
    const bool gpuPageTables = device.GetAdapter().Switches().gpuPageTables;
    if (gpuPageTables) {
        queue.AcquireInternalBatch(kPageTableBatchMode);
    }
    // On the stack: a mapping takes no heap memory for staging. Only the counts need a value.
    PageTableStaging staging;
    staging.counts[0] = 0;
    staging.counts[1] = 0;
    TileMappingContext context{{0, &staging}, &device, &queue};
    const std::int32_t result = operation(*client, staging, &TileMappingCallback, static_cast<void*>(&context));
    const bool failed = result != 0;
    const HRESULT finished = FinishPageTableUpdates(staging, device, queue, failed);
    if (gpuPageTables) {
        queue.SubmitInternalBatch(false, kPageTableBatchMode, false);
    }
    if (failed) {
        Throw(E_FAIL);
    }
    ThrowIfFailed(finished);
}

}  // namespace

HRESULT VANTO_STDCALL TileMappingCallback(void* context, const LayoutServiceRequest* request)
{
    auto* mapping = static_cast<TileMappingContext*>(context);
    if (mapping == nullptr || mapping->device == nullptr || mapping->queue == nullptr ||
        mapping->staging.batch == nullptr || !IsLayoutServiceRecord(request)) {
        return E_FAIL;
    }
    Device& device = *mapping->device;
    if (EscapesPageTableWork(device)) {
        const CallbackReference& kernel = device.Callbacks().kernel;
        return SendKernelEscape(kernel, kernel.runtimeDevice, const_cast<std::uint8_t*>(request->operation),
                                request->operationSize);
    }
    PageTableStaging& staging = *mapping->staging.batch;
    if (staging.counts[0] >= PageTableStaging::kBucketCapacity || staging.counts[1] >= PageTableStaging::kBucketCapacity) {
        const HRESULT hr = FlushPageTableUpdates(staging, device, *mapping->queue, kBothSets);
        if (Failed(hr)) {
            return hr;
        }
    }
    return ServeLayoutOperation(*request, device);
}

HRESULT FlushPageTableUpdates(PageTableStaging& staging, Device& device, CommandQueue& queue, std::uint32_t setMask)
{
    QueueFence& fence = queue.PageTableFence();
    const CallbackReference& kernel = queue.Kernel();
    const std::uint32_t stagingContext = StagingContext(queue);
    const std::uint64_t current = FenceValue(fence);
    pd::D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 signal{};
    signal.ObjectCount = 1;
    signal.ObjectHandleArray = &fence.handle;
    signal.BroadcastContextCount = 1;
    signal.BroadcastContextArray = &stagingContext;
    signal.MonitoredFenceValueArray = &current;
    HRESULT hr = TryCallKernel<K::pfnSignalSynchronizationObjectFromGpu2Cb>(kernel, signal);
    if (Failed(hr)) {
        return hr;
    }

    LayoutClient* client = device.GetLayoutClient();
    const bool stamps = DriverStampsFence(device.GetAdapter());
    for (std::uint32_t set = 0; set < PageTableStaging::kBuckets; ++set) {
        if ((setMask & (1u << set)) == 0 || staging.counts[set] == 0) {
            continue;
        }
        PageTableUpdateHeader header;
        header.fenceObject = fence.handle;
        header.count = staging.counts[set];
        header.entries = staging.operations[set];
        header.values = staging.values[set];
        if (stamps) {
            header.fenceValue = RaiseFence(fence);
        }
        hr = client != nullptr ? client->UpdatePageTables(staging.contexts[set], &header) : E_FAIL;
        staging.counts[set] = 0;
        if (Failed(hr)) {
            return hr;
        }
    }

    if (stamps) {
        const std::uint64_t awaited = FenceValue(fence);
        pd::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait{};
        wait.hContext = stagingContext;
        wait.ObjectCount = 1;
        wait.ObjectHandleArray = &fence.handle;
        wait.MonitoredFenceValueArray = &awaited;
        hr = TryCallKernel<K::pfnWaitForSynchronizationObjectFromGpuCb>(kernel, wait);
        RaiseFence(fence);
    }
    return hr;
}

HRESULT FinishPageTableUpdates(PageTableStaging& staging, Device& device, CommandQueue& queue, bool failed)
{
    if (failed) {
        staging.counts[0] = 0;
        staging.counts[1] = 0;
        return E_OUTOFMEMORY;
    }
    return IsStaged(staging) ? FlushPageTableUpdates(staging, device, queue, kBothSets) : S_OK;
}

Heap* AuxiliaryTilePool(Resource& resource)
{
    const std::uint32_t flags = AuxFlags(resource);
    const bool compression =
        CompressionPlane(resource) != nullptr && (flags & (kAuxMultisampleControl | kAuxCompressionBits)) != 0;
    if (HierarchicalDepthPlane(resource) == nullptr && !compression) {
        return nullptr;
    }
    // Several queues may map the same resource at once: one pool.
    std::lock_guard lock(resource.Mutex());
    if (Heap* pool = resource.PageTableHeap()) {
        return pool;
    }
    const ResourceInfo* layout = resource.MainLayout();
    const std::uint64_t auxiliary = layout != nullptr ? layout->GetSize(ResourceInfo::kAuxiliarySizeQuery) : 0;
    const std::uint64_t size = (auxiliary + kTilePoolGranularity - 1) / kTilePoolGranularity * kTilePoolGranularity;
    if (size == 0) {
        return nullptr;
    }
    Device& device = resource.GetDevice();
    pd::D3D12DDIARG_CREATEHEAP_0001 desc{};
    desc.ByteSize = size;
    desc.Alignment = kTilePoolGranularity;
    Heap* pool = nullptr;
    try {
        pool = new Heap(desc, nullptr, device, {}, false, false, nullptr);
    } catch (...) {
        Throw(E_OUTOFMEMORY);
    }
    DevicePagingQueue& paging = device.Callbacks().pagingQueue;
    std::uint64_t pagingValue = 0;
    const HRESULT resident = MakeAllocationsResident(device.Callbacks().kernel, &pool->Allocation().allocation,
                                                     &paging.handle, &paging.fenceObject, &pagingValue, true);
    if (Failed(resident)) {
        DeleteHeap(pool);
        Throw(E_OUTOFMEMORY);
    }
    resource.SetPageTableHeap(pool);
    return pool;
}

void DdiUpdateTileMappings(CommandQueue& queue, pd::D3D12DDI_HRESOURCE resource, std::uint32_t regionCount,
                           const void* starts, const void* sizes, pd::D3D12DDI_HHEAP heap, std::uint32_t rangeCount,
                           const std::uint32_t* rangeFlags, const std::uint32_t* heapOffsets,
                           const std::uint32_t* rangeTileCounts, std::uint32_t flags)
{
    // Without tile counts a single range can only mean "all the regions' tiles".
    if (rangeCount > 1 && rangeTileCounts == nullptr) {
        Throw(E_INVALIDARG);
    }
    Resource& tiled = GetExistingObject(resource);
    TileMappingRequest request;
    request.device = &queue.GetDevice();
    request.layout = tiled.MainLayout();
    request.regionCount = regionCount;
    request.starts = static_cast<const pd::D3D12_TILED_RESOURCE_COORDINATE*>(starts);
    request.sizes = static_cast<const pd::D3D12_TILE_REGION_SIZE*>(sizes);
    request.rangeCount = rangeCount;
    request.rangeFlags = rangeFlags;
    request.heapOffsets = heapOffsets;
    request.rangeTileCounts = rangeTileCounts;
    request.flags = flags;
    // A region leaving the resource, or a range leaving the heap, is refused before any pool is made or
    // anything staged.
    const std::uint64_t regionTiles = RequireTileRegions(tiled, regionCount, request.starts, request.sizes);
    if (Heap* given = GetOptionalObject(heap)) {
        RequireHeapRanges(*given, request, regionTiles);
        request.heap = given;
        request.heapAllocation = given->Allocation().allocation;
        request.heapAddress = given->GpuAddress();
    }
    if (Heap* pool = AuxiliaryTilePool(tiled)) {
        request.auxPoolAllocation = pool->Allocation().allocation;
        request.auxPoolAddress = pool->GpuAddress();
        request.auxPoolSize = pool->Bytes();
    }
    RunTileMappingOperation(queue, [&request](LayoutClient& client, PageTableStaging& staging,
                                              LayoutServiceCallback callback, void* context) {
        return client.UpdateTileMappings(&request, &staging, callback, context);
    });
}

void DdiCopyTileMappings(CommandQueue& queue, pd::D3D12DDI_HRESOURCE dst, const void* dstStart,
                         pd::D3D12DDI_HRESOURCE src, const void* srcStart, const void* size, std::uint32_t flags)
{
    Resource& destination = GetExistingObject(dst);
    Resource& source = GetExistingObject(src);
    if (dstStart == nullptr || srcStart == nullptr || size == nullptr) {
        Throw(E_INVALIDARG);
    }
    // The region inside both resources, before anything is staged.
    const auto& region = *static_cast<const pd::D3D12_TILE_REGION_SIZE*>(size);
    RequireTileRegion(destination, *static_cast<const pd::D3D12_TILED_RESOURCE_COORDINATE*>(dstStart), region);
    RequireTileRegion(source, *static_cast<const pd::D3D12_TILED_RESOURCE_COORDINATE*>(srcStart), region);
    TileMappingCopyRequest request;
    request.device = &queue.GetDevice();
    request.dstLayout = destination.MainLayout();
    request.dstStart = static_cast<const pd::D3D12_TILED_RESOURCE_COORDINATE*>(dstStart);
    request.srcLayout = source.MainLayout();
    request.srcStart = static_cast<const pd::D3D12_TILED_RESOURCE_COORDINATE*>(srcStart);
    request.size = static_cast<const pd::D3D12_TILE_REGION_SIZE*>(size);
    request.flags = flags;
    RunTileMappingOperation(queue, [&request](LayoutClient& client, PageTableStaging& staging,
                                              LayoutServiceCallback callback, void* context) {
        return client.CopyTileMappings(&request, &staging, callback, context);
    });
}

}  // namespace VANTO
