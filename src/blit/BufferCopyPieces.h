// The rectangles of a copy between two buffers. A piece is up to 16384 texels of 1 or 16 bytes wide
// and up to 16384 rows high with a row pitch of its width, so its rows are consecutive bytes. The
// lists are fixed arrays: a copy of a 32-bit byte count never needs more than 18 pieces.
#pragma once

#include "blit/OperationRecords.h"

#include <array>
#include <cstdint>

namespace VANTO {

struct CopyPiece {
    std::uint32_t width = 0;      // texels a row
    std::uint32_t height = 0;     // rows
    std::uint32_t rowPitch = 0;   // bytes a row
    std::uint32_t format = 0;     // R8_UINT or R32G32B32A32_UINT
    std::uint32_t srcOffset = 0;  // bytes from the source address
    std::uint32_t dstOffset = 0;  // bytes from the destination address
    std::uint32_t srcMisalignment = 0;   // linear copy: how far before the source texel its 16 bytes begin

    friend constexpr bool operator==(const CopyPiece&, const CopyPiece&) = default;
};

struct CopyPieceList {
    static constexpr std::uint32_t kCapacity = 18;

    std::array<CopyPiece, kCapacity> pieces{};
    std::uint32_t count = 0;

    void Add(const CopyPiece& piece) { pieces[count++] = piece; }
    const CopyPiece* begin() const { return pieces.data(); }
    const CopyPiece* end() const { return pieces.data() + count; }
};

// A region copy between buffers without footprints: unaligned head and tail in bytes, the
// destination's 64-byte-aligned middle in 16-byte units read from wherever the source lies.
CopyPieceList ListLinearCopyPieces(const CopyParams& op);

// CopyBufferRegion and the whole-resource copy of two buffers: 16-byte units when the byte count
// and both addresses allow them, else bytes; one offset on both sides.
CopyPieceList ListBufferCopyPieces(const CopyParams& op);

}  // namespace VANTO
