/*
 * Runs the size calculator and encoder of the HiZ operation on fake depth and HiZ layouts and
 * checks which mips and slices get a record and what each record holds. MakeLayouts builds the
 * layouts, HizOp describes an operation on them, and RunHiz sizes, builds the areas and encodes.
 * ExpectRecords then compares piece 2, where each record is a DepthBuffer, HizOp and Flush packet,
 * with a list of mips and slices. The op borrows the layouts by raw pointer, so a Layouts object
 * must outlive the runs that use it.
 */
#include "DepthViews.h"

#include "blit/Operations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace VANTO;
using test::BlitAreas;
using test::CanonicalDwords;
using Names = std::vector<std::string_view>;

// Bit 47 is set to tell plain from sign-extended addresses: this operation's flush must hold
// 0x8000 in its high dword, not 0xFFFF8000.
constexpr std::uint64_t kScratch = 0x0000800000001040ull;
constexpr std::uint64_t kDepthAddress = 0x0000100000000000ull;
constexpr std::uint64_t kHizAddress = 0x0000100000400000ull;
constexpr std::uint32_t kClearDepth = 0x3F800000;

using HizRun = test::DepthRun<CommandSpaceBlock>;

std::uint32_t Field(std::uint32_t word, unsigned high, unsigned low)
{
    // The one is 64 bits wide so that a field of all 32 bits doesn't shift past the type's width.
    return static_cast<std::uint32_t>((word >> low) & ((std::uint64_t{1} << (high - low + 1)) - 1));
}

// A 100 x 60 depth array of 2 mips and 3 slices, and its HiZ surface.
test::LayoutShape DepthShape()
{
    // highestMip is an index, so 1 means two mips. The pitches reappear encoded: 512 bytes as 511,
    // 64 rows as 64 / 4 = 16.
    return {.type = 2, .width = 100, .height = 60, .highestMip = 1, .arraySize = 3, .rowPitch = 512, .qpitchRows = 64,
            .mipTailFirst = 5};
}

struct Layouts {
    std::unique_ptr<test::FakeLayoutObject> depth;
    std::unique_ptr<test::FakeLayoutObject> hiz;
};

Layouts MakeLayouts(const test::LayoutShape& shape)
{
    Layouts l{test::MakeLayout(shape), test::MakeLayout({.rowPitch = 256, .qpitchRows = 32})};
    // The third entry lies beyond highestMip, so a record with its size would mean the walk ran
    // too far. The depths matter only to a 3D layout.
    l.depth->mipWidths = {100, 50, 25};
    l.depth->mipHeights = {60, 30, 15};
    l.depth->mipDepths = {4, 2, 1};
    return l;
}

HizOpDescription HizOp(const Layouts& l, std::uint32_t operation = 2)
{
    HizOpDescription op;
    op.postSyncAddress = kScratch;
    op.hizLayout = l.hiz.get();
    op.depthLayout = l.depth.get();
    op.depthAddress = kDepthAddress;
    op.hizAddress = kHizAddress;
    op.operation = operation;
    op.clearDepth = kClearDepth;
    op.depthFormat = 1;
    return op;
}

// Can be called again on the same run: the block and the areas are made anew, while the client
// object is kept.
void RunHiz(HizRun& run, const HizOpDescription& op)
{
    run.Run([&](CommandSpaceBlock& b) { return CalcHizOpSize(op, b); },
            [&](const BlitAreas& a, LayoutClient& c) { return EncodeHizOp(op, a.PieceMemory(), c); });
}

// Mip, slice, the slices left after it (DW5) and the view extent (DW7) of each record.
struct RecordSlice {
    std::uint32_t mip;
    std::uint32_t slice;
    std::uint32_t left;
    std::uint32_t extent;
};

void ExpectRecords(const HizRun& run, const std::vector<RecordSlice>& want)
{
    const auto records = run.Groups("DepthBuffer");
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_EQ(records.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(records[i].size(), 3u);
        const auto& depth = records[i][0].dwords;
        EXPECT_EQ(Field(depth[4], 3, 0), want[i].mip);
        EXPECT_EQ(Field(depth[5], 31, 21), want[i].left);
        EXPECT_EQ(Field(depth[5], 20, 10), want[i].slice);
        EXPECT_EQ(Field(depth[7], 31, 21), want[i].extent);
    }
}

TEST(HizOp, TwoMipsOfThreeSlicesWriteSixRecords)
{
    const Layouts l = MakeLayouts(DepthShape());
    HizRun run;
    RunHiz(run, HizOp(l));
    ASSERT_EQ(run.sized, 1u);
    EXPECT_EQ(run.block.stateCommandBytes, 56u);
    EXPECT_EQ(run.block.pixelCommandBytes, 40u);
    // Two mips of three slices, 76 bytes each: DepthBuffer 32, HizOp 20, Flush 24.
    EXPECT_EQ(run.block.drawCommandBytes, 6 * 76u);
    EXPECT_EQ(run.block.tailCommandBytes, 28u);
    ASSERT_EQ(run.encoded, 1u);
    const BlitAreas& areas = *run.areas;
    EXPECT_EQ(areas.DamagedGuards(), "none");

    EXPECT_EQ(areas.PieceNames(0), (Names{"Windower", "PixelShader"}));
    EXPECT_EQ(areas.PiecePackets(0)[1].dwords[6], 0x1F800000u) << "no dispatch, 64 threads";
    EXPECT_EQ(areas.PieceNames(1), (Names{"ClearParams", "HierarchicalDepthBuffer", "Multisample"}));
    const auto depthState = areas.PiecePackets(1);
    EXPECT_EQ(depthState[0].dwords[1], kClearDepth);
    EXPECT_EQ(depthState[1].dwords[1], run.client.usagePolicy << 25 | 255u);
    EXPECT_EQ(CanonicalDwords(depthState[1].dwords[2], depthState[1].dwords[3]), kHizAddress);
    EXPECT_EQ(depthState[1].dwords[4], 8u);
    EXPECT_EQ(Field(depthState[2].dwords[1], 3, 1), 0u);
    // The order of the two queries is part of the expectation, not just their values.
    EXPECT_EQ(run.client.usagesAsked, (std::vector<std::uint32_t>{43, 31}));

    // Slices run inside mips, and both counts start over with each mip.
    ExpectRecords(run, {{0, 0, 2, 2}, {0, 1, 1, 1}, {0, 2, 0, 0}, {1, 0, 2, 2}, {1, 1, 1, 1}, {1, 2, 0, 0}});
    const auto records = run.Groups("DepthBuffer");
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t mip = static_cast<std::uint32_t>(i / 3);
        const auto& depth = records[i][0].dwords;
        EXPECT_EQ(depth[1], 1u << 29 | 1u << 28 | 1u << 22 | 1u << 18 | 511u);
        EXPECT_EQ(CanonicalDwords(depth[2], depth[3]), kDepthAddress);
        // Every record describes level 0, and the mip number in the low four bits picks the level.
        // 100 rounds up to 104 and is stored as 103, while the height of 60 is stored as 59
        // without rounding.
        EXPECT_EQ(depth[4] & ~0xFu, 59u << 18 | 103u << 4) << "level 0, the width rounded up to 8";
        EXPECT_EQ(Field(depth[5], 6, 0), run.client.usagePolicy);
        EXPECT_EQ(depth[6], 5u << 26);
        EXPECT_EQ(Field(depth[7], 14, 0), 16u);
        const auto& hz = records[i][1].dwords;
        EXPECT_EQ(records[i][1].Name(), "HizOp");
        EXPECT_EQ(hz[1], 1u << 27);
        EXPECT_EQ(hz[2], 0u);
        // The rectangle does follow the mip, again with only the width rounded up to 8: 50 becomes
        // 56 and 30 stays.
        EXPECT_EQ(hz[3], mip == 0 ? (60u << 16 | 104u) : (30u << 16 | 56u));
        EXPECT_EQ(hz[4], 0x1u);
        const auto& flush = records[i][2].dwords;
        EXPECT_EQ(flush[1], 0x1004000u);
        EXPECT_EQ(CanonicalDwords(flush[2], flush[3]), kScratch) << "48 bits";
        EXPECT_EQ(flush[4], 0u);
        EXPECT_EQ(flush[5], 0u);
    }
    EXPECT_EQ(areas.PieceNames(3), (Names{"Windower", "HizOp"}));
    // The tail ends with a HizOp that has no operation bit set.
    EXPECT_EQ(areas.PiecePackets(3)[1].dwords[1], 0u);
}

TEST(HizOp, OperationsSelectTheirResolve)
{
    struct Case {
        std::uint32_t operation;
        std::uint32_t bits;
    };
    // The command list may add 4, which selects neither.
    for (const Case c : {Case{1, 1u << 28}, Case{2, 1u << 27}, Case{5, 0}, Case{6, 0}}) {
        SCOPED_TRACE(c.operation);
        test::LayoutShape shape = DepthShape();
        shape.sampleCount = 4;
        const Layouts l = MakeLayouts(shape);
        HizRun run;
        RunHiz(run, HizOp(l, c.operation));
        ASSERT_EQ(run.encoded, 1u);
        for (const auto& hz : test::PacketsNamed(*run.areas, 2, "HizOp")) {
            EXPECT_EQ(hz.dwords[1], c.bits | 2u << 13);
            EXPECT_EQ(hz.dwords[4], 0xFu);
        }
        EXPECT_EQ(Field(run.areas->PiecePackets(1)[2].dwords[1], 3, 1), 2u);
    }
}

TEST(HizOp, A3DLayoutWalksTheDepthOfEachMip)
{
    test::LayoutShape shape = DepthShape();
    shape.type = 3;
    shape.depth = 4;
    shape.arraySize = 1;
    const Layouts l = MakeLayouts(shape);
    HizRun run;
    RunHiz(run, HizOp(l));
    EXPECT_EQ(run.block.drawCommandBytes, 6 * 76u);
    ASSERT_EQ(run.encoded, 1u);
    // A 3D layout has as many records per mip as that mip is deep, 4 and then 2. DW5 keeps level
    // 0's depth minus one, 3, throughout, while DW7 counts down within the mip.
    ExpectRecords(run, {{0, 0, 3, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {0, 3, 3, 0}, {1, 0, 3, 1}, {1, 1, 3, 0}});
    EXPECT_EQ(Field(run.Groups("DepthBuffer")[0][0].dwords[1], 31, 29), 7u);

    shape = DepthShape();
    shape.type = 4;
    const Layouts cube = MakeLayouts(shape);
    RunHiz(run, HizOp(cube));
    ASSERT_EQ(run.encoded, 1u);
    // A cube counts its slices like an array, three per mip, but DW7's 11-bit extent has all its
    // bits set, 2047, in each record.
    ExpectRecords(run, {{0, 0, 2, 2047}, {0, 1, 1, 2047}, {0, 2, 0, 2047}, {1, 0, 2, 2047}, {1, 1, 1, 2047},
                        {1, 2, 0, 2047}});
    EXPECT_EQ(Field(run.Groups("DepthBuffer")[0][0].dwords[1], 31, 29), 3u);
}

TEST(HizOp, ARangeRecordsItsSubresourcesWithinTheLayout)
{
    const Layouts l = MakeLayouts(DepthShape());
    HizOpDescription op = HizOp(l);
    op.hasRange = 1;
    op.firstMip = 1;
    op.mipCount = 1;
    op.firstSlice = 2;
    op.sliceCount = 1;
    HizRun run;
    RunHiz(run, op);
    ASSERT_EQ(run.encoded, 1u);
    ExpectRecords(run, {{1, 2, 0, 0}});

    // Mips and slices beyond the layout's do not exist: a range running past them stops at them.
    op.firstMip = 1;
    // Added to a first index of 1 in 32 bits, this count wraps to 0, so a plain first + count end
    // would give an empty range. The expected result is mip 1 with slices 1 and 2.
    op.mipCount = 0xFFFFFFFF;
    op.firstSlice = 1;
    op.sliceCount = 0xFFFFFFFF;
    RunHiz(run, op);
    EXPECT_EQ(run.block.drawCommandBytes, 2 * 76u);
    ASSERT_EQ(run.encoded, 1u);
    ExpectRecords(run, {{1, 1, 1, 1}, {1, 2, 0, 0}});
}

TEST(HizOp, APresetBaseAddressTakesItsOwnCachePolicies)
{
    test::LayoutShape shape = DepthShape();
    shape.presetAddress = 0x0000200000000000ull;
    const Layouts l = MakeLayouts(shape);
    HizRun run;
    RunHiz(run, HizOp(l));
    ASSERT_EQ(run.encoded, 1u);
    // The same two queries for a layout without a preset address ask for 43 and 31.
    EXPECT_EQ(run.client.usagesAsked, (std::vector<std::uint32_t>{67, 66}));
}

TEST(HizOp, RefusesWithoutItsPieces)
{
    const Layouts l = MakeLayouts(DepthShape());
    const HizOpDescription op = HizOp(l);
    for (const unsigned missing : {1u, 2u, 3u}) {
        SCOPED_TRACE(missing);
        HizRun run;
        run.Run([&](CommandSpaceBlock& b) { return CalcHizOpSize(op, b); },
                [&](const BlitAreas& a, LayoutClient& c) {
                    CommandPieceMemory memory = a.PieceMemory();
                    // Changes only the encoder's copy of the memory record; the area itself
                    // exists, so NothingWritten can check that the other pieces were left alone
                    // too.
                    memory.commandPieces[missing] = nullptr;
                    return EncodeHizOp(op, memory, c);
                });
        EXPECT_EQ(run.encoded, 0u);
        EXPECT_TRUE(test::NothingWritten(*run.areas));
    }

    // Piece 0 is optional.
    HizRun run;
    run.Run([&](CommandSpaceBlock& b) { return CalcHizOpSize(op, b); },
            [&](const BlitAreas& a, LayoutClient& c) {
                CommandPieceMemory memory = a.PieceMemory();
                memory.commandPieces[0] = nullptr;
                return EncodeHizOp(op, memory, c);
            });
    EXPECT_EQ(run.encoded, 1u);
    const auto dw = run.areas->ReadDwords(BlitAreas::CommandPieces);
    EXPECT_EQ(dw[0], 0xCDCDCDCDu);
    // Piece 1 keeps its place at dword 14 when piece 0 is skipped, and piece 0's 56 bytes keep
    // their fill.
    EXPECT_EQ(dw[56 / 4], 0x78040001u);

    // Without its layouts there is nothing to walk.
    HizOpDescription noLayout = op;
    noLayout.depthLayout = nullptr;
    // Nonzero at the start, so the zero draw size below shows that the calculator clears the block
    // when it refuses.
    CommandSpaceBlock block{1, 2, 3, 4};
    EXPECT_EQ(CalcHizOpSize(noLayout, block), 0u);
    EXPECT_EQ(block.drawCommandBytes, 0u);
}

}  // namespace
