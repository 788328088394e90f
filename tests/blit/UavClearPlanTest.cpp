/*
 * Checks the arithmetic that decides how a UAV clear writes its target, without encoding a
 * command: whether elements are merged into a wider format, and whether a buffer is cut into
 * two-dimensional pieces. The buffer tests send a surface state through PlanOf and compare the
 * fields of the resulting plan, while the last test calls ChooseWideWriteFormat on a plan filled
 * by hand. Piece widths count elements of the format actually written, so a widening result also
 * changes the expected pieces.
 */
#include "ClearSurfaces.h"

#include "blit/UavClearPlan.h"

#include <gtest/gtest.h>

namespace {

using namespace VANTO;

constexpr std::uint64_t kAligned = 0x0000200000000000ull;
// 64 bytes past a 4 KB boundary, which rules out splitting and lets the widening cases be checked
// on their own.
constexpr std::uint64_t kUnaligned = kAligned + 0x40;

// Each call starts from a newly constructed plan, so nothing carries over between cases. Null
// rects with count 0 ask for a clear of the whole view.
UavClearPlan PlanOf(const SurfaceState& view, const BlitRect* rects = nullptr, std::uint32_t count = 0)
{
    UavClearPlan plan;
    BuildUavClearPlan(plan, view, rects, count);
    return plan;
}

TEST(UavClearPlan, WidensRawAndR32UintBuffersWhoseCountAllows)
{
    // The dword count picks the format: 4096 bytes are 1024 dwords, divisible by four, giving 256
    // elements of 16 bytes. 4104 bytes are 1026 dwords, divisible by two only, giving 513 elements
    // of 8 bytes. An odd count such as 1025 or 999 keeps the view's own format and scale 1. The
    // R32_FLOAT row shows that writeFormat and wideCount mean nothing by themselves: they read
    // 0x002 and 0 there while useWide is false.
    const struct {
        const char* what;
        SurfaceState view;
        bool wide;
        std::uint32_t writeFormat, scale, wideCount, bytes;
    } cases[] = {
        {"RAW 4096 bytes", test::RawBufferSurface(4096, kUnaligned), true, 0x002, 4, 256, 16},
        {"RAW 4100 bytes", test::RawBufferSurface(4100, kUnaligned), false, 0x1FF, 1, 1025, 4},
        {"RAW 4104 bytes", test::RawBufferSurface(4104, kUnaligned), true, 0x083, 2, 513, 8},
        {"R32_UINT 1000", test::BufferSurface(0x0D7, 1000, 4, kUnaligned), true, 0x002, 4, 250, 16},
        {"R32_UINT 999", test::BufferSurface(0x0D7, 999, 4, kUnaligned), false, 0x0D7, 1, 999, 4},
        {"R32_FLOAT is not widened", test::BufferSurface(0x0D8, 1000, 4, kUnaligned), false, 0x002, 1, 0, 1},
    };
    for (const auto& c : cases) {
        const UavClearPlan plan = PlanOf(c.view);
        EXPECT_EQ(plan.useWide, c.wide) << c.what;
        EXPECT_EQ(plan.writeFormat, c.writeFormat) << c.what;
        EXPECT_EQ(plan.scale, c.scale) << c.what;
        EXPECT_EQ(plan.wideCount, c.wideCount) << c.what;
        EXPECT_EQ(plan.bytesPerElement, c.bytes) << c.what;
        EXPECT_FALSE(plan.split) << c.what;
    }
    const UavClearPlan raw = PlanOf(test::RawBufferSurface(4096, kUnaligned));
    EXPECT_EQ(raw.componentCount, 1u);
    EXPECT_EQ(raw.bitsPerElement, 32u);
    EXPECT_EQ(raw.elementCount, 1024u);
    EXPECT_TRUE(PlanOf(test::BufferSurface(0x0D7, 8, 4, 0)).isUnsigned);
}

TEST(UavClearPlan, WithRectanglesNothingIsWidenedOrSplit)
{
    const BlitRect rect{0, 0, 1024, 1};
    // Both views are 4 MiB on an aligned base, a size and base at which a RAW view without
    // rectangles is widened and split, so the rectangle alone makes the difference.
    for (const SurfaceState& view : {test::RawBufferSurface(4 << 20, kAligned), test::BufferSurface(0x0D7, 1 << 20, 4, kAligned)}) {
        const UavClearPlan plan = PlanOf(view, &rect, 1);
        EXPECT_FALSE(plan.useWide);
        EXPECT_FALSE(plan.split);
        EXPECT_EQ(plan.pieceCount, 0u);
    }
}

TEST(UavClearPlan, SplitsAlignedBuffersIntoUpToThreePieces)
{
    // 1,000,000 dwords through R32G32B32A32_UINT: a 32-row block 4096 wide, a 32-row band, a row.
    UavClearPlan plan = PlanOf(test::RawBufferSurface(4000000, kAligned));
    ASSERT_TRUE(plan.split);
    ASSERT_EQ(plan.pieceCount, 3u);
    // 4,000,000 bytes are 250,000 elements of 16 bytes, or 61 full rows of 4096, cut down to a
    // multiple of 32 rows: 32. That leaves 118,928 elements; over 32 rows this is 3716 each, cut
    // to 3712 so that a row is a multiple of 128 bytes. The last 144 elements form the linear row.
    const UavClearPiece want[] = {{4096, 32, 65536, true}, {3712, 32, 59392, true}, {144, 1, 2304, false}};
    std::uint64_t bytes = 0;
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(plan.pieces[i].width, want[i].width) << i;
        EXPECT_EQ(plan.pieces[i].height, want[i].height) << i;
        EXPECT_EQ(plan.pieces[i].rowBytes, want[i].rowBytes) << i;
        EXPECT_EQ(plan.pieces[i].tiled, want[i].tiled) << i;
        bytes += std::uint64_t{plan.pieces[i].rowBytes} * plan.pieces[i].height;
    }
    EXPECT_EQ(bytes, 4000000u) << "the pieces cover the buffer exactly";

    // 4 MiB: one block of 4096 x 64.
    plan = PlanOf(test::RawBufferSurface(4 << 20, kAligned));
    ASSERT_EQ(plan.pieceCount, 1u);
    EXPECT_EQ(plan.pieces[0].width, 4096u);
    EXPECT_EQ(plan.pieces[0].height, 64u);
    EXPECT_EQ(plan.pieces[0].rowBytes, 65536u);

    // Below the threshold (32 rows of 128 bytes, here 1024 dwords) nothing is split.
    EXPECT_FALSE(PlanOf(test::RawBufferSurface(4092, kAligned)).split);
    EXPECT_TRUE(PlanOf(test::RawBufferSurface(4096, kAligned)).split);
}

TEST(UavClearPlan, AnUnwidenedRawBufferIsSplitInDwords)
{
    // 4 MiB + 4 bytes: an odd dword count, so written as R32_UINT, four bytes an element (the pitch
    // field of a RAW view says nothing about its elements). The pieces cover the buffer exactly.
    const UavClearPlan plan = PlanOf(test::RawBufferSurface((4 << 20) + 4, kAligned));
    EXPECT_FALSE(plan.useWide);
    ASSERT_TRUE(plan.split);
    ASSERT_EQ(plan.pieceCount, 2u);
    EXPECT_EQ(plan.bytesPerElement, 4u);
    // 65536 bytes a row at 4 bytes an element make 16384 elements, and 64 such rows hold 1,048,576
    // of the 1,048,577 dwords. The second piece is the one left over.
    EXPECT_EQ(plan.pieces[0].width, 16384u);
    EXPECT_EQ(plan.pieces[0].height, 64u);
    EXPECT_EQ(plan.pieces[0].rowBytes, 65536u);
    EXPECT_EQ(plan.pieces[1].width, 1u);
    EXPECT_EQ(plan.pieces[1].rowBytes, 4u);
}

TEST(UavClearPlan, SplitNeedsAnAlignedBaseAndASuitablePitch)
{
    // The last two rows differ only in their base: 0x1000 keeps the 4 KB alignment and 0x800
    // breaks it.
    const struct {
        std::uint32_t format, pitch;
        std::uint64_t base;
        bool split;
    } cases[] = {
        {0x000, 16, kAligned, true},        // R32G32B32A32_FLOAT
        {0x040, 12, kAligned, false},       // R32G32B32_FLOAT: 12 does not divide 128
        {0x0C7, 4, kAligned + 0x1000, true},
        {0x0C7, 4, kAligned + 0x800, false},
    };
    for (const auto& c : cases) {
        const UavClearPlan plan = PlanOf(test::BufferSurface(c.format, 1 << 20, c.pitch, c.base));
        EXPECT_EQ(plan.split, c.split) << c.format << " " << c.pitch;
        if (plan.split) {
            EXPECT_EQ(plan.bytesPerElement, c.pitch);
        }
    }
    // Too many elements to split.
    EXPECT_FALSE(PlanOf(test::BufferSurface(0x0C7, 0x10000000, 4, kAligned)).split);
}

TEST(UavClearPlan, ChoosesTheWriteFormatOfA2DSurfaceByItsAlignedWidth)
{
    UavClearPlan plan;
    plan.surfaceType = 1;
    plan.bitsPerElement = 32;
    plan.elementCount = 64;
    // 64 wide with alignment 4: 32 halved rounds to 32, and 64 / 4 / 2 = 8 rounds to 8 (x 4 = 32).
    ChooseWideWriteFormat(plan, test::TextureSurface({.width = 64}));
    EXPECT_TRUE(plan.useWide);
    EXPECT_EQ(plan.writeFormat, 0x002u);
    // 20 wide: 10 rounds to 12, but 20 / 4 / 2 = 2 rounds to 4 (x 4 = 16); 20 / 2 / 2 = 5 rounds to 8
    // (x 2 = 16): no candidate fits.
    plan.elementCount = 20;
    // Set before the call so that the test fails if the function merely leaves the flag alone when
    // no format fits. It has to clear it and put scale and wideCount back to the unwidened values.
    plan.useWide = true;
    ChooseWideWriteFormat(plan, test::TextureSurface({.width = 20}));
    EXPECT_FALSE(plan.useWide);
    EXPECT_EQ(plan.scale, 1u);
    EXPECT_EQ(plan.wideCount, 20u);
}

}  // namespace
