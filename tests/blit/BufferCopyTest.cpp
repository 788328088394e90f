// Copies between buffers: their pieces, and what the GPU would read of them.
#include "CopyFixture.h"

#include "blit/BlitKernelTable.h"
#include "blit/BufferCopyPieces.h"
#include "blit/CopyFormats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VANTO;
using test::BlitAreas;
using test::Field;
namespace F = SurfaceFields;
namespace Raw = CopySurfaceFormat;

// Follows buffer copies through three stages: the piece lists, the space the size functions count
// from those lists, and the surfaces, vertices and packets the encoders record into that space.
// Two operations are compared: the linear copy splits off a head and a tail so that its middle can
// move 16-byte units, while the buffer copy uses one element size throughout. Record joins the
// stages in the order they need: size, reserve, encode. Fixture helpers change one shared op, its
// box and its format, so each case starts by setting the fields it depends on.
constexpr std::uint32_t kR8 = Raw::R8Uint;
constexpr std::uint32_t kR128 = Raw::R32G32B32A32Uint;
constexpr std::uint64_t kDstAddress = 0x0000100000000000ull;
constexpr std::uint64_t kSrcAddress = 0x0000200000000000ull;

// Prints pieces in the same field order as the case tables, so a failure message can be compared
// with them directly.
std::string Describe(const CopyPieceList& list)
{
    std::string s;
    for (const CopyPiece& p : list) {
        s += "{" + std::to_string(p.width) + ", " + std::to_string(p.height) + ", " + std::to_string(p.rowPitch) +
             ", " + std::to_string(p.format) + ", " + std::to_string(p.srcOffset) + ", " +
             std::to_string(p.dstOffset) + ", " + std::to_string(p.srcMisalignment) + "} ";
    }
    return s;
}

// Copies just the pieces in use, so that two lists compare by length and content without the
// unused rest of the fixed array.
std::vector<CopyPiece> Pieces(const CopyPieceList& list) { return {list.begin(), list.end()}; }

class BufferCopy : public ::testing::Test {
protected:
    BufferCopy()
    {
        test::LayoutShape shape;
        shape.type = 6;
        // The largest 32-bit width, so the buffer size never limits a case, and a width treated as
        // signed would show.
        shape.width = 0xFFFFFFFF;
        shape.bitsPerElement = 8;
        dst = test::MakeLayout(shape);
        src = test::MakeLayout(shape);
        format = test::Format({.code = 0x145, .bits = 8});
        op.predicate = 1;
        op.rasterModeIndex = 5;
        op.dst = dst.get();
        op.src = src.get();
        op.dstFormat = &format;
        op.srcFormat = &format;
        op.dstAddress = kDstAddress;
        op.srcAddress = kSrcAddress;
        // op keeps a pointer to the fixture's box, so Bytes and Elements change the copy just by
        // assigning to box.
        op.srcBox = &box;
    }

    // CopyBufferRegion's form: a box of the byte count.
    void Bytes(std::uint32_t count, std::uint32_t left = 0)
    {
        op.copyFlags = CopyFlag::BufferRegion;
        box = {left, 0, 0, left + count, 1, 1};
    }
    // A region copy between buffers: elements of the source format.
    void Elements(std::uint32_t left, std::uint32_t right, std::uint32_t dstX)
    {
        // Edges and dstX count elements, not bytes: with 4-byte elements, left 10 means byte 40.
        op.copyFlags = CopyFlag::Region;
        box = {left, 0, 0, right, 1, 1};
        op.dstX = dstX;
    }

    std::unique_ptr<test::RecordedCopy> Record(bool linear)
    {
        CopySpaceBlock block{};
        // An input to the size function, so it must be set before the call.
        block.dispatchWidth = 2;
        EXPECT_EQ((linear ? CalcLinearCopySize : CalcBufferCopySize)(op, block), 1u);
        // The areas are built from the counted sizes, so an encoder that writes more than was
        // counted damages a guard and fails below.
        auto copy = std::make_unique<test::RecordedCopy>(kmd, block);
        EXPECT_EQ((linear ? EncodeLinearCopy : EncodeBufferCopy)(op, copy->areas.Memory(), client), 1u);
        EXPECT_EQ(copy->areas.DamagedGuards(), "none");
        return copy;
    }

    platform::runtime::FakeKernelDriver kmd;
    test::BlitLayoutClient client;
    std::unique_ptr<test::FakeLayoutObject> dst;
    std::unique_ptr<test::FakeLayoutObject> src;
    FormatDescriptor format;
    CopyBox box;
    CopyParams op;
};

TEST_F(BufferCopy, LinearCopyHeadTailAndSixteenByteMiddle)
{
    struct Case {
        const char* what;
        std::uint32_t bytesPerElement, left, right, dstX;
        std::vector<CopyPiece> pieces;
    };
    // In the first case the source starts at 5 and the destination at 60. A 4-byte head brings the
    // destination to 64 and the source to 9. The middle is 3 x 4 units, 192 bytes; its source is
    // stated as 16 with misalignment 7, since 16 - 7 = 9. The 4-byte tail then starts at 9 + 192 =
    // 201 and 64 + 192 = 256. An empty or inverted range still yields one piece of width 0.
    const Case cases[] = {
        {"200 bytes from 5 to 60", 1, 5, 205, 60,
         {{4, 1, 4, kR8, 5, 60, 0}, {4, 1, 4, kR8, 201, 256, 0}, {3, 4, 48, kR128, 16, 64, 7}}},
        {"100 bytes", 1, 0, 100, 0, {{100, 1, 100, kR8, 0, 0, 0}}},
        {"nothing", 1, 7, 7, 3, {{0, 1, 0, kR8, 7, 3, 0}}},
        {"inverted: nothing", 1, 10, 5, 0, {{0, 1, 0, kR8, 10, 0, 0}}},
        {"2 MiB aligned", 1, 0, 2u << 20, 0, {{16384, 8, 262144, kR128, 0, 0, 0}}},
        {"middle of exactly 65536 units", 1, 0, 1u << 20, 0, {{16384, 4, 262144, kR128, 0, 0, 0}}},
        {"a unit short of a row block", 1, 0, (1u << 20) - 64, 0, {{16383, 4, 262128, kR128, 0, 0, 0}}},
        {"4-byte elements", 4, 10, 110, 20, {{48, 1, 48, kR8, 40, 80, 0}, {32, 1, 32, kR8, 408, 448, 0},
                                             {5, 4, 80, kR128, 96, 128, 8}}},
        {"middle above 65536 units and a row block", 1, 1, (1u << 20) + 4096 + 1, 64,
         {{16384, 4, 262144, kR128, 16, 64, 15}, {64, 4, 1024, kR128, 1048592, 1048640, 15}}},
    };
    for (const Case& c : cases) {
        // Assigned in place because op points at this object; the new element size takes effect
        // without touching op.
        format = test::Format({.code = 0x145, .bits = 8 * c.bytesPerElement});
        Elements(c.left, c.right, c.dstX);
        const CopyPieceList list = ListLinearCopyPieces(op);
        EXPECT_TRUE(Pieces(list) == c.pieces) << c.what << ": " << Describe(list);
    }
}

TEST_F(BufferCopy, BufferCopyUnitsAndRows)
{
    struct Case {
        const char* what;
        std::uint32_t bytes;
        std::uint64_t srcAddress;
        std::vector<CopyPiece> pieces;
    };
    // 4096 bytes are 256 units of 16, laid out as 64 x 4. With 4097 bytes, or a source 8 bytes
    // off, the whole copy falls back to single bytes: there is no aligned middle as in the linear
    // copy. Rows stop at 16384 units, so 1 MiB is 16384 x 4 and 16 further bytes need a second
    // piece. Zero bytes give an empty list.
    const Case cases[] = {
        {"4096 aligned", 4096, kSrcAddress, {{64, 4, 1024, kR128, 0, 0, 0}}},
        {"4097", 4097, kSrcAddress, {{1024, 4, 1024, kR8, 0, 0, 0}, {1, 1, 1, kR8, 4096, 4096, 0}}},
        {"a multiple of 16 from an address 8 mod 16", 4096, kSrcAddress + 8, {{1024, 4, 1024, kR8, 0, 0, 0}}},
        {"1 MiB + 16 aligned", (1u << 20) + 16, kSrcAddress,
         {{16384, 4, 262144, kR128, 0, 0, 0}, {1, 1, 16, kR128, 1u << 20, 1u << 20, 0}}},
        {"exactly 65536 units", 1u << 20, kSrcAddress, {{16384, 4, 262144, kR128, 0, 0, 0}}},
        {"nothing", 0, kSrcAddress, {}},
    };
    for (const Case& c : cases) {
        Bytes(c.bytes);
        op.srcAddress = c.srcAddress;
        const CopyPieceList list = ListBufferCopyPieces(op);
        EXPECT_TRUE(Pieces(list) == c.pieces) << c.what << ": " << Describe(list);
    }
}

TEST_F(BufferCopy, LargestUnalignedCopyIsEighteenPiecesThatCoverEveryByte)
{
    box = {0, 0, 0, 0xFFFFFFFF, 1, 1};
    op.copyFlags = CopyFlag::BufferRegion;
    const CopyPieceList list = ListBufferCopyPieces(op);
    // A piece holds at most 16384 x 16384 = 2^28 bytes, so this size needs at least 16; splitting
    // off the uneven remainder brings it to 18. The list is then full, and a change that splits
    // more finely would need a larger capacity.
    ASSERT_EQ(list.count, CopyPieceList::kCapacity);
    std::uint64_t next = 0;
    for (const CopyPiece& p : list) {
        EXPECT_EQ(p.format, kR8);
        // Each piece must begin where the last one ended, which rules out gaps and overlaps. Width
        // times height is a byte count here because the format is one byte per element.
        EXPECT_EQ(p.dstOffset, next);
        EXPECT_LE(p.width, 16384u);
        EXPECT_LE(p.height, 16384u);
        next += std::uint64_t{p.width} * p.height;
    }
    EXPECT_EQ(next, 0xFFFFFFFFu);
}

// The copy covers the source's bytes from the box's left edge on.
TEST_F(BufferCopy, BufferCopyReadsFromTheBoxLeftEdge)
{
    // The left edge moves the source offset alone; the destination still starts at 0. Being a
    // multiple of 16, it keeps the 16-byte format.
    Bytes(4096, 16);
    const CopyPieceList list = ListBufferCopyPieces(op);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.pieces[0].srcOffset, 16u);
    EXPECT_EQ(list.pieces[0].dstOffset, 0u);
    EXPECT_EQ(list.pieces[0].format, kR128);
    Bytes(4096, 8);   // the source then starts 8 bytes into a unit
    EXPECT_EQ(ListBufferCopyPieces(op).pieces[0].format, kR8);

    // Records the box that starts at 8, so the source surface begins 8 bytes into the buffer.
    const auto copy = Record(false);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(0)), kSrcAddress + 8);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(0)), kDstAddress);
}

TEST_F(BufferCopy, WholeBufferWithoutBoxIsTheSourceWidth)
{
    op.srcBox = nullptr;
    op.copyFlags = CopyFlag::WholeResource;
    // 4096 x 3 = 12288 bytes are 768 units of 16, in four rows of 192.
    src->Set(ResourceInfo::kOffWidth, std::uint32_t{4096 * 3});
    const CopyPieceList list = ListBufferCopyPieces(op);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.pieces[0].width, 192u);
    EXPECT_EQ(list.pieces[0].height, 4u);
}

TEST_F(BufferCopy, SizesCountThePiecesAndTheKernelByOperation)
{
    // Gives the head, tail and middle of the 200-byte case above. Draw commands, binding tables,
    // vertices and surface states grow with these three pieces; the other sizes are counted once
    // per copy.
    Elements(5, 205, 60);
    CopySpaceBlock b{};
    EXPECT_EQ(CalcLinearCopySize(op, b), 1u);
    EXPECT_EQ(b.kernelId, 18u);
    EXPECT_EQ(b.kernelCodeBytes, BlitKernelCodeSize(18));
    EXPECT_EQ(b.stateCommandBytes, 720u);
    EXPECT_EQ(b.pixelCommandBytes, 160u);
    EXPECT_EQ(b.dynamicStateBytes, 256u);
    EXPECT_EQ(b.tailCommandBytes, 4u);
    EXPECT_EQ(b.drawCommandBytes, 3 * 64u);
    EXPECT_EQ(b.bindingTableBytes, 3 * 32u);
    EXPECT_EQ(b.vertexDataBytes, 3 * 96u);
    EXPECT_EQ(b.surfaceStateBytes, 3 * 128u);

    Bytes(0xFFFFFFFF);
    b = {};
    EXPECT_EQ(CalcBufferCopySize(op, b), 1u);
    EXPECT_EQ(b.kernelId, 11u);
    EXPECT_EQ(b.drawCommandBytes, 18 * 64u);

    // Nothing to copy: no pieces, so the caller records nothing.
    Bytes(0);
    b = {};
    EXPECT_EQ(CalcBufferCopySize(op, b), 1u);
    // The per-piece areas must be empty: unlike the linear copy, a buffer copy of nothing lists no
    // piece at all.
    EXPECT_EQ(b.drawCommandBytes + b.vertexDataBytes + b.surfaceStateBytes, 0u);
}

TEST_F(BufferCopy, BufferCopyDecodesOneDrawGroupAPieceOverTwoDimensionalSurfaces)
{
    // One byte past 4096 forces the byte format and a second piece, so offsets and strides between
    // pieces are visible.
    Bytes(4097);
    const auto copy = Record(false);
    const BlitAreas& a = copy->areas;
    EXPECT_EQ(a.Memory().kernelId, 11u);
    const auto names = a.PieceNames(2);
    // Four packets per piece, so index 4 is the first packet of the second group.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[4], "StageTablesPixel");
    EXPECT_EQ(a.PiecePackets(3)[0].dwords[0], 0x680B0001u);
    const auto dynamic = a.ReadDwords(BlitAreas::DynamicState);
    // 0xFFFFFFFF has no exact float and rounds up to 2^32; a signed conversion would have given
    // -1.
    EXPECT_EQ(dynamic[45], std::bit_cast<std::uint32_t>(4294967296.0f));   // the buffer's width as unsigned

    struct Expected {
        std::uint32_t width, height, pitch;
        std::uint64_t offset;
    };
    const Expected pieces[] = {{1024, 4, 1024, 0}, {1, 1, 1, 4096}};
    for (unsigned k = 0; k < 2; ++k) {
        for (const VANTO::SurfaceState& s : {copy->Destination(k), copy->Source(k)}) {
            EXPECT_EQ(Field(s, F::Type), static_cast<std::uint32_t>(SurfaceType::TwoD)) << k;
            EXPECT_EQ(Field(s, F::Format), kR8) << k;
            // Width, height and pitch are stored minus one, so the 1 x 1 piece reads as 0 in all
            // three.
            EXPECT_EQ(Field(s, F::Width), pieces[k].width - 1) << k;
            EXPECT_EQ(Field(s, F::Height), pieces[k].height - 1) << k;
            EXPECT_EQ(Field(s, F::Pitch), pieces[k].pitch - 1) << k;
        }
        EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(k)), kDstAddress + pieces[k].offset);
        EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(k)), kSrcAddress + pieces[k].offset);
        // Texture coordinates equal to the position.
        const float x = static_cast<float>(pieces[k].width);
        const float y = static_cast<float>(pieces[k].height);
        // Three corners describe the rectangle, in the order right bottom, left bottom, left top.
        // For the first piece these are (1024, 4), (0, 4) and (0, 0).
        EXPECT_EQ(copy->Vertex(k, 0), (std::vector<float>{x, y, 1, 1, x, y, 0, 0}));
        EXPECT_EQ(copy->Vertex(k, 1), (std::vector<float>{0, y, 1, 1, 0, y, 0, 0}));
        EXPECT_EQ(copy->Vertex(k, 2), (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 0}));
        // Each piece owns 128 bytes of surface state, so its first binding entry moves on by 128.
        EXPECT_EQ(copy->BindingEntry(k, 0), static_cast<std::uint32_t>(a.Memory().surfaceStates.address) + 128 * k);
    }
}

TEST_F(BufferCopy, LinearCopyPassesTheMisalignmentAsAnInteger)
{
    Elements(5, 205, 60);
    const auto copy = Record(true);
    EXPECT_EQ(copy->areas.Memory().kernelId, 18u);
    ASSERT_EQ(copy->areas.PieceNames(2).size(), 12u);
    // The third piece: 3 x 4 units of 16 bytes, 7 bytes before the aligned source.
    for (unsigned v = 0; v < 3; ++v) {
        for (unsigned i = 4; i < 8; ++i) {
            // The value is compared as a raw dword: 7 stored as a float would have a different bit
            // pattern. All three vertices carry the same number, so it stays constant over the
            // rectangle.
            EXPECT_EQ(copy->VertexDword(2, v, i), 7u);
        }
    }
    EXPECT_EQ(copy->Vertex(2, 0)[0], 3.0f);
    EXPECT_EQ(copy->Vertex(2, 0)[1], 4.0f);
    EXPECT_EQ(Field(copy->Source(2), F::Format), kR128);
    // Three units of 16 bytes make a row of 48, stored as 47.
    EXPECT_EQ(Field(copy->Source(2), F::Pitch), 47u);
    // The surface starts at the aligned offset 16, although the bytes wanted begin at 9; the
    // misalignment of 7 in the vertices makes up the difference.
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(2)), kSrcAddress + 16);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(2)), kDstAddress + 64);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Source(1)), kSrcAddress + 201);
    EXPECT_EQ(GetSurfaceBaseAddress(copy->Destination(1)), kDstAddress + 256);
    // The head copies single bytes from its exact source address, so it has no misalignment to
    // pass.
    EXPECT_EQ(copy->VertexDword(0, 0, 4), 0u);
}

TEST_F(BufferCopy, NullOptionalAreasAreSkippedAndMissingOperandsRecordNothing)
{
    Bytes(4096);
    CopySpaceBlock b{};
    CalcBufferCopySize(op, b);
    // Zeroed after the size function has run, so these areas are not reserved and their memory
    // entries are null. The encoder must skip them and still record the rest.
    b.stateCommandBytes = b.dynamicStateBytes = b.kernelCodeBytes = b.tailCommandBytes = 0;
    test::RecordedCopy copy(kmd, b);
    EXPECT_EQ(EncodeBufferCopy(op, copy.areas.Memory(), client), 1u);
    // What remains is the pixel piece, one draw group and the batch end, with nothing from the
    // state or tail pieces.
    EXPECT_EQ(copy.areas.Decode().Names(), (std::vector<std::string_view>{
                                               "ScissorStatePointers", "SfClipViewportPointers", "CcViewportPointers",
                                               "BlendStatePointers", "ColorCalcStatePointers", "PixelShader",
                                               "Multisample", "DepthBuffer", "HierarchicalDepthBuffer", "ClearParams",
                                               "StageTablesPixel", "VertexBuffers", "VfTopology", "Primitive",
                                               "BatchEnd"}));
    EXPECT_EQ(copy.areas.DamagedGuards(), "none");

    // Without a destination format, sizing returns 0 and leaves the block at zero, and the encoder
    // returns 0 even though it is given valid memory.
    op.dstFormat = nullptr;
    b = {};
    EXPECT_EQ(CalcBufferCopySize(op, b), 0u);
    EXPECT_EQ(b.drawCommandBytes, 0u);
    EXPECT_EQ(EncodeLinearCopy(op, copy.areas.Memory(), client), 0u);
}

}  // namespace
