// How a region copy is cut into encodes, for CopyTextureRegion and the region copies resolves fall back
// to: rows into pieces of at most kCopyRowElements elements whose addresses advance by that many bytes,
// slices into batches that together stay within kCopySlicesPerEncode.
#pragma once

#include "blit/Blit.h"

#include <cstdint>

namespace VANTO {

// At most this many elements in one row, and this many slices, per encode.
inline constexpr std::uint32_t kCopyRowElements = 0x1FB0000;
inline constexpr std::uint32_t kCopySlicesPerEncode = 2028;

// One encode: its box in the source, the bytes both surfaces' addresses move forward and the slices the
// destination Z moves forward.
struct RegionCopyPiece {
    CopyBox box;
    std::uint64_t advance = 0;
    std::uint32_t dstZOffset = 0;
};

// A 96-bit row wider than 16384 dwords counts three times when the pieces are counted; each piece still
// covers up to kCopyRowElements of the remaining row, so a piece past the row's end is empty. Pieces
// share the batch's 2028 slices; without batching one batch covers every slice.
class RegionCopyPlan {
public:
    RegionCopyPlan(const CopyBox& box, std::uint32_t bitsPerElement, bool batchSlices = true);

    // Fills the next piece, batch by batch and row piece by row piece; false once all were given.
    bool Next(RegionCopyPiece& piece);

private:
    CopyBox box_;
    std::uint64_t width_ = 0;
    std::uint64_t pieces_ = 1;
    std::uint32_t perBatch_ = 1;
    std::uint32_t batches_ = 1;
    std::uint32_t batch_ = 0;
    std::uint64_t piece_ = 0;
};

}  // namespace VANTO
