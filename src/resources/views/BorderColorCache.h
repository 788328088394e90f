// The device's border-colour area: samplers do not hold their border colour, they point at a 16-byte
// copy of it in a device-wide state buffer. The cache hands out one copy per distinct bit pattern and
// keeps it for the device's lifetime. The device's static-sampler heap is a second object of the same
// structure, written through the buffer directly.
#pragma once

#include "commands/StateBuffer.h"
#include "resources/memory/ChunkPool.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VANTO {

struct DeviceMemoryContext;

// Four 32-bit components, compared by their bits (so -0.0 and 0.0 are two colours).
using BorderColor = std::array<std::uint32_t, 4>;

class BorderColorCache {
public:
    static constexpr std::uint32_t kEntryBytes = 16;
    static constexpr std::uint32_t kEntryAlignment = 64;
    static constexpr std::uint32_t kPresetCount = 16;

    // An untracked pool over the device's state range (the two-kind page pool in CPU-page mode); the
    // buffer is reset onto it and, with presets, the sixteen preset colours are written.
    BorderColorCache(DeviceMemoryContext& memory, void* client, bool presets);
    ~BorderColorCache();
    BorderColorCache(const BorderColorCache&) = delete;
    BorderColorCache& operator=(const BorderColorCache&) = delete;

    // The buffer starts over on the pool (no chunk yet).
    void Reset();
    // Colour i of the first 16 slots is (i bit 0, bit 1, bit 2, bit 3) in 0.0 / 1.0 floats. They are not
    // entries: FindOrAdd never answers them.
    void WritePresets();

    // The GPU address (relative to the state window) of a stored copy of the colour: the entry with
    // the same bits, else a new copy in the next 64-byte slot. E_OUTOFMEMORY when the buffer cannot grow.
    std::uint64_t FindOrAdd(const BorderColor& color);

    // 16 bytes of state space at the next 64-byte boundary; the buffer moves on to a larger chunk of
    // its pool when the current one is full. The caller holds BufferMutex().
    ReservedSpace AllocateStateSpace();

    StateBuffer& Buffer() { return buffer_; }
    std::mutex& BufferMutex() { return bufferMutex_; }
    ChunkPool& Pool() { return pool_; }
    std::size_t EntryCount();

    // The entries, the buffer's chunks and every chunk of the pool go; the object stays usable (empty).
    void Destroy();

private:
    struct Entry {
        BorderColor color;
        std::uint64_t gpuAddress;
    };

    ChunkPool pool_;
    StateBuffer buffer_;
    std::mutex bufferMutex_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace VANTO
