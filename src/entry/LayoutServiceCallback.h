// The one callback through which the memory-layout library asks the driver to change GPU page tables
// for a layout: it either hands the request to the kernel as an escape, or queues the page-table
// operations into the caller's update batch, which the caller then submits.
#pragma once

#include "commands/GpuVaUpdateBatch.h"
#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

// The library's service request.
struct LayoutServiceRequest {
    Device* device;
    std::uint32_t reserved;
    const std::uint8_t* operation;   // the operation record
    std::uint32_t operationSize;     // its bytes
};
static_assert(sizeof(LayoutServiceRequest) == 16);

// Codes of the operation record's word at 24.
enum class LayoutServiceOperation : std::uint32_t {
    ReserveRange = 0,   // a standard-swizzle address range for a layout
    ReleaseRange = 1,
    Map = 2,
    Unmap = 3,
    Copy = 4,
};

// The operation record's context: word 0 goes to the submission, word 1 is the caller's batch.
struct LayoutServiceContext {
    std::uint32_t submissionWord;
    GpuVaUpdateBatch* batch;
};

HRESULT VANTO_STDCALL LayoutLibraryServiceCallback(void* handleArgument, const LayoutServiceRequest* request);

// What the tile-mapping callback shares with it: a record of the library's form (format 2, kind 19)
// that holds its context word; whether the adapter sends page-table work to the kernel as escapes
// (page-table mode word bit 0 set, bit 1 clear); and the serving of a checked request.
bool IsLayoutServiceRecord(const LayoutServiceRequest* request);
bool EscapesPageTableWork(const Device& device);
HRESULT ServeLayoutOperation(const LayoutServiceRequest& request, Device& device);

// After the library call of a body has succeeded: 0 when both buckets are empty, else both go to the
// queue's update submission and its result is returned.
HRESULT FlushLayoutRequestBatch(GpuVaUpdateBatch& batch, Device& device, std::uint32_t submissionWord);

}  // namespace VANTO
