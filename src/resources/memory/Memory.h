// The GPU memory layer as other subsystems use it: chunk records, chunk pools with their acquisition
// flavours, chunk buffers, query-heap memory, the allocation calls over the runtime's callbacks, and
// the device record the layer works from.
#pragma once

#include "resources/memory/BufferChunk.h"
#include "resources/memory/ChunkBuffer.h"
#include "resources/memory/ChunkBufferList.h"
#include "resources/memory/ChunkPool.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/memory/GpuAllocation.h"
#include "resources/memory/QueryHeapMemory.h"
