// UpdateTileMappings and CopyTileMappings of a command queue. The memory-layout library works out the
// page-table changes and calls back into the driver (TileMappingCallback) to stage them in a staging
// area on the entry's stack; the driver flushes the staged sets to the library (FlushPageTableUpdates)
// whenever one fills and once at the end (FinishPageTableUpdates), and on adapters whose GPU updates page
// tables it brackets the work with the queue's internal batch.
#pragma once

#include "commands/GpuVaUpdateBatch.h"
#include "entry/LayoutServiceCallback.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

class CommandQueue;
class Device;
class Heap;
class Resource;

// Two sets of staged page-table updates with their counts; a set is flushed at 1024 entries.
using PageTableStaging = GpuVaUpdateBatch;

// The context the library passes back to the callback; the records it stages name its first part.
struct TileMappingContext {
    LayoutServiceContext staging;
    Device* device;
    CommandQueue* queue;
};

// The library's callback of the tile-mapping operations: E_FAIL for a record of another form; with the
// adapter's escape mode the request goes to the kernel; otherwise full sets are flushed first and the
// request is served (page-table memory and mapping requests, kinds 0 to 4).
HRESULT VANTO_STDCALL TileMappingCallback(void* context, const LayoutServiceRequest* request);

// Each masked set that holds entries goes to the library's page-table update, between a signal of the
// queue's page-table fence and, where the driver stamps fence values, a wait for it. Results are
// returned, not thrown: the first failure ends the flush (that set's count is cleared all the same).
HRESULT FlushPageTableUpdates(PageTableStaging& staging, Device& device, CommandQueue& queue, std::uint32_t setMask);
// After a mapping operation: a failed one drops what is staged (E_OUTOFMEMORY); otherwise anything
// staged is flushed; 0 when nothing is.
HRESULT FinishPageTableUpdates(PageTableStaging& staging, Device& device, CommandQueue& queue, bool failed);

// The resource's auxiliary tile pool, made on its first mapping update when it has a hierarchical-depth
// or compression surface (once, under the resource's mutex); null for a resource without one.
// E_OUTOFMEMORY when it cannot be made.
Heap* AuxiliaryTilePool(Resource& resource);

// Queue slots 3 and 4.
void DdiUpdateTileMappings(CommandQueue& queue, platform::ddi::D3D12DDI_HRESOURCE resource, std::uint32_t regionCount,
                           const void* starts, const void* sizes, platform::ddi::D3D12DDI_HHEAP heap,
                           std::uint32_t rangeCount, const std::uint32_t* rangeFlags, const std::uint32_t* heapOffsets,
                           const std::uint32_t* rangeTileCounts, std::uint32_t flags);
void DdiCopyTileMappings(CommandQueue& queue, platform::ddi::D3D12DDI_HRESOURCE dst, const void* dstStart,
                         platform::ddi::D3D12DDI_HRESOURCE src, const void* srcStart, const void* size,
                         std::uint32_t flags);

}  // namespace VANTO
