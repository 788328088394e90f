// The answer of every reservation in a command, state or batch buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace VANTO {

struct ReservedSpace {
    std::byte* cpuAddress = nullptr;      // where to write the reserved bytes; null when the chunk has no CPU mapping
    alignas(8) std::uint64_t gpuAddress = 0;  // the chunk's GPU address plus offset
    std::uint32_t offset = 0;             // from the chunk start
    std::uint32_t chunkIndex = 0;         // index of the node that holds the bytes

    std::uint32_t* Dwords() const { return reinterpret_cast<std::uint32_t*>(cpuAddress); }
};

static_assert(sizeof(ReservedSpace) == 24);
static_assert(offsetof(ReservedSpace, gpuAddress) == 8);
static_assert(offsetof(ReservedSpace, offset) == 16 && offsetof(ReservedSpace, chunkIndex) == 20);

// Keeps a reservation member by member. A copy of the whole is put together on the stack and read
// back in wider pieces than it was written in, and such a read waits for the writes to reach the cache.
inline void Keep(std::optional<ReservedSpace>& slot, const ReservedSpace& space)
{
    ReservedSpace& kept = slot ? *slot : slot.emplace();
    kept.cpuAddress = space.cpuAddress;
    kept.gpuAddress = space.gpuAddress;
    kept.offset = space.offset;
    kept.chunkIndex = space.chunkIndex;
}

}  // namespace VANTO
