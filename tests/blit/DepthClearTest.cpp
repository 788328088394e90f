/*
 * Runs the size calculator and the encoder of a fast and a draw-based depth-stencil clear and
 * compares byte counts and packet dwords with fixed values. FastOp and DrawOp fill an op from a
 * DepthView record, and RunFast and RunDraw pass it to a DepthRun, which sizes, builds the areas
 * from the resulting block and then encodes into them. The tests read the areas back by piece: 0
 * is the state, 1 the depth and pixel state, 2 the records of the slices, 3 the tail. An op holds
 * pointers to the view's packets and to the rectangles, so both must outlive the run.
 */
#include "DepthViews.h"

#include "blit/Operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using namespace VANTO;
using test::AsFloat;
using test::BlitAreas;
using test::CanonicalDwords;
using test::DepthView;
using Names = std::vector<std::string_view>;

// Bit 47 set: the high dword of a canonical address repeats it.
constexpr std::uint64_t kScratch = 0x0000800000001040ull;
constexpr std::uint32_t kClearDepth = 0x3F400000;   // 0.75

using FastRun = test::DepthRun<CommandSpaceBlock>;
using DrawRun = test::DepthRun<DepthClearSpaceBlock>;

// The fields both clears' records share, as ClearDepthStencilView fills them.
template <typename Op>
Op DepthOp(const DepthStencilDescriptor& view, std::uint32_t flags, const BlitRect* rects, std::uint32_t count)
{
    Op op;
    // The fast clear turns this into SetPredicate packets around each HizOp, the draw-based clear
    // into bit 8 of its Primitive packet.
    op.predicate = 1;
    op.postSyncAddress = kScratch;
    op.clearDepth = kClearDepth;
    op.stencilClearValue = 0x5A;
    op.clearFlags = flags;
    op.sampleCount = view.sampleCount;
    op.rectCount = count;
    op.rects = rects;
    // Pointers into the view's own arrays, not copies: a view built as a temporary in the call
    // would leave them dangling by the time the encoder runs.
    op.depthBufferPacket = view.depthBuffer;
    op.hizPacket = view.hierarchicalDepth;
    op.stencilPacket = view.stencilBuffer;
    return op;
}

FastDepthClearOp FastOp(const DepthStencilDescriptor& view, std::uint32_t flags = DepthClearFlag::Depth,
                        const BlitRect* rects = nullptr, std::uint32_t count = 0)
{
    return DepthOp<FastDepthClearOp>(view, flags, rects, count);
}

DepthStencilClearOp DrawOp(const DepthStencilDescriptor& view, std::uint32_t flags = DepthClearFlag::Depth,
                           const BlitRect* rects = nullptr, std::uint32_t count = 0)
{
    auto op = DepthOp<DepthStencilClearOp>(view, flags, rects, count);
    // Holds the same bits as clearDepth, so a match in the ClearParams packet does not tell which
    // of the two fields it came from.
    op.clearParamsDepth = kClearDepth;
    return op;
}

void RunFast(FastRun& run, const FastDepthClearOp& op)
{
    run.Run([&](CommandSpaceBlock& b) { return CalcFastDepthClearSize(op, b); },
            [&](const BlitAreas& a, LayoutClient&) { return EncodeFastDepthClear(op, a.PieceMemory()); });
}

void RunDraw(DrawRun& run, const DepthStencilClearOp& op)
{
    run.Run([&](DepthClearSpaceBlock& b) { return CalcDepthStencilClearSize(op, b); },
            [&](const BlitAreas& a, LayoutClient& c) { return EncodeDepthStencilClear(op, a.DepthClearMemory(), c); });
}

// Bits high to low of a word, both ends included. Field(0x005A0000, 23, 16) shifts by 16 and masks
// with 0xFF, giving 0x5A. The mask is built in 64 bits because a full 32-bit field would otherwise
// shift a 32-bit one by 32, which is undefined.
std::uint32_t Field(std::uint32_t word, unsigned high, unsigned low)
{
    return static_cast<std::uint32_t>((word >> low) & ((std::uint64_t{1} << (high - low + 1)) - 1));
}

// ---- Fast clear ----

TEST(FastDepthClear, AViewWithoutRectanglesClearsEachSliceWhole)
{
    // Slices 2 to 5 of the view, its mip 1: a level of 50 x 30.
    const DepthStencilDescriptor view = DepthView({.mip = 1, .firstSlice = 2, .slices = 4});
    FastRun run;
    RunFast(run, FastOp(view));
    ASSERT_EQ(run.sized, 1u);
    EXPECT_EQ(run.block.stateCommandBytes, 80u);
    EXPECT_EQ(run.block.pixelCommandBytes, 60u);
    // Four slices of 84 bytes: 32 for DepthBuffer, then 52 for two one-dword SetPredicates (8),
    // HizOp (20) and Flush (24).
    EXPECT_EQ(run.block.drawCommandBytes, 336u);
    // Room for a closing HizOp (20) and a Flush (24). The flush's part is reserved even when it is
    // not recorded, as the end of this test shows.
    EXPECT_EQ(run.block.tailCommandBytes, 44u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    EXPECT_EQ(areas.DamagedGuards(), "none");

    EXPECT_EQ(areas.PieceNames(0), (Names{"Flush", "Windower", "PixelShader"}));
    const auto flush = areas.PiecePackets(0)[0];
    EXPECT_EQ(CanonicalDwords(flush.dwords[2], flush.dwords[3]), 0xFFFF800000001040ull);

    const auto slices = run.Groups("DepthBuffer");
    ASSERT_EQ(slices.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const auto& slice = slices[i];
        ASSERT_EQ(slice.size(), 5u);
        EXPECT_EQ((Names{slice[0].Name(), slice[1].Name(), slice[2].Name(), slice[3].Name(), slice[4].Name()}),
                  (Names{"DepthBuffer", "SetPredicate", "HizOp", "SetPredicate", "Flush"}));
        const auto& depth = slice[0].dwords;
        EXPECT_EQ(Field(depth[1], 31, 29), 1u);
        EXPECT_EQ(Field(depth[1], 28, 28), 1u);
        EXPECT_EQ(Field(depth[1], 27, 27), 0u) << "no stencil asked";
        // The low bits, pitch included, must come through from the view unchanged; only the top
        // bits are decided by the clear.
        EXPECT_EQ(Field(depth[1], 26, 0), Field(view.depthBuffer[1], 26, 0));
        // The view's own slice count, 3 << 21 here, must be gone from this dword and from DW7:
        // each record narrows the view to one slice. For i = 3 the slice is 5, so the value is 5
        // << 10 | 0x15.
        EXPECT_EQ(depth[5], (2 + i) << 10 | 0x15u);
        EXPECT_EQ(depth[7], 0x40u);
        EXPECT_EQ(depth[4], view.depthBuffer[4]);

        // The predicate goes on right before the HizOp and back to 0 right after it, so it does
        // not reach the flush or the next slice's packets.
        EXPECT_EQ(slice[1].dwords[0], 0x00800003u);
        const auto& hz = slice[2].dwords;
        EXPECT_EQ(hz[1], 1u << 30 | 1u << 25) << "depth, full surface, one sample";
        EXPECT_EQ(hz[2], 0u);
        // The exclusive lower right corner, y in the high half: mip 1 of 100 x 60 is 50 x 30.
        EXPECT_EQ(hz[3], 30u << 16 | 50u);
        EXPECT_EQ(hz[4], 0x1u);
        EXPECT_EQ(slice[3].dwords[0], 0x00800000u);
        EXPECT_EQ(slice[4].dwords[1], 0x01004000u);
        EXPECT_EQ(CanonicalDwords(slice[4].dwords[2], slice[4].dwords[3]), 0xFFFF800000001040ull);
    }

    // The whole-level clear closes without its flush.
    EXPECT_EQ(areas.PieceNames(3), (Names{"HizOp"}));
    const auto commands = areas.ReadDwords(BlitAreas::CommandPieces);
    // The pieces lie back to back in one area, so the tail starts at dword (80 + 60 + 336) / 4 =
    // 119. HizOp takes its first five dwords, and the six of the left-out flush must be zero, not
    // stale fill.
    const std::uint32_t* closing = commands.data() + (80 + 60 + 336) / 4;
    EXPECT_EQ(closing[0], 0x78520003u);
    EXPECT_EQ(closing[4], 0xFFFFu);
    EXPECT_TRUE(std::all_of(closing + 5, closing + 11, [](std::uint32_t w) { return w == 0; }));
}

TEST(FastDepthClear, RectanglesAreClippedToTheLevel)
{
    const DepthStencilDescriptor view = DepthView({.width = 64, .height = 32});
    // One covering the level and more, one empty, one inside, one beyond the level's right edge.
    const BlitRect rects[] = {{-5, -5, 1000, 1000}, {10, 10, 10, 20}, {4, 8, 12, 16}, {64, 0, 80, 10}};
    FastRun run;
    FastDepthClearOp op = FastOp(view, DepthClearFlag::Depth, rects, 4);
    op.predicate = 0;
    RunFast(run, op);
    ASSERT_EQ(run.encoded, 1u);
    // Two of the four rectangles survive clipping, and the calculator must count just those: 32
    // bytes for one DepthBuffer packet and 52 per rectangle. The last one starts at x = 64, the
    // level's width, so nothing of it is left.
    EXPECT_EQ(run.block.drawCommandBytes, 32u + 2 * 52u);
    EXPECT_EQ(run.areas->DamagedGuards(), "none");
    const auto records = test::PacketsNamed(*run.areas, 2, "HizOp");
    ASSERT_EQ(records.size(), 2u);
    // The first rectangle covers the whole level once clipped, yet bit 25 stays clear; that bit
    // belongs to the clear without a list.
    EXPECT_EQ(records[0].dwords[1], 1u << 30) << "a rectangle is never the full surface";
    EXPECT_EQ(records[0].dwords[2], 0u);
    EXPECT_EQ(records[0].dwords[3], 32u << 16 | 64u);
    EXPECT_EQ(records[1].dwords[2], 8u << 16 | 4u);
    EXPECT_EQ(records[1].dwords[3], 16u << 16 | 12u);
    // Without predication the SetPredicate packets are still recorded, with value 0, so a record
    // keeps its 52 bytes either way.
    for (const auto& p : test::PacketsNamed(*run.areas, 2, "SetPredicate")) {
        EXPECT_EQ(p.dwords[0], 0x00800000u) << "the list does not predicate";
    }

    // With rectangles the closing flush stays, at the scratch address.
    const auto closing = run.areas->PiecePackets(3);
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[1].Name(), "Flush");
    // Other flush bits than the slice records use (0x01004000), so the two kinds of flush can't
    // share one constant.
    EXPECT_EQ(closing[1].dwords[1], 0x1002001u);
    EXPECT_EQ(CanonicalDwords(closing[1].dwords[2], closing[1].dwords[3]), 0xFFFF800000001040ull);
}

TEST(FastDepthClear, StencilIsClearedOnlyWhereTheViewHasIt)
{
    // Stencil is expected to be cleared only when the flag asks for it and the view's stencil
    // packet has its enable bit, bit 31 of DW1. A missing enable bit is no error: the depth part
    // still runs.
    struct Case {
        std::uint32_t flags;
        bool stencilEnabled;
        bool stencilCleared;
    };
    const Case cases[] = {
        {DepthClearFlag::Depth | DepthClearFlag::Stencil, false, false},
        {DepthClearFlag::Depth | DepthClearFlag::Stencil, true, true},
        {DepthClearFlag::Stencil, true, true},
        {DepthClearFlag::Depth, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " stencil packet " << c.stencilEnabled);
        const DepthStencilDescriptor view = DepthView({.stencil = c.stencilEnabled});
        FastRun run;
        RunFast(run, FastOp(view, c.flags));
        ASSERT_EQ(run.encoded, 1u);
        const auto dw = run.areas->ReadDwords(BlitAreas::CommandPieces);
        // Piece 1 starts at dword 20 and has 15 dwords at fixed places: 0 and 1 hold the sample
        // count, 2 to 4 the clear depth, 5 to 9 the HiZ packet, 10 to 14 the stencil packet.
        const std::uint32_t* depthState = dw.data() + 80 / 4;
        const bool depth = (c.flags & DepthClearFlag::Depth) != 0;
        if (c.stencilCleared) {
            EXPECT_EQ(depthState[10], 0x78060003u);
            EXPECT_EQ(depthState[11], view.stencilBuffer[1] | 1u << 31);
            EXPECT_TRUE(std::equal(depthState + 12, depthState + 15, view.stencilBuffer + 2));
        } else {
            // A packet that is left out becomes zeros in its own place; the others don't move up,
            // which is why the fixed offsets hold for every case.
            EXPECT_TRUE(std::all_of(depthState + 10, depthState + 15, [](std::uint32_t w) { return w == 0; }));
        }
        if (depth) {
            EXPECT_EQ(depthState[3], kClearDepth);
            EXPECT_TRUE(std::equal(depthState + 5, depthState + 10, view.hierarchicalDepth));
        } else {
            EXPECT_TRUE(std::all_of(depthState + 2, depthState + 10, [](std::uint32_t w) { return w == 0; }));
        }
        // Groups returns its vector by value, so the group is copied here; a reference would point
        // into a destroyed temporary.
        const auto slice = run.Groups("DepthBuffer").at(0);
        // DepthView sets bit 28, so for a stencil-only clear the encoder has to take it out.
        // Copying the view's dword would leave depth writes on.
        EXPECT_EQ(Field(slice[0].dwords[1], 28, 28), depth ? 1u : 0u);
        EXPECT_EQ(Field(slice[0].dwords[1], 27, 27), c.stencilCleared ? 1u : 0u);
        const std::uint32_t op = slice[2].dwords[1];
        EXPECT_EQ(Field(op, 31, 31), c.stencilCleared ? 1u : 0u);
        EXPECT_EQ(Field(op, 30, 30), depth ? 1u : 0u);
        // The op carries 0x5A in every case, but the value may reach the packet only when stencil
        // is really cleared.
        EXPECT_EQ(Field(op, 23, 16), c.stencilCleared ? 0x5Au : 0u);
    }
}

TEST(FastDepthClear, SampleCountsGiveTheCodeAndTheMask)
{
    struct Case {
        std::uint32_t samples;
        std::uint32_t code;
        std::uint32_t mask;
    };
    // The code is the base-2 logarithm of the count and the mask has one bit per sample: 8 samples
    // give code 3 and (1 << 8) - 1 = 0xFF.
    for (const Case c : {Case{1, 0, 0x1}, Case{2, 1, 0x3}, Case{4, 2, 0xF}, Case{8, 3, 0xFF}, Case{16, 4, 0xFFFF}}) {
        SCOPED_TRACE(c.samples);
        const DepthStencilDescriptor view = DepthView({.samples = c.samples});
        FastRun run;
        RunFast(run, FastOp(view));
        ASSERT_EQ(run.encoded, 1u);
        EXPECT_EQ(Field(run.areas->PiecePackets(1)[0].dwords[1], 3, 1), c.code);
        const auto hz = test::PacketsNamed(*run.areas, 2, "HizOp").at(0);
        EXPECT_EQ(Field(hz.dwords[1], 15, 13), c.code);
        EXPECT_EQ(hz.dwords[4], c.mask);
    }
}

// ---- Draw-based clear ----

TEST(DepthStencilClear, DrawsTheRectanglesOnEverySlice)
{
    // Slices 1 and 2 of the view, its mip 1 (50 x 30), 8 samples.
    const DepthStencilDescriptor view = DepthView({.mip = 1, .firstSlice = 1, .slices = 2, .samples = 8});
    const BlitRect rects[] = {{0, 0, 10, 10}, {5, 5, 5, 20}, {20, 10, 80, 25}};
    DrawRun run;
    RunDraw(run, DrawOp(view, DepthClearFlag::Depth, rects, 3));
    ASSERT_EQ(run.sized, 1u);
    const DepthClearSpaceBlock& b = run.block;
    EXPECT_EQ(b.stateCommandBytes, 688u);
    EXPECT_EQ(b.pixelCommandBytes, 124u);
    // Each slice takes 136 bytes however many rectangles there are, because one draw call covers
    // the whole vertex buffer.
    EXPECT_EQ(b.drawCommandBytes, 2 * 136u);
    EXPECT_EQ(b.tailCommandBytes, 4u);
    EXPECT_EQ(b.dynamicStateBytes, 256u);
    // Two rectangles that are not empty, three vertices each, four floats per vertex: 2 * 3 * 16
    // bytes.
    EXPECT_EQ(b.vertexDataBytes, 96u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    EXPECT_EQ(areas.DamagedGuards(), "none");
    const DepthClearMemory m = areas.DepthClearMemory();

    // The second rectangle is empty, the third clipped to the level; each at the clear depth.
    const auto vertices = areas.ReadDwords(BlitAreas::VertexData);
    // Corners run lower right, lower left, upper left; a rectangle list needs no fourth. {20, 10,
    // 80, 25} has its right edge cut from 80 to 50 and becomes (50,25), (20,25), (20,10).
    const float want[24] = {10, 10, 0.75f, 1, 0,  10, 0.75f, 1, 0,  0,  0.75f, 1,
                            50, 25, 0.75f, 1, 20, 25, 0.75f, 1, 20, 10, 0.75f, 1};
    for (unsigned i = 0; i < 24; ++i) {
        EXPECT_EQ(AsFloat(vertices[i]), want[i]) << i;
    }

    const auto pipeline = areas.PiecePackets(0);
    EXPECT_EQ(pipeline.front().Name(), "Flush");
    EXPECT_EQ(CanonicalDwords(pipeline.front().dwords[2], pipeline.front().dwords[3]), 0xFFFF800000001040ull);
    const auto dynamic = areas.ReadDwords(BlitAreas::DynamicState);
    EXPECT_EQ(AsFloat(dynamic[45]), 100.0f) << "the level-0 extent, not the mip's";
    EXPECT_EQ(AsFloat(dynamic[47]), 60.0f);

    EXPECT_EQ(areas.PieceNames(1),
              (Names{"ScissorStatePointers", "SfClipViewportPointers", "CcViewportPointers", "BlendStatePointers",
                     "ColorCalcStatePointers", "DepthStencilState", "SampleMask", "ClearParams", "StencilBuffer",
                     "HierarchicalDepthBuffer", "Multisample"}));
    const auto pixel = areas.PiecePackets(1);
    EXPECT_EQ(pixel[0].dwords[1], static_cast<std::uint32_t>(m.dynamicState.address + 96));
    // The low six bits carry no address and are masked off, so the blend state, at the start of
    // the dynamic state, has to lie on a 64-byte boundary for this to match.
    EXPECT_EQ(pixel[3].dwords[1] & ~0x3Fu, static_cast<std::uint32_t>(m.dynamicState.address));
    const auto& state = pixel[5].dwords;
    // With the test at "always", the clear depth is written whatever the buffer held before.
    EXPECT_EQ(Field(state[1], 7, 5), 0u) << "depth test always";
    EXPECT_EQ(Field(state[1], 0, 0), 1u) << "depth writes";
    EXPECT_EQ(Field(state[1], 3, 2), 0u) << "no stencil asked";
    EXPECT_EQ(pixel[6].dwords[1], 0xFFu);
    EXPECT_EQ(pixel[7].dwords[1], kClearDepth);
    EXPECT_EQ(pixel[7].dwords[2] & 1, 1u) << "the view has hierarchical depth";
    // Stencil stays bound as the view has it although only depth was asked; what keeps it
    // untouched is the zero stencil test and write bits above.
    EXPECT_TRUE(std::equal(pixel[8].dwords.begin(), pixel[8].dwords.end(), view.stencilBuffer));
    EXPECT_TRUE(std::equal(pixel[9].dwords.begin(), pixel[9].dwords.end(), view.hierarchicalDepth));
    EXPECT_EQ(Field(pixel[10].dwords[1], 3, 1), 3u);

    // Each slice opens with two flushes in a row, so grouping by "Flush" gives two groups per
    // slice: an even one with a lone flush, and an odd one with the post-sync flush and everything
    // up to the next slice.
    const auto slices = run.Groups("Flush");
    ASSERT_EQ(slices.size(), 4u) << "two flushes open each slice";
    for (std::uint32_t i = 0; i < 2; ++i) {
        const auto& first = slices[2 * i];
        const auto& rest = slices[2 * i + 1];
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(rest.size(), 5u);
        EXPECT_EQ((Names{rest[1].Name(), rest[2].Name(), rest[3].Name(), rest[4].Name()}),
                  (Names{"VertexBuffers", "DepthBuffer", "VfTopology", "Primitive"}));
        const auto& postSync = rest[0].dwords;
        EXPECT_EQ(CanonicalDwords(postSync[2], postSync[3]), 0xFFFF800000001040ull);
        const auto& vb = rest[1].dwords;
        EXPECT_EQ(Field(vb[1], 11, 0), 16u);
        EXPECT_EQ(Field(vb[1], 22, 16), run.client.usagePolicy);
        EXPECT_EQ(CanonicalDwords(vb[2], vb[3]), m.vertexData.address);
        EXPECT_EQ(vb[4], 96u);
        const auto& depth = rest[2].dwords;
        // Both bits are set for a depth-only clear here, while the fast clear leaves bit 27 at 0
        // in that case.
        EXPECT_EQ(Field(depth[1], 28, 27), 3u) << "depth writes, stencil as the view has it";
        // Slices left after this one, then the slice itself: 1 and 1 for the first record, 0 and 2
        // for the second. The fast clear writes 0 for the count instead.
        EXPECT_EQ(Field(depth[5], 31, 21), 1 - i);
        EXPECT_EQ(Field(depth[5], 20, 10), 1 + i);
        EXPECT_EQ(Field(depth[5], 9, 0), 0x15u);
        const auto& draw = rest[4].dwords;
        EXPECT_EQ(Field(draw[0], 8, 8), 1u);
        // The vertex count, three for each of the two rectangles drawn; it has to agree with the
        // 96 bytes bound above.
        EXPECT_EQ(draw[2], 6u);
    }
    EXPECT_EQ(areas.PiecePackets(3).at(0).dwords[0], 0x680B0001u);
}

TEST(DepthStencilClear, StencilReplacesWithTheClearValue)
{
    const DepthStencilDescriptor view = DepthView({.hierarchicalDepth = false});
    DrawRun run;
    DepthStencilClearOp op = DrawOp(view, DepthClearFlag::Stencil);
    // The view's hierarchicalDepth = false only drops a bit of the depth packet. DepthOp still
    // points the op at the view's HiZ packet, so it must be nulled separately.
    op.hizPacket = nullptr;
    RunDraw(run, op);
    ASSERT_EQ(run.encoded, 1u);
    const auto dw = run.areas->ReadDwords(BlitAreas::CommandPieces);
    const std::uint32_t* pixel = dw.data() + 688 / 4;
    // Stencil test and writes, test "always", pass "replace"; no depth writes.
    EXPECT_EQ(pixel[11], 1u << 2 | 1u << 3 | 1u << 24);
    EXPECT_EQ(Field(pixel[12], 23, 16), 0xFFu);
    EXPECT_EQ(Field(pixel[13], 15, 8), 0x5Au);
    // No depth: no clear parameters; no HiZ packet: none bound.
    EXPECT_TRUE(std::all_of(pixel + 16, pixel + 19, [](std::uint32_t w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(pixel + 24, pixel + 29, [](std::uint32_t w) { return w == 0; }));
    // Nine of the usual eleven: ClearParams and HierarchicalDepthBuffer are zeros and don't show
    // up as packets.
    EXPECT_EQ(run.areas->PieceNames(1).size(), 9u);
}

TEST(DepthStencilClear, SampleCountsGiveTheMaskAndTheCode)
{
    // The masks differ from the fast clear's: two samples give 0xF, not 0x3, so the two clears
    // can't share one table. A count of 3 falls through to mask 0 and code 0.
    struct Case {
        std::uint32_t samples;
        std::uint32_t mask;
        std::uint32_t code;
    };
    // Sixteen samples take all sixteen: a mask of 0 would clear no sample.
    for (const Case c : {Case{1, 0x1, 0}, Case{2, 0xF, 1}, Case{4, 0xF, 2}, Case{8, 0xFF, 3}, Case{16, 0xFFFF, 4},
                         Case{3, 0, 0}}) {
        SCOPED_TRACE(c.samples);
        const DepthStencilDescriptor view = DepthView({.samples = c.samples});
        DrawRun run;
        RunDraw(run, DrawOp(view));
        ASSERT_EQ(run.encoded, 1u);
        EXPECT_EQ(test::PacketsNamed(*run.areas, 1, "SampleMask").at(0).dwords[1], c.mask);
        EXPECT_EQ(Field(test::PacketsNamed(*run.areas, 1, "Multisample").at(0).dwords[1], 3, 1), c.code);
    }
}

TEST(DepthStencilClear, ThePostSyncAddressTypeFollowsTheLayoutClient)
{
    const DepthStencilDescriptor view = DepthView({.slices = 3});
    for (const std::uint8_t answer : {std::uint8_t{0}, std::uint8_t{1}}) {
        DrawRun run;
        run.client.addressTypeAnswer = answer;
        RunDraw(run, DrawOp(view));
        ASSERT_EQ(run.encoded, 1u);
        // One query for three slices: the answer is fetched once and used for each slice's flush.
        EXPECT_EQ(run.client.addressTypeQueries, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 16}}));
        EXPECT_NE(run.client.addressTypeScratch, nullptr);
        const auto flushes = test::PacketsNamed(*run.areas, 2, "Flush");
        ASSERT_EQ(flushes.size(), 6u);
        // Starts at 1 and steps by 2 to look at the second flush of each pair, the one with the
        // post-sync address.
        for (std::size_t i = 1; i < flushes.size(); i += 2) {
            EXPECT_EQ(Field(flushes[i].dwords[1], 24, 24), answer);
        }
    }
}

TEST(DepthStencilClear, ClosesWithStatisticsOnWithoutItsDraws)
{
    const DepthStencilDescriptor view = DepthView({});
    DrawRun run;
    const DepthStencilClearOp op = DrawOp(view);
    run.Run([&](DepthClearSpaceBlock& b) { return CalcDepthStencilClearSize(op, b); },
            [&](const BlitAreas& a, LayoutClient& c) {
                DepthClearMemory memory = a.DepthClearMemory();
                // Only the encoder sees the piece as missing; the calculator has already reserved
                // it. The 136 bytes must keep their fill, and the tail must still land behind
                // them.
                memory.commandPieces[2] = nullptr;
                return EncodeDepthStencilClear(op, memory, c);
            });
    ASSERT_EQ(run.encoded, 1u);
    const auto dw = run.areas->ReadDwords(BlitAreas::CommandPieces);
    const std::uint32_t* draws = dw.data() + (688 + 124) / 4;
    EXPECT_TRUE(std::all_of(draws, draws + 136 / 4, [](std::uint32_t w) { return w == 0xCDCDCDCDu; }));
    EXPECT_EQ(draws[136 / 4], 0x680B0001u);
}

// ---- Both ----

TEST(DepthClears, WithoutTheViewsPacketsNothingIsRecorded)
{
    const DepthStencilDescriptor view = DepthView({});
    for (const int missing : {0, 1}) {
        SCOPED_TRACE(missing == 0 ? "depth packet" : "stencil packet");
        FastDepthClearOp fast = FastOp(view);
        DepthStencilClearOp draw = DrawOp(view);
        (missing == 0 ? fast.depthBufferPacket : fast.stencilPacket) = nullptr;
        (missing == 0 ? draw.depthBufferPacket : draw.stencilPacket) = nullptr;

        FastRun fastRun;
        // Sized from a complete op so that real areas exist; the encoder then gets the op without
        // its packet and has to refuse on its own, before it writes a byte.
        fastRun.Run([&](CommandSpaceBlock& b) { return CalcFastDepthClearSize(FastOp(view), b); },
                    [&](const BlitAreas& a, LayoutClient&) { return EncodeFastDepthClear(fast, a.PieceMemory()); });
        EXPECT_EQ(fastRun.encoded, 0u);
        EXPECT_TRUE(test::NothingWritten(*fastRun.areas));
        DrawRun drawRun;
        drawRun.Run([&](DepthClearSpaceBlock& b) { return CalcDepthStencilClearSize(DrawOp(view), b); },
                    [&](const BlitAreas& a, LayoutClient& c) {
                        return EncodeDepthStencilClear(draw, a.DepthClearMemory(), c);
                    });
        EXPECT_EQ(drawRun.encoded, 0u);
        EXPECT_TRUE(test::NothingWritten(*drawRun.areas));
        // The refusal also comes before the layout client is asked for any usage.
        EXPECT_TRUE(drawRun.client.usagesAsked.empty());
    }

    FastDepthClearOp fast = FastOp(view);
    fast.depthBufferPacket = nullptr;
    // Filled with nonzero values first, so the zeros afterwards prove that a refusing calculator
    // resets the block and doesn't merely leave it alone.
    CommandSpaceBlock fastBlock{1, 2, 3, 4};
    EXPECT_EQ(CalcFastDepthClearSize(fast, fastBlock), 0u);
    EXPECT_EQ(fastBlock.stateCommandBytes + fastBlock.drawCommandBytes + fastBlock.tailCommandBytes, 0u);
    DepthStencilClearOp draw = DrawOp(view);
    draw.depthBufferPacket = nullptr;
    DepthClearSpaceBlock drawBlock;
    drawBlock.vertexDataBytes = 7;
    EXPECT_EQ(CalcDepthStencilClearSize(draw, drawBlock), 0u);
    EXPECT_EQ(drawBlock.vertexDataBytes, 0u);
}

}  // namespace
