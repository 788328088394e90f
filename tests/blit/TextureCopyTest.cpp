// Texture-region and whole-resource copies, as the GPU would read what they record.
#include "CopyFixture.h"

#include "blit/BlitKernelTable.h"
#include "blit/CopyFormats.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace VANTO;
using platform::runtime::DecodedPacket;
using test::BlitAreas;
using test::Field;
namespace F = SurfaceFields;
namespace Raw = CopySurfaceFormat;

// The two bases differ only in their upper dword, so swapped sides or a lost high half of an
// address cannot pass unnoticed.
constexpr std::uint64_t kDstAddress = 0x0000100000000000ull;
constexpr std::uint64_t kSrcAddress = 0x0000200000000000ull;

// The dwords of the n-th decoded packet of that name.
std::vector<std::uint32_t> PacketDwords(const std::vector<DecodedPacket>& packets, std::string_view name,
                                        unsigned n = 0)
{
    for (const DecodedPacket& p : packets) {
        // The counter goes down only on a name match because && skips the right side otherwise; n
        // = 1 therefore returns the second packet of that name.
        if (p.Name() == name && n-- == 0) {
            return p.dwords;
        }
    }
    ADD_FAILURE() << "no " << name;
    // After reporting the failure, returns 16 zeros so that callers can index the result without
    // reading past its end.
    return std::vector<std::uint32_t>(16);
}

std::uint32_t FloatBits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A two-dimensional layout with a tight row pitch in bytes: 256 texels of 32 bits give 1024. Flag
// 0x80 alone is neither 4K nor 64K standard tiling, so a copy from it takes the plain kernel until
// a test adds 0x100.
test::LayoutShape Texture(std::uint32_t width, std::uint32_t height, std::uint32_t bits = 32)
{
    test::LayoutShape s;
    s.type = 2;
    s.bitsPerElement = bits;
    s.width = width;
    s.height = height;
    s.rowPitch = width * bits / 8;
    s.flags3 = 0x80;
    s.standardTiling = true;
    return s;
}

// Holds one copy operation and what it points to. A test changes layouts through Use and formats
// or box by assigning the members, then calls Calc for the sizes or Record for sizing, encoding
// and guard checking in one go. Because op keeps raw pointers, the members have to outlive the
// encode call, and a replaced layout has to be put into op again.
class TextureCopy : public ::testing::Test {
protected:
    // Layouts exist from construction on, so a test that never calls Use still has valid operands.
    TextureCopy() { Use(Texture(256, 128), Texture(256, 128)); }

    void Use(const test::LayoutShape& dstShape, const test::LayoutShape& srcShape)
    {
        dst = test::MakeLayout(dstShape);
        src = test::MakeLayout(srcShape);
        for (auto* l : {dst.get(), src.get()}) {
            const test::LayoutShape& s = l == dst.get() ? dstShape : srcShape;
            // Gives the fake an answer for each mip, halving down to 1: a width of 256 yields 256,
            // 128, 64 and so on. The fake starts without these entries, so a mip beyond highestMip
            // has none.
            for (std::uint32_t m = 0; m <= s.highestMip; ++m) {
                l->mipWidths.push_back(std::max(s.width >> m, 1u));
                l->mipHeights.push_back(std::max(s.height >> m, 1u));
                l->mipDepths.push_back(std::max(s.depth >> m, 1u));
            }
        }
        // The assignments above freed the previous layouts, so op must be pointed at the new ones
        // before the next call.
        op.dst = dst.get();
        op.src = src.get();
    }

    // 8-bit 4:2:0 layouts of two planes on both sides.
    void UseTwoPlaneLayouts()
    {
        // The client decides whether a format code counts as planar; the descriptor's plane count
        // below has to agree with it.
        client.planar = {349};
        test::LayoutShape nv12 = Texture(64, 32, 8);
        nv12.format = 349;
        Use(nv12, nv12);
        srcFormat = test::Format({.code = 349, .bits = 8, .planes = 2});
        dstFormat = srcFormat;
    }

    void SetUp() override
    {
        dstFormat = test::Format({.code = 28, .bits = 32});
        srcFormat = dstFormat;
        op.predicate = 1;
        op.rasterModeIndex = 5;
        op.copyFlags = CopyFlag::Region;
        op.dstAddress = kDstAddress;
        op.srcAddress = kSrcAddress;
        // Points at the members, so a later assignment to dstFormat or srcFormat reaches the
        // operation without touching op again. The same holds for the box.
        op.dstFormat = &dstFormat;
        op.srcFormat = &srcFormat;
        box = {0, 0, 0, 64, 32, 1};
        op.srcBox = &box;
    }

    // Runs the calculator that matches the copy flags and returns the byte counts the encoder's
    // memory is reserved from.
    CopySpaceBlock Calc()
    {
        CopySpaceBlock block{};
        block.dispatchWidth = 2;
        const auto calc = (op.copyFlags & CopyFlag::WholeResource) != 0 ? CalcResourceCopySize : CalcTextureRegionCopySize;
        EXPECT_EQ(calc(op, block), 1u);
        return block;
    }

    // Sizes the copy, reserves and encodes it.
    std::unique_ptr<test::RecordedCopy> Record(CopySpaceBlock block)
    {
        // Reserves exactly the calculated sizes, so an encoder that writes more than its
        // calculator counted damages a guard and fails the check below.
        auto copy = std::make_unique<test::RecordedCopy>(kmd, block);
        const auto encode = (op.copyFlags & CopyFlag::WholeResource) != 0 ? EncodeResourceCopy : EncodeTextureRegionCopy;
        EXPECT_EQ(encode(op, copy->areas.Memory(), client), 1u);
        EXPECT_EQ(copy->areas.DamagedGuards(), "none");
        return copy;
    }
    std::unique_ptr<test::RecordedCopy> Record() { return Record(Calc()); }

    platform::runtime::FakeKernelDriver kmd;
    test::BlitLayoutClient client;
    std::unique_ptr<test::FakeLayoutObject> dst;
    std::unique_ptr<test::FakeLayoutObject> src;
    FormatDescriptor dstFormat;
    FormatDescriptor srcFormat;
    CopyBox box;
    CopyParams op;
};

TEST_F(TextureCopy, RegionSizesAreFixedBlocksAndFourAreasAPiece)
{
    struct Case {
        const char* what;
        CopyBox box;
        std::uint32_t bits;
        std::uint32_t pieces;
    };
    // Pieces are slices times the width in steps of 16384: 40000 texels need 3 pieces, and slices
    // 2 to 6 make that 12. A 96-bit row is counted as three 32-bit elements a texel, so 5461 gives
    // 16383 and fits, while 6000 gives 18000 and needs 2. An inverted box still counts one piece,
    // an empty slice range none.
    const Case cases[] = {
        {"one slice", {0, 0, 0, 64, 32, 1}, 32, 1},
        {"16384 wide", {0, 0, 0, 16384, 1, 1}, 32, 1},
        {"16385 wide", {0, 0, 0, 16385, 1, 1}, 32, 2},
        {"four slices, three pieces wide", {0, 0, 2, 40000, 1, 6}, 32, 12},
        {"96-bit 5461 wide", {0, 0, 0, 5461, 1, 1}, 96, 1},
        {"96-bit 6000 wide", {0, 0, 0, 6000, 1, 1}, 96, 2},
        {"inverted", {10, 0, 0, 5, 1, 1}, 32, 1},
        {"no slices", {0, 0, 3, 64, 1, 3}, 32, 0},
    };
    for (const Case& c : cases) {
        box = c.box;
        srcFormat = test::Format({.code = 28, .bits = c.bits});
        const CopySpaceBlock b = Calc();
        // The first three sizes are those of the copy templates, and the closing dword takes 4
        // bytes. They do not depend on the piece count, even when it is 0.
        EXPECT_EQ(b.stateCommandBytes, 720u) << c.what;
        EXPECT_EQ(b.pixelCommandBytes, 160u) << c.what;
        EXPECT_EQ(b.dynamicStateBytes, 256u) << c.what;
        EXPECT_EQ(b.tailCommandBytes, 4u) << c.what;
        // Each piece takes one draw template of 64 bytes, a 32-byte binding table, three vertices
        // of 32 bytes and two surface states of 64.
        EXPECT_EQ(b.drawCommandBytes, 64 * c.pieces) << c.what;
        EXPECT_EQ(b.bindingTableBytes, 32 * c.pieces) << c.what;
        EXPECT_EQ(b.vertexDataBytes, 96 * c.pieces) << c.what;
        EXPECT_EQ(b.surfaceStateBytes, 128 * c.pieces) << c.what;
        EXPECT_EQ(b.kernelId, 11u) << c.what;
        EXPECT_EQ(b.kernelCodeBytes, BlitKernelCodeSize(11)) << c.what;
    }
}

TEST_F(TextureCopy, RegionWithoutBoxCoversTheSourceMipOrFootprint)
{
    op.srcBox = nullptr;
    test::LayoutShape wide = Texture(40000, 8);
    wide.highestMip = 1;
    Use(Texture(64, 64), wide);
    // Mip 0 is 40000 texels wide and so splits into three pieces.
    op.srcSubresource = 0;
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 3);
    op.srcSubresource = 1;   // 20000 wide
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 2);

    test::LayoutShape buffer;
    buffer.type = 6;
    // Were the width taken from this buffer layout, the count would be 1024 pieces a slice. The
    // footprint decides instead: 20000 texels make 2 pieces, times a depth of 3.
    buffer.width = 1 << 24;
    Use(Texture(64, 64), buffer);
    const CopyFootprint footprint{&srcFormat, 32, 20000, 4, 3, 80000, 320000, 0};
    op.srcFootprint = &footprint;
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 6);
}

// The operation is changed step by step, so each expectation builds on the settings before it. The
// single-sample request overrides the multisampled destination, the depth flag changes the kernel
// again, and a standard-tiled source volume wins over the depth flag, which is still set at the
// end.
TEST_F(TextureCopy, KernelBySourceTilingDepthFlagAndDestinationSamples)
{
    test::LayoutShape ms = Texture(256, 128);
    ms.sampleCount = 4;
    Use(ms, Texture(256, 128));
    EXPECT_EQ(Calc().kernelId, 22u);
    op.singleSampleKernel = true;
    EXPECT_EQ(Calc().kernelId, 11u);
    op.copyFlags |= CopyFlag::Depth;
    EXPECT_EQ(Calc().kernelId, 227u);
    test::LayoutShape volume = Texture(64, 64);
    volume.type = 3;
    volume.depth = 8;
    volume.flags3 = 0x80 | 0x100;
    Use(ms, volume);
    EXPECT_EQ(Calc().kernelId, 213u);
}

TEST_F(TextureCopy, OperandsMissingRecordNothing)
{
    op.srcFormat = nullptr;
    CopySpaceBlock b{};
    EXPECT_EQ(CalcTextureRegionCopySize(op, b), 0u);
    // A refused calculation must leave the block at zero, since a caller could otherwise reserve
    // memory for a copy that cannot be encoded.
    EXPECT_EQ(b.drawCommandBytes + b.pixelCommandBytes + b.kernelId, 0u);
    op.srcFormat = &srcFormat;
    // Sized while the operands are still complete, so the refusal below comes from the encoder's
    // own check and not from missing memory.
    test::RecordedCopy copy(kmd, Calc());
    op.src = nullptr;
    EXPECT_EQ(EncodeTextureRegionCopy(op, copy.areas.Memory(), client), 0u);
    // The fill pattern shows that the operands are checked before anything is written.
    EXPECT_EQ(copy.areas.Read(BlitAreas::SurfaceStates), std::vector<std::uint8_t>(128, BlitAreas::kFill));
}

TEST_F(TextureCopy, OnePieceDecodesAsPipelinePixelStageDrawGroupAndClosingDword)
{
    // With four 32-bit texels merged into one element, x is divided by 4 and y is kept:
    // destination 16 to 80 becomes 4 to 20, source 8 to 72 becomes 2 to 18.
    box = {8, 4, 0, 72, 36, 1};
    op.dstX = 16;
    op.dstY = 20;
    const auto copy = Record();
    const BlitAreas& a = copy->areas;
    const BlitMemory& m = a.Memory();

    // Pipeline block: the raster mode of index 5 in DW1 23:22.
    const auto pipeline = a.PiecePackets(0);
    ASSERT_FALSE(pipeline.empty());
    EXPECT_EQ(pipeline.front().Name(), "IdentificationNoop");
    EXPECT_EQ(PacketDwords(pipeline, "Raster")[1] >> 22 & 3, 2u);
    // Bit 0 is clear while the rectangle is drawn; the closing dword in piece 3 sends the same
    // packet with the bit set. Dropping that piece would leave the setting changed for whatever
    // runs next.
    EXPECT_EQ(PacketDwords(pipeline, "VfStatistics")[0], 0x680B0000u);

    // Pixel stage: the dynamic-state pointers, the kernel, single-sampled.
    const auto pixel = a.PiecePackets(1);
    // State pointers hold the low 32 bits of an address in the dynamic state area. The offsets
    // added below must match the section layout of the dynamic state template, and the last two
    // pointers need their valid bit 0.
    const std::uint32_t d = static_cast<std::uint32_t>(m.dynamicState.address);
    EXPECT_EQ(PacketDwords(pixel, "ScissorStatePointers")[1], d + 96);
    EXPECT_EQ(PacketDwords(pixel, "SfClipViewportPointers")[1], d + 128);
    EXPECT_EQ(PacketDwords(pixel, "CcViewportPointers")[1], d + 224);
    EXPECT_EQ(PacketDwords(pixel, "BlendStatePointers")[1], d | 1);
    EXPECT_EQ(PacketDwords(pixel, "ColorCalcStatePointers")[1], (d + 192) | 1);
    const auto ps = PacketDwords(pixel, "PixelShader");
    EXPECT_EQ(ps[1], static_cast<std::uint32_t>(m.kernelCode.address));
    EXPECT_EQ(ps[2], static_cast<std::uint32_t>(m.kernelCode.address >> 32));
    EXPECT_EQ(PacketDwords(pixel, "Multisample")[1], 0u);
    EXPECT_EQ(PacketDwords(pixel, "DepthBuffer")[1], 0xE0040000u);   // no depth copy: as the template

    // One draw group: binding table, vertex buffer, rectangle list, predicated draw of 3 vertices.
    EXPECT_EQ(a.PieceNames(2), (std::vector<std::string_view>{"StageTablesPixel", "VertexBuffers", "VfTopology",
                                                              "Primitive"}));
    const auto draws = a.PiecePackets(2);
    EXPECT_EQ(PacketDwords(draws, "StageTablesPixel")[1], static_cast<std::uint32_t>(m.bindingTables.address));
    const auto vb = PacketDwords(draws, "VertexBuffers");
    // The cache policy given by the client goes in above bit 16, on top of the template's 0x4020.
    EXPECT_EQ(vb[1], 0x4020u | client.usagePolicy << 16);
    EXPECT_EQ(vb[2] | std::uint64_t{vb[3]} << 32, m.vertexData.address);
    EXPECT_EQ(vb[4], 96u);
    const auto primitive = PacketDwords(draws, "Primitive");
    EXPECT_EQ(primitive[0] >> 8 & 1, 1u);
    EXPECT_EQ(primitive[2], 3u);
    // One question to the client covers the whole copy; 0x49 is the usage passed for the vertex
    // buffer.
    EXPECT_EQ(client.usagesAsked, std::vector<std::uint32_t>{0x49});

    EXPECT_EQ(a.PieceNames(3), std::vector<std::string_view>{"VfStatistics"});
    EXPECT_EQ(a.PiecePackets(3)[0].dwords[0], 0x680B0001u);
    EXPECT_EQ(a.Decode().Names().back(), "BatchEnd");

    // The kernel's code, the viewport of the destination, two binding-table entries.
    const BlitKernelRecord* kernel = FindBlitKernel(11);
    const auto code = a.Read(BlitAreas::KernelCode);
    EXPECT_EQ(std::memcmp(code.data(), kernel->code, kernel->codeSize), 0);
    const auto dynamic = a.ReadDwords(BlitAreas::DynamicState);
    // Dwords 45 and 47 were 0 in the template. They take the destination's full size in texels,
    // although the rectangle itself is measured in merged elements.
    EXPECT_EQ(dynamic[45], FloatBits(256.0f));
    EXPECT_EQ(dynamic[47], FloatBits(128.0f));
    // Entry 0 is the destination and entry 1 the source, 64 bytes further on. The kernel addresses
    // surfaces by these positions, so their order must not change.
    EXPECT_EQ(copy->BindingEntry(0, 0), static_cast<std::uint32_t>(m.surfaceStates.address));
    EXPECT_EQ(copy->BindingEntry(0, 1), static_cast<std::uint32_t>(m.surfaceStates.address) + 64);

    // The rectangle: 64 x 32 source texels at (8, 4) onto (16, 20), merged four to an element.
    EXPECT_EQ(copy->Vertex(0, 0), (std::vector<float>{20, 52, 1, 1, 18, 36, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 1), (std::vector<float>{4, 52, 1, 1, 2, 36, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 2), (std::vector<float>{4, 20, 1, 1, 2, 4, 0, 0}));
    EXPECT_EQ(Field(copy->Destination(0), F::Format), Raw::R32G32B32A32Uint);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(0)), kDstAddress);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(0)), kSrcAddress);
}

TEST_F(TextureCopy, OptionalAreasLeftOutAreSkipped)
{
    CopySpaceBlock b = Calc();
    // A size of 0 leaves the area out of the reservation, and its pointer is null. The encoder has
    // to test each of these four areas before writing to it.
    b.stateCommandBytes = 0;
    b.dynamicStateBytes = 0;
    b.kernelCodeBytes = 0;
    b.tailCommandBytes = 0;
    const auto copy = Record(b);
    EXPECT_EQ(copy->areas.Memory().commandPieces[0], nullptr);
    // With the pipeline piece gone, the stream starts at the pixel stage, which is still complete.
    EXPECT_EQ(copy->areas.Decode().Names().front(), "ScissorStatePointers");
    EXPECT_EQ(copy->areas.PieceNames(2).size(), 4u);
    EXPECT_EQ(copy->areas.Decode().Names().back(), "BatchEnd");

    // A required area missing: nothing at all.
    b = Calc();
    // Without vertex data no rectangle can be drawn, so the encoder refuses before it touches the
    // dynamic state, whose fill pattern must survive.
    b.vertexDataBytes = 0;
    test::RecordedCopy none(kmd, b);
    EXPECT_EQ(EncodeTextureRegionCopy(op, none.areas.Memory(), client), 0u);
    EXPECT_EQ(none.areas.Read(BlitAreas::DynamicState), std::vector<std::uint8_t>(256, BlitAreas::kFill));
}

TEST_F(TextureCopy, MultisampledDestinationSampleCountInTheMultisampleState)
{
    for (const std::uint32_t samples : {2u, 4u, 8u, 16u}) {
        test::LayoutShape ms = Texture(256, 128);
        ms.sampleCount = samples;
        Use(ms, Texture(256, 128));
        // Reset at the top because the second half of the previous round left it set.
        op.singleSampleKernel = false;
        auto copy = Record();
        EXPECT_EQ(copy->areas.Memory().kernelId, 22u);
        // The packet holds the base-two logarithm of the sample count, shifted up by one: 8
        // samples give 3 and the dword 6.
        const auto code = std::countr_zero(samples);
        EXPECT_EQ(PacketDwords(copy->areas.PiecePackets(1), "Multisample")[1], static_cast<std::uint32_t>(code) << 1);
        op.singleSampleKernel = true;
        copy = Record();
        EXPECT_EQ(copy->areas.Memory().kernelId, 11u);
        // The single-sample kernel also turns the rasterizer back to one sample, although the
        // destination keeps its sample count.
        EXPECT_EQ(PacketDwords(copy->areas.PiecePackets(1), "Multisample")[1], 0u);
    }
}

TEST_F(TextureCopy, StandardTiledSourceSendsItsSliceInW)
{
    test::LayoutShape volume = Texture(64, 64);
    volume.type = 3;
    volume.depth = 8;
    volume.flags3 = 0x80 | 0x100;
    Use(volume, volume);
    // Source slices 2, 3 and 4 go to destination slices 1, 2 and 3, one piece for each.
    box = {0, 0, 2, 64, 64, 5};
    op.dstZ = 1;
    const auto copy = Record();
    EXPECT_EQ(copy->areas.Memory().kernelId, 213u);
    for (unsigned k = 0; k < 3; ++k) {
        for (unsigned v = 0; v < 3; ++v) {
            // The seventh float carries the source slice in all three corners, so it stays
            // constant across the rectangle.
            EXPECT_EQ(copy->Vertex(k, v)[6], static_cast<float>(2 + k)) << k;
        }
        EXPECT_EQ(Field(copy->Destination(k), F::FirstArraySlice), 1 + k);
    }

    // Any other copy: W is 0.
    volume.flags3 = 0x80;
    // The existing layouts were built from the old shape, so clearing the flag takes effect only
    // with new ones.
    Use(volume, volume);
    const auto plain = Record();
    EXPECT_EQ(plain->areas.Memory().kernelId, 11u);
    EXPECT_EQ(plain->Vertex(1, 0)[6], 0.0f);
}

TEST_F(TextureCopy, BlockCompressedRegionCoversTheBlocksItTouches)
{
    client.blockCompressed = {71};
    Use(Texture(64, 64, 128), Texture(64, 64, 128));
    srcFormat = test::Format({.code = 71, .bits = 128, .blockCompressed = true, .blockWidth = 4, .blockHeight = 4});
    dstFormat = srcFormat;
    // The left and top edge, 2, round down to block 0, and the right and bottom edge, 12, end at
    // block 3. The destination 8, 4 is block 2, 1, so the rectangle ends at 2 + 3 = 5 and 1 + 3 =
    // 4.
    box = {2, 2, 0, 12, 12, 1};
    op.dstX = 8;
    op.dstY = 4;
    const auto copy = Record();
    // Blocks 0 to 3 across and down, onto block (2, 1).
    EXPECT_EQ(copy->Vertex(0, 0), (std::vector<float>{5, 4, 1, 1, 3, 3, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 2), (std::vector<float>{2, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Field(copy->Source(0), F::Format), Raw::R32G32B32A32Uint);
    // 64 texels are 16 blocks, and the field holds the count less one.
    EXPECT_EQ(Field(copy->Source(0), F::Width), 15u);
}

TEST_F(TextureCopy, NinetySixBitRowsTooWideAreTripledIntoPiecesOfSixtyFourKilobytes)
{
    test::LayoutShape rgb = Texture(6000, 4, 96);
    rgb.flags3 = 0;
    Use(rgb, rgb);
    srcFormat = test::Format({.code = 6, .bits = 96});
    dstFormat = srcFormat;
    // 6000 texels become 18000 elements of 32 bits, cut into 16384 and 1616. The second base moves
    // on by 16384 * 4 = 65536 bytes.
    box = {0, 0, 0, 6000, 4, 1};
    const auto copy = Record();
    // One draw group is four packets, so eight names mean two pieces.
    ASSERT_EQ(copy->areas.PieceNames(2).size(), 8u);
    EXPECT_EQ(copy->Vertex(0, 0)[0], 16384.0f);
    EXPECT_EQ(copy->Vertex(1, 0)[0], 1616.0f);
    EXPECT_EQ(copy->Vertex(1, 0)[4], 1616.0f);
    EXPECT_EQ(Field(copy->Source(1), F::Format), Raw::R32Uint);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(1)), kDstAddress + 65536);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(1)), kSrcAddress + 65536);

    // Up to 5461 texels the multiplier of 3 scales the coordinates instead.
    box.right = 5461;
    const auto narrow = Record();
    ASSERT_EQ(narrow->areas.PieceNames(2).size(), 4u);
    EXPECT_EQ(narrow->Vertex(0, 0)[0], 16383.0f);
}

// A tripled row at any x on linear surfaces: each side's base moves to its row's first texel (12 bytes
// a texel), every piece's rectangle starts at element 0 of its base and the surfaces are as wide as the
// piece, so the pieces cover exactly the source's and the destination's bytes of the row.
TEST_F(TextureCopy, NinetySixBitRowsAtAnyXCopyTheirOwnBytesOnLinearSurfaces)
{
    test::LayoutShape rgb = Texture(6200, 4, 96);
    rgb.flags3 = 0;   // linear
    Use(rgb, rgb);
    srcFormat = test::Format({.code = 6, .bits = 96});
    dstFormat = srcFormat;
    // Source and destination start at different x, so an advance computed from the wrong side
    // would show in the base addresses.
    box = {100, 1, 0, 6100, 3, 1};
    op.dstX = 50;
    op.dstY = 2;
    const auto copy = Record();
    ASSERT_EQ(copy->areas.PieceNames(2).size(), 8u);
    // Running byte positions: each piece must start where the one before it ended, or texels would
    // be skipped or copied twice.
    std::uint64_t srcEnd = kSrcAddress + 12 * 100;
    std::uint64_t dstEnd = kDstAddress + 12 * 50;
    for (unsigned k = 0; k < 2; ++k) {
        const float width = k == 0 ? 16384.0f : 1616.0f;
        EXPECT_EQ(copy->Vertex(k, 0), (std::vector<float>{width, 4, 1, 1, width, 3, 0, 0})) << k;
        EXPECT_EQ(copy->Vertex(k, 2), (std::vector<float>{0, 2, 1, 1, 0, 1, 0, 0})) << k;
        EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(k)), srcEnd) << "piece " << k << " starts where the last ended";
        EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(k)), dstEnd) << k;
        EXPECT_EQ(Field(copy->Source(k), F::Width), static_cast<std::uint32_t>(width) - 1) << k;
        EXPECT_EQ(Field(copy->Destination(k), F::Width), static_cast<std::uint32_t>(width) - 1) << k;
        EXPECT_EQ(Field(copy->Source(k), F::Format), Raw::R32Uint) << k;
        // A piece's width counts 32-bit elements, hence 4 bytes each: (16384 + 1616) * 4 = 72000,
        // the 12 * 6000 bytes of the row.
        srcEnd += 4 * static_cast<std::uint64_t>(width);
        dstEnd += 4 * static_cast<std::uint64_t>(width);
    }
    EXPECT_EQ(srcEnd, kSrcAddress + 12 * 6100) << "the row's last byte";
    EXPECT_EQ(dstEnd, kDstAddress + 12 * (50 + 6000));
}

// Each slice's row starts at its own base: the advance of one row's pieces does not carry over.
TEST_F(TextureCopy, EverySliceStartsItsPiecesAtItsOwnBase)
{
    test::LayoutShape rgb = Texture(6000, 1, 96);
    rgb.type = 3;
    rgb.depth = 2;
    rgb.flags3 = 0;
    Use(rgb, rgb);
    // A nonzero offset shows that the advance is added to the slice's own position and does not
    // replace it.
    dst->offsets.renderOffset = 0x1000;
    src->offsets.renderOffset = 0x1000;
    srcFormat = test::Format({.code = 6, .bits = 96});
    dstFormat = srcFormat;
    box = {0, 0, 0, 6000, 1, 2};
    const auto copy = Record();
    for (unsigned k = 0; k < 4; ++k) {
        // Pieces 0 and 2 open a row, 1 and 3 continue it. If the advance carried over, piece 2
        // would start 65536 bytes or more too far.
        const std::uint64_t advance = k % 2 == 0 ? 0 : 65536;
        EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(k)), kDstAddress + 0x1000 + advance) << k;
        EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(k)), kSrcAddress + 0x1000 + advance) << k;
    }
}

// A calculator and its encoder that read the layouts apart (a mip depth the library answers as 0,
// a pass over some array slices) never let the encoder write past what was reserved.
TEST_F(TextureCopy, EncoderWritesNoMorePiecesThanItsCalculatorCounted)
{
    test::LayoutShape volume = Texture(64, 64);
    volume.type = 3;
    volume.depth = 4;
    Use(volume, volume);
    // The fake now answers 0 for the source's depth while the destination has 4 slices. With no
    // box the slice count must come from the mips, and one draw group is expected.
    src->mipDepths = {0};
    op.srcBox = nullptr;
    auto copy = Record();
    EXPECT_EQ(copy->areas.PieceNames(2).size(), 4u);

    test::LayoutShape array = Texture(64, 64);
    array.arraySize = 2;
    Use(array, array);
    op.copyFlags = CopyFlag::WholeResource;
    op.firstSlice = 0;
    // The end is exclusive, so this pass covers slice 0 of two and needs a single draw group.
    op.endSlice = 1;
    copy = Record();
    EXPECT_EQ(copy->areas.PieceNames(2).size(), 4u);
}

TEST_F(TextureCopy, WideRowsAdvanceBothBasesByTheTexelsOfEachPiece)
{
    test::LayoutShape wide = Texture(20000, 2);
    wide.flags3 = 0;
    Use(wide, wide);
    box = {0, 0, 0, 20000, 2, 1};
    const auto copy = Record();
    ASSERT_EQ(copy->areas.PieceNames(2).size(), 8u);
    // Rows are cut by texels before merging, so the first piece covers 16384 texels of 4 bytes
    // even though it is drawn as 4096 elements.
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(1)), kDstAddress + 16384 * 4);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(1)), kSrcAddress + 16384 * 4);
    // Merged four texels to an element: the second piece's 3616 texels are 904 elements.
    EXPECT_EQ(copy->Vertex(1, 0)[0], 904.0f);
}

// Draw groups the calculator counted but the encoder did not need run as no-ops, not as whatever
// the command buffer held.
TEST_F(TextureCopy, ZeroWidthRegionLeavesItsDrawGroupAsNoOps)
{
    // Left equals right, so the calculator still reserves one piece but the encoder has nothing to
    // draw for it.
    box = {10, 0, 0, 10, 8, 1};
    const auto copy = Record();
    const auto stream = copy->areas.Decode();
    // The unused 64-byte draw group must be cleared to 16 zero dwords, because the GPU runs
    // straight through it to the closing packet.
    EXPECT_EQ(stream.noOpDwords, 16u);
    const auto names = stream.Names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "VfStatistics");
    EXPECT_EQ(copy->areas.PieceNames(1).front(), "ScissorStatePointers");
    // The pattern shows that no vertices were written for the skipped piece.
    EXPECT_EQ(copy->areas.Read(BlitAreas::VertexData), std::vector<std::uint8_t>(96, BlitAreas::kFill));
}

TEST_F(TextureCopy, WholeResourceCopiesTheMipsAndSlicesBothSidesHave)
{
    test::LayoutShape dstShape = Texture(256, 128);
    dstShape.highestMip = 2;
    dstShape.arraySize = 2;
    test::LayoutShape srcShape = Texture(256, 128);
    srcShape.highestMip = 1;
    srcShape.arraySize = 4;
    Use(dstShape, srcShape);
    op.copyFlags = CopyFlag::WholeResource;
    op.srcBox = nullptr;
    const CopySpaceBlock b = Calc();
    // The calculator goes by the source's 4 slices and 2 mips, 8 pieces. The encoder copies what
    // both sides have, 2 slices and 2 mips, so 4 pieces remain unused.
    EXPECT_EQ(b.drawCommandBytes, 64u * 4 * 2);   // the source's slices and mips
    const auto copy = Record(b);
    // Mips run fastest: both mips of slice 0 come before slice 1.
    const std::uint32_t expected[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};   // mip, slice
    for (unsigned k = 0; k < 4; ++k) {
        // A destination state names its mip in the MipCount field, whereas the source state uses
        // MostDetailedMip.
        EXPECT_EQ(Field(copy->Destination(k), F::MipCount), expected[k][0]) << k;
        EXPECT_EQ(Field(copy->Destination(k), F::FirstArraySlice), expected[k][1]) << k;
        EXPECT_EQ(Field(copy->Source(k), F::MostDetailedMip), expected[k][0]) << k;
        EXPECT_EQ(copy->Vertex(k, 0)[1], expected[k][0] == 0 ? 128.0f : 64.0f) << k;
    }
    // The four surplus draw groups of 16 dwords each must have been turned into no-ops.
    EXPECT_EQ(copy->areas.Decode().noOpDwords, 16u * 4);
}

TEST_F(TextureCopy, AWholeResourceCopyOfASliceRangeCopiesThoseSlices)
{
    test::LayoutShape shape = Texture(64, 32);
    shape.arraySize = 6;
    Use(shape, shape);
    op.copyFlags = CopyFlag::WholeResource;
    op.srcBox = nullptr;
    // Slices 4 and 5: the end is not included. Both sides use the same slice numbers, so the range
    // is not shifted to 0 on the destination.
    op.firstSlice = 4;
    op.endSlice = 6;
    const CopySpaceBlock b = Calc();
    EXPECT_EQ(b.drawCommandBytes, 64u * 2);
    const auto copy = Record(b);
    for (unsigned k = 0; k < 2; ++k) {
        EXPECT_EQ(Field(copy->Destination(k), F::FirstArraySlice), 4u + k) << k;
        EXPECT_EQ(Field(copy->Source(k), F::FirstArraySlice), 4u + k) << k;
    }
}

TEST_F(TextureCopy, WholeResourceCopiesATwoPlaneFormatPlaneByPlane)
{
    UseTwoPlaneLayouts();
    src->offsets.renderOffset = 0x800;
    op.copyFlags = CopyFlag::WholeResource;
    op.srcBox = nullptr;
    // One mip and one slice, counted once for each plane.
    const CopySpaceBlock b = Calc();
    EXPECT_EQ(b.drawCommandBytes, 64u * 2);
    const auto copy = Record(b);
    EXPECT_EQ(Field(copy->Source(0), F::Format), Raw::R8Uint);
    EXPECT_EQ(Field(copy->Source(0), F::Width), 63u);
    EXPECT_EQ(Field(copy->Source(1), F::Format), Raw::R16Uint);
    // The second plane is half as wide, 32 elements of 16 bits, and the field holds 31.
    EXPECT_EQ(Field(copy->Source(1), F::Width), 31u);
    EXPECT_EQ(Field(copy->Destination(1), F::Format), Raw::R16Uint);
    ASSERT_FALSE(src->requests.empty());
    // Requests to the layout count planes from 1, so the second plane is 2.
    EXPECT_EQ(src->requests.back().plane, 2u);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(1)), kSrcAddress + 0x800);
}

TEST_F(TextureCopy, RegionOfTheSecondPlaneAsksForPlaneTwo)
{
    UseTwoPlaneLayouts();
    op.srcSubresource = 1;   // plane slice 1 of a single mip and slice
    op.dstSubresource = 1;
    // Half of the 64 x 32 layout in both directions, which is the second plane's size.
    box = {0, 0, 0, 32, 16, 1};
    const auto copy = Record();
    EXPECT_EQ(src->requests.back().plane, 2u);
    EXPECT_EQ(Field(copy->Source(0), F::Format), Raw::R16Uint);
}

TEST_F(TextureCopy, WholeResourceSizes)
{
    // Mip 0 is 20000 wide and needs two pieces. The same two are counted for mips 1 and 2,
    // although 10000 and 5000 would fit one, so the reservation is an upper bound.
    test::LayoutShape volume = Texture(20000, 16);
    volume.type = 3;
    volume.depth = 4;
    volume.highestMip = 2;
    volume.arraySize = 3;
    Use(volume, volume);
    op.copyFlags = CopyFlag::WholeResource;
    op.srcBox = nullptr;
    // Two pieces wide, slices 4 + 2 + 1, three array slices.
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 2 * 7 * 3);
    // A range of one slice replaces the factor 3 by 1.
    op.firstSlice = 1;
    op.endSlice = 2;
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 2 * 7);
    srcFormat = test::Format({.code = 349, .bits = 8, .planes = 2});
    // The plane count multiplies the whole sum, so two planes double it.
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 2 * 7 * 2);
    // A 96-bit resource wider than 5461 texels is counted tripled.
    test::LayoutShape rgb = Texture(6000, 4, 96);
    Use(rgb, rgb);
    srcFormat = test::Format({.code = 6, .bits = 96});
    // Equal bounds mean no range, and the copy takes the whole array again.
    op.firstSlice = op.endSlice = 0;
    EXPECT_EQ(Calc().drawCommandBytes, 64u * 2);
}

// A depth copy writes through the depth target, so the region path must program the depth buffer,
// its hierarchical companion and the clear value for exactly the addressed mip and slice. The
// numbers below are chosen to differ from each other, so that a field put in the wrong place is
// noticed.
TEST_F(TextureCopy, RegionDepthCopyProgramsTheDepthTargetOfTheDestinationMipAndSlice)
{
    test::LayoutShape depth = Texture(256, 128);
    depth.highestMip = 3;
    depth.arraySize = 6;
    Use(depth, Texture(256, 128));
    test::LayoutShape hizShape = Texture(64, 32);
    hizShape.rowPitch = 2048;
    hizShape.qpitchRows = 96;
    const auto hiz = test::MakeLayout(hizShape);
    op.copyFlags = CopyFlag::Region | CopyFlag::Depth;
    op.dstAux = hiz.get();
    op.dstAuxAddress = 0x0000300000001000ull;
    op.dstAuxMode = 3;
    op.dstClearColor[0] = FloatBits(0.5f);
    // Subresources count mips first: the layout has 4 mips, so mip 2 of slice 3 is 2 + 4 * 3 = 14.
    op.dstSubresource = 2 + 4 * 3;   // mip 2, slice 3
    // The client turns format 28 into surface format 216, whose depth format code is 1; that is
    // the 1u << 18 expected in the depth buffer packet.
    client.surfaceFormats = {{28, 216}};
    const auto copy = Record();
    const BlitAreas& a = copy->areas;
    EXPECT_EQ(a.Memory().kernelId, 227u);

    const auto pipeline = a.PiecePackets(0);
    EXPECT_EQ(PacketDwords(pipeline, "DepthStencilState")[1], 0x3u);
    EXPECT_EQ(PacketDwords(pipeline, "PsExtra")[1] >> 26 & 3, 1u);
    const auto dynamic = a.ReadDwords(BlitAreas::DynamicState);
    // The template's depth range of 0 to 1 is replaced by the lowest and highest finite float, so
    // copied depths are not clamped by the viewport.
    EXPECT_EQ(dynamic[56], 0xFF7FFFFFu);
    EXPECT_EQ(dynamic[57], 0x7F7FFFFFu);

    const auto pixel = a.PiecePackets(1);
    const auto db = PacketDwords(pixel, "DepthBuffer");
    // The low bits hold the row pitch less one: 256 texels of 4 bytes are 1024.
    EXPECT_EQ(db[1], 1u << 29 | 1u << 28 | 1u << 22 | 1u << 18 | (1024 - 1));
    EXPECT_EQ(db[2] | std::uint64_t{db[3]} << 32, kDstAddress);
    // The mip index 2 goes with the size of mip 0, each dimension less one.
    EXPECT_EQ(db[4], 2u | 255u << 4 | 127u << 18);
    // The first slice is 3, and the extent is what remains of the 6 slices less one: 6 - 3 - 1 =
    // 2. The last dword repeats that extent.
    EXPECT_EQ(db[5], 3u << 10 | 2u << 21 | client.usagePolicy);
    EXPECT_EQ(db[7] >> 21, 2u);
    const auto hz = PacketDwords(pixel, "HierarchicalDepthBuffer");
    EXPECT_EQ(hz[1], 2047u | client.usagePolicy << 25);
    EXPECT_EQ(hz[2] | std::uint64_t{hz[3]} << 32, op.dstAuxAddress);
    // The slice pitch is stored in units of four rows: 96 / 4 = 24.
    EXPECT_EQ(hz[4], 24u);
    const auto clear = PacketDwords(pixel, "ClearParams");
    EXPECT_EQ(clear[1], FloatBits(0.5f));
    EXPECT_EQ(clear[2] & 1, 1u);
    // The order follows the encoding: vertex buffer, depth buffer, then hierarchical depth.
    EXPECT_EQ(client.usagesAsked, (std::vector<std::uint32_t>{0x49, 0x1F, 0x2B}));

    // The colour target is a null surface, since the output goes to the depth target instead.
    EXPECT_EQ(Field(copy->Destination(0), F::Type), static_cast<std::uint32_t>(SurfaceType::Null));
}

TEST_F(TextureCopy, WholeResourceDepthCopyTargetsTheWholeResource)
{
    test::LayoutShape depth = Texture(256, 128);
    depth.highestMip = 3;
    depth.arraySize = 6;
    Use(depth, depth);
    const auto hiz = test::MakeLayout(Texture(64, 32));
    op.copyFlags = CopyFlag::WholeResource | CopyFlag::Depth;
    op.srcBox = nullptr;
    op.dstAux = hiz.get();
    client.surfaceFormats = {{28, 266}};
    const auto copy = Record();
    const auto db = PacketDwords(copy->areas.PiecePackets(1), "DepthBuffer");
    // Surface format 266 maps to depth format 5. In contrast to the region copy, the low bits are
    // 0 here.
    EXPECT_EQ(db[1], 1u << 29 | 1u << 28 | 1u << 22 | 5u << 18);
    // This field carries the number of mips, where the region copy puts the index of one mip.
    EXPECT_EQ(db[4] & 0xF, 4u);   // the mip count
    // Six slices starting at 0, so the extent is 5 and the first slice 0.
    EXPECT_EQ(db[5], 5u << 21);
    EXPECT_EQ(db[7] >> 21, 5u);
    // The client is asked about the vertex buffer alone, so no policy appears in the depth dwords.
    EXPECT_EQ(client.usagesAsked, std::vector<std::uint32_t>{0x49});
    // The colour targets stay as built.
    EXPECT_EQ(Field(copy->Destination(0), F::Type), static_cast<std::uint32_t>(SurfaceType::TwoD));
}

// First calls on several threads at once: each records the same copy, with the one vertex-buffer
// cache policy made once.
TEST(TextureCopyThreads, ConcurrentFirstCallsRecordTheSameCopy)
{
    constexpr unsigned kThreads = 4;
    platform::runtime::FakeKernelDriver kmd;
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    const CopyBox box{0, 0, 0, 64, 64, 2};
    // Everything an encoder call writes belongs to one lane. The driver, the format and the box
    // are shared, and the latter two are const.
    struct Lane {
        std::unique_ptr<test::FakeLayoutObject> dst = test::MakeLayout(Texture(128, 128));
        std::unique_ptr<test::FakeLayoutObject> src = test::MakeLayout(Texture(128, 128));
        test::BlitLayoutClient client;
        CopyParams op;
        std::unique_ptr<test::RecordedCopy> copy;
        std::uint32_t result = 0;
    };
    // Created at full size, so the lanes never move and the references taken by the threads stay
    // valid.
    std::vector<Lane> lanes(kThreads);
    for (Lane& lane : lanes) {
        lane.op.predicate = 1;
        lane.op.copyFlags = CopyFlag::Region;
        lane.op.dst = lane.dst.get();
        lane.op.src = lane.src.get();
        lane.op.dstFormat = lane.op.srcFormat = &format;
        lane.op.srcBox = &box;
        CopySpaceBlock block{};
        // Sizing and reserving happen before any thread starts, so the threads overlap in the
        // encoder alone.
        CalcTextureRegionCopySize(lane.op, block);
        lane.copy = std::make_unique<test::RecordedCopy>(kmd, block);
    }
    std::vector<std::thread> threads;
    for (Lane& lane : lanes) {
        // The result is stored in the lane and checked after the join, which keeps assertions out
        // of the threads.
        threads.emplace_back([&lane] { lane.result = EncodeTextureRegionCopy(lane.op, lane.copy->areas.Memory(), lane.client); });
    }
    for (std::thread& t : threads) {
        // The lanes may be read only after this, since joining makes the threads' writes visible
        // here.
        t.join();
    }
    unsigned asked = 0;
    for (const Lane& lane : lanes) {
        EXPECT_EQ(lane.result, 1u);
        asked += static_cast<unsigned>(lane.client.usagesAsked.size());
        const auto draws = lane.copy->areas.PiecePackets(2);
        // Two slices make two draw groups of four packets, so index 1 below is the second group's
        // vertex buffer.
        ASSERT_EQ(draws.size(), 8u);
        // Holds for each lane, including those whose client was not asked, because the policy made
        // once is used by all of them.
        EXPECT_EQ(PacketDwords(draws, "VertexBuffers", 1)[1] >> 16 & 0x7F, lane.client.usagePolicy);
        EXPECT_EQ(lane.copy->areas.DamagedGuards(), "none");
    }
    // Four calls and one question in total. With unsynchronised first use, two threads could both
    // find the policy missing and ask.
    EXPECT_EQ(asked, 1u);
}

}  // namespace
