// The copy dispatcher and its size twin: the pair a copy runs by its flags and sides, and the blocks
// and reservations that record nothing.
#include "CopyFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace VANTO;
using test::BlitAreas;

// The two sides lie 2^44 bytes apart, far more than any layout here spans, so source and
// destination cannot overlap.
constexpr std::uint64_t kDstAddress = 0x0000100000000000ull;
constexpr std::uint64_t kSrcAddress = 0x0000200000000000ull;

// Holds one texture and one buffer layout per side, and a copy description that points at them.
// The description keeps raw pointers to the layouts, formats, footprint and box, all owned by the
// fixture, so it is valid only while the fixture lives. A test calls Sides first, then sets the
// flags and the box.
class CopyDispatch : public ::testing::Test {
protected:
    CopyDispatch()
    {
        test::LayoutShape texture;
        texture.width = 64;
        texture.height = 64;
        // 64 texels of 4 bytes make a row of 256 bytes.
        texture.rowPitch = 256;
        texture.flags3 = 0x80;
        test::LayoutShape buffer;
        buffer.type = 6;
        buffer.width = 4096;
        buffer.bitsPerElement = 8;
        dstTexture = test::MakeLayout(texture);
        srcTexture = test::MakeLayout(texture);
        dstBuffer = test::MakeLayout(buffer);
        srcBuffer = test::MakeLayout(buffer);
        rgba = test::Format({.code = 28, .bits = 32});
        bytes = test::Format({.code = 61, .bits = 8});
        op.predicate = 1;
        op.rasterModeIndex = 5;
        op.dstAddress = kDstAddress;
        op.srcAddress = kSrcAddress;
        footprint = {&rgba, 32, 16, 16, 1, 64, 1024, 0};
    }

    // Selects the layouts and resets both formats, so a later call also repairs a format that a
    // test has cleared. The byte format is used when both sides are buffers; a mixed pair gets the
    // 32-bit one.
    void Sides(bool dstIsBuffer, bool srcIsBuffer)
    {
        op.dst = dstIsBuffer ? dstBuffer.get() : dstTexture.get();
        op.src = srcIsBuffer ? srcBuffer.get() : srcTexture.get();
        op.dstFormat = dstIsBuffer && srcIsBuffer ? &bytes : &rgba;
        op.srcFormat = op.dstFormat;
    }

    // The block the dispatcher's twin fills, beside the one of the pair it should have chosen.
    static std::string Blocks(const CopySpaceBlock& a, const CopySpaceBlock& b)
    {
        // Prints four fields, while the comparison covers the whole block: two equal texts in a
        // failure mean that the difference lies in another field.
        auto text = [](const CopySpaceBlock& k) {
            return std::to_string(k.stateCommandBytes) + "/" + std::to_string(k.drawCommandBytes) + "/" +
                   std::to_string(k.vertexDataBytes) + "/" + std::to_string(k.kernelId);
        };
        return text(a) + " vs " + text(b);
    }

    platform::runtime::FakeKernelDriver kmd;
    test::BlitLayoutClient client;
    std::unique_ptr<test::FakeLayoutObject> dstTexture, srcTexture, dstBuffer, srcBuffer;
    FormatDescriptor rgba, bytes;
    CopyFootprint footprint;
    CopyBox box{0, 0, 0, 16, 16, 1};
    CopyParams op;
};

// Runs the dispatcher and the expected pair side by side for each kind of copy. Sizing and
// recording must agree on the choice, because the encoder writes into areas reserved from the
// calculator's block.
TEST_F(CopyDispatch, ChoosesThePairByFlagsAndSides)
{
    using Calculator = std::uint32_t (*)(const CopyParams&, CopySpaceBlock&);
    using Encoder = std::uint32_t (*)(const CopyParams&, const BlitMemory&, LayoutClient&);
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool dstBuffer, srcBuffer, srcFootprint;
        Calculator calculate;
        Encoder encode;
    };
    // Flags alone do not decide. A region between two buffers is a linear copy, but the same
    // region with a source footprint goes to the texture region pair. A buffer region shares its
    // pair with the whole copy of two buffers.
    const Case cases[] = {
        {"whole copy of two buffers", CopyFlag::WholeResource, true, true, false, CalcBufferCopySize,
         EncodeBufferCopy},
        {"whole copy of two textures", CopyFlag::WholeResource, false, false, false, CalcResourceCopySize,
         EncodeResourceCopy},
        {"region of two buffers", CopyFlag::Region, true, true, false, CalcLinearCopySize, EncodeLinearCopy},
        {"region of two buffers, one a footprint", CopyFlag::Region, true, true, true, CalcTextureRegionCopySize,
         EncodeTextureRegionCopy},
        {"region of two textures", CopyFlag::Region, false, false, false, CalcTextureRegionCopySize,
         EncodeTextureRegionCopy},
        {"buffer region", CopyFlag::BufferRegion, true, true, false, CalcBufferCopySize, EncodeBufferCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sides(c.dstBuffer, c.srcBuffer);
        op.copyFlags = c.flags;
        op.srcFootprint = c.srcFootprint ? &footprint : nullptr;
        // A whole-resource copy is described without a box; the other kinds copy the 16 x 16 x 1
        // region.
        op.srcBox = c.flags == CopyFlag::WholeResource ? nullptr : &box;

        CopySpaceBlock chosen{};
        chosen.dispatchWidth = 2;
        EXPECT_EQ(CalcCopySize(op, chosen), 1u);
        // Starts from the same state as the chosen block, dispatch width included, so a difference
        // can come only from the calculators.
        CopySpaceBlock expected{};
        expected.dispatchWidth = 2;
        c.calculate(op, expected);
        EXPECT_EQ(std::memcmp(&chosen, &expected, sizeof chosen), 0) << Blocks(chosen, expected);
        // Two empty blocks would also compare equal, and the recording checks below would then
        // prove nothing, so the test stops here.
        ASSERT_NE(chosen.drawCommandBytes, 0u);

        // What the dispatcher records is what the chosen encoder records into the same areas.
        const BlitAreas viaDispatcher(kmd, chosen);
        EXPECT_EQ(SelectCopyRoutine(op, viaDispatcher.Memory(), client), 1u);
        // A second set of areas of the same size, so the direct encoder does not overwrite what
        // the dispatcher recorded.
        const BlitAreas direct(kmd, chosen);
        EXPECT_EQ(c.encode(op, direct.Memory(), client), 1u);
        EXPECT_EQ(viaDispatcher.DamagedGuards(), "none");
        for (unsigned piece = 0; piece < 4; ++piece) {
            // Commands are compared by packet name, piece by piece, not by their contents; the
            // vertex data below is compared in full.
            EXPECT_EQ(viaDispatcher.PieceNames(piece), direct.PieceNames(piece)) << "piece " << piece;
        }
        EXPECT_EQ(viaDispatcher.Read(BlitAreas::VertexData), direct.Read(BlitAreas::VertexData));
    }
}

// Takes away one area at a time from a reservation that is otherwise complete. The dispatcher must
// return 0 before its first write, so commands and surface states still begin with the fill value.
TEST_F(CopyDispatch, AnIncompleteReservationRecordsNothing)
{
    Sides(false, false);
    op.copyFlags = CopyFlag::Region;
    op.srcBox = &box;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    ASSERT_EQ(CalcCopySize(op, block), 1u);

    for (const test::MissingArea& c : test::kMissingKernelDrawAreas) {
        // Reserved anew for each case, so the fill is intact whatever an earlier case did.
        const BlitAreas areas(kmd, block);
        // A local copy: dropping an area here leaves the reservation itself whole, so it can still
        // be read back below.
        BlitMemory memory = areas.Memory();
        c.drop(memory);
        EXPECT_EQ(SelectCopyRoutine(op, memory, client), 0u) << c.what;
        const auto commands = areas.Read(BlitAreas::CommandPieces);
        EXPECT_EQ(commands[0], BlitAreas::kFill) << c.what;
        EXPECT_EQ(areas.Read(BlitAreas::SurfaceStates)[0], BlitAreas::kFill) << c.what;
    }
}

TEST_F(CopyDispatch, TheSizeTwinZeroesABlockThatCannotBeRecorded)
{
    Sides(false, false);
    op.copyFlags = CopyFlag::Region;
    op.srcBox = &box;
    CopySpaceBlock block{};
    block.dispatchWidth = 2;
    block.kernelId = 7;   // a caller's leftover, overwritten by the copy kernel
    EXPECT_EQ(CalcCopySize(op, block), 1u);
    EXPECT_EQ(block.kernelId, 11u);

    // Without the layouts the twin cannot choose: nothing at all.
    op.src = nullptr;
    // A leftover size that must not survive, or a caller would reserve space for a copy that was
    // never sized.
    block.drawCommandBytes = 64;
    EXPECT_EQ(CalcCopySize(op, block), 0u);
    EXPECT_EQ(block.drawCommandBytes, 0u);
    EXPECT_EQ(block.stateCommandBytes, 0u);

    // A source without its format: the region calculator records nothing and the twin keeps it so.
    Sides(false, false);
    op.srcFormat = nullptr;
    // Returns 1 although nothing can be recorded: the result says that a pair was chosen, and the
    // zeroed block says that there is no work. A caller has to look at the sizes as well.
    EXPECT_EQ(CalcCopySize(op, block), 1u);
    const CopySpaceBlock zero{};
    // The whole block is zero, dispatch width included, so the width has to be set again before
    // the block is reused.
    EXPECT_EQ(std::memcmp(&block, &zero, sizeof block), 0);
}

}  // namespace
