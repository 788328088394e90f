/*
 * Checks the commands and state that an aux resolve writes, by sizing it, encoding it into guarded
 * memory and decoding the result. MakeTarget builds the fake layouts, AuxOp describes the
 * operation on them, and RunAux sizes and encodes it, leaving the block, the areas and the client
 * in the run for the assertions. The tests cover mips and slices, sample counts, the clear-colour
 * record, layout types and refusals. The last one runs resolves and depth clears on several
 * threads, which share one value asked from a layout client.
 */
#include "DepthViews.h"

#include "blit/Operations.h"
#include "resources/ResourceInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <thread>

namespace {

using namespace VANTO;
using test::AsFloat;
using test::BlitAreas;
using test::CanonicalDwords;
using Names = std::vector<std::string_view>;
namespace F = SurfaceFields;

constexpr std::uint64_t kScratch = 0x0000000500001040ull;
constexpr std::uint64_t kTarget = 0x0000100000000000ull;
// Both halves are non-zero and differ, so the surface state checks can tell the low dword
// 0x56789000 from the high 0x1234.
constexpr std::uint64_t kAux = 0x0000123456789000ull;
constexpr std::uint64_t kClearColorRecord = 0x0000300000000040ull;
// Added to a heap offset to form the full address of a surface state. Being non-zero, it makes an
// offset and an address distinguishable in the copy checks.
constexpr std::uint64_t kHeapBase = 0x0000400000000000ull;
constexpr std::uint32_t kFormatCode = 0x20;
constexpr std::uint32_t kColour[4] = {0x3F800000, 0x3F000000, 0, 0x3F800000};

using AuxRun = test::DepthRun<CopySpaceBlock>;

// A 1000 x 100 array of 2 slices and 2 mips, Y-tiled, with its compression surface.
struct Target {
    std::unique_ptr<test::FakeLayoutObject> layout;
    std::unique_ptr<test::FakeLayoutObject> aux;
    FormatDescriptor format{kFormatCode, 32u << 5};
};

test::LayoutShape TargetShape()
{
    return {.type = 2, .width = 1000, .height = 100, .highestMip = 1, .arraySize = 2, .rowPitch = 4096,
            .flags3 = 0x80, .qpitchRows = 128, .mipTailFirst = 3};
}

// Both mip levels are always described, even for shapes that stop at mip 0. The depth is halved
// but kept at 1 or more: 8 gives 4, and 1 stays 1.
Target MakeTarget(const test::LayoutShape& shape)
{
    Target t{test::MakeLayout(shape), test::MakeLayout({.rowPitch = 4096})};
    t.layout->mipWidths = {shape.width, shape.width / 2};
    t.layout->mipHeights = {shape.height, shape.height / 2};
    t.layout->mipDepths = {shape.depth, std::max(shape.depth / 2, 1u)};
    t.aux->Flags(1, 0x20);   // pitch in tiles and slice pitch from its own description
    // With 128-byte tiles the 4096-byte pitch below is 32 tiles, expected as 31 in the AuxPitch
    // field. The 256 slice rows are expected as 64 in AuxSlicePitch.
    t.aux->TileWidth(0, 128);
    t.aux->Set(ResourceInfo::kAuxSurface + ResourceInfo::kOffRowPitch, std::uint64_t{4096});
    t.aux->Set(ResourceInfo::kAuxSurface + ResourceInfo::kOffSliceRows, std::uint32_t{256});
    return t;
}

// The description holds plain pointers into t, so the target must outlive every run that uses it.
// A clear colour address of 0 means that there is no record.
AuxResolveDescription AuxOp(const Target& t, std::uint64_t clearColorAddress = 0)
{
    AuxResolveDescription op;
    op.predicate = 1;
    op.postSyncAddress = kScratch;
    op.rasterModeIndex = 5;
    op.layout = t.layout.get();
    op.address = kTarget;
    op.format = &t.format;
    op.auxLayout = t.aux.get();
    op.auxAddress = kAux;
    op.auxMode = 5;
    op.clearColorAddress = clearColorAddress;
    op.surfaceStateBase = kHeapBase;
    std::memcpy(op.clearColor, kColour, sizeof kColour);
    return op;
}

// Sizing and encoding get the same description, since the areas handed to the encoder are laid out
// from the block that sizing fills.
void RunAux(AuxRun& run, const AuxResolveDescription& op)
{
    // Set before the run because the encoder receives this client. For uncompressed images the
    // tests expect 0x0C7 in the Format field and a 1 in bit 27 of DW0.
    run.client.surfaceFormats[kFormatCode] = 0x10C7;   // with the format flag
    run.Run([&](CopySpaceBlock& b) { return CalcAuxResolveSize(op, b); },
            [&](const BlitAreas& a, LayoutClient& c) { return EncodeAuxResolve(op, a.Memory(), c); });
}

std::uint32_t Field(const SurfaceState& s, SurfaceField f) { return GetSurfaceField(s, f); }
// Takes bits high to low, both included: 7 and 6 give the mask 3. The mask is built in 64 bits so
// that a full field, 31 to 0, shifts by 32 without overflowing.
std::uint32_t Field(std::uint32_t word, unsigned high, unsigned low)
{
    return static_cast<std::uint32_t>((word >> low) & ((std::uint64_t{1} << (high - low + 1)) - 1));
}

bool AllZero(const std::uint32_t* from, std::size_t dwords)
{
    return std::all_of(from, from + dwords, [](std::uint32_t w) { return w == 0; });
}

// Two mips of two slices make four draws, each with its own surface state (64 bytes) and binding
// table (32 bytes). Vertices are counted per mip, since both slices of a mip use the same
// rectangle: 3 vertices of 4 floats are 48 bytes.
TEST(AuxResolve, ResolvesEveryMipAndSliceOfTheTarget)
{
    const Target t = MakeTarget(TargetShape());
    AuxRun run;
    RunAux(run, AuxOp(t));
    ASSERT_EQ(run.sized, 1u);
    const CopySpaceBlock& b = run.block;
    EXPECT_EQ(b.stateCommandBytes, 700u);
    // This size includes room for the two clear-colour stores, 56 bytes, even when they are left
    // as no-ops: the seven real packets fill the first 96.
    EXPECT_EQ(b.pixelCommandBytes, 152u);
    EXPECT_EQ(b.drawCommandBytes, 4 * 236u);
    EXPECT_EQ(b.tailCommandBytes, 4u);
    EXPECT_EQ(b.dynamicStateBytes, 256u);
    EXPECT_EQ(b.surfaceStateBytes, 4 * 64u);
    EXPECT_EQ(b.bindingTableBytes, 4 * 32u);
    EXPECT_EQ(b.vertexDataBytes, 2 * 48u);
    EXPECT_EQ(b.kernelId, 0u);
    EXPECT_EQ(b.kernelCodeBytes, 0u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    EXPECT_EQ(areas.DamagedGuards(), "none");
    const BlitMemory& m = areas.Memory();

    const auto pipeline = areas.PiecePackets(0);
    EXPECT_EQ(CanonicalDwords(pipeline[0].dwords[2], pipeline[0].dwords[3]), kScratch);
    EXPECT_EQ(Field(test::PacketsNamed(areas, 0, "Raster").at(0).dwords[1], 23, 22), 2u);
    const auto dynamic = areas.ReadDwords(BlitAreas::DynamicState);
    EXPECT_EQ(AsFloat(dynamic[45]), 1000.0f);
    EXPECT_EQ(AsFloat(dynamic[46]), 0.0f);
    EXPECT_EQ(AsFloat(dynamic[47]), 100.0f);

    // No clear-colour record: its stores are no-ops.
    EXPECT_EQ(areas.PieceNames(1),
              (Names{"PixelShader", "ScissorStatePointers", "SfClipViewportPointers", "CcViewportPointers",
                     "BlendStatePointers", "ColorCalcStatePointers", "Multisample"}));
    const auto pixel = areas.PiecePackets(1);
    EXPECT_EQ(Field(pixel[0].dwords[6], 7, 6), 1u) << "partial resolve";
    EXPECT_EQ(pixel[0].dwords[1], 0u) << "no kernel";
    EXPECT_EQ(pixel[1].dwords[1], static_cast<std::uint32_t>(m.dynamicState.address + 96));
    EXPECT_EQ(Field(pixel[6].dwords[1], 3, 1), 0u);

    // One rectangle per mip: 1000 x 100 at 32 bits an element scales to 16 x 4, the next mip to 8 x 2.
    const auto vertices = areas.ReadDwords(BlitAreas::VertexData);
    // Three corners per mip, four floats each. The second mip's height follows the rule spelled
    // out in the multisample test: (50 + 63) >> 5 = 3, and clearing bit 0 gives 2.
    const float want[24] = {16, 4, 1, 1, 0, 4, 1, 1, 0, 0, 1, 1, 8, 2, 1, 1, 0, 2, 1, 1, 0, 0, 1, 1};
    for (unsigned i = 0; i < 24; ++i) {
        EXPECT_EQ(AsFloat(vertices[i]), want[i]) << i;
    }

    const auto states = test::WrittenSurfaceStates(areas);
    const auto tables = areas.ReadDwords(BlitAreas::BindingTables);
    const auto draws = run.Groups("Flush");
    ASSERT_EQ(states.size(), 4u);
    // Each draw holds three flushes, and each group begins with its flush. Group 3 * i + 1
    // therefore carries the drawing packets of draw i, and 3 * i + 2 its closing flush.
    ASSERT_EQ(draws.size(), 4u * 3);
    const ResourceInfo& layout = *t.layout;
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Slices run fastest: draws 0 and 1 are the slices of mip 0, draws 2 and 3 those of mip 1.
        const std::uint32_t mip = i / 2;
        const std::uint32_t slice = i % 2;
        const SurfaceState& s = states[i];
        EXPECT_EQ(Field(s, F::Type), 1u);
        EXPECT_EQ(Field(s, F::Array), 1u);
        EXPECT_EQ(Field(s, F::Format), 0x0C7u);
        EXPECT_EQ(Field(s.dw[0], 27, 27), 1u);
        EXPECT_EQ(Field(s, F::TileMode), 3u);
        EXPECT_EQ(Field(s, F::VerticalAlignment), layout.GetVerticalAlignmentCode());
        EXPECT_EQ(Field(s, F::HorizontalAlignment), layout.GetHorizontalAlignmentCode());
        EXPECT_EQ(Field(s, F::CachePolicy), run.client.resourcePolicy);
        // The layout's 128 slice rows in units of four.
        EXPECT_EQ(Field(s, F::SlicePitch), 32u);
        // Width, height and pitch are stored minus one. They describe the whole surface, so they
        // stay the same for mip 1, which is chosen by the MipCount field below.
        EXPECT_EQ(Field(s, F::Width), 999u);
        EXPECT_EQ(Field(s, F::Height), 99u);
        EXPECT_EQ(Field(s, F::Pitch), 4095u);
        // Also stored minus one: from slice 0 two slices are left, giving 1, and from slice 1 one
        // is left, giving 0.
        EXPECT_EQ(Field(s, F::Depth), 1 - slice) << "the slices left from this one";
        EXPECT_EQ(Field(s, F::ViewExtent), 1 - slice);
        EXPECT_EQ(Field(s, F::FirstArraySlice), slice);
        EXPECT_EQ(Field(s, F::MipCount), mip);
        EXPECT_EQ(Field(s, F::SampleCountCode), 0u);
        EXPECT_EQ(Field(s, F::MipTailFirstLevel), 3u);
        EXPECT_EQ(CanonicalDwords(s.dw[8], s.dw[9]), kTarget);
        EXPECT_EQ(s.dw[7], 0x09770000u);
        EXPECT_EQ(Field(s, F::AuxMode), 5u);
        EXPECT_EQ(Field(s, F::AuxPitch), 4096u / 128 - 1);
        EXPECT_EQ(Field(s, F::AuxSlicePitch), 64u);
        EXPECT_EQ(s.dw[10], 0x56789000u);
        // Only the low 16 bits hold the upper part of the address here, so the rest of the dword
        // is masked off.
        EXPECT_EQ(s.dw[11] & 0xFFFF, 0x1234u);
        EXPECT_EQ(std::memcmp(&s.dw[12], kColour, sizeof kColour), 0);
        // A table is 8 dwords long and its first entry points at the surface state. The entry is
        // an offset from the heap base, which is how BlitAreas reports the surface state area, and
        // not a full address.
        EXPECT_EQ(tables[8 * i], m.surfaceStates.address + 64 * i);

        const auto& draw = draws[3 * i + 1];
        ASSERT_EQ(draw.size(), 5u);
        EXPECT_EQ((Names{draw[1].Name(), draw[2].Name(), draw[3].Name(), draw[4].Name()}),
                  (Names{"VertexBuffers", "StageTablesPixel", "VfTopology", "Primitive"}))
            << "without a clear-colour record the copies are no-ops";
        EXPECT_EQ(Field(draw[0].dwords[1], 24, 24), 1u);
        EXPECT_EQ(CanonicalDwords(draw[0].dwords[2], draw[0].dwords[3]), kScratch);
        const auto& vb = draw[1].dwords;
        EXPECT_EQ(Field(vb[1], 11, 0), 16u);
        EXPECT_EQ(Field(vb[1], 22, 16), run.client.usagePolicy);
        // Indexed by mip and not by draw, so draws 0 and 1 both read the first rectangle and draws
        // 2 and 3 the one 48 bytes on.
        EXPECT_EQ(CanonicalDwords(vb[2], vb[3]), m.vertexData.address + 48 * mip);
        EXPECT_EQ(vb[4], 48u);
        // The field keeps bits 15 to 5 of the table's offset, so the offset has to be a multiple
        // of 32. Shifting back by 5 restores it for the comparison.
        EXPECT_EQ(Field(draw[2].dwords[1], 15, 5) << 5, m.bindingTables.address + 32 * i);
        EXPECT_EQ(Field(draw[4].dwords[0], 8, 8), 1u);
        EXPECT_EQ(draw[4].dwords[2], 3u);
        EXPECT_EQ(draws[3 * i + 2].size(), 1u) << "each draw closes with its flush";
    }
    EXPECT_EQ(areas.PiecePackets(3).at(0).dwords[0], 0x680B0001u);
    // Comparing the whole list also fixes the number of queries: one for the operation, not one
    // per draw.
    EXPECT_EQ(run.client.addressTypeQueries, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 16}}));
}

// With one sample the rectangle is scaled down as in the first test. With 4 samples 1000 x 100
// becomes 1000 / 8 = 125 by 100 / 2 = 50, and with 8 it becomes 1000 / 2 = 500 by 50. The sample
// code is the base-2 logarithm of the count: 1, 4 and 8 give 0, 2 and 3.
TEST(AuxResolve, MultisampledMipsScaleByTheirSamples)
{
    struct Case {
        std::uint32_t samples;
        float x;
        float y;
        std::uint32_t code;
    };
    // (100 + 63) >> 5 = 5 with bit 0 cleared for one sample; halved for more.
    for (const Case c : {Case{1, 16, 4, 0}, Case{4, 125, 50, 2}, Case{8, 500, 50, 3}}) {
        SCOPED_TRACE(c.samples);
        test::LayoutShape shape = TargetShape();
        shape.sampleCount = c.samples;
        // Leaves only mip 0, so the first vertex and the first surface state belong to the size
        // under test.
        shape.highestMip = 0;
        const Target t = MakeTarget(shape);
        AuxRun run;
        RunAux(run, AuxOp(t));
        ASSERT_EQ(run.encoded, 1u);
        const auto vertices = run.areas->ReadDwords(BlitAreas::VertexData);
        EXPECT_EQ(AsFloat(vertices[0]), c.x);
        EXPECT_EQ(AsFloat(vertices[1]), c.y);
        EXPECT_EQ(Field(test::PacketsNamed(*run.areas, 1, "Multisample").at(0).dwords[1], 3, 1), c.code);
        const SurfaceState s = test::WrittenSurfaceStates(*run.areas).at(0);
        EXPECT_EQ(Field(s, F::SampleCountCode), c.code);
        EXPECT_EQ(Field(s, F::SampleLayout), c.samples > 1 ? 2u : 0u);
    }
}

// The record is written once in the pixel piece and then copied by the GPU into the surface state
// of each draw. The test follows both steps, then repeats the run without a record address.
TEST(AuxResolve, TheClearColourRecordIsMovedIntoEachSurfaceAndStored)
{
    const Target t = MakeTarget(TargetShape());
    AuxResolveDescription op = AuxOp(t, kClearColorRecord);
    op.storeClearColor = 1;
    op.fullResolve = 1;
    AuxRun run;
    RunAux(run, op);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    const auto pixel = areas.PiecePackets(1);
    // The seven packets of a run without a record, followed by the two stores.
    ASSERT_EQ(pixel.size(), 9u);
    EXPECT_EQ(Field(pixel[0].dwords[6], 7, 6), 3u) << "full resolve";
    // The record reads the marker, 0, the surface state's DW0, 0 and the colour.
    const SurfaceState first = test::WrittenSurfaceStates(areas).at(0);
    EXPECT_EQ(pixel[7].Name(), "MemoryWrite");
    EXPECT_EQ(test::PacketAddress(pixel[7], 1, ~0x3u), kClearColorRecord);
    EXPECT_EQ((std::vector<std::uint32_t>{pixel[7].dwords[3], pixel[7].dwords[4]}),
              (std::vector<std::uint32_t>{0xFEEDCAFE, 0}));
    // The second store starts 8 bytes in, after the marker and its zero. Its six dwords put DW0 at
    // byte 8 and the colour at bytes 16 to 28, which are the sources the copies below read.
    EXPECT_EQ(test::PacketAddress(pixel[8], 1, ~0x3u), kClearColorRecord + 8);
    EXPECT_EQ((std::vector<std::uint32_t>(pixel[8].dwords.begin() + 3, pixel[8].dwords.end())),
              (std::vector<std::uint32_t>{first.dw[0], 0, kColour[0], kColour[1], kColour[2], kColour[3]}));

    const auto copies = test::PacketsNamed(areas, 2, "MemoryCopy");
    ASSERT_EQ(copies.size(), 4u * 5);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The copies work on full addresses, so the heap base is added to the area's heap offset.
        // Draw 3, for example, patches the state 192 bytes into the area.
        const std::uint64_t surface = kHeapBase + areas.Memory().surfaceStates.address + 64 * i;
        // (destination, source): the record's DW0 to the surface's, its colour to bytes 48 to 60.
        const std::uint64_t r = kClearColorRecord;
        const std::uint64_t want[5][2] = {
            {surface, r + 8}, {surface + 48, r + 16}, {surface + 52, r + 20}, {surface + 56, r + 24},
            {surface + 60, r + 28}};
        for (unsigned c = 0; c < 5; ++c) {
            SCOPED_TRACE(testing::Message() << "draw " << i << " copy " << c);
            const auto& copy = copies[5 * i + c].dwords;
            EXPECT_EQ(CanonicalDwords(copy[1], copy[2]), want[c][0]);
            EXPECT_EQ(CanonicalDwords(copy[3], copy[4]), want[c][1]);
        }
    }

    // Stores without a record to store into (address 0) would write GPU address 0: none are made.
    op.clearColorAddress = 0;
    // Only the address has changed; the store flag is still 1. The checks go through run.areas
    // again, because the reference above was taken from the first run.
    RunAux(run, op);
    ASSERT_EQ(run.encoded, 1u);
    EXPECT_EQ(run.areas->PiecePackets(1).size(), 7u);
    const auto dw = run.areas->ReadDwords(BlitAreas::CommandPieces);
    // The pieces lie end to end, so 700 skips the state piece and 96 the seven real packets. The
    // remaining 56 bytes are the space of the two stores (20 and 36 bytes), which must read zero.
    EXPECT_TRUE(AllZero(dw.data() + (700 + 96) / 4, 56 / 4));
    // Past the state and pixel pieces, 68 bytes into the first draw: this part of the space for
    // the copies must be zero as well.
    EXPECT_TRUE(AllZero(dw.data() + (700 + 152 + 68) / 4, 80 / 4));
}

// Each case gives a layout and the raw field values expected in its first surface state. Sizes are
// stored minus one, so a width of 300 reads 299.
TEST(AuxResolve, SurfaceStatesFollowTheLayoutType)
{
    struct Case {
        const char* name;
        test::LayoutShape shape;
        bool blockCompressed;
        std::uint32_t type;
        std::uint32_t format;
        std::uint32_t width;    // field values
        std::uint32_t height;
        std::uint32_t depth;
        std::uint32_t extent;
        std::uint32_t array;
        std::uint32_t pitch;
    };
    const Case cases[] = {
        {"1D array", {.type = 1, .width = 300, .arraySize = 3, .rowPitch = 1200}, false, 0, 0x0C7, 299, 0, 2, 2, 1,
         1199},
        {"3D", {.type = 3, .width = 64, .height = 32, .depth = 8, .rowPitch = 256}, false, 2, 0x0C7, 63, 31, 7, 7, 0,
         255},
        {"2D alias", {.type = 25, .width = 64, .height = 32, .rowPitch = 256}, false, 1, 0x0C7, 63, 31, 0, 0, 0, 255},
        // Counted in bytes of the width.
        {"buffer", {.type = 6, .width = 4096}, false, 4, 0x143, 4095 & 0x7F, (4095 >> 7) & 0x3FFF, 0, 0, 0, 0},
        // 4 x 4 blocks of 64 bits.
        {"block-compressed", {.type = 2, .width = 1000, .height = 100, .rowPitch = 2048}, true, 1, 0x087, 249, 24, 0,
         0, 0, 2047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t = MakeTarget(c.shape);
        // Every case gets the 4 x 4 block size, but only a format that the client reports as
        // block-compressed is divided by it: the 1D width remains 299.
        t.format.flags = 64u << 5 | 4u << 18 | 4u << 22;
        AuxRun run;
        if (c.blockCompressed) {
            run.client.blockCompressed = {kFormatCode};
        }
        RunAux(run, AuxOp(t));
        ASSERT_EQ(run.encoded, 1u);
        const SurfaceState s = test::WrittenSurfaceStates(*run.areas).at(0);
        EXPECT_EQ(Field(s, F::Type), c.type);
        EXPECT_EQ(Field(s, F::Format), c.format);
        EXPECT_EQ(Field(s.dw[0], 27, 27), c.blockCompressed || c.type == 4 ? 0u : 1u);
        EXPECT_EQ(Field(s, F::Width), c.width);
        EXPECT_EQ(Field(s, F::Height), c.height);
        EXPECT_EQ(Field(s, F::Depth), c.depth);
        EXPECT_EQ(Field(s, F::ViewExtent), c.extent);
        EXPECT_EQ(Field(s, F::Array), c.array);
        EXPECT_EQ(Field(s, F::Pitch), c.pitch);
        EXPECT_EQ(Field(s, F::MipCount), 0u);
    }

    // A 3D layout's second mip: its own depth as the extent.
    test::LayoutShape shape = {.type = 3, .width = 64, .height = 32, .depth = 8, .highestMip = 1, .rowPitch = 256};
    const Target t = MakeTarget(shape);
    AuxRun run;
    RunAux(run, AuxOp(t));
    const auto states = test::WrittenSurfaceStates(*run.areas);
    // Mip 0 has 8 depth slices and mip 1 has 4, with a draw for each. State 8 is therefore the
    // first of mip 1, with extent 4 - 1 = 3, and state 11 its last slice, number 3.
    ASSERT_EQ(states.size(), 8u + 4u);
    EXPECT_EQ(Field(states[8], F::MipCount), 1u);
    EXPECT_EQ(Field(states[8], F::ViewExtent), 3u);
    EXPECT_EQ(Field(states[11], F::FirstArraySlice), 3u);
}

// Each case takes away one area and expects a return of 0 with no byte written. The state piece is
// still present in all of them, so the encoder has to check its areas before it writes the first
// packet.
TEST(AuxResolve, RefusesWithoutItsAreas)
{
    const Target t = MakeTarget(TargetShape());
    const AuxResolveDescription op = AuxOp(t);
    struct Case {
        const char* name;
        void (*drop)(BlitMemory&);
    };
    const Case cases[] = {
        {"pixel piece", [](BlitMemory& m) { m.commandPieces[1] = nullptr; }},
        {"draw piece", [](BlitMemory& m) { m.commandPieces[2] = nullptr; }},
        {"surface states", [](BlitMemory& m) { m.surfaceStates.cpu = nullptr; }},
        {"vertex data", [](BlitMemory& m) { m.vertexData.cpu = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuxRun run;
        run.Run([&](CopySpaceBlock& b) { return CalcAuxResolveSize(op, b); },
                [&](const BlitAreas& a, LayoutClient& client) {
                    // Only a copy of the pointers is changed. The areas themselves stay allocated,
                    // so they can be inspected afterwards.
                    BlitMemory memory = a.Memory();
                    c.drop(memory);
                    return EncodeAuxResolve(op, memory, client);
                });
        EXPECT_EQ(run.encoded, 0u);
        EXPECT_TRUE(test::NothingWritten(*run.areas));
    }

    AuxResolveDescription noLayout = op;
    noLayout.layout = nullptr;
    CopySpaceBlock block;
    // A non-zero start value shows that a refused sizing clears the block and does not just leave
    // it alone.
    block.drawCommandBytes = 5;
    EXPECT_EQ(CalcAuxResolveSize(noLayout, block), 0u);
    EXPECT_EQ(block.drawCommandBytes, 0u);
}

// The count of one ask at the end needs a process in which no earlier operation has fetched the
// value already. Each client offers a different value, so the value found in the packets tells
// whose answer was kept.
TEST(AuxResolve, ResolvesAndDepthClearsOnSeveralThreadsShareOneVertexCachePolicy)
{
    // Command lists record on threads of their own: the first operations of the process ask the
    // layout client for the vertex buffers' value once between them.
    constexpr unsigned kThreads = 8;
    const Target t = MakeTarget(TargetShape());
    const DepthStencilDescriptor view = test::DepthView({.slices = 2});
    std::vector<std::unique_ptr<AuxRun>> resolves;
    std::vector<std::unique_ptr<test::DepthRun<DepthClearSpaceBlock>>> clears;
    for (unsigned i = 0; i < kThreads / 2; ++i) {
        resolves.push_back(std::make_unique<AuxRun>());
        // The values stay below 0x80, as they are read back from the 7-bit field in bits 22 to 16.
        resolves.back()->client.usagePolicy = 0x40 + i;
        clears.push_back(std::make_unique<test::DepthRun<DepthClearSpaceBlock>>());
        clears.back()->client.usagePolicy = 0x50 + i;
    }
    DepthStencilClearOp clear;
    clear.clearFlags = DepthClearFlag::Depth;
    clear.sampleCount = 1;
    clear.depthBufferPacket = view.depthBuffer;
    clear.stencilPacket = view.stencilBuffer;
    // Opens when all eight threads have arrived, so that the first asks overlap. The count must
    // equal the number of threads started: with kThreads at 7 the loop would start 6, and they
    // would wait for ever.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kThreads / 2; ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and so has to live until the joins.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            RunAux(*resolves[i], AuxOp(t));
        });
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            clears[i]->Run([&](DepthClearSpaceBlock& b) { return CalcDepthStencilClearSize(clear, b); },
                           [&](const BlitAreas& a, LayoutClient& c) {
                               return EncodeDepthStencilClear(clear, a.DepthClearMemory(), c);
                           });
        });
    }
    // All threads are joined before the first ASSERT. A failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the process.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::size_t asks = 0;
    std::uint32_t asked = 0;
    std::vector<std::uint32_t> written;
    for (unsigned i = 0; i < kThreads / 2; ++i) {
        for (const test::BlitLayoutClient* client : {&resolves[i]->client, &clears[i]->client}) {
            asks += client->usagesAsked.size();
            if (!client->usagesAsked.empty()) {
                asked = client->usagePolicy;
            }
        }
        ASSERT_EQ(resolves[i]->encoded, 1u);
        ASSERT_EQ(clears[i]->encoded, 1u);
        for (const BlitAreas* areas : {resolves[i]->areas.get(), clears[i]->areas.get()}) {
            for (const auto& vb : test::PacketsNamed(*areas, 2, "VertexBuffers")) {
                written.push_back(Field(vb.dwords[1], 22, 16));
            }
        }
    }
    EXPECT_EQ(asks, 1u);
    // Four resolves with 4 draws each and four clears with 2 each make 24 vertex buffer packets.
    EXPECT_EQ(written.size(), kThreads / 2 * (4 + 2));
    EXPECT_TRUE(std::all_of(written.begin(), written.end(), [&](std::uint32_t v) { return v == asked; }));
}

}  // namespace
