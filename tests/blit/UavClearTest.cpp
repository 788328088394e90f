/*
 * Runs whole UAV clears through sizing and encoding, then reads back the packets, surface states,
 * vertex records and dynamic state they wrote. Op builds the description, RunUint and RunFloat
 * give ClearRun a sizing and an encoding callback that share it, and DrawnRects turns vertex data
 * back into rectangles and colours. Draw i owns binding table i, surface state i and vertex record
 * i, which is why the tests index them together. Command piece 0 holds the pipeline state, 1 the
 * pixel stage, 2 the draws and 3 the tail.
 */
#include "ClearRun.h"

#include "blit/BlitKernelTable.h"
#include "blit/Operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace VANTO;
using test::AsFloat;
using test::Bits;
using test::BlitAreas;
using test::ClearRun;
namespace F = SurfaceFields;

// Both halves of the address are non-zero, so a packet that lost the upper dword would not compare
// equal. The low two bits are clear, as the address field of the flush requires.
constexpr std::uint64_t kPostSync = 0x00007654321089A4ull;
constexpr std::uint64_t kAligned = 0x0000200000000000ull;
// Off the 4 KB boundary, so a buffer based here is drawn as a linear buffer and not as tiled
// pieces.
constexpr std::uint64_t kUnaligned = kAligned + 0x40;
// The packets of one draw, in order. The size of this list is also the stride with which Draws
// cuts the draw piece into separate draws, so a packet added to the encoder must be added here
// too.
const std::vector<std::string_view> kDrawPackets = {"Flush",          "Flush",       "VertexBuffers",
                                                    "StageTablesPixel", "VfTopology", "Primitive"};

// The description keeps pointers to the view and the rectangles, not copies. Both must outlive
// every sizing and encoding call that uses the result.
UavClearDescription Op(const SurfaceState& view, const BlitRect* rects = nullptr, std::uint32_t count = 0)
{
    UavClearDescription op;
    op.predicate = 1;
    op.postSyncAddress = kPostSync;
    op.rasterModeIndex = 5;
    op.rects = rects;
    op.rectCount = count;
    op.surfaceState = &view;
    return op;
}

// Both callbacks capture the same op, so the encoder works from exactly the description that was
// sized. A different rectangle list in between could need more draws than the block has room for.
void RunUint(ClearRun& run, const UavClearDescription& op, const std::uint32_t (&values)[4])
{
    run.Run([&](CopySpaceBlock& b) { return CalcUavClearSize(op, b); },
            [&](const BlitMemory& m, LayoutClient& c) { return EncodeUavClearUint(op, values, m, c); });
}

void RunFloat(ClearRun& run, const UavClearDescription& op, const float (&values)[4])
{
    run.Run([&](CopySpaceBlock& b) { return CalcUavClearSize(op, b); },
            [&](const BlitMemory& m, LayoutClient& c) { return EncodeUavClearFloat(op, values, m, c); });
}

// What a draw writes: its vertex 0 x and y, vertex 2 x and y, and the surface it binds.
struct DrawnRect {
    float x0, y0, x1, y1;
    // Kept as raw words, so that uint and float clears can both be compared bit for bit.
    std::uint32_t colour[4];
};

// A record is 24 dwords: three vertices of 8 dwords, 96 bytes a draw. The third vertex, at dword
// 16, gives the upper left corner and the first, at dword 0, the lower right. The colour is taken
// from dwords 4 to 7 of the first vertex. The count must not exceed the draws recorded, since the
// data is not checked for length.
std::vector<DrawnRect> DrawnRects(const ClearRun& run, std::size_t count)
{
    const auto v = run.areas->ReadDwords(BlitAreas::VertexData);
    std::vector<DrawnRect> rects;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t* r = v.data() + 24 * i;
        DrawnRect d{AsFloat(r[16]), AsFloat(r[17]), AsFloat(r[0]), AsFloat(r[1]), {}};
        std::memcpy(d.colour, r + 4, sizeof d.colour);
        rects.push_back(d);
    }
    return rects;
}

TEST(UavClear, ALongBufferIsDrawn16384ElementsAtATime)
{
    // R32_FLOAT, 40,000 elements, not 4 KB aligned: no plan, three draws along the buffer.
    const SurfaceState view = test::BufferSurface(0x0D8, 40000, 4, kUnaligned);
    ClearRun run;
    const std::uint32_t values[4] = {1, 2, 3, 4};
    RunUint(run, Op(view), values);
    ASSERT_EQ(run.sized, 1u);
    const CopySpaceBlock& b = run.block;
    EXPECT_EQ(b.stateCommandBytes, 720u);
    EXPECT_EQ(b.pixelCommandBytes, 96u);
    EXPECT_EQ(b.tailCommandBytes, 4u);
    EXPECT_EQ(b.dynamicStateBytes, 256u);
    // Sizes that depend on the number of draws are written as a product, one factor a draw: 40,000
    // elements need 16384 + 16384 + 7232, hence three. The state, pixel, tail and dynamic state
    // sizes above do not grow with it.
    EXPECT_EQ(b.drawCommandBytes, 3 * 112u);
    EXPECT_EQ(b.bindingTableBytes, 3 * 32u);
    EXPECT_EQ(b.surfaceStateBytes, 3 * 64u);
    EXPECT_EQ(b.vertexDataBytes, 3 * 96u);
    EXPECT_EQ(b.kernelId, 4u);   // linear target, SIMD16
    EXPECT_EQ(b.kernelCodeBytes, 128u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    const BlitMemory& m = areas.Memory();
    // Checked before the contents, because an encoder that wrote past its sized areas would make
    // the later comparisons misleading.
    EXPECT_EQ(areas.DamagedGuards(), "none");

    const auto draws = run.Draws(kDrawPackets.size());
    ASSERT_EQ(draws.size(), 3u);
    const auto states = test::WrittenSurfaceStates(areas);
    const auto rects = DrawnRects(run, 3);
    const auto tables = areas.ReadDwords(BlitAreas::BindingTables);
    const float widths[] = {16384, 16384, 7232};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto& d = draws[i];
        for (std::size_t p = 0; p < kDrawPackets.size(); ++p) {
            EXPECT_EQ(d[p].Name(), kDrawPackets[p]) << i;
        }
        // The post-sync flush, with the address type the layout client answered.
        EXPECT_EQ(d[1].dwords[1], 0x1004010u);
        EXPECT_EQ(test::PacketAddress(d[1], 2, ~0x3u), kPostSync & ~0x3ull);
        // The draw's own vertex record, pitch 32, the clears' cache policy.
        EXPECT_EQ(Bits(d[2].dwords[1], 11, 0), 32u);
        EXPECT_EQ(Bits(d[2].dwords[1], 22, 16), run.client.usagePolicy);
        EXPECT_EQ(test::PacketAddress(d[2], 2, ~0u), m.vertexData.address + 96 * i);
        EXPECT_EQ(d[2].dwords[4], 96u);
        // The packet holds the table offset in bits 15 to 5, in units of 32 bytes, so the shift
        // turns it back into a byte offset.
        EXPECT_EQ(Bits(d[3].dwords[1], 15, 5) << 5, run.BindingTableOffset(i));
        EXPECT_EQ(Bits(d[5].dwords[0], 8, 8), 1u) << "predicated";
        EXPECT_EQ(d[5].dwords[2], 3u);
        // A table takes 32 bytes, 8 dwords, so draw i starts at dword 8 * i. Its first entry
        // points to the draw's surface state and the second is zero.
        EXPECT_EQ(tables[8 * i], run.SurfaceStateOffset(i));
        EXPECT_EQ(tables[8 * i + 1], 0u);
        // Each draw starts at x 0 and binds the buffer 16384 elements further on.
        EXPECT_EQ(rects[i].x0, 0.0f);
        EXPECT_EQ(rects[i].x1, widths[i]);
        EXPECT_EQ(rects[i].y1, 1.0f);
        // 16384 elements of 4 bytes move the base by 65536 bytes a draw.
        EXPECT_EQ(GetSurfaceBaseAddress(states[i]), kUnaligned + 4 * 16384 * i);
        EXPECT_EQ(GetSurfaceField(states[i], F::Format), 0x0D8u);
        // Only the base changes from draw to draw. The element count in the state stays that of
        // the whole view, so it is the rectangle's width, 7232 for the last draw, that ends the
        // clear.
        EXPECT_EQ(GetBufferSurfaceSize(states[i]), 40000u);
        EXPECT_EQ(std::memcmp(rects[i].colour, values, sizeof values), 0);
    }
    EXPECT_EQ(areas.PieceNames(3), std::vector<std::string_view>{"VfStatistics"});
    EXPECT_EQ(areas.PiecePackets(3)[0].dwords[0], 0x680B0001u);
    // Comparing the whole list also pins how often the client is asked: one usage, once, however
    // many draws follow.
    EXPECT_EQ(run.client.usagesAsked, std::vector<std::uint32_t>{73});
    ASSERT_FALSE(run.client.addressTypeQueries.empty());
    EXPECT_EQ(run.client.addressTypeQueries[0], std::make_pair(1u, 16u));
    EXPECT_NE(run.client.addressTypeScratch, nullptr);
}

TEST(UavClear, RectanglesAreClampedToTheView)
{
    // Past the end of the 40,000 elements the rectangle is cut: still three draws, none based
    // beyond the view.
    const SurfaceState view = test::BufferSurface(0x0D8, 40000, 4, kUnaligned);
    // The first rectangle is cut to 0..40000 and gives the three draws. The second begins past the
    // end and is empty after clamping, and the third has equal left and right edges, so neither
    // adds a draw.
    const BlitRect rects[] = {{0, 0, 100000, 1}, {50000, 0, 60000, 1}, {10, 0, 10, 1}};
    ClearRun run;
    RunUint(run, Op(view, rects, 3), {7, 7, 7, 7});
    EXPECT_EQ(run.block.drawCommandBytes, 3 * 112u);
    ASSERT_EQ(run.encoded, 1u);
    const auto states = test::WrittenSurfaceStates(*run.areas);
    const auto drawn = DrawnRects(run, 3);
    const float widths[] = {16384, 16384, 7232};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(GetSurfaceBaseAddress(states[i]), kUnaligned + 4 * 16384 * i);
        EXPECT_EQ(drawn[i].x1, widths[i]);
    }

    // Rectangles that are all empty there record nothing.
    const BlitRect outside[] = {{40000, 0, 50000, 1}, {5, 0, 3, 1}};
    RunUint(run, Op(view, outside, 2), {7, 7, 7, 7});
    // Having nothing to draw is a success with zero sizes, unlike a missing surface state, for
    // which sizing returns 0.
    EXPECT_EQ(run.sized, 1u);
    EXPECT_EQ(run.block.stateCommandBytes, 0u);
    EXPECT_EQ(run.block.kernelCodeBytes, 0u);
    EXPECT_EQ(run.block.drawCommandBytes, 0u);
}

TEST(UavClear, RawBuffersAreWrittenThroughAWiderFormat)
{
    const struct {
        std::uint32_t bytes;
        std::uint32_t format, entries, pitch;
    } cases[] = {
        {4096, 0x002, 256, 16},    // 1,024 dwords as 256 R32G32B32A32_UINT elements
        {4100, 0x0D7, 1025, 4},    // 1,025 is odd: R32_UINT
    };
    for (const auto& c : cases) {
        const SurfaceState view = test::RawBufferSurface(c.bytes, kUnaligned);
        ClearRun run;
        RunUint(run, Op(view), {0xAABBCCDD, 2, 3, 4});
        ASSERT_EQ(run.encoded, 1u) << c.bytes;
        const auto states = test::WrittenSurfaceStates(*run.areas);
        ASSERT_EQ(states.size(), 1u);
        // For 4100 bytes the plan keeps the RAW format 0x1FF as its writeFormat, yet the surface
        // state must carry R32_UINT, 0x0D7. The translation therefore happens after planning,
        // while encoding.
        EXPECT_EQ(GetSurfaceField(states[0], F::Format), c.format) << c.bytes;
        EXPECT_EQ(GetBufferSurfaceSize(states[0]), c.entries) << c.bytes;
        // The state stores pitch, width and height less one, so the tests add one before
        // comparing.
        EXPECT_EQ(GetSurfaceField(states[0], F::Pitch) + 1, c.pitch) << c.bytes;
        const DrawnRect drawn = DrawnRects(run, 1)[0];
        EXPECT_EQ(drawn.x1, static_cast<float>(c.entries)) << c.bytes;
        // A uint clear of a RAW view writes its first value in all four words.
        for (const std::uint32_t w : drawn.colour) {
            EXPECT_EQ(w, 0xAABBCCDDu) << c.bytes;
        }
    }

    // R16G16B16A16_UINT: the value's halves.
    const SurfaceState view = test::RawBufferSurface(4104, kUnaligned);
    ClearRun run;
    RunUint(run, Op(view), {0xAABBCCDD, 2, 3, 4});
    const DrawnRect drawn = DrawnRects(run, 1)[0];
    EXPECT_EQ(drawn.x1, 513.0f);
    // An element covers two dwords in four 16-bit channels. The low half comes first, so 0xCCDD
    // followed by 0xAABB reads back from little-endian memory as 0xAABBCCDD, twice an element.
    const std::uint32_t halves[4] = {0xCCDD, 0xAABB, 0xCCDD, 0xAABB};
    EXPECT_EQ(std::memcmp(drawn.colour, halves, sizeof halves), 0);
}

TEST(UavClear, WithRectanglesARawBufferIsNotWidened)
{
    // Without a rectangle this buffer would be both widened and split: it is aligned and exactly
    // at the 4096-byte limit. Type 4, a buffer, and a width of 1024 dwords instead of 256 show
    // that neither happened.
    const SurfaceState view = test::RawBufferSurface(4096, kAligned);
    const BlitRect rect{0, 0, 1024, 1};
    ClearRun run;
    RunUint(run, Op(view, &rect, 1), {1, 2, 3, 4});
    ASSERT_EQ(run.encoded, 1u);
    const auto states = test::WrittenSurfaceStates(*run.areas);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(GetSurfaceField(states[0], F::Format), 0x0D7u);
    EXPECT_EQ(GetSurfaceField(states[0], F::Type), 4u);
    EXPECT_EQ(DrawnRects(run, 1)[0].x1, 1024.0f);
}

TEST(UavClear, AnArrayViewDrawsEachRectangleOncePerSlice)
{
    // A 2D array of 8, slices 3 and 4, mip 1 of 64 x 32.
    const SurfaceState view = test::TextureSurface(
        {.width = 64, .height = 32, .depth = 8, .firstSlice = 3, .slices = 2, .tileMode = 3, .uavMip = 1});
    // Mip 1 of 64 x 32 is 32 x 16, so the second rectangle is clamped on all sides that stick out,
    // to 0, 0, 32, 16. The first already fits and stays as it is.
    const BlitRect rects[] = {{1, 2, 5, 6}, {-4, 0, 100, 100}};
    ClearRun run;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    RunFloat(run, Op(view, rects, 2), colour);
    EXPECT_EQ(run.block.kernelId, 1u) << "tiled target, SIMD16";
    EXPECT_EQ(run.block.kernelCodeBytes, 64u);
    ASSERT_EQ(run.encoded, 1u);
    EXPECT_EQ(run.areas->DamagedGuards(), "none");
    const auto states = test::WrittenSurfaceStates(*run.areas);
    const auto drawn = DrawnRects(run, 4);
    ASSERT_EQ(states.size(), 4u);
    const struct {
        std::uint32_t slice;
        float x0, y0, x1, y1;
    } want[] = {{3, 1, 2, 5, 6}, {4, 1, 2, 5, 6}, {3, 0, 0, 32, 16}, {4, 0, 0, 32, 16}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(GetSurfaceField(states[i], F::FirstArraySlice), want[i].slice) << i;
        // The render target's mip field takes the view's mip.
        EXPECT_EQ(GetSurfaceField(states[i], F::MipCount), 1u) << i;
        EXPECT_EQ(GetSurfaceField(states[i], F::MostDetailedMip), 0u) << i;
        // The subtraction wraps in unsigned arithmetic before it is masked to 11 bits, so slice 3
        // expects 0x7FE and slice 4 expects 0x7FD.
        EXPECT_EQ(GetSurfaceField(states[i], F::Depth), (1 - want[i].slice) & 0x7FF) << i;
        // The slice is selected by the array field alone. The base address stays that of the view
        // for every draw.
        EXPECT_EQ(GetSurfaceBaseAddress(states[i]), GetSurfaceBaseAddress(view)) << i;
        EXPECT_EQ(drawn[i].x0, want[i].x0) << i;
        EXPECT_EQ(drawn[i].y0, want[i].y0) << i;
        EXPECT_EQ(drawn[i].x1, want[i].x1) << i;
        EXPECT_EQ(drawn[i].y1, want[i].y1) << i;
        // Without the wide path the float clear's words are the floats as given.
        EXPECT_EQ(std::memcmp(drawn[i].colour, colour, sizeof colour), 0) << i;
    }
}

TEST(UavClear, PipelineAndPixelStageArePatched)
{
    const SurfaceState view = test::TextureSurface({.width = 640, .height = 480, .samplesCode = 2, .uavMip = 2});
    ClearRun run;
    // Must be set before the run, since the encoder asks the client while it writes the flushes.
    // The last check of this test depends on it.
    run.client.addressTypeAnswer = 0;
    RunUint(run, Op(view), {0, 0, 0, 0});
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    const BlitMemory& m = areas.Memory();

    const auto pipeline = areas.PiecePackets(0);
    ASSERT_EQ(pipeline[0].Name(), "Flush");
    EXPECT_EQ(test::PacketAddress(pipeline[0], 2, ~0x3u), kPostSync & ~0x3ull);
    const auto raster = test::PacketsNamed(areas, 0, "Raster");
    ASSERT_EQ(raster.size(), 1u);
    EXPECT_EQ(Bits(raster[0].dwords[1], 23, 22), 2u);

    EXPECT_EQ(areas.PieceNames(1),
              (std::vector<std::string_view>{"ScissorStatePointers", "SfClipViewportPointers", "CcViewportPointers",
                                             "BlendStatePointers", "ColorCalcStatePointers", "PixelShader",
                                             "Multisample"}));
    const auto pixel = areas.PiecePackets(1);
    // The five states share one 256-byte block: blend at 0, scissor at 96, the SF and clip
    // viewport at 128, colour calculation at 192 and the CC viewport at 224. The packets carry the
    // low 32 bits of those addresses, so moving a state inside the block means changing its packet
    // as well.
    const std::uint64_t d = m.dynamicState.address;
    EXPECT_EQ(pixel[0].dwords[1], static_cast<std::uint32_t>(d + 96));
    EXPECT_EQ(pixel[1].dwords[1], static_cast<std::uint32_t>(d + 128));
    EXPECT_EQ(pixel[2].dwords[1], static_cast<std::uint32_t>(d + 224));
    EXPECT_EQ(pixel[3].dwords[1], static_cast<std::uint32_t>(d) | 1);   // valid bit kept
    EXPECT_EQ(pixel[4].dwords[1], static_cast<std::uint32_t>(d + 192) | 1);
    const auto& ps = pixel[5].dwords;
    EXPECT_EQ(test::PacketAddress(pixel[5], 1, ~0x3Fu), m.kernelCode.address);
    // Bits 31 to 23 hold the dispatch limit, 0x1F800000 >> 23 = 63, and bit 1 enables SIMD16.
    EXPECT_EQ(ps[6], 0x1F800002u);    // SIMD16 enable, dispatch limit 63
    // The register start must come from the record of the kernel that sizing chose, because it
    // differs by kernel and not by clear.
    EXPECT_EQ(Bits(ps[7], 22, 16), FindBlitKernel(run.block.kernelId)->grfStart);
    EXPECT_EQ(Bits(pixel[6].dwords[1], 3, 1), 2u);   // four samples

    // The viewport maxima are the view's own extent, not its mip's.
    const auto dynamic = areas.ReadDwords(BlitAreas::DynamicState);
    // Dword 45 is byte 180 and dword 47 byte 188, both inside the viewport that starts at byte
    // 128.
    EXPECT_EQ(AsFloat(dynamic[45]), 640.0f);
    EXPECT_EQ(AsFloat(dynamic[47]), 480.0f);
    // The level drawn is mip 2.
    EXPECT_EQ(DrawnRects(run, 1)[0].x1, 160.0f);
    EXPECT_EQ(DrawnRects(run, 1)[0].y1, 120.0f);

    const auto code = areas.Read(BlitAreas::KernelCode);
    const BlitKernelRecord* kernel = FindBlitKernel(run.block.kernelId);
    ASSERT_EQ(code.size(), kernel->codeSize);
    EXPECT_EQ(std::memcmp(code.data(), kernel->code, code.size()), 0);

    // The layout client said no: the post-sync write has no address-type bit.
    const auto draws = run.Draws(kDrawPackets.size());
    ASSERT_EQ(draws.size(), 1u);
    // Differs from the flush of the long buffer test, 0x1004010, in bit 24 alone, which follows
    // the client's answer.
    EXPECT_EQ(draws[0][1].dwords[1], 0x0004010u);
}

TEST(UavClear, AnAlignedBufferIsDrawnAsTiledPieces)
{
    // 4 MiB RAW, pitch field 0, 4 KB aligned: one Y-tiled 4096 x 64 surface of R32G32B32A32_UINT.
    const SurfaceState view = test::RawBufferSurface(4 << 20, kAligned);
    ClearRun run;
    RunUint(run, Op(view), {5, 6, 7, 8});
    // One draw is enough because the buffer is treated as a surface with rows. Walked as a linear
    // buffer, its 262,144 wide elements would take 16 draws of 16384.
    EXPECT_EQ(run.block.drawCommandBytes, 112u);
    ASSERT_EQ(run.encoded, 1u);
    const auto states = test::WrittenSurfaceStates(*run.areas);
    ASSERT_EQ(states.size(), 1u);
    const SurfaceState& s = states[0];
    EXPECT_EQ(GetSurfaceField(s, F::Type), 1u);
    EXPECT_EQ(GetSurfaceField(s, F::TileMode), 3u);
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x002u);
    EXPECT_EQ(GetSurfaceField(s, F::Width) + 1, 4096u);
    EXPECT_EQ(GetSurfaceField(s, F::Height) + 1, 64u);
    EXPECT_EQ(GetSurfaceField(s, F::Pitch), 65535u);
    EXPECT_EQ(GetSurfaceBaseAddress(s), kAligned);
    const DrawnRect drawn = DrawnRects(run, 1)[0];
    EXPECT_EQ(drawn.x1, 4096.0f);
    EXPECT_EQ(drawn.y1, 64.0f);
    for (const std::uint32_t w : drawn.colour) {
        EXPECT_EQ(w, 5u);
    }

    // Three pieces, each based where the one before ends, the last linear.
    const SurfaceState three = test::RawBufferSurface(4000000, kAligned);
    RunUint(run, Op(three), {5, 6, 7, 8});
    ASSERT_EQ(run.encoded, 1u);
    const auto pieces = test::WrittenSurfaceStates(*run.areas);
    ASSERT_EQ(pieces.size(), 3u);
    // The offsets are height times row bytes of the pieces before: 2,097,152 for the first, and
    // 1,900,544 more for the second. The last piece then covers the remaining 2304 bytes.
    const std::uint64_t bases[] = {kAligned, kAligned + 32 * 65536, kAligned + 32 * 65536 + 32 * 59392};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(GetSurfaceBaseAddress(pieces[i]), bases[i]) << i;
    }
    EXPECT_EQ(GetSurfaceField(pieces[2], F::TileMode), 0u);
    // Stored less one, so 0 means a single row.
    EXPECT_EQ(GetSurfaceField(pieces[2], F::Height), 0u);
    EXPECT_EQ(GetSurfaceField(pieces[2], F::Width) + 1, 144u);
}

TEST(UavClear, AnUnwidenedRawBufferIsSplitInWholeDwords)
{
    // An odd dword count is written as R32_UINT: its pieces cover the buffer in 4-byte elements, the
    // second based at the last dword (not a quarter of the way along).
    const SurfaceState view = test::RawBufferSurface((4 << 20) + 4, kAligned);
    ClearRun run;
    RunUint(run, Op(view), {5, 6, 7, 8});
    ASSERT_EQ(run.encoded, 1u);
    const auto states = test::WrittenSurfaceStates(*run.areas);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(GetSurfaceField(states[0], F::Format), 0x0D7u);
    EXPECT_EQ(GetSurfaceField(states[0], F::Pitch) + 1, 65536u);
    EXPECT_EQ(GetSurfaceBaseAddress(states[1]), kAligned + (4 << 20));
}

TEST(UavClear, TheEncoderRefusesWithoutWhatItNeeds)
{
    const SurfaceState view = test::BufferSurface(0x0D8, 100, 4, kUnaligned);
    const UavClearDescription op = Op(view);
    ClearRun run;
    RunUint(run, op, {1, 1, 1, 1});
    ASSERT_EQ(run.encoded, 1u);
    // Taken from a run that succeeded, so the null surface check at the end has complete memory
    // and can fail for no other reason. It refers to the areas of this run, which must stay alive
    // until then.
    const BlitMemory full = run.areas->Memory();
    const std::uint32_t values[4] = {1, 1, 1, 1};

    const struct {
        const char* what;
        void (*cut)(BlitMemory&);
    } cuts[] = {
        {"pixel piece", [](BlitMemory& m) { m.commandPieces[1] = nullptr; }},
        {"draw piece", [](BlitMemory& m) { m.commandPieces[2] = nullptr; }},
        {"surface states", [](BlitMemory& m) { m.surfaceStates.cpu = nullptr; }},
        {"vertex data", [](BlitMemory& m) { m.vertexData.cpu = nullptr; }},
        {"kernel id 362", [](BlitMemory& m) { m.kernelId = kBlitKernelCount; }},
        {"kernel id without a record", [](BlitMemory& m) { m.kernelId = 5; }},
    };
    for (const auto& c : cuts) {
        // A new run for each case, so the areas still hold the fill pattern when the encoder is
        // called and a write by an earlier case cannot hide one by this case.
        test::ClearRun fresh;
        fresh.Run([&](CopySpaceBlock& b) { return CalcUavClearSize(op, b); },
                  [&](const BlitMemory& m, LayoutClient& client) {
                      // The cut is made on a copy, because the memory arrives as a const
                      // reference. Sizing has already finished with the complete description by
                      // then.
                      BlitMemory cut = m;
                      c.cut(cut);
                      return EncodeUavClearUint(op, values, cut, client);
                  });
        EXPECT_EQ(fresh.encoded, 0u) << c.what;
        const CopySpaceBlock& b = fresh.block;
        const std::uint32_t commandBytes =
            b.stateCommandBytes + b.pixelCommandBytes + b.drawCommandBytes + b.tailCommandBytes;
        for (const auto area : {BlitAreas::CommandPieces, BlitAreas::SurfaceStates, BlitAreas::VertexData}) {
            auto bytes = fresh.areas->Read(area);
            if (area == BlitAreas::CommandPieces) {
                bytes.resize(commandBytes);   // the batch end behind the pieces is the fixture's
            }
            // Every byte must still be the fill value. The encoder therefore has to check what it
            // needs before its first write to these areas; a refusal halfway through would leave a
            // partial command stream behind.
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), BlitAreas::kFill), static_cast<std::ptrdiff_t>(bytes.size()))
                << c.what << ": area " << area << " was written";
        }
    }
    UavClearDescription none = op;
    none.surfaceState = nullptr;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    // With no surface state, sizing and encoding each refuse on their own, so the encoder does not
    // rely on the caller having looked at the sizing result.
    EXPECT_EQ(CalcUavClearSize(none, block), 0u);
    EXPECT_EQ(block.stateCommandBytes, 0u);
    EXPECT_EQ(EncodeUavClearUint(none, values, full, run.client), 0u);
}

}  // namespace
