// The tile copy: its sizes and kernels, and what the GPU reads of one tile's draws in both
// directions.
#include "CopyFixture.h"

#include "blit/BlitFieldWriters.h"
#include "blit/BlitKernelTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <thread>
#include <vector>

namespace {

using namespace VANTO;
using platform::runtime::DecodedPacket;
using test::BlitAreas;
using test::Field;
namespace F = SurfaceFields;

// The two bases differ, so the base address in a surface state shows which of the two resources it
// describes, whichever direction the copy takes.
constexpr std::uint64_t kTiledAddress = 0x0000100000000000ull;
constexpr std::uint64_t kBufferAddress = 0x0000200000010000ull;

// Gives the expected vertices the type that Vertex() is compared with. The call's parentheses also
// keep the commas of the braced list from splitting the arguments of EXPECT_EQ.
std::vector<float> Floats(std::initializer_list<float> v) { return v; }

// Holds one complete tile copy that each test bends before it calls Size() or Record(): a 128 x
// 128 tile at texel (128, 256) of a 512 x 512 resource with 32-bit texels, going into a buffer.
// The op and the region only point at the other members, so changing format, region or texels is
// enough, while a replaced layout needs its pointer set again.
class TileCopy : public ::testing::Test {
protected:
    TileCopy()
    {
        tiledShape.width = 512;
        tiledShape.height = 512;
        tiledShape.rowPitch = 2048;
        tiledShape.flags3 = 0x80;
        // The buffer is measured in bytes: 2^20 elements of 8 bits.
        test::LayoutShape bufferShape;
        bufferShape.type = 6;
        bufferShape.width = 1u << 20;
        bufferShape.bitsPerElement = 8;
        bufferShape.mipTailFirst = 0;
        test::LayoutShape viewShape;
        // The linear view is exactly one tile: 128 texels of 4 bytes make the pitch of 512, and
        // 128 such rows make 64 KiB.
        viewShape.width = 128;
        viewShape.height = 128;
        viewShape.rowPitch = 512;
        // Differs from the buffer layout's 0, so a test of the linear surface can tell from which
        // of the two layouts its mip tail field was taken.
        viewShape.mipTailFirst = 3;
        buffer = test::MakeLayout(bufferShape);
        view = test::MakeLayout(viewShape);
        Tiled(tiledShape);
        format = test::Format({.code = 28, .bits = 32});
        region.tileCount = 1;
        region.tileWidth = 128;
        region.tileHeight = 128;
        region.tileDepth = 1;
        // The region points at the working box, not at texels, because the calculator rewrites the
        // box it is given.
        region.box = &box;
        region.linearLayout = view.get();
        // Starts x, y, z, then ends x, y, z. The ends are exclusive, so this is columns 128 to
        // 255, rows 256 to 383 and slice 0.
        texels = {128, 256, 0, 256, 384, 1};
        op.predicate = 1;
        op.rasterModeIndex = 5;
        op.tiledFormat = &format;
        op.tiledAddress = kTiledAddress;
        op.bufferLayout = buffer.get();
        op.bufferAddress = kBufferAddress;
        op.region = &region;
        op.tileCopyFlags = TileCopyFlag::ResourceToBuffer;
    }

    // Swaps the tiled layout and points the op at the new one; the old object is destroyed here,
    // so the op must not keep its address. The new fake starts without the offsets and requests of
    // the old one, so a test sets its render offset after this call.
    void Tiled(const test::LayoutShape& shape)
    {
        tiledShape = shape;
        tiled = test::MakeLayout(shape);
        op.tiledLayout = tiled.get();
    }

    // The calculator on a fresh box of the tile's texels.
    CopySpaceBlock Size()
    {
        // The calculator divides z by the block depth in place, so a second run on the same box
        // would divide again: with a depth of 4, z 8..13 becomes 2..4 and would then become 0..1.
        box = texels;
        // The zeros matter: where the calculator picks no kernel, the id stays 0, and the kernel
        // test relies on that.
        CopySpaceBlock block{};
        block.dispatchWidth = 2;
        EXPECT_EQ(CalcTileCopySize(op, block), 1u);
        return block;
    }

    std::unique_ptr<test::RecordedCopy> Record()
    {
        // Size() runs before the areas are made and does two jobs: its block gives their sizes,
        // and it leaves the box with z in blocks, as the encoder expects it. The guard check then
        // shows that the encoder stayed inside the sizes the calculator promised.
        auto copy = std::make_unique<test::RecordedCopy>(kmd, Size());
        EXPECT_EQ(EncodeTileCopyEntry(op, copy->areas.Memory(), client), 1u);
        EXPECT_EQ(copy->areas.DamagedGuards(), "none");
        return copy;
    }

    // The draw groups of piece 2: binding table, vertex buffers, topology, draw.
    static std::vector<std::vector<DecodedPacket>> Draws(const test::RecordedCopy& copy)
    {
        // Four packets make one draw, so in draws[k] index 1 is the vertex buffer packet and index
        // 3 the draw itself.
        return test::DrawGroups(copy, 4);
    }

    // The surfaces of draw k: the tiled resource first, then the linear view.
    static SurfaceState TiledSurface(const test::RecordedCopy& copy, unsigned k) { return copy.Destination(k); }
    static SurfaceState LinearSurface(const test::RecordedCopy& copy, unsigned k) { return copy.Source(k); }

    platform::runtime::FakeKernelDriver kmd;
    test::BlitLayoutClient client;
    test::LayoutShape tiledShape;
    // These own the layouts; the op and the region borrow raw pointers to them.
    std::unique_ptr<test::FakeLayoutObject> tiled, buffer, view;
    FormatDescriptor format;
    // The box a test asks for, in texels. It is never handed to the calculator itself, so it
    // survives any number of Size() calls.
    TileCopyBox texels;
    TileCopyBox box;
    TileCopyRegion region;
    TileCopyParams op;
};

TEST_F(TileCopy, SizesAreFixedBlocksAndAreasPerDrawAndTile)
{
    CopySpaceBlock block = Size();
    EXPECT_EQ(block.stateCommandBytes, 768u);
    EXPECT_EQ(block.pixelCommandBytes, 96u);
    EXPECT_EQ(block.tailCommandBytes, 4u);
    EXPECT_EQ(block.dynamicStateBytes, 256u);
    EXPECT_EQ(block.drawCommandBytes, 64u);
    EXPECT_EQ(block.bindingTableBytes, 32u);
    // Two surface states of 64 bytes for the one draw, the tiled surface and the linear view.
    EXPECT_EQ(block.surfaceStateBytes, 128u);
    // Three vertices of 32 bytes for one draw. Three tiles of one slice and one plane then need 3
    // x 96 = 288.
    EXPECT_EQ(block.vertexDataBytes, 96u);
    region.tileCount = 3;
    EXPECT_EQ(Size().vertexDataBytes, 288u);

    // The z range to blocks in place: 8..13 in blocks of depth 4 is 2..4, two slices of a planes.
    region.tileCount = 1;
    // The start rounds down and the end rounds up: 8 / 4 = 2 and 13 / 4 becomes 4. Two slices
    // times two planes are four draws, hence the factor 4 below.
    format = test::Format({.code = 28, .bits = 32, .blockDepth = 4, .planes = 2});
    texels = {0, 0, 8, 128, 128, 13};
    block = Size();
    EXPECT_EQ(box.z0, 2u);
    EXPECT_EQ(box.z1, 4u);
    EXPECT_EQ(box.x1, 128u) << "x and y stay texels for the encoder";
    EXPECT_EQ(block.drawCommandBytes, 64u * 4);
    EXPECT_EQ(block.vertexDataBytes, 96u * 4);
    // A box that ends at z 0 still has one slice.
    texels = {0, 0, 0, 128, 128, 0};
    // The empty z range counts as one slice, and the format still has two planes, so two draws
    // remain.
    EXPECT_EQ(Size().drawCommandBytes, 64u * 2);
}

TEST_F(TileCopy, KernelBySamplesTypeAndDirection)
{
    struct Case {
        const char* what;
        std::uint32_t type, samples, flags, kernel;
    };
    // The sample count and the type choose the kernel together with the direction, but the buffer
    // and plain 2D rows do not depend on it. With both flags set, 0x6 gives the same kernel as the
    // copy into the resource.
    const Case cases[] = {
        {"multisampled, into the resource", 2, 4, TileCopyFlag::BufferToResource, 30},
        {"multisampled, into the buffer", 2, 4, TileCopyFlag::ResourceToBuffer, 26},
        {"3D, into the resource", 3, 1, TileCopyFlag::BufferToResource, 11},
        {"3D, into the buffer", 3, 1, TileCopyFlag::ResourceToBuffer, 213},
        {"3D, both flags: into the resource first", 3, 1, 0x6, 11},
        {"a buffer", 6, 1, TileCopyFlag::ResourceToBuffer, 18},
        {"2D", 2, 1, TileCopyFlag::ResourceToBuffer, 11},
        {"2D without a direction", 2, 1, 0, 11},
    };
    for (const Case& c : cases) {
        test::LayoutShape shape = tiledShape;
        shape.type = c.type;
        shape.sampleCount = c.samples;
        Tiled(shape);
        op.tileCopyFlags = c.flags;
        const CopySpaceBlock block = Size();
        EXPECT_EQ(block.kernelId, c.kernel) << c.what;
        // The code size must belong to the kernel just chosen, so it is looked up by the same id.
        EXPECT_EQ(block.kernelCodeBytes, BlitKernelCodeSize(c.kernel)) << c.what;
    }
    // Without a direction a 3D or multisampled tile keeps the caller's id 0, which has no code.
    for (const std::uint32_t type : {3u, 2u}) {
        test::LayoutShape shape = tiledShape;
        shape.type = type;
        // Two samples make the 2D layout multisampled; the 3D one keeps a single sample and falls
        // into its case by type alone.
        shape.sampleCount = type == 2 ? 2 : 1;
        Tiled(shape);
        op.tileCopyFlags = 0;
        const CopySpaceBlock block = Size();
        EXPECT_EQ(block.kernelId, 0u) << type;
        // The calculator still returns 1 here, as Size() checks, but asks for no draw commands. A
        // caller therefore cannot tell from the return value alone that there is nothing to draw.
        EXPECT_EQ(block.drawCommandBytes, 0u) << type;
    }
}

TEST_F(TileCopy, ATileIntoTheBufferRendersTheLinearView)
{
    const auto copy = Record();
    const auto draws = Draws(*copy);
    ASSERT_EQ(draws.size(), 1u);
    const BlitMemory& m = copy->areas.Memory();
    // Entry 0 is the surface rendered to and entry 1 the one read. The linear view lies 64 bytes
    // after the tiled surface, so a copy into the buffer has the higher address first.
    EXPECT_EQ(copy->BindingEntry(0, 0), static_cast<std::uint32_t>(m.surfaceStates.address + 64));
    EXPECT_EQ(copy->BindingEntry(0, 1), static_cast<std::uint32_t>(m.surfaceStates.address));
    // Three vertices: the rectangle is given by three of its corners.
    EXPECT_EQ(draws[0][3].dwords[2], 3u);
    EXPECT_EQ(draws[0][1].dwords[4], 96u) << "vertex buffer size";
    EXPECT_EQ(draws[0][1].dwords[1] & 0xFFF, 32u) << "pitch";
    EXPECT_EQ((draws[0][1].dwords[1] >> 16) & 0x7F, 0x15u) << "cache policy of usage 0x49";

    const SurfaceState t = TiledSurface(*copy, 0);
    const SurfaceState v = LinearSurface(*copy, 0);
    EXPECT_EQ(Field(t, F::Format), 0xD7u);
    EXPECT_EQ(Field(v, F::Format), 0xD7u);
    EXPECT_EQ(t.dw[0] >> 27 & 1, 0u);
    // Width, height and pitch are stored minus one: 512 becomes 511 here, and the view's 128 and
    // 512 become 127 and 511 below.
    EXPECT_EQ(Field(t, F::Width), 511u);
    EXPECT_EQ(Field(t, F::TileMode), 3u);
    EXPECT_EQ(Field(v, F::TileMode), 0u);
    EXPECT_EQ(Field(v, F::Width), 127u);
    EXPECT_EQ(Field(v, F::Height), 127u);
    EXPECT_EQ(Field(v, F::Pitch), 511u);
    EXPECT_EQ(GetSurfaceBaseAddress(t), kTiledAddress);
    EXPECT_EQ(GetSurfaceBaseAddress(v), kBufferAddress);
    EXPECT_EQ(Field(t, F::MipTailFirstLevel), 0xFu) << "the tiled layout's mip tail starts at 0";
    EXPECT_EQ(Field(v, F::MipTailFirstLevel), 0xFu) << "so does the buffer layout's";

    // Rows 0..128 of a 128-wide view take the tile's columns 128..256 of rows 256..384.
    EXPECT_EQ(copy->Vertex(0, 0), Floats({128, 128, 1, 1, 256, 384, 0, 0}));
    // A vertex is eight floats: target x and y, two ones, source x and y, source slice and a zero.
    // The corners come in the order bottom right, bottom left, top left.
    EXPECT_EQ(copy->Vertex(0, 1), Floats({0, 128, 1, 1, 128, 384, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 2), Floats({0, 0, 1, 1, 128, 256, 0, 0}));
    EXPECT_EQ(copy->areas.PieceNames(3), (std::vector<std::string_view>{"VfStatistics"}));
    const auto dynamic = copy->areas.ReadDwords(BlitAreas::DynamicState);
    EXPECT_EQ(std::bit_cast<float>(dynamic[45]), 512.0f);
}

TEST_F(TileCopy, ATileFromTheBufferRendersTheTiledSurface)
{
    op.tileCopyFlags = TileCopyFlag::BufferToResource;
    const auto copy = Record();
    const BlitMemory& m = copy->areas.Memory();
    // The surface states stay where they were and the entries are swapped: the tiled surface is
    // now the target in entry 0.
    EXPECT_EQ(copy->BindingEntry(0, 0), static_cast<std::uint32_t>(m.surfaceStates.address));
    EXPECT_EQ(copy->BindingEntry(0, 1), static_cast<std::uint32_t>(m.surfaceStates.address + 64));
    // The same two rectangles as in the other direction with their roles exchanged: the target is
    // now the tile's place in the resource, the source the linear view from its origin.
    EXPECT_EQ(copy->Vertex(0, 0), Floats({256, 384, 1, 1, 128, 128, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 1), Floats({128, 384, 1, 1, 0, 128, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 2), Floats({128, 256, 1, 1, 0, 0, 0, 0}));
    const SurfaceState t = TiledSurface(*copy, 0);
    EXPECT_EQ(GetSurfaceBaseAddress(t), kTiledAddress);
    EXPECT_EQ(GetSurfaceBaseAddress(LinearSurface(*copy, 0)), kBufferAddress);
    EXPECT_EQ(Field(t, F::MipCount), 0u);
    EXPECT_EQ(Field(LinearSurface(*copy, 0), F::MipTailFirstLevel), 0xFu);
}

TEST_F(TileCopy, BlockCompressedTilesAreMeasuredInBlocks)
{
    // One element is a 4 x 4 block of 64 bits, so the 512 x 256 texel tile is drawn as 128 x 64
    // elements through the raw format for 64 bits.
    format = test::Format({.code = 71, .bits = 64, .blockCompressed = true, .blockWidth = 4, .blockHeight = 4});
    region.tileWidth = 512;
    region.tileHeight = 256;
    texels = {0, 0, 0, 512, 256, 1};
    op.tileCopyFlags = TileCopyFlag::BufferToResource;
    const auto copy = Record();
    EXPECT_EQ(Field(TiledSurface(*copy, 0), F::Format), 0x87u);
    EXPECT_EQ(copy->Vertex(0, 0), Floats({128, 64, 1, 1, 128, 64, 0, 0}));
    EXPECT_EQ(copy->Vertex(0, 2), Floats({0, 0, 1, 1, 0, 0, 0, 0}));
}

TEST_F(TileCopy, RawFormatByElementSize)
{
    // Sizes 24 and 96 have no raw format of their own here and get the one for 32 bits.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{8, 0x143}, {16, 0x10D}, {24, 0xD7}, {32, 0xD7},
                                                             {64, 0x87}, {96, 0xD7},  {128, 0x2}};
    for (const auto& [bits, raw] : cases) {
        format = test::Format({.code = 28, .bits = bits});
        const auto copy = Record();
        EXPECT_EQ(Field(TiledSurface(*copy, 0), F::Format), raw) << bits;
        EXPECT_EQ(Field(LinearSurface(*copy, 0), F::Format), raw) << bits;
    }
}

TEST_F(TileCopy, AVolumeTileIsOneDrawASliceFollowingInTheBuffer)
{
    test::LayoutShape shape = tiledShape;
    shape.type = 3;
    shape.width = 64;
    shape.height = 64;
    shape.depth = 32;
    Tiled(shape);
    // Set after Tiled(), which would have replaced the fake that holds it.
    tiled->offsets.renderOffset = 0x20000;
    region.tileWidth = 32;
    region.tileHeight = 32;
    region.tileDepth = 16;
    region.mipLevel = 1;
    // The second tile along z: slices 16 to 31 of a volume 32 deep.
    texels = {0, 0, 16, 32, 32, 32};
    const auto copy = Record();
    const auto draws = Draws(*copy);
    ASSERT_EQ(draws.size(), 16u);
    for (unsigned k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        // 4096 is 32 x 32 texels of 4 bytes, one slice of the tile, so the slices lie in the
        // buffer without gaps.
        EXPECT_EQ(GetSurfaceBaseAddress(LinearSurface(*copy, k)), kBufferAddress + 4096 * k);
        // Every draw reads through the same base and the whole depth; the slice comes from the
        // seventh float of the vertex, not from the surface.
        EXPECT_EQ(GetSurfaceBaseAddress(TiledSurface(*copy, k)), kTiledAddress + 0x20000);
        EXPECT_EQ(copy->Vertex(k, 0)[6], static_cast<float>(16 + k)) << "the slice read";
        EXPECT_EQ(Field(TiledSurface(*copy, k), F::Depth), 31u);
        EXPECT_EQ(Field(TiledSurface(*copy, k), F::FirstArraySlice), 0u);
    }
    // The 3D layout's subresource is its mip, at array index 0.
    EXPECT_EQ(tiled->lastRequest.arrayIndex, 0u);
    EXPECT_EQ(tiled->lastRequest.mipLevel, 1u);
    EXPECT_EQ(tiled->lastRequest.cubeFace, 7u);

    // Into the resource, each draw renders its own slice.
    op.tileCopyFlags = TileCopyFlag::BufferToResource;
    const auto into = Record();
    for (unsigned k = 0; k < 16; ++k) {
        // A render target takes no slice from the vertex's source coordinates, so the view itself
        // starts at the slice to write: draw 3 renders slice 19.
        EXPECT_EQ(Field(TiledSurface(*into, k), F::FirstArraySlice), 16 + k) << k;
        EXPECT_EQ(GetSurfaceBaseAddress(LinearSurface(*into, k)), kBufferAddress + 4096 * k) << k;
    }
}

TEST_F(TileCopy, TwoPlanesAreTwoDrawsASliceTheSecondSubsampled)
{
    client.planar = {0x15D};
    format = test::Format({.code = 0x15D, .bits = 8, .planes = 2});
    texels = {128, 256, 0, 256, 384, 1};
    const auto copy = Record();
    // One draw per plane for the single slice, the first plane first.
    ASSERT_EQ(Draws(*copy).size(), 2u);
    EXPECT_EQ(copy->Vertex(0, 0), Floats({128, 128, 1, 1, 256, 384, 0, 0}));
    // Plane 2 halved both ways: the rectangle is its half of the tile, 64 x 64 texels of the plane at
    // (64, 128), rows 0 to 64 of a linear view 64 texels wide.
    EXPECT_EQ(copy->Vertex(1, 0), Floats({64, 64, 1, 1, 128, 192, 0, 0}));
    EXPECT_EQ(copy->Vertex(1, 1), Floats({0, 64, 1, 1, 64, 192, 0, 0}));
    EXPECT_EQ(copy->Vertex(1, 2), Floats({0, 0, 1, 1, 64, 128, 0, 0}));
    // Into the resource the same rectangle is the plane's part of the tiled surface.
    op.tileCopyFlags = TileCopyFlag::BufferToResource;
    const auto into = Record();
    EXPECT_EQ(into->Vertex(1, 0), Floats({128, 192, 1, 1, 64, 64, 0, 0}));
    EXPECT_EQ(into->Vertex(1, 2), Floats({64, 128, 1, 1, 0, 0, 0, 0}));
    // Back to the first direction, since the vertices below are again those of a copy into the
    // buffer.
    op.tileCopyFlags = TileCopyFlag::ResourceToBuffer;

    // A code whose second plane is only halved vertically.
    client.planar = {0x15A};
    // With three planes the halving adds up: rows 256..384 become 128..192 for plane 2 and 64..96
    // for plane 3, while columns stay 128..256.
    format = test::Format({.code = 0x15A, .bits = 8, .planes = 3});
    const auto three = Record();
    ASSERT_EQ(Draws(*three).size(), 3u);
    EXPECT_EQ(three->Vertex(1, 2), Floats({0, 0, 1, 1, 128, 128, 0, 0}));
    EXPECT_EQ(three->Vertex(1, 0), Floats({128, 64, 1, 1, 256, 192, 0, 0})) << "full width, half height";
    EXPECT_EQ(three->Vertex(2, 2), Floats({0, 0, 1, 1, 128, 64, 0, 0})) << "plane 3 works on plane 2's box";
    EXPECT_EQ(three->Vertex(2, 0), Floats({128, 32, 1, 1, 256, 96, 0, 0}));
}

TEST_F(TileCopy, EverySliceOfAPlanarVolumeStartsFromTheWholeBox)
{
    test::LayoutShape shape = tiledShape;
    shape.type = 3;
    shape.depth = 2;
    Tiled(shape);
    client.planar = {0x15D};
    format = test::Format({.code = 0x15D, .bits = 8, .planes = 2});
    texels = {128, 256, 0, 256, 384, 2};
    const auto copy = Record();
    // Draws go slice by slice, and plane by plane within a slice: 0 and 1 belong to slice 0, 2 and
    // 3 to slice 1. If the halved box of plane 2 were carried over, draw 2 would read from column
    // 64 instead of 128.
    ASSERT_EQ(Draws(*copy).size(), 4u);
    for (unsigned v = 0; v < 3; ++v) {
        std::vector<float> first = copy->Vertex(0, v), second = copy->Vertex(2, v);
        // The source slice is the one value that rightly differs, so it is cleared in both copies
        // before the comparison.
        first[6] = second[6] = 0;   // the slice
        EXPECT_EQ(first, second) << "plane 1 of slice 1, vertex " << v;
    }
}

TEST_F(TileCopy, ATileOfAnArraySliceIsReadWhereTheSubresourceLies)
{
    test::LayoutShape shape = tiledShape;
    shape.arraySize = 4;
    shape.highestMip = 1;
    Tiled(shape);
    tiled->offsets.renderOffset = 0x40000;
    // A highest mip of 1 means two mips a slice, so mip 1 of slice 2 is 2 x 2 + 1 = 5. The mip and
    // slice set below must agree with this index.
    region.subresource = 5;   // mip 1 of slice 2
    region.mipLevel = 1;
    region.arraySlice = 2;
    for (const std::uint32_t flags : {TileCopyFlag::ResourceToBuffer, TileCopyFlag::BufferToResource}) {
        SCOPED_TRACE(flags);
        op.tileCopyFlags = flags;
        const auto copy = Record();
        EXPECT_EQ(tiled->lastRequest.arrayIndex, 2u);
        EXPECT_EQ(tiled->lastRequest.mipLevel, 1u);
        const SurfaceState t = TiledSurface(*copy, 0);
        EXPECT_EQ(GetSurfaceBaseAddress(t), kTiledAddress + 0x40000);
        // Based at the subresource: the view starts at its own first slice and level.
        EXPECT_EQ(Field(t, F::FirstArraySlice), 0u);
        EXPECT_EQ(Field(t, F::MostDetailedMip), 0u);
        EXPECT_EQ(Field(t, F::MipCount), 0u);
        // Depth is stored minus one: 1 means two slices, as many as the array of four has from
        // slice 2 on. The linear surface keeps 3, for all four.
        EXPECT_EQ(Field(t, F::Depth), 1u);
        EXPECT_EQ(Field(LinearSurface(*copy, 0), F::Depth), 3u);
    }
}

TEST_F(TileCopy, ASingleSliceReadsItsMipAndSlice)
{
    test::LayoutShape shape = tiledShape;
    shape.highestMip = 2;
    Tiled(shape);
    region.subresource = 2;
    region.mipLevel = 2;
    const auto copy = Record();
    // Unlike in the array test, the base stays at the start of the resource. This is checked right
    // after the first recording, so it speaks for the reading direction.
    EXPECT_TRUE(tiled->requests.empty()) << "no offset: the surface selects the mip";
    EXPECT_EQ(Field(TiledSurface(*copy, 0), F::MostDetailedMip), 2u);
    EXPECT_EQ(Field(TiledSurface(*copy, 0), F::MipCount), 2u);
    op.tileCopyFlags = TileCopyFlag::BufferToResource;
    const auto into = Record();
    // The level sits in a different field by role: a surface that is read has it in
    // MostDetailedMip as well, while a rendered one carries it in MipCount alone.
    EXPECT_EQ(Field(TiledSurface(*into, 0), F::MipCount), 2u);
    EXPECT_EQ(Field(TiledSurface(*into, 0), F::MostDetailedMip), 0u);
}

TEST_F(TileCopy, ATiledBufferKeepsItsEntryCount)
{
    test::LayoutShape shape;
    shape.type = 6;
    shape.width = 1u << 20;
    shape.bitsPerElement = 8;
    shape.flags3 = 0x80;
    Tiled(shape);
    format = test::Format({.code = 61, .bits = 8});
    region.tileWidth = 65536;
    region.tileHeight = 1;
    texels = {0, 0, 0, 65536, 1, 1};
    const auto copy = Record();
    EXPECT_EQ(copy->areas.Memory().kernelId, 18u);
    const SurfaceState t = TiledSurface(*copy, 0);
    EXPECT_EQ(Field(t, F::Type), static_cast<std::uint32_t>(SurfaceType::Buffer));
    EXPECT_EQ(GetBufferSurfaceSize(t), 1u << 20);
    // 0x7F is the low seven bits of 2^20 - 1; a buffer's entry count, minus one, is spread over
    // several fields, and this is the part kept in Width.
    EXPECT_EQ(Field(t, F::Width), 0x7Fu) << "read in whole tiles, its count's bits stay as they were";
    EXPECT_EQ(Field(t, F::Pitch), 0u);

    // A linear view narrower than one element of the raw format keeps one element.
    test::LayoutShape narrow;
    narrow.type = 6;
    // Two bytes are less than one 32-bit element, and 2 / 4 would round to 0 entries; the count is
    // held at 1.
    narrow.width = 2;
    narrow.bitsPerElement = 8;
    view = test::MakeLayout(narrow);
    // The old view was destroyed by the assignment above, so the region has to be pointed at the
    // new one.
    region.linearLayout = view.get();
    format = test::Format({.code = 28, .bits = 32});
    const auto tiny = Record();
    EXPECT_EQ(GetBufferSurfaceSize(LinearSurface(*tiny, 0)), 1u);
    // The same 2^20 bytes counted in 4-byte elements: 2^20 / 4 = 2^18.
    EXPECT_EQ(GetBufferSurfaceSize(TiledSurface(*tiny, 0)), 1u << 18);
}

TEST_F(TileCopy, MultisampledTilesCarryTheirSampleFields)
{
    test::LayoutShape shape = tiledShape;
    shape.sampleCount = 4;
    Tiled(shape);
    op.tileCopyFlags = TileCopyFlag::BufferToResource;
    const auto copy = Record();
    const SurfaceState t = TiledSurface(*copy, 0);
    // The code is the base 2 logarithm of the count: four samples give 2.
    EXPECT_EQ(Field(t, F::SampleCountCode), 2u);
    EXPECT_EQ(Field(t, F::MultisampleStorage), 1u);
    EXPECT_EQ(Field(t, F::SampleLayout), 2u);
    EXPECT_EQ(Field(LinearSurface(*copy, 0), F::SampleLayout), 0u);
    const auto pixel = copy->areas.PiecePackets(1);
    // A fatal check, so the dwords of a different packet are never read as sample fields if the
    // order of the piece changes.
    ASSERT_EQ(pixel[6].Name(), "Multisample");
    EXPECT_EQ((pixel[6].dwords[1] >> 1) & 0x7, 2u) << "the tiled target's four samples";
    EXPECT_EQ(pixel[5].dwords[6], 0x1F800002u) << "the template's 16-pixel dispatch";

    op.tileCopyFlags = TileCopyFlag::ResourceToBuffer;
    const auto out = Record();
    // The count follows the surface rendered to, not the one read: the tiled source still has four
    // samples, but the target is the linear view, so the code is 0.
    EXPECT_EQ((out->areas.PiecePackets(1)[6].dwords[1] >> 1) & 0x7, 0u) << "the single-sampled buffer";
}

// First tile copies on several threads at once, each with its own region record: the same draws,
// the one vertex-buffer cache policy asked once.
TEST_F(TileCopy, FirstTileCopiesOnSeveralThreadsAskOnce)
{
    constexpr unsigned kThreads = 4;
    // Called once before the lanes are filled: it gives the sizes for all of them and prepares the
    // box that each lane copies.
    const CopySpaceBlock block = Size();
    // Everything a thread writes belongs to its own lane, the client included, since that one
    // keeps a list of the usages it was asked for.
    struct Lane {
        test::BlitLayoutClient client;
        TileCopyBox box;
        TileCopyRegion region;
        TileCopyParams op;
        std::unique_ptr<test::RecordedCopy> copy;
        std::uint32_t result = 0;
    };
    // Sized once and never grown: the lanes hold pointers into themselves and the threads hold
    // references to them, and both would dangle if the vector moved its elements.
    std::vector<Lane> lanes(kThreads);
    for (Lane& lane : lanes) {
        lane.box = box;   // in texels along x and y, in blocks along z, as the calculator left it
        lane.region = region;
        // The copied region still points at the fixture's box, and the copied op at the fixture's
        // region; both pointers are turned to the lane's own records after the copy.
        lane.region.box = &lane.box;
        lane.op = op;
        lane.op.region = &lane.region;
        lane.copy = std::make_unique<test::RecordedCopy>(kmd, block);
    }
    std::vector<std::thread> threads;
    for (Lane& lane : lanes) {
        // The capture refers to the vector's element, which outlives the loop turn and stays in
        // place until the joins below.
        threads.emplace_back([&] { lane.result = EncodeTileCopy(lane.op, lane.copy->areas.Memory(), lane.client); });
    }
    // The results are read only after all joins, so they need no lock, and the expectations run on
    // the test's own thread.
    for (std::thread& t : threads) {
        t.join();
    }
    std::size_t asked = 0;
    for (const Lane& lane : lanes) {
        EXPECT_EQ(lane.result, 1u);
        // Summed over the lanes because it is not fixed which thread gets to ask; the others must
        // still end up with the same policy in their packets.
        asked += lane.client.usagesAsked.size();
        EXPECT_EQ(lane.copy->Vertex(0, 0), Floats({128, 128, 1, 1, 256, 384, 0, 0}));
        EXPECT_EQ(Draws(*lane.copy)[0][1].dwords[1] >> 16 & 0x7F, lane.client.usagePolicy);
        EXPECT_EQ(lane.copy->areas.DamagedGuards(), "none");
    }
    EXPECT_EQ(asked, 1u);
}

TEST_F(TileCopy, WithoutWhatItNeedsNothingIsRecorded)
{
    const CopySpaceBlock block = Size();
    for (const test::MissingArea& c : test::kMissingKernelDrawAreas) {
        test::RecordedCopy copy(kmd, block);
        // The area is dropped from a copy of the memory record, so the recorded copy can still
        // read its command area afterwards.
        BlitMemory memory = copy.areas.Memory();
        c.drop(memory);
        // The box is reset without running the calculator again. That works because this format
        // has a block depth of 1, where z in texels and z in blocks are the same.
        box = texels;
        EXPECT_EQ(EncodeTileCopyEntry(op, memory, client), 0u) << c.what;
        // The first command byte still holds the fill value, so the encoder gave up before it
        // wrote the start of the first piece.
        EXPECT_EQ(copy.areas.Read(BlitAreas::CommandPieces)[0], BlitAreas::kFill) << c.what;
    }
    op.region = nullptr;
    // Starts at zero, so the check below shows that the failed calculation left no draw size
    // behind.
    CopySpaceBlock empty{};
    EXPECT_EQ(CalcTileCopySize(op, empty), 0u);
    EXPECT_EQ(empty.drawCommandBytes, 0u);
}

}  // namespace
