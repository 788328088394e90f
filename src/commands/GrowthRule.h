// How each kind of buffer grows when its current chunk is short: the room it demands beyond a request
// and the size of the chunk it moves to. The rules are data; one move-to-next-chunk routine applies them.
#pragma once

#include <cstdint>

namespace VANTO {

// What a buffer leaves behind in the chunk it moves away from, and what it prepares in the new one.
enum class GrowthStep : std::uint8_t {
    None,
    Chain,          // executable: a batch-start packet to the next chunk, so the GPU runs on
    ZeroTail,       // recordings copied whole: the unused tail becomes no-op dwords
    SurfaceSplit,   // surface states: split the new chunk and write the placeholder states
    SlotHeader,     // timestamp slots: each chunk starts with a zeroed header that counts its slots
};

// The header a SlotHeader chunk starts with; its first dword counts the slots taken in the chunk.
inline constexpr std::uint32_t kSlotHeaderBytes = 16;

struct GrowthRule {
    const char* name;
    std::uint32_t headroom;      // bytes demanded beyond every request
    std::uint32_t needFactor;    // the new chunk holds at least needFactor x (request + headroom) ...
    std::uint32_t oldFactor;     // ... and oldFactor x the old size, clamped to [minSize, maxSize]
    std::uint32_t minSize;
    std::uint32_t maxSize;       // 0: no upper clamp
    std::uint32_t cap;           // 0: no cap on the final size
    GrowthStep step;

    // Size of the chunk to move to for a request of n bytes when the replaced (or current) chunk has
    // `old` bytes; 0 when no chunk under the rule's cap can hold the request.
    constexpr std::uint32_t NewSize(std::uint32_t n, std::uint32_t old) const
    {
        const std::uint64_t need = std::uint64_t{n} + headroom;
        std::uint64_t grown = std::uint64_t{old} * oldFactor;
        if (maxSize != 0 && grown > maxSize) {
            grown = maxSize;
        }
        if (grown < minSize) {
            grown = minSize;
        }
        std::uint64_t size = need * needFactor > grown ? need * needFactor : grown;
        if (cap != 0 && size > cap) {
            size = cap;
        }
        return size < need || size > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(size);
    }
};

namespace GrowthRules {

inline constexpr std::uint32_t kExecutableHeadroom = 4120;

using enum GrowthStep;

// name, headroom, need factor, old factor, min, max, cap, step
inline constexpr GrowthRule kCommandBuffer{"CommandBuffer::Grow", kExecutableHeadroom, 2, 2, 8192, 131072, 0, Chain};
inline constexpr GrowthRule kCommandChunk{"EnsureCommandChunk", 0, 2, 2, 4096, 131072, 0, None};
inline constexpr GrowthRule kStateChunk{"EnsureStateChunk", 0, 2, 2, 4096, 131072, 0, None};
inline constexpr GrowthRule kDynamicStateChunk{"EnsureDynamicStateChunk", 0, 2, 2, 4096, 131072, 0, None};
inline constexpr GrowthRule kInterfaceDescriptorChunk{"EnsureInterfaceDescriptorChunk", 0, 1, 1, 4096, 0, 0, None};
inline constexpr GrowthRule kChunkRing{"AdvanceChunkRing", 0, 2, 2, 4096, 131072, 8388608, None};
inline constexpr GrowthRule kStateBuffer{"StateBuffer::Grow", 24, 1, 1, 2048, 0, 0, ZeroTail};
inline constexpr GrowthRule kTimingBuffer{"TimingBuffer::Grow", kSlotHeaderBytes, 1, 1, 4096, 0, 0, SlotHeader};
inline constexpr GrowthRule kGeneratedCommandBuffer{"GeneratedCommandBuffer::Grow", 4096, 2, 2, 8192, 131072, 0, None};
inline constexpr GrowthRule kSurfaceStateBuffer{"SurfaceStateBuffer::Grow", 320, 2, 2, 69632, 1114112, 1114112,
                                                SurfaceSplit};

static_assert(kCommandBuffer.NewSize(100, 0) == 8440);
static_assert(kCommandBuffer.NewSize(100, 102400) == 131072);
static_assert(kChunkRing.NewSize(5u << 20, 0) == 8388608 && kChunkRing.NewSize(9u << 20, 0) == 0);
static_assert(kStateBuffer.NewSize(100, 4096) == 4096 && kStateBuffer.NewSize(5000, 4096) == 5024);
static_assert(kInterfaceDescriptorChunk.NewSize(10, 0) == 4096);
static_assert(kGeneratedCommandBuffer.NewSize(724, 0) == 9640 && kGeneratedCommandBuffer.NewSize(100, 4096) == 8392);
static_assert(kTimingBuffer.NewSize(8, 0) == 4096 && kTimingBuffer.NewSize(5000, 4096) == 5016);

}  // namespace GrowthRules

}  // namespace VANTO
