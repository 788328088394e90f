// Copies between two buffers: each side a linear 2D surface of a raw format per piece, one
// rectangle drawn per piece with the copy kernel (18 for the linear copy, 11 for the buffer copy).
#include "blit/BlitRoutines.h"
#include "blit/BufferCopyPieces.h"
#include "blit/CopyBlocks.h"
#include "blit/CopyFormats.h"
#include "blit/CopySurfaceState.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

namespace Raw = CopySurfaceFormat;

// The piece lists also shift by 14 and mask with 0xFFFF, which fits a row of 16384 units; the
// constant and those steps have to change together.
constexpr std::uint32_t kRowUnits = kCopyPieceWidth;
constexpr std::uint32_t kUnitBytes = 16;
constexpr std::uint32_t kLineBytes = 64;
// From this size on, a head and a tail of at most 63 bytes each always leave a middle, so the
// subtraction of both cannot wrap.
constexpr std::uint32_t kSmallCopy = 128;

// The source elements a copy covers: from left up to right.
struct SourceRange {
    std::uint32_t left = 0;
    std::uint32_t right = 0;

    // Needs right to be no smaller than left, which RangeOf ensures.
    std::uint32_t Count() const { return right - left; }
};

SourceRange RangeOf(const CopyParams& op)
{
    if (op.srcBox != nullptr) {
        // An inverted box is empty.
        return {op.srcBox->left, std::max(op.srcBox->right, op.srcBox->left)};
    }
    std::uint32_t width = 0;
    if (op.srcFootprint != nullptr) {
        width = op.srcFootprint->width;
    } else {
        const std::uint32_t mip = op.srcSubresource % CopyMipCount(*op.src);
        // A shift by 32 or more is undefined, so such mips get width 0 here and are raised to 1
        // below.
        width = mip < 32 ? op.src->Width() >> mip : 0;
    }
    return {0, std::max(width, 1u)};
}

std::uint64_t FootprintOffset(const CopyFootprint* footprint) { return footprint != nullptr ? footprint->offset : 0; }

}  // namespace

CopyPieceList ListLinearCopyPieces(const CopyParams& op)
{
    CopyPieceList list;
    const SourceRange range = RangeOf(op);
    const std::uint32_t b = op.srcFormat->BitsPerElement() / 8;
    // From here on the linear copy counts in bytes: element counts and corners are scaled by the
    // element size once.
    const std::uint32_t bytes = range.Count() * b;
    const std::uint32_t dstStart = op.dstX * b;
    const std::uint32_t srcStart = range.left * b;
    if (bytes < kSmallCopy) {
        list.Add({bytes, 1, bytes, Raw::R8Uint, srcStart, dstStart, 0});
        return list;
    }
    // The head brings the destination offset up to a 64-byte line. For 1000 bytes at offset 100
    // the head is 28, the tail is 1100 % 64 = 12 from offset 1088, and the middle is 960 bytes or
    // 60 units.
    const std::uint32_t head = dstStart % kLineBytes != 0 ? kLineBytes - dstStart % kLineBytes : 0;
    const std::uint32_t tail = (dstStart + bytes) % kLineBytes;
    const std::uint32_t tailStart = (dstStart + bytes) / kLineBytes * kLineBytes;
    if (head != 0) {
        list.Add({head, 1, head, Raw::R8Uint, srcStart, dstStart, 0});
    }
    if (tail != 0) {
        list.Add({tail, 1, tail, Raw::R8Uint, srcStart + bytes - tail, tailStart, 0});
    }
    // The destination's aligned middle in 16-byte units; the kernel reads each unit m bytes before
    // the aligned source position.
    std::uint32_t units = (bytes - head - tail) / kUnitBytes;
    const std::uint32_t srcMiddle = srcStart + head;
    // The outer remainder turns 16 into 0 for an aligned source. A middle starting at byte 28
    // gives m = 4 and an aligned start at 32.
    const std::uint32_t m = (kUnitBytes - srcMiddle % kUnitBytes) % kUnitBytes;
    std::uint32_t s = srcMiddle + m;
    std::uint32_t d = dstStart + head;
    if (units >= 4 * kRowUnits) {
        // Full rows are taken in multiples of four. 200000 units give 12 rows, or 196608 units,
        // and the mask below keeps the other 3392. One such piece is enough: a 32-bit byte count
        // holds fewer than 2^28 units, so the rows stay under 16384.
        const std::uint32_t rows = (units >> 14) & ~3u;
        list.Add({kRowUnits, rows, kRowUnits * kUnitBytes, Raw::R32G32B32A32Uint, s, d, m});
        s += rows * kRowUnits * kUnitBytes;
        d += rows * kRowUnits * kUnitBytes;
        units &= 0xFFFF;
    }
    if (const std::uint32_t q = units >> 2; q != 0) {
        // The remainder below four full rows becomes four shorter rows, 3392 units as 4 times 848,
        // and at most three units are left for a last single row.
        list.Add({q, 4, q * kUnitBytes, Raw::R32G32B32A32Uint, s, d, m});
        s += 4 * q * kUnitBytes;
        d += 4 * q * kUnitBytes;
        units &= 3;
    }
    if (units != 0) {
        list.Add({units, 1, units * kUnitBytes, Raw::R32G32B32A32Uint, s, d, m});
    }
    return list;
}

CopyPieceList ListBufferCopyPieces(const CopyParams& op)
{
    CopyPieceList list;
    const SourceRange range = RangeOf(op);
    // The copy reads from the range's first byte.
    const std::uint64_t dstAddress = op.dstAddress + FootprintOffset(op.dstFootprint);
    // The left edge is added as a byte count, since this copy treats its range as bytes.
    const std::uint64_t srcAddress = op.srcAddress + FootprintOffset(op.srcFootprint) + range.left;
    std::uint32_t n = range.Count();
    std::uint32_t unit = 1;
    std::uint32_t format = Raw::R8Uint;
    // Whole 16-byte units need the length and both addresses to be multiples of 16; otherwise the
    // entire copy runs in single bytes.
    if (n % kUnitBytes == 0 && dstAddress % kUnitBytes == 0 && srcAddress % kUnitBytes == 0) {
        unit = kUnitBytes;
        format = Raw::R32G32B32A32Uint;
        n /= kUnitBytes;
    }
    std::uint32_t offset = 0;
    // Pieces are laid end to end, so the order of the calls fixes their offsets. Sizes come in
    // units, while pitch and offsets are in bytes.
    auto add = [&](std::uint32_t width, std::uint32_t height) {
        list.Add({width, height, width * unit, format, range.left + offset, offset, 0});
        offset += width * height * unit;
    };
    // A loop, because a byte-wise count can exceed 16384 rows. 1000000 bytes give 60 rows, or
    // 983040 bytes, and leave 16960 as 4 times 4240. Exactly 65536 units skip the loop and become
    // four full rows below.
    while (n > 4 * kRowUnits) {
        const std::uint32_t rows = std::min((n >> 14) & ~3u, kRowUnits);
        add(kRowUnits, rows);
        n -= kRowUnits * rows;
    }
    if (n >= 4) {
        const std::uint32_t q = n >> 2;
        add(q, 4);
        n -= 4 * q;
    }
    if (n != 0) {
        add(n, 1);
    }
    return list;
}

namespace {

enum class BufferCopyKind { Linear, Buffer };

std::uint32_t CalcPieces(const CopyParams& op, CopySpaceBlock& block, BufferCopyKind kind)
{
    if (!HasCopyOperands(op)) {
        return RecordNothing(block);
    }
    // The encoder builds its list with the same function, so the piece count agrees as long as the
    // operands do. For the buffer copy that includes the addresses, whose alignment changes the
    // list.
    const CopyPieceList list = kind == BufferCopyKind::Linear ? ListLinearCopyPieces(op) : ListBufferCopyPieces(op);
    return FinishCopySpace(op, list.count, block);
}

void EncodePieces(const CopyParams& op, const BlitMemory& memory, BufferCopyKind kind, std::uint32_t vertexBufferPolicy,
                  LayoutClient& client)
{
    const CopyPieceList list = kind == BufferCopyKind::Linear ? ListLinearCopyPieces(op) : ListBufferCopyPieces(op);
    // The fixed blocks are written once ahead of the pieces, which share them; the closing dword
    // follows the last piece.
    WriteCopyFixedBlocks(op, memory, CopyEncoderForm::Buffer, client);
    const std::uint64_t dstBase = op.dstAddress + FootprintOffset(op.dstFootprint);
    const std::uint64_t srcBase = op.srcAddress + FootprintOffset(op.srcFootprint);
    for (std::uint32_t k = 0; k < list.count; ++k) {
        const CopyPiece& piece = list.pieces[k];
        // Piece offsets are relative, so the base with the footprint's offset is added here for
        // each side.
        const CopySurfaceSide dst{op.dst, op.dstFootprint, op.dstFormat, dstBase + piece.dstOffset};
        const CopySurfaceSide src{op.src, op.srcFootprint, op.srcFormat, srcBase + piece.srcOffset};
        SurfaceState states[2];
        BuildBufferPieceSurfaceStates(states, dst, src, {piece.width, piece.height, piece.rowPitch, piece.format},
                                      client);
        // The index k selects the vertex record and is passed on to WriteCopyPiece, so both must
        // get the same one.
        std::byte* vertices = CopyVertexRecord(memory, k);
        if (kind == BufferCopyKind::Linear) {
            // The linear copy hands the source misalignment to its kernel through the vertices.
            // Buffer pieces carry 0 there and use the block-extent vertices instead.
            BuildConstantRectVertices(piece.width, piece.height, piece.srcMisalignment, vertices);
        } else {
            BuildBlockExtentVertices(*op.dstFormat, piece.width, piece.height, 1.0f, vertices);
        }
        WriteCopyPiece(op, memory, k, states, vertexBufferPolicy);
    }
    WriteCopyClosingDword(memory);
}

}  // namespace

std::uint32_t CalcLinearCopySize(const CopyParams& op, CopySpaceBlock& block)
{
    return CalcPieces(op, block, BufferCopyKind::Linear);
}

std::uint32_t CalcBufferCopySize(const CopyParams& op, CopySpaceBlock& block)
{
    return CalcPieces(op, block, BufferCopyKind::Buffer);
}

std::uint32_t EncodeLinearCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    if (!HasCopyOperands(op) || !HasCopyAreas(memory)) {
        return 0;
    }
    // Queried on the first call that gets past the operand test and then kept, so later calls use
    // that answer whichever client they pass. EncodeBufferCopy keeps a separate one.
    static const std::uint32_t vertexBufferPolicy = QueryVertexBufferCachePolicy(client);
    EncodePieces(op, memory, BufferCopyKind::Linear, vertexBufferPolicy, client);
    return 1;
}

std::uint32_t EncodeBufferCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    if (!HasCopyOperands(op) || !HasCopyAreas(memory)) {
        return 0;
    }
    static const std::uint32_t vertexBufferPolicy = QueryVertexBufferCachePolicy(client);
    EncodePieces(op, memory, BufferCopyKind::Buffer, vertexBufferPolicy, client);
    return 1;
}

}  // namespace VANTO
