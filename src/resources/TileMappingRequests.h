// What the driver hands the memory-layout library for the page mappings of tiled resources: the
// update and copy requests of the command queue's tile-mapping entries, and the header of one staged
// set of page-table updates that the library applies. The staging area itself is a GpuVaUpdateBatch:
// two sets of up to 1024 entries, each with its value and context word.
#pragma once

#include "platform/ddi/ResolveTileArgs.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;
class ResourceInfo;
struct GpuVaOperation;

struct TileMappingRequest {
    Device* device = nullptr;                       // named in the library's service requests
    ResourceInfo* layout = nullptr;                 // the tiled resource's
    std::uint32_t regionCount = 0;
    const platform::ddi::D3D12_TILED_RESOURCE_COORDINATE* starts = nullptr;
    const platform::ddi::D3D12_TILE_REGION_SIZE* sizes = nullptr;
    const void* heap = nullptr;                     // the heap object, or null
    std::uint32_t heapAllocation = 0;
    alignas(8) std::uint64_t heapAddress = 0;
    std::uint32_t rangeCount = 0;
    const std::uint32_t* rangeFlags = nullptr;
    const std::uint32_t* heapOffsets = nullptr;     // in tiles
    const std::uint32_t* rangeTileCounts = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t auxPoolAllocation = 0;            // the resource's auxiliary tile pool, when it has one
    alignas(8) std::uint64_t auxPoolAddress = 0;
    alignas(8) std::uint64_t auxPoolSize = 0;
};

struct TileMappingCopyRequest {
    Device* device = nullptr;
    ResourceInfo* dstLayout = nullptr;
    const platform::ddi::D3D12_TILED_RESOURCE_COORDINATE* dstStart = nullptr;
    ResourceInfo* srcLayout = nullptr;
    const platform::ddi::D3D12_TILED_RESOURCE_COORDINATE* srcStart = nullptr;
    const platform::ddi::D3D12_TILE_REGION_SIZE* size = nullptr;
    std::uint32_t flags = 0;
};

// One staged set handed over: the page-table fence, the entries (64 KB) and their values (8 KB); the
// set's context words (4 KB) go beside it.
struct PageTableUpdateHeader {
    std::uint32_t fenceObject = 0;
    std::uint32_t count = 0;
    const GpuVaOperation* entries = nullptr;
    const std::uint64_t* values = nullptr;
    alignas(8) std::uint64_t fenceValue = 0;        // 0: the library stamps none
};
static_assert(sizeof(PageTableUpdateHeader) == 24);
static_assert(offsetof(PageTableUpdateHeader, fenceValue) == 16);

}  // namespace VANTO
