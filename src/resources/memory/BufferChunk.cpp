/*
 * Tears a chunk down with the kernel allocation first and the layout object after it, leaving the
 * record's size and paging fence as they were.
 */
#include "resources/memory/BufferChunk.h"

#include "core/Exception.h"
#include "resources/LayoutObjects.h"
#include "resources/memory/GpuAllocation.h"

namespace VANTO {

void BufferChunk::DestroyAllocation(const AllocationCallbacks& callbacks, LayoutClient* client,
                                    const void* runtimeResource)
{
    if (allocation != 0) {
        gpuAddress = 0;
        cpuAddress = 0;
        ThrowIfFailed(DestroyGpuAllocation(callbacks, &allocation, runtimeResource));
    }
    // Also reached without an allocation, so a chunk that got no further than its layout still
    // gives that back.
    DestroyLayoutObject(client, layout);
    layout = nullptr;
}

}  // namespace VANTO
