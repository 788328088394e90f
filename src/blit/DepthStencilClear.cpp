// The draw-based depth-stencil clear: per slice one rectangle-list draw of the clear rectangles,
// with depth test "always", depth writes on and stencil "replace".
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearRectVertices.h"
#include "blit/ClearSteps.h"
#include "blit/DepthClearSteps.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

#include <bit>
#include <cstring>

namespace VANTO {

namespace {

// Sizes and encodes a depth-stencil clear made by drawing. The sizing half counts rectangles and
// view slices and turns them into byte needs; the encoding half fills the memory pieces it is
// given and skips those that are null. Vertices are built first, because the rectangle count they
// return sets the vertex buffer size and vertex count in the slice record. That record is prepared
// once, then patched and copied for each slice of the view. Depth and stencil state is shared by
// the slices and goes into piece 1.
constexpr std::uint32_t kVertexBytes = sizeof(PlainVertexData);

// Dwords of command piece 1: the depth-stencil state, sample mask, clear parameters, the view's
// stencil and HiZ packets, multisample.
constexpr unsigned kDepthStencilState = 10;
constexpr unsigned kSampleMask = 14;
constexpr unsigned kClearParams = 16;
constexpr unsigned kStencil = 19;
constexpr unsigned kHierDepth = 24;
constexpr unsigned kMultisample = 29;

// Dwords of a slice's record.
constexpr unsigned kPostSyncFlush = 6;
constexpr unsigned kVertexBuffers = 12;
constexpr unsigned kDepthBuffer = 17;
constexpr unsigned kPrimitive = 27;
constexpr unsigned kRecordDwords = 34;

// 3DSTATE_WM_DEPTH_STENCIL DW1: depth writes with test "always"; stencil test and writes with test
// "always" and pass operation "replace".
constexpr std::uint32_t kDepthWrite = 1u << 0;
constexpr std::uint32_t kDepthTest = 0x7u << 5;
constexpr std::uint32_t kStencilOn = 1u << 2 | 1u << 3 | 1u << 24;
constexpr std::uint32_t kStencilTestAndPass = 0x7u << 8 | 1u << 23 | 1u << 25;

// The bit pattern of the value as a float, for packet dwords that hold floats: 1 becomes
// 0x3F800000.
std::uint32_t FloatBits(std::uint32_t v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); }

// Turns stencil on in a depth-stencil state that already holds its template. Setting bit 24 while
// clearing bits 23 and 25 leaves 2, "replace", in the three-bit pass operation; clearing bits 10:8
// leaves test function 0, "always".
void SetStencilValues(std::uint32_t* state, std::uint32_t value)
{
    state[1] = (state[1] | kStencilOn) & ~kStencilTestAndPass;
    SetDwordBits(state[2], 16, 8, 0xFF);   // write mask
    // The reference value, which "replace" writes to the stencil buffer, sits in bits 15:8.
    SetDwordBits(state[3], 8, 8, value);
}

// Copies the pixel-stage template, then patches it for what is cleared. The template must go in
// first, since the later steps change single bits of it and overwrite whole packets within it.
void WriteDepthStencilState(const DepthStencilClearOp& op, const DepthClearMemory& memory)
{
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], DepthStencilClearPixelStageTemplate);
    PointAtDynamicState(dw, memory.dynamicState.address);
    std::uint32_t* state = dw + kDepthStencilState;
    if ((op.clearFlags & DepthClearFlag::Depth) != 0) {
        state[1] = (state[1] & ~kDepthTest) | kDepthWrite;
        dw[kClearParams + 1] = op.clearParamsDepth;
        // The valid bit of the clear value follows the HiZ bit of the view's depth packet, so a
        // depth buffer without HiZ gets the value but not the bit.
        const bool hiz = (op.depthBufferPacket[1] & DepthPacketBit::HierarchicalDepth) != 0;
        SetDwordBits(dw[kClearParams + 2], 0, 1, hiz ? 1 : 0);
    } else {
        // Without a depth clear the three dwords 16 to 18 become zero, which the command streamer
        // reads as no-ops; the packets after them keep their places.
        std::memset(dw + kClearParams, 0, 4 * (kStencil - kClearParams));
    }
    if (ClearsStencil(op.clearFlags, op.stencilPacket)) {
        SetStencilValues(state, op.stencilClearValue);
    }
    dw[kSampleMask + 1] = DepthClearSampleMask(op.sampleCount);
    // Copied whether or not stencil is cleared, so the view's stencil buffer is bound for a
    // depth-only clear too. This is why the encoder refuses a null stencil packet.
    std::memcpy(dw + kStencil, op.stencilPacket, 4 * kStencilBufferPacketDwords);
    if (op.hizPacket != nullptr) {
        std::memcpy(dw + kHierDepth, op.hizPacket, 4 * kHierarchicalDepthPacketDwords);
    } else {
        // A view without HiZ gets no-ops in place of the template's packet.
        std::memset(dw + kHierDepth, 0, 4 * kHierarchicalDepthPacketDwords);
    }
    SetDwordBits(dw[kMultisample + 1], 1, 3, SampleCountCode(op.sampleCount));
}

// The slice records share all but the view's slice fields: built once, then patched per slice.
class SliceRecordWriter {
public:
    // Needs the final rectangle count: it is baked into the record here, and Write changes the
    // slice fields alone.
    SliceRecordWriter(const DepthStencilClearOp& op, const DepthClearMemory& memory, std::uint32_t rects,
                      LayoutClient& client)
    {
        CopyTemplate(reinterpret_cast<std::byte*>(record_), DepthStencilClearDrawTemplate);
        std::uint32_t* flush = record_ + kPostSyncFlush;
        SetPostSyncAddressType(flush, QueryPostSyncAddressType(client));
        SetCanonicalPipeControlAddress(flush, op.postSyncAddress);
        SetVertexBuffer(record_ + kVertexBuffers, memory.vertexData.address, kVertexBytes * rects,
                        ClearVertexCachePolicy(client));
        std::uint32_t* depth = record_ + kDepthBuffer;
        std::memcpy(depth, op.depthBufferPacket, 4 * kDepthBufferPacketDwords);
        // The stencil write bit is dropped and set again from the stencil packet, so a value left
        // in the view's depth packet cannot survive. Depth write is set here even for a
        // stencil-only clear; the depth-stencil state in piece 1 holds the per-clear choice.
        depth[1] = (depth[1] & ~DepthPacketBit::StencilWrite) | DepthPacketBit::DepthWrite |
                   (StencilPacketEnabled(op.stencilPacket) ? DepthPacketBit::StencilWrite : 0);
        SetDrawPredicate(record_ + kPrimitive, op.predicate);
        // A rectangle-list primitive takes three vertices, so 2 rectangles give 6.
        SetDrawVertexCount(record_ + kPrimitive, 3 * rects);
    }

    // Slice s, with `left` slices of the view after it.
    void Write(std::byte* at, std::uint32_t s, std::uint32_t left)
    {
        std::uint32_t& slices = record_[kDepthBuffer + 5];
        // Both fields share one dword: the slices after this one in bits 31:21, the slice itself
        // in bits 20:10. A view of 3 slices from slice 2 gives the pairs (2, 2), (3, 1) and (4, 0)
        // as slice and remainder.
        SetDwordBits(slices, 21, 11, left);
        SetDwordBits(slices, 10, 11, s);
        std::memcpy(at, record_, sizeof record_);
    }

private:
    std::uint32_t record_[kRecordDwords] = {};
};
// Write copies the whole array while the encoder steps by the draw template's size, so the two
// must agree or records would overlap or leave gaps.
static_assert(4 * kRecordDwords == 136);

}  // namespace

// Fills the block from the template sizes, the slice count and the rectangle count. A null depth
// packet takes the record-nothing path instead.
std::uint32_t CalcDepthStencilClearSize(const DepthStencilClearOp& op, DepthClearSpaceBlock& block)
{
    if (op.depthBufferPacket == nullptr) {
        return RecordNothing(block);
    }
    // Without a rectangle list one rectangle is reserved. With a list, those of zero or negative
    // extent are left out: spans 0 to 16 and 8 to 8 across count as 1.
    std::uint64_t rects = 1;
    if (HasClearRects(op.rects, op.rectCount)) {
        rects = 0;
        for (std::uint32_t i = 0; i < op.rectCount; ++i) {
            const BlitRect& r = op.rects[i];
            rects += r.right > r.left && r.bottom > r.top ? 1 : 0;
        }
    }
    SpaceNeeds needs;
    needs.stateCommandBytes = DepthStencilClearPipelineTemplate.bytes;
    needs.pixelCommandBytes = DepthStencilClearPixelStageTemplate.bytes;
    // Widened to 64 bits before multiplying, so a large slice count cannot wrap the product.
    needs.drawCommandBytes =
        std::uint64_t{DepthStencilClearDrawTemplate.bytes} * DepthViewSlicesOf(op.depthBufferPacket).count;
    needs.tailCommandBytes = sizeof kStatisticsOn;
    needs.dynamicStateBytes = DepthStencilClearDynamicStateTemplate.bytes;
    needs.vertexDataBytes = kVertexBytes * rects;
    FinishSpaceBlock(block, needs);
    return 1;
}

std::uint32_t EncodeDepthStencilClear(const DepthStencilClearOp& op, const DepthClearMemory& memory,
                                      LayoutClient& client)
{
    if (op.depthBufferPacket == nullptr || op.stencilPacket == nullptr) {
        return 0;
    }
    // Stays 0 when there is no vertex memory; the slice records then carry an empty vertex buffer
    // and a vertex count of 0.
    std::uint32_t rects = 0;
    if (memory.vertexData.cpu != nullptr) {
        rects = BuildDepthClearRectVertices(op.rectCount, op.rects, memory.vertexData.cpu, op.depthBufferPacket,
                                            op.clearDepth);
    }
    if (memory.commandPieces[0] != nullptr) {
        SetCanonicalPipeControlAddress(CopyTemplate(memory.commandPieces[0], DepthStencilClearPipelineTemplate),
                                       op.postSyncAddress);
    }
    if (memory.dynamicState.cpu != nullptr) {
        // The view's level-0 extents, not its mip's.
        std::uint32_t* dw = CopyTemplate(memory.dynamicState.cpu, DepthStencilClearDynamicStateTemplate);
        const std::uint32_t dw4 = op.depthBufferPacket[4];
        // The packet stores extents minus one, width in bits 17:4 and height in bits 31:18. A
        // stored width of 1919 becomes 1920.0f.
        dw[45] = FloatBits(((dw4 >> 4) & 0x3FFF) + 1);
        dw[47] = FloatBits((dw4 >> 18) + 1);
    }
    if (memory.commandPieces[1] != nullptr) {
        WriteDepthStencilState(op, memory);
    }
    SliceRecordWriter records(op, memory, rects, client);
    if (memory.commandPieces[2] != nullptr) {
        const DepthViewSlices slices = DepthViewSlicesOf(op.depthBufferPacket);
        for (std::uint32_t i = 0; i < slices.count; ++i) {
            records.Write(memory.commandPieces[2] + std::size_t{DepthStencilClearDrawTemplate.bytes} * i,
                          slices.first + i, slices.count - i - 1);
        }
    }
    if (memory.commandPieces[3] != nullptr) {
        WriteStatisticsOn(memory.commandPieces[3]);
    }
    return 1;
}

}  // namespace VANTO
