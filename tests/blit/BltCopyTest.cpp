// Copies through the blitter engine: the fields of its two copy commands, and the blocks each copy
// writes, as the command-stream reader decodes them.
#include "CopyFixture.h"

#include "blit/BltCopyCommands.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using namespace VANTO;
using platform::runtime::DecodedPacket;
using test::BlitAreas;

// Drives the blitter encoders at two levels. The lower tests call the field setters and set-up
// functions on a bare ten-dword command and pick bit fields out of it; the upper ones fill the
// shared op and pass it to Run, which sizes, reserves, encodes and decodes. Because op stores raw
// pointers, the layouts, formats, boxes and footprints a test hands it must stay alive until its
// last Run. The two base addresses are far apart and have zero low halves, so an offset or swapped
// operand shows at once in a decoded address.
constexpr std::uint64_t kDstAddress = 0x0000100000000000ull;
constexpr std::uint64_t kSrcAddress = 0x0000200000000000ull;

// Takes bits high to low, both included: Bits(word, 21, 20) shifts right by 20 and masks with 3.
// The full 32-bit range has its own mask because shifting a 32-bit one by 32 is undefined.
std::uint32_t Bits(std::uint32_t word, unsigned high, unsigned low)
{
    return (word >> low) & (high - low == 31 ? 0xFFFFFFFFu : (1u << (high - low + 1)) - 1);
}

// A command as the encoders prepare it: the header in place, every field 0.
struct Command {
    std::uint32_t dw[10] = {};
};

class Blt : public ::testing::Test {
protected:
    // Prepares what the tests share: a 32-bit and an 8-bit format, two buffers of 1 MiB, and the
    // base addresses. The operands in op stay unset, so a test must assign layouts and formats
    // before calling Run.
    Blt()
    {
        rgba = test::Format({.code = 28, .bits = 32});
        bytes = test::Format({.code = 61, .bits = 8});
        test::LayoutShape buffer;
        buffer.type = 6;
        buffer.width = 1u << 20;
        buffer.bitsPerElement = 8;
        dstBuffer = test::MakeLayout(buffer);
        srcBuffer = test::MakeLayout(buffer);
        op.dstAddress = kDstAddress;
        op.srcAddress = kSrcAddress;
    }

    static std::unique_ptr<test::FakeLayoutObject> Texture(std::uint32_t width, std::uint32_t height,
                                                           std::uint64_t pitch, std::uint32_t flags3,
                                                           std::uint32_t mips = 0, std::uint32_t arraySize = 1,
                                                           std::uint32_t type = 2)
    {
        test::LayoutShape s;
        s.type = type;
        s.width = width;
        s.height = height;
        s.rowPitch = pitch;
        s.flags3 = flags3;
        s.highestMip = mips;
        s.arraySize = arraySize;
        auto layout = test::MakeLayout(s);
        // mips is the highest mip index, not a count, hence the <=. A 64 x 32 texture with mips 2
        // gets sizes 64 x 32, 32 x 16 and 16 x 8; the clamp keeps small mips at 1 instead of 0.
        for (std::uint32_t m = 0; m <= mips; ++m) {
            layout->mipWidths.push_back(std::max(width >> m, 1u));
            layout->mipHeights.push_back(std::max(height >> m, 1u));
            layout->mipDepths.push_back(1);
        }
        return layout;
    }

    // Keeps the address of the format, so pass one that outlives op, such as a fixture member. It
    // also resets both layouts; a test with its own layout must assign it afterwards.
    void Buffers(const FormatDescriptor& format)
    {
        op.dst = dstBuffer.get();
        op.src = srcBuffer.get();
        op.dstFormat = &format;
        op.srcFormat = &format;
    }

    // The size function, the areas it asks for, and the encoder into them: the packets written.
    std::vector<DecodedPacket> Run(void (*encode)(const BltCopyParams&, std::byte*&))
    {
        CommandSpaceBlock block{};
        EXPECT_EQ(CalcBltCopySize(op, block), 1u);
        areas = std::make_unique<BlitAreas>(kmd, block);
        std::byte nothing[4];   // where a copy that writes nothing is asked to write
        // A block of 0 bytes leaves the piece pointer null, and the chooser refuses a null write
        // position. The small local buffer gives it a valid position, so a copy that writes
        // nothing can still return 1.
        std::byte* start = block.stateCommandBytes != 0 ? areas->PieceMemory().commandPieces[0] : nothing;
        std::byte* at = start;
        // With a null encode the chooser picks the routine itself, which lets a test compare its
        // choice with a routine called directly.
        if (encode != nullptr) {
            encode(op, at);
        } else {
            EXPECT_EQ(SelectBltCopyRoutine(op, at), 1u);
        }
        // The encoder moves its write position forward through the reference, so the distance from
        // the start is the byte count.
        written = static_cast<std::uint32_t>(at - start);
        // Equality matters in both directions: too small a size would run the encoder past its
        // piece, and too large a one would leave fill bytes where the decoder expects a packet.
        EXPECT_EQ(written, block.stateCommandBytes) << "the size function counts what is written";
        EXPECT_EQ(areas->DamagedGuards(), "none");
        return block.stateCommandBytes != 0 ? areas->PiecePackets(0) : std::vector<DecodedPacket>{};
    }

    static std::vector<std::string_view> Names(const std::vector<DecodedPacket>& packets)
    {
        std::vector<std::string_view> out;
        for (const DecodedPacket& p : packets) {
            out.push_back(p.Name());
        }
        return out;
    }

    // The low halves of dwords 2 and 3 hold the left and right edges, the high halves top and
    // bottom. For 0x00020004 and 0x000A0014 the difference is 0x00080010, and the mask leaves a
    // width of 16.
    static std::uint32_t Width(const std::uint32_t* dw) { return (dw[3] - dw[2]) & 0xFFFF; }
    static std::uint32_t Width(const DecodedPacket& command) { return Width(command.dwords.data()); }
    // The address is 48 bits wide: dword 4 holds the low 32 bits and the low half of dword 5 the
    // rest. The upper half of dword 5 is masked off so that other fields cannot leak into the
    // address.
    static std::uint64_t DstAddress(const DecodedPacket& c) { return c.dwords[4] | std::uint64_t{c.dwords[5] & 0xFFFF} << 32; }
    static std::uint64_t SrcAddress(const DecodedPacket& c) { return c.dwords[8] | std::uint64_t{c.dwords[9] & 0xFFFF} << 32; }

    platform::runtime::FakeKernelDriver kmd;
    std::unique_ptr<BlitAreas> areas;
    std::uint32_t written = 0;
    FormatDescriptor rgba, bytes;
    std::unique_ptr<test::FakeLayoutObject> dstBuffer, srcBuffer;
    BltCopyParams op;
};

TEST_F(Blt, SourceCopyOfALinearSourceIntoAnXTiledDestination)
{
    const auto dst = Texture(250, 64, 1000, 0x40);
    const auto src = Texture(250, 64, 1000, 0);
    const CopyBox box{0, 0, 0, 16, 8, 1};
    Command c;
    // The destination operand comes first and carries the target corner (4, 2); the source comes
    // second and carries the box.
    SetupSrcCopyBlt(c.dw, {dst.get(), kDstAddress, 0, nullptr, &rgba, 4, 2}, {src.get(), kSrcAddress, 0, nullptr, &rgba,
                                                                             0, 0, 0, &box});
    // The unit of the pitch field depends on tiling: a tiled pitch is counted in dwords, 1024 / 4
    // = 256, whereas the linear source below keeps its 1000 bytes.
    EXPECT_EQ(Bits(c.dw[1], 15, 0), 256u) << "1000 bytes rounded to 1024, in dwords";
    EXPECT_EQ(Bits(c.dw[7], 15, 0), 1000u) << "a linear pitch stays in bytes";
    EXPECT_EQ(Bits(c.dw[0], 21, 20), 3u);
    EXPECT_EQ(Bits(c.dw[1], 25, 24), 3u);
    // Bit 11 marks a tiled destination and bit 15 a tiled source, so just one of them is set here.
    EXPECT_EQ(Bits(c.dw[0], 11, 11), 1u);
    EXPECT_EQ(Bits(c.dw[0], 15, 15), 0u);
    EXPECT_EQ(c.dw[2], 4u | 2u << 16);
    // Right and bottom edges are exclusive: 4 + 16 = 20 and 2 + 8 = 10.
    EXPECT_EQ(c.dw[3], 20u | 10u << 16);
    EXPECT_EQ(c.dw[6], 0u);
    EXPECT_EQ(c.dw[4], static_cast<std::uint32_t>(kDstAddress));
    // Dwords 5 and 9 take the upper half of each address: 0x0000100000000000 shifted right by 32
    // is 0x1000.
    EXPECT_EQ(c.dw[5], 0x1000u);
    EXPECT_EQ(c.dw[9], 0x2000u);
}

TEST_F(Blt, SubresourcesOfACubeAreMipFaceAndSlice)
{
    const auto cube = Texture(64, 64, 256, 0x80, 2, 6, 4);
    Command c;
    // With highest mip 2 there are three mips per face, so subresource 7 is mip 7 % 3 = 1 of face
    // 7 / 3 = 2. No box is given, so the width comes from that mip: 64 >> 1 = 32.
    SetupFastCopyBlt(c.dw, {cube.get(), kDstAddress, 7, nullptr, &rgba}, {cube.get(), kSrcAddress, 7, nullptr, &rgba});
    ASSERT_EQ(cube->requests.size(), 2u);
    for (const LayoutOffsetRequest& r : cube->requests) {
        EXPECT_EQ(r.mipLevel, 1u);
        EXPECT_EQ(r.cubeFace, 2u);
        EXPECT_EQ(r.arrayIndex, 0u);
    }
    EXPECT_EQ(Width(c.dw), 32u) << "the source's mip 1";
}

TEST_F(Blt, TwelveByteElementsAreCopiedAsThreeDwordsEach)
{
    const FormatDescriptor rgb32 = test::Format({.code = 6, .bits = 96});
    const auto dst = Texture(100, 4, 1200, 0);
    const auto src = Texture(100, 4, 1200, 0);
    // The box runs from texel 2 up to, not including, texel 5. Positions and width must all scale
    // by three: the destination goes from dword 30 to 39, and a scaled left edge with an unscaled
    // right one would give a wrong width.
    const CopyBox box{2, 0, 0, 5, 1, 1};
    Command c;
    SetupSrcCopyBlt(c.dw, {dst.get(), kDstAddress, 0, nullptr, &rgb32, 10}, {src.get(), kSrcAddress, 0, nullptr,
                                                                            &rgb32, 0, 0, 0, &box});
    EXPECT_EQ(Bits(c.dw[0], 21, 20), 3u) << "all channels of the 4-byte elements";
    EXPECT_EQ(Bits(c.dw[6], 15, 0), 6u) << "source texel 2 begins at dword 6";
    EXPECT_EQ(Bits(c.dw[2], 15, 0), 30u) << "destination texel 10 at dword 30";
    EXPECT_EQ(Bits(c.dw[3], 15, 0) - Bits(c.dw[2], 15, 0), 9u) << "three texels, nine dwords";
}

TEST_F(Blt, FieldSettersByTheirTables)
{
    struct Depth {
        std::uint32_t bits, code, src, fast;
    };
    // At 16 bits the format code decides between two field values: 17 gives 2, 5 gives 1. Above 32
    // bits the source copy stays at 3 while the fast copy has separate values 4 and 5. The 24-bit
    // row shows that a size without its own entry falls back to 3.
    const Depth depths[] = {{8, 0, 0, 0}, {16, 17, 2, 2}, {16, 5, 1, 1}, {32, 0, 3, 3},
                            {64, 0, 3, 4}, {128, 0, 3, 5}, {24, 0, 3, 3}};
    for (const Depth& d : depths) {
        Command c;
        // Starting from all ones shows whether the setter clears its field before writing. Putting
        // bits 24 and 25 back must then restore all ones, or a neighbouring bit was touched.
        c.dw[1] = 0xFFFFFFFF;
        SetSrcCopyColorDepth(c.dw, d.bits, d.code);
        EXPECT_EQ(Bits(c.dw[1], 25, 24), d.src) << d.bits;
        EXPECT_EQ(c.dw[1] | 0x03000000, 0xFFFFFFFFu) << "only the field changes";
        Command f;
        SetFastCopyColorDepth(f.dw, d.bits, d.code);
        EXPECT_EQ(Bits(f.dw[1], 26, 24), d.fast) << d.bits;
    }

    struct Tiling {
        std::uint32_t flags;
        std::uint32_t tiledResourceFlag;
        std::uint32_t srcBit15, fastCode, fast4K;
    };
    // Flag 0x20 wins over 0x40: together they count as untiled here. With 0x80, the extra flag
    // 0x100 keeps fast code 2 but sets the separate bit, while 0x200 changes the code to 3 and
    // leaves that bit clear.
    const Tiling tilings[] = {
        {0x00, 0, 0, 0, 0},      {0x20, 0, 0, 0, 0},     {0x60, 0, 0, 0, 0},      {0x40, 0, 1, 1, 0},
        {0x80, 0, 1, 2, 0},      {0x80, 0x100, 1, 2, 1}, {0x80, 0x200, 1, 3, 0},  {0x10, 0, 0, 0, 0},
    };
    const auto linear = Texture(16, 16, 64, 0);
    for (const Tiling& t : tilings) {
        SCOPED_TRACE(t.flags | t.tiledResourceFlag);
        test::LayoutShape s;
        s.flags3 = t.flags | t.tiledResourceFlag;
        // Needed for the rows with 0x100 and 0x200, which depend on a platform with tiled-resource
        // modes.
        s.standardTiling = true;
        const auto layout = test::MakeLayout(s);
        Command c;
        // This setter takes the source layout first, the reverse of the set-up functions, which
        // take the destination first. The second call swaps the two to test the other bit.
        SetSrcCopyTiling(c.dw, *layout, *linear);
        EXPECT_EQ(Bits(c.dw[0], 15, 15), t.srcBit15);
        EXPECT_EQ(Bits(c.dw[0], 11, 11), 0u);
        SetSrcCopyTiling(c.dw, *linear, *layout);
        EXPECT_EQ(Bits(c.dw[0], 11, 11), t.srcBit15);
        Command f;
        // The same layout stands on both sides, so both tiling fields and both upper bits must
        // agree.
        SetFastCopyTiling(f.dw, *layout, *layout);
        EXPECT_EQ(Bits(f.dw[0], 21, 20), t.fastCode);
        EXPECT_EQ(Bits(f.dw[0], 14, 13), t.fastCode);
        EXPECT_EQ(Bits(f.dw[1], 31, 31), t.fast4K);
        EXPECT_EQ(Bits(f.dw[1], 30, 30), t.fast4K);
    }
}

TEST_F(Blt, FastCopyPitchesByTileKind)
{
    // Pitch 1200 is rounded up by tile kind and then counted in dwords: 0x40 gives 1536 / 4 = 384,
    // 0x80 gives 1280 / 4 = 320, and 0x20 and 0x08 give 1216 / 4 = 304. The linear one stays 1200
    // bytes.
    const std::pair<std::uint32_t, std::uint32_t> kinds[] = {{0, 1200}, {0x40, 384}, {0x80, 320}, {0x20, 304},
                                                             {0x08, 304}};
    for (const auto& [flags, pitch] : kinds) {
        const auto dst = Texture(300, 4, 1200, flags);
        // A pitch of 1188 is no multiple of 16, so the rounding of a linear pitch shows: 75 x 16 =
        // 1200.
        const auto src = Texture(300, 4, 1188, 0);
        Command c;
        c.dw[0] = 0x50800008 | 0xFF00;   // bits the set-up clears
        SetupFastCopyBlt(c.dw, {dst.get(), kDstAddress, 0, nullptr, &rgba}, {src.get(), kSrcAddress, 0, nullptr, &rgba});
        EXPECT_EQ(Bits(c.dw[1], 15, 0), pitch) << flags;
        EXPECT_EQ(Bits(c.dw[7], 15, 0), 1200u) << "a linear source rounded to 16 bytes";
        // Bits 13 and 14 are left out of this check because they belong to a tiling field.
        EXPECT_EQ(Bits(c.dw[0], 19, 15) | Bits(c.dw[0], 12, 8), 0u) << flags;
        EXPECT_EQ(c.dw[0] >> 22, 0x50800008u >> 22) << "the header stays";
    }
}

TEST_F(Blt, AWholeResourceIsOneFastCopyASubresource)
{
    // Highest mip 2 and array size 2 make 3 x 2 = 6 subresources. Each takes 60 bytes: a 40-byte
    // copy command and a 20-byte flush.
    const auto dst = Texture(64, 32, 256, 0x80, 2, 2);
    const auto src = Texture(64, 32, 256, 0x80, 2, 2);
    op.dst = dst.get();
    op.src = src.get();
    op.dstFormat = &rgba;
    op.srcFormat = &rgba;
    const auto packets = Run(EncodeBltResourceCopy);
    EXPECT_EQ(written, 6u * 60);
    ASSERT_EQ(packets.size(), 12u);
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[2 * i].Name(), "FastCopyBlt");
        EXPECT_EQ(packets[2 * i + 1].Name(), "BlitterFlush");
        // Mips run fastest: subresources 0 to 2 are slice 0 with widths 64, 32 and 16, then 3 to 5
        // repeat them for slice 1.
        EXPECT_EQ(Width(packets[2 * i]), 64u >> (i % 3));
        EXPECT_EQ(src->requests[i].mipLevel, i % 3);
        EXPECT_EQ(src->requests[i].arrayIndex, i / 3);
    }
    // The chooser takes the same copy.
    const auto chosen = Run(nullptr);
    EXPECT_EQ(Names(chosen), Names(packets));
}

TEST_F(Blt, BufferPiecesAreFastCopiesWhenAlignedElseRegisterBlocks)
{
    Buffers(bytes);
    // 30000 bytes do not fit in one command. The first piece takes 28672 and the second the
    // remaining 1328, with both addresses moved on by 28672.
    const CopyBox box{0, 0, 0, 30000, 1, 1};
    op.srcBox = &box;
    const auto aligned = Run(EncodeBltBufferCopy);
    EXPECT_EQ(Names(aligned), (std::vector<std::string_view>{"FastCopyBlt", "BlitterFlush", "FastCopyBlt",
                                                             "BlitterFlush"}));
    EXPECT_EQ(Width(aligned[0]), 28672u);
    EXPECT_EQ(Width(aligned[2]), 1328u);
    EXPECT_EQ(SrcAddress(aligned[2]), kSrcAddress + 28672);
    EXPECT_EQ(DstAddress(aligned[2]), kDstAddress + 28672);
    EXPECT_EQ(Bits(aligned[0].dwords[1], 26, 24), 0u) << "bytes";

    // One byte of source misalignment rules out the fast copy for both pieces, although the
    // destination is still aligned.
    op.srcAddress = kSrcAddress + 1;
    const auto unaligned = Run(EncodeBltBufferCopy);
    // Each piece now takes 72 bytes: a 12-byte register write, the 40-byte copy and a 20-byte
    // flush.
    EXPECT_EQ(written, 2u * 72);
    EXPECT_EQ(Names(unaligned), (std::vector<std::string_view>{"RegisterWrite", "SrcCopyBlt", "BlitterFlush",
                                                               "RegisterWrite", "SrcCopyBlt", "BlitterFlush"}));
    EXPECT_EQ(unaligned[0].dwords[1], 0x22200u);
    EXPECT_EQ(unaligned[0].dwords[2], 0x30000u);
    EXPECT_EQ(SrcAddress(unaligned[4]), kSrcAddress + 1 + 28672);
    const auto chosen = Run(nullptr);
    EXPECT_EQ(Names(chosen), Names(unaligned));
}

TEST_F(Blt, AnUnalignedBufferInATiledResourceModeIsARunOfThreePieces)
{
    test::LayoutShape s;
    s.type = 6;
    s.width = 1u << 20;
    s.bitsPerElement = 8;
    s.flags3 = 0x100;
    s.standardTiling = true;
    const auto tiledBuffer = test::MakeLayout(s);
    Buffers(bytes);
    // Must follow Buffers, which points op.src at the plain source buffer.
    op.src = tiledBuffer.get();
    op.srcAddress = kSrcAddress + 4;
    // A second address for the source: the source-copy command reads from it, while the fast
    // copies go on using srcAddress. A distinct value shows which one was used.
    op.srcCopyAddress = 0x0000500000000000ull;
    const CopyBox box{0, 0, 0, 100, 1, 1};
    op.srcBox = &box;
    const auto packets = Run(EncodeBltBufferCopy);
    // Four copy commands of 40 bytes and one register write of 12 make 172; this sequence has no
    // flushes.
    EXPECT_EQ(written, 172u);
    EXPECT_EQ(Names(packets), (std::vector<std::string_view>{"FastCopyBlt", "FastCopyBlt", "RegisterWrite",
                                                             "SrcCopyBlt", "FastCopyBlt"}));
    // Up to the last 16 bytes, then whole 16-byte units, then the rest.
    EXPECT_EQ(Width(packets[0]), 96u);
    // 100 bytes leave 4 after the first 96. The checks fix the sum of the two later pieces and
    // that the last begins where the middle one ends, not how the 4 bytes are divided.
    EXPECT_EQ(Width(packets[1]) + Width(packets[4]), 4u);
    EXPECT_EQ(Bits(packets[4].dwords[2], 15, 0), 96u + Width(packets[1]));
    EXPECT_EQ(Width(packets[3]), 100u);
    EXPECT_EQ(SrcAddress(packets[3]), op.srcCopyAddress);
}

TEST_F(Blt, ARegionInPlaceInATiledResourceModeWritesNothing)
{
    test::LayoutShape s;
    s.width = 64;
    s.height = 64;
    s.rowPitch = 256;
    s.flags3 = 0x80 | 0x100;
    s.standardTiling = true;
    s.depth = 4;
    const auto layout = test::MakeLayout(s);
    layout->mipDepths = {4};
    op.dst = layout.get();
    op.src = layout.get();
    op.dstFormat = &rgba;
    op.srcFormat = &rgba;
    // In place means the same layout at the same address on both sides; the mode flag on the
    // layout then makes the copy empty.
    op.srcAddress = kDstAddress;
    const CopyBox box{0, 0, 0, 8, 8, 3};
    op.srcBox = &box;
    // The box covers x 0 to 8 and lands on 16 to 24, so source and destination do not overlap.
    op.dstX = 16;
    EXPECT_TRUE(Run(nullptr).empty());
    EXPECT_EQ(written, 0u);

    // Without the mode every slice copies in place through the source-copy command, Y-tiled both sides.
    const auto plain = Texture(64, 64, 256, 0x80);
    op.dst = plain.get();
    op.src = plain.get();
    const auto packets = Run(EncodeBltRegionCopy);
    ASSERT_EQ(packets.size(), 9u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[3 * i].Name(), "RegisterWrite");
        EXPECT_EQ(packets[3 * i].dwords[2], 0x30003u) << i;
        // Each slice asks the layout twice, destination first, so the source's requests are at the
        // odd indices 1, 3 and 5.
        EXPECT_EQ(plain->requests[2 * i + 1].depthSlice, i) << "the source's slice " << i;
    }
}

TEST_F(Blt, ARegionOfFootprintSlicesMovesTheOffsetsAndLeavesTheFootprints)
{
    const auto texture = Texture(64, 64, 256, 0, 0, 1, 3);
    // Rows of 64 bytes times 16 rows give the slice size 1024, so the three slices begin at
    // offsets 0x100, 0x500 and 0x900. No box is set, so width and slice count come from the
    // footprint and not from the 64-texel texture.
    CopyFootprint footprint{&rgba, 32, 16, 16, 3, 64, 1024, 0x100};
    op.dst = dstBuffer.get();
    op.dstFootprint = &footprint;
    op.dstFormat = &rgba;
    op.src = texture.get();
    op.srcFormat = &rgba;
    op.srcSubresource = 0;
    op.dstX = 0;
    const auto packets = Run(nullptr);
    ASSERT_EQ(packets.size(), 6u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[2 * i].Name(), "FastCopyBlt");
        EXPECT_EQ(DstAddress(packets[2 * i]), kDstAddress + 0x100 + 1024 * i) << i;
        EXPECT_EQ(Width(packets[2 * i]), 16u) << "the footprint's width";
    }
    // The footprint belongs to the caller: the encoder may step through slices, but must leave the
    // offset as it found it for the next use.
    EXPECT_EQ(footprint.offset, 0x100u);
}

TEST_F(Blt, WithoutAWritePositionOrOperandsNothingIsWritten)
{
    Buffers(bytes);
    std::byte* none = nullptr;
    // A null write position is refused even with complete operands, and the pointer must stay
    // null.
    EXPECT_EQ(SelectBltCopyRoutine(op, none), 0u);
    EXPECT_EQ(none, nullptr);
    std::byte buffer[64];
    std::byte* at = buffer;
    // Without a source format the chooser, the encoder and the size function must agree: no bytes
    // counted and none written. If they differed, a caller would reserve the wrong amount.
    op.srcFormat = nullptr;
    EXPECT_EQ(SelectBltCopyRoutine(op, at), 0u);
    EncodeBltBufferCopy(op, at);
    EXPECT_EQ(at, buffer);
    CommandSpaceBlock block{};
    EXPECT_EQ(CalcBltCopySize(op, block), 0u);
}

}  // namespace
