// The surface-state buffer: each chunk is split in a lower part for binding tables, which begins with
// five placeholder surface states, and an upper part for 64-byte surface states. Binding tables are
// addressed relative to the chunk, so callers that must move to a new chunk check Fits first and
// re-point the surface-state base after Grow.
#pragma once

#include "commands/ChunkChain.h"

#include <cstdint>

namespace VANTO {

class SurfaceStateBuffer : public ChunkChain {
public:
    static constexpr std::uint32_t kMaxLowerSize = 65536;
    static constexpr std::uint32_t kMaxUpperSize = 1048576;
    static constexpr std::uint32_t kSpare = 320;   // demanded beyond every request in either part

    SurfaceStateBuffer() : ChunkChain(GrowthRules::kSurfaceStateBuffer) {}

    // Whether the current chunk holds a binding table of `entries` 4-byte entries (32-byte aligned) and
    // `surfaceStateBytes` of surface states (64-byte aligned), each with the spare bytes behind it.
    bool Fits(std::uint32_t entries, std::uint32_t surfaceStateBytes) const;
    ReservedSpace ReserveBindingTable(std::uint32_t entries);
    ReservedSpace ReserveSurfaceStates(std::uint32_t bytes);
    void Grow(std::uint32_t n) { MoveToNext(n); }
    // Grows by n bytes at a time until both parts of Fits fit; E_OUTOFMEMORY when a new chunk cannot
    // hold them.
    void GrowUntilFits(std::uint32_t n, std::uint32_t entries, std::uint32_t surfaceStateBytes);

private:
    template <typename FitsFn>
    void MoveUntil(std::uint32_t n, FitsFn fits);
};

inline constexpr std::uint32_t kSurfaceStateBytes = 64;

// A fresh surface state holding a copy of the 64 bytes at source, or the null surface state for none.
ReservedSpace CopySurfaceState(SurfaceStateBuffer& buffer, const void* source);

// Five 64-byte null surface states (sample counts 1, 2, 4, 8 and 16) at the first 64-byte boundary at or
// after the lower part's write offset, which then points behind them.
void WritePlaceholderSurfaceStates(CommandBufferNode& node);

}  // namespace VANTO
