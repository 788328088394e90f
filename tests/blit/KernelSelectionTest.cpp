/*
 * Checks how fills, copies and resolves choose a blit kernel and how the chosen id turns into
 * reserved space. A test sets a dispatch width and at times a starting id; a selector replaces the
 * id when one of its rules matches and leaves it alone otherwise, which the values 77 and 999 make
 * visible. The fill and copy selectors also store the kernel's code size. FinishSpaceBlock runs
 * last: it adds the operation's own sizes, or zeroes the block when a required kernel has no code
 * or the total passes 32 bits.
 */
#include "BlitDoubles.h"

#include "blit/BlitKernelTable.h"
#include "blit/KernelSelection.h"
#include "blit/SpaceRules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace VANTO;
namespace F = SurfaceFields;

SurfaceState Target(bool tiled, bool multisampled)
{
    SurfaceState s{};
    InitNullSurfaceState(s);
    SetSurfaceField(s, F::TileMode, tiled ? 3 : 0);
    SetSurfaceField(s, F::SampleCountCode, multisampled ? 2 : 0);
    return s;
}

// Comparing the bytes also covers fields added to the block later. kZero is static, so its padding
// is zero too.
bool IsZero(const CopySpaceBlock& block)
{
    static const CopySpaceBlock kZero{};
    return std::memcmp(&block, &kZero, sizeof block) == 0;
}

// What a fill's calculator asks for besides the kernel.
SpaceNeeds FillNeeds()
{
    // These sizes add up to 1380 bytes, far below the 32-bit limit, so a block built from them is
    // zeroed only for its kernel or for a size the test raises.
    SpaceNeeds n;
    n.stateCommandBytes = 720;
    n.pixelCommandBytes = 96;
    n.drawCommandBytes = 112;
    n.tailCommandBytes = 4;
    n.bindingTableBytes = 32;
    n.dynamicStateBytes = 256;
    n.surfaceStateBytes = 64;
    n.vertexDataBytes = 96;
    return n;
}

TEST(FillKernel, ChosenByDispatchWidthAndTargetTiling)
{
    struct Case {
        std::uint32_t width;
        bool tiled, multisampled;
        std::uint32_t preset, id;
    };
    // Ids 0, 1 and 2 run 8, 16 and 32 pixels on tiled targets, and 3, 4 and 6 do so on linear
    // ones. Width 3 takes the first of each, 0 and 1 the last, and the other widths here the
    // middle: width 7 on a tiled target gives 1.
    const Case cases[] = {
        {2, true, false, 0, 1},   {2, false, false, 0, 4}, {1, true, false, 0, 2},  {1, false, false, 0, 6},
        {0, true, false, 0, 2},   {0, false, false, 0, 6}, {3, true, false, 0, 0},  {3, false, false, 0, 3},
        {7, true, true, 0, 1},    {4, false, false, 0, 4},
        {0, false, true, 77, 77},   // a multisampled target at width 0 keeps the caller's id
        {1, false, true, 77, 6},
    };
    for (const Case& c : cases) {
        CopySpaceBlock block{};
        block.dispatchWidth = c.width;
        block.kernelId = c.preset;
        SelectFillKernel(Target(c.tiled, c.multisampled), block);
        EXPECT_EQ(block.kernelId, c.id) << c.width << " " << c.tiled;
        EXPECT_EQ(block.kernelCodeBytes, BlitKernelCodeSize(c.id)) << c.width << " " << c.tiled;
    }
}

TEST(FinishSpaceBlock, KeepsABlockWhoseKernelHasCode)
{
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    SelectFillKernel(Target(true, false), block);
    FinishSpaceBlock(block, FillNeeds(), BlitKernelUse::Required);
    EXPECT_EQ(block.kernelId, 1u);
    EXPECT_EQ(block.kernelCodeBytes, 64u);
    EXPECT_EQ(block.stateCommandBytes, 720u);
    EXPECT_EQ(block.vertexDataBytes, 96u);
    EXPECT_EQ(block.dispatchWidth, 2u);
}

// A kernel that has no code would dispatch nothing: the block is zeroed, so nothing is recorded.
TEST(FinishSpaceBlock, ZeroesABlockWhoseKernelHasNoCode)
{
    struct Case {
        std::uint32_t width;
        bool tiled, multisampled;
    };
    // Widths 0 and 1 on a tiled target give id 2, width 3 gives id 0 and the last case stays at 0;
    // neither id has code.
    for (const Case c : {Case{0, true, false}, Case{1, true, false}, Case{3, true, false},
                         Case{0, false, true}}) {   // the last keeps the caller's id 0
        CopySpaceBlock block{};
        block.dispatchWidth = c.width;
        SelectFillKernel(Target(c.tiled, c.multisampled), block);
        FinishSpaceBlock(block, FillNeeds(), BlitKernelUse::Required);
        EXPECT_TRUE(IsZero(block)) << c.width;
    }
    for (const std::uint32_t id : {32u, 67u, 362u, 5u}) {   // code of size 0, empty, out of range, no record
        CopySpaceBlock block{};
        block.kernelId = id;
        FinishSpaceBlock(block, FillNeeds(), BlitKernelUse::Required);
        EXPECT_TRUE(IsZero(block)) << id;
    }
}

TEST(FinishSpaceBlock, OperationsWithoutAKernelKeepIdZero)
{
    CopySpaceBlock block{};
    // Id 0 has no code either, so with Required this same block would be zeroed.
    FinishSpaceBlock(block, FillNeeds(), BlitKernelUse::None);
    EXPECT_EQ(block.stateCommandBytes, 720u);
    EXPECT_EQ(block.kernelId, 0u);
    EXPECT_EQ(block.kernelCodeBytes, 0u);
}

// Sizes that do not fit 32 bits, summed in 64, record nothing instead of a wrapped reservation.
TEST(FinishSpaceBlock, ZeroesABlockLargerThan32Bits)
{
    SpaceNeeds huge = FillNeeds();
    // 112 * 0x4000000 is 0x1C0000000. The ull suffix keeps the product in 64 bits; in 32 it would
    // wrap to 0xC0000000 and pass for a valid size.
    huge.drawCommandBytes = 112ull * 0x4000000;   // one field too large alone
    SpaceNeeds sum = FillNeeds();
    // Twice 0x80000000 is exactly 2^32. A 32-bit sum would drop both and leave 1220 bytes plus the
    // 128 of kernel 4, which looks like a normal block.
    sum.surfaceStateBytes = 0x80000000u;
    sum.vertexDataBytes = 0x80000000u;   // each fits, the sum does not
    for (const SpaceNeeds& n : {huge, sum}) {
        CopySpaceBlock block{};
        block.kernelId = 4;
        FinishSpaceBlock(block, n, BlitKernelUse::Required);
        EXPECT_TRUE(IsZero(block));

        CommandSpaceBlock pieces{};
        SpaceNeeds commands{};
        commands.drawCommandBytes = n.drawCommandBytes + n.surfaceStateBytes;
        commands.tailCommandBytes = n.vertexDataBytes;
        FinishSpaceBlock(pieces, commands);
        EXPECT_EQ(pieces.drawCommandBytes, 0u);
        EXPECT_EQ(pieces.tailCommandBytes, 0u);

        DepthClearSpaceBlock depth{};
        SpaceNeeds depthNeeds{};
        // 688 fits by itself; that it ends as 0 shows the whole block is dropped and not just the
        // field that is too large.
        depthNeeds.stateCommandBytes = 688;
        depthNeeds.dynamicStateBytes = n.surfaceStateBytes;
        depthNeeds.vertexDataBytes = n.vertexDataBytes + n.drawCommandBytes;
        FinishSpaceBlock(depth, depthNeeds);
        EXPECT_EQ(depth.stateCommandBytes, 0u);
    }

    // The largest total that fits is kept.
    SpaceNeeds edge{};
    // The kernel's code counts towards the total: this size plus 16 pixel bytes plus 64 for kernel
    // 1 is exactly 0xFFFFFFFF. One byte more would no longer fit.
    edge.stateCommandBytes = 0xFFFFFFFFull - 64 - 16;
    edge.pixelCommandBytes = 16;
    CopySpaceBlock block{};
    block.kernelId = 1;
    FinishSpaceBlock(block, edge, BlitKernelUse::Required);
    EXPECT_EQ(block.stateCommandBytes, 0xFFFFFFFFu - 80);
    EXPECT_EQ(block.kernelCodeBytes, 64u);
}

TEST(FinishSpaceBlock, ShortFormsStoreTheirOwnFields)
{
    SpaceNeeds n = FillNeeds();
    DepthClearSpaceBlock depth{};
    FinishSpaceBlock(depth, n);
    EXPECT_EQ(depth.stateCommandBytes, 720u);
    EXPECT_EQ(depth.tailCommandBytes, 4u);
    EXPECT_EQ(depth.dynamicStateBytes, 256u);
    EXPECT_EQ(depth.vertexDataBytes, 96u);
    CommandSpaceBlock pieces{};
    FinishSpaceBlock(pieces, n);
    EXPECT_EQ(pieces.pixelCommandBytes, 96u);
    EXPECT_EQ(pieces.drawCommandBytes, 112u);
}

TEST(ResolveKernel, IdsByTableSamplesModeAndWidth)
{
    enum class Table { General, MinMax, Depth24 };
    struct Case {
        Table table;
        std::uint32_t samples, mode;
        bool aux;
        std::uint32_t width;
        bool variant;
        std::uint32_t id;   // 999: left as it was
    };
    using namespace BlitDispatch;
    // The General ids follow 36, plus 48 with aux, plus 16 * mode, plus 4 for each doubling of the
    // samples above 2, plus 0, 1 or 3 for 8, 16 or 32 pixels. For 8 samples, mode 2 and Simd16
    // that is 36 + 32 + 8 + 1 = 77, and aux makes it 125. The variant row gives 130 where the sum
    // is 129.
    const Case cases[] = {
        {Table::General, 8, 2, false, Simd16, false, 77},
        {Table::General, 8, 2, true, Simd16, false, 125},
        {Table::General, 2, 0, false, Simd8, false, 36},
        {Table::General, 4, 0, false, Simd32, false, 43},
        {Table::General, 16, 1, false, Simd32, false, 67},   // an id without code
        {Table::General, 16, 2, true, Simd16, true, 130},
        {Table::General, 1, 0, false, Simd16, false, 999},
        {Table::General, 3, 0, false, Simd16, false, 999},
        {Table::General, 2, 3, false, Simd16, false, 999},
        {Table::General, 2, 0, false, 0, false, 999},
        {Table::General, 2, 0, false, 4, false, 999},
        {Table::MinMax, 4, 1, false, Simd16, false, 153},
        {Table::MinMax, 2, 2, false, Simd8, false, 132},
        {Table::MinMax, 16, 2, false, Simd32, false, 147},
        {Table::MinMax, 2, 0, false, Simd16, false, 999},
        {Table::Depth24, 2, 0, false, Simd8, false, 164},
        {Table::Depth24, 16, 2, false, Simd32, false, 211},
        {Table::Depth24, 8, 1, false, Simd16, false, 189},
        {Table::Depth24, 8, 3, false, Simd16, false, 999},
    };
    for (const Case& c : cases) {
        std::uint32_t id = 999;
        switch (c.table) {
        case Table::General:
            SelectResolveKernel(c.samples, c.mode, c.aux, c.width, id, c.variant);
            break;
        case Table::MinMax:
            // Here mode 2 starts at 132 and mode 1 at 148, while mode 0 matches nothing: 4 samples
            // in mode 1 at Simd16 give 148 + 4 + 1 = 153.
            SelectResolveKernelMinMax(c.samples, c.mode, c.width, id, c.variant);
            break;
        case Table::Depth24:
            // The same steps as General but from 164 and without aux: 16 samples, mode 2 and
            // Simd32 give 164 + 32 + 12 + 3 = 211.
            SelectResolveKernelDepth24(c.samples, c.mode, c.width, id, c.variant);
            break;
        }
        EXPECT_EQ(id, c.id) << static_cast<int>(c.table) << " " << c.samples << " " << c.mode << " " << c.width;
    }
}

class CopyKernel : public testing::Test {
protected:
    // The width is fixed at 2, so the ids differ by layouts, footprints and flags alone.
    std::uint32_t Select(const CopyParams& op)
    {
        CopySpaceBlock block{};
        block.dispatchWidth = 2;
        EXPECT_EQ(SelectCopyKernel(op, block), 1u);
        EXPECT_EQ(block.kernelCodeBytes, BlitKernelCodeSize(block.kernelId));
        return block.kernelId;
    }

    test::LayoutShape standardTiled3D{.type = 3, .flags3 = 0x80 | 0x100, .standardTiling = true};
};

TEST_F(CopyKernel, StandardTiledSourceComesFirst)
{
    const auto src = test::MakeLayout(standardTiled3D);
    const auto dst = test::MakeLayout({});
    CopyParams op{};
    op.src = src.get();
    op.dst = dst.get();
    // Depth would lead to 227 by itself, so 213 shows that the standard tiling is tested first.
    op.copyFlags = CopyFlag::Depth;
    EXPECT_EQ(Select(op), 213u);

    test::LayoutShape plain = standardTiled3D;
    plain.standardTiling = false;
    const auto notStandard = test::MakeLayout(plain);
    op.src = notStandard.get();
    EXPECT_EQ(Select(op), 227u);
}

TEST_F(CopyKernel, SampleCountAndBufferRegions)
{
    const auto single = test::MakeLayout({});
    const auto multi = test::MakeLayout({.sampleCount = 4});
    const auto buffer = test::MakeLayout({.type = 6});
    const CopyFootprint footprint{};
    CopyParams op{};
    op.src = single.get();
    op.dst = single.get();
    EXPECT_EQ(Select(op), 11u);
    op.dst = multi.get();
    EXPECT_EQ(Select(op), 22u);
    op.singleSampleKernel = true;
    EXPECT_EQ(Select(op), 11u);

    // Resetting op clears singleSampleKernel, which would otherwise carry over. Id 18 needs
    // Region, a buffer source and no footprint on either side; the checks after it break one of
    // these at a time.
    op = {};
    op.src = buffer.get();
    op.dst = buffer.get();
    op.copyFlags = CopyFlag::Region;
    EXPECT_EQ(Select(op), 18u);
    op.srcFootprint = &footprint;
    EXPECT_EQ(Select(op), 11u);
    op.srcFootprint = nullptr;
    op.dstFootprint = &footprint;
    EXPECT_EQ(Select(op), 11u);
    op.dstFootprint = nullptr;
    op.copyFlags = CopyFlag::BufferRegion;
    EXPECT_EQ(Select(op), 11u);
    op.copyFlags = CopyFlag::Region;
    op.src = single.get();
    EXPECT_EQ(Select(op), 11u);
}

TEST_F(CopyKernel, StandardTiledCopyNeedsAVolumeYTilingAndPlatformSupport)
{
    struct Case {
        std::uint32_t type, flags3;
        bool standardTiling;
        std::uint32_t footprintDepth;   // 0: no footprint
        bool expected;
    };
    // Bit 0x80 must be set with 0x100 or 0x200, and neither 0x20 nor 0x40 may be: 0x180 passes,
    // 0x1C0 fails. Type 2 qualifies only through a footprint deeper than 1.
    const Case cases[] = {
        {3, 0x180, true, 0, true},  {3, 0x280, true, 0, true},   {3, 0x380, true, 0, true},
        {2, 0x180, true, 0, false}, {2, 0x180, true, 2, true},   {2, 0x180, true, 1, false},
        {3, 0x180, false, 0, false}, {3, 0x080, true, 0, false}, {3, 0x1C0, true, 0, false},
        {3, 0x1A0, true, 0, false},  {3, 0x100, true, 0, false},
    };
    for (const Case& c : cases) {
        const auto layout =
            test::MakeLayout({.type = c.type, .flags3 = c.flags3, .standardTiling = c.standardTiling});
        CopyFootprint footprint{};
        footprint.depth = c.footprintDepth;
        EXPECT_EQ(IsStandardTiledCopy(layout.get(), c.footprintDepth != 0 ? &footprint : nullptr), c.expected)
            << c.type << " " << std::hex << c.flags3 << " " << c.standardTiling << " " << c.footprintDepth;
    }
    EXPECT_FALSE(IsStandardTiledCopy(nullptr, nullptr));
}

}  // namespace
