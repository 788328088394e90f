// The device's own small buffers: a 4 KiB GPU buffer taken at creation (flush packets write their
// markers there), room for a second one, and the two pools they come from. The first pool also serves
// the debug-buffer allocator.
#pragma once

#include "resources/memory/ChunkPool.h"

#include <cstdint>

namespace VANTO {

class Device;

class DeviceBufferSet {
public:
    static constexpr std::uint32_t kBufferSize = 4096;
    static constexpr std::uint32_t kPoolUsage = 21;

    // DeviceBufferSet::Construct: both pools (usage 21, priority 0, untracked, no window), then the
    // 4 KiB buffer from the first. E_OUTOFMEMORY when the buffer cannot be had.
    DeviceBufferSet(DeviceMemoryContext& memory, void* client, Device* device);
    ~DeviceBufferSet();
    DeviceBufferSet(const DeviceBufferSet&) = delete;
    DeviceBufferSet& operator=(const DeviceBufferSet&) = delete;

    const BufferChunk& Buffer() const { return buffer_; }
    std::uint64_t GpuAddress() const { return gpuAddress_; }
    ChunkPool& FirstPool() { return pool1_; }

private:
    BufferChunk buffer_;
    std::uint64_t gpuAddress_ = 0;
    std::uint64_t secondMarker_ = 0;   // non-zero while a second buffer is held
    ChunkPool pool1_;
    ChunkPool pool2_;
    BufferChunk second_;
    Device* device_;
};

}  // namespace VANTO
