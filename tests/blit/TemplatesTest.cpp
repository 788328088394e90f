/*
 * Pins the contents of the prebuilt command and state images that the blit encoders copy and then
 * patch. One group of tests reads the dwords straight from a template at byte offsets the encoders
 * rely on. Another copies a template with CopyTemplate into a command piece reserved by BlitAreas
 * on a fake driver and decodes the result packet by packet. The piece must be reserved through the
 * matching CommandSpaceBlock field first: stateCommandBytes gives piece 0 and drawCommandBytes
 * gives piece 2. Moving a packet inside a template means changing the offsets here and in the
 * encoders together.
 */
#include "BlitAreas.h"

#include "blit/BlitTemplates.h"
#include "commands/PacketTable.h"
#include "resources/views/SurfaceState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using namespace VANTO;
using platform::runtime::DecodedStream;

// The offset is in bytes and must be a multiple of 4, since the division drops the rest.
std::uint32_t Dword(const BlitTemplate& t, std::uint32_t offset) { return t.dwords[offset / 4]; }

// Size of every template, and packets at the offsets the templates give them.
TEST(BlitTemplates, SizesAndPacketsAtTheirOffsets)
{
    struct Case {
        const BlitTemplate& image;
        std::uint32_t bytes, offset, header;
    };
    // Where a template holds state instead of commands, the last column is a data dword and not a
    // packet header. Offset 100 of a dynamic state is dword 25, for example, the same one the
    // layout test below reads.
    const Case cases[] = {
        {UavClearPipelineTemplate, 720, 676, 0x78170009},
        {UavClearPipelineTemplate, 720, 112, 0x78100007},
        {UavClearPixelStageTemplate, 96, 40, 0x7820000A},
        {UavClearDrawTemplate, 112, 84, 0x7B000005},
        {UavClearDynamicStateTemplate, 256, 4, 0x04202100},
        {AuxResolvePipelineTemplate, 700, 656, 0x78170009},
        {AuxResolvePixelStageTemplate, 152, 116, 0x10000007},
        {AuxResolveDrawTemplate, 236, 212, 0x7A000004},
        {AuxResolveDynamicStateTemplate, 256, 100, 0x3FFF3FFF},
        {HizOpTemplate, 28, 8, 0x78520003},
        {HizOpDepthTemplate, 40, 12, 0x78070003},
        {HizOpPixelStageTemplate, 56, 8, 0x7820000A},
        {ResolvePipelineTemplate, 700, 0, 0x00412345},
        {ResolvePipelineTemplate, 700, 436, 0x78500003},
        {ResolvePipelineTemplate, 700, 572, 0x78090007},
        {ResolvePixelStageTemplate, 96, 88, 0x780D0000},
        {ResolveDrawTemplate, 112, 56, 0x78080003},
        {ResolveSurfaceStateTemplate, 128, 64, 0xE31D4000},
        {ResolveDynamicStateTemplate, 256, 224, 0},
        {CopyPipelineTemplate, 720, 404, 0x78060003},
        {CopyPipelineTemplate, 720, 676, 0x78170009},
        {CopyPixelStageTemplate, 160, 148, 0x78040001},
        {CopyDrawTemplate, 64, 36, 0x7B000005},
        {CopySurfaceStateTemplate, 128, 28, 0x09770000},
        {CopyDynamicStateTemplate, 256, 192, 0},
        {TileCopyPipelineTemplate, 768, 400, 0x78050006},
        {TileCopyPipelineTemplate, 768, 724, 0x78170009},
        {TileCopyPixelStageTemplate, 96, 88, 0x780D0000},
        {TileCopyDrawTemplate, 64, 28, 0x784B0000},
        {TileCopySurfaceStateTemplate, 128, 0, 0xE31D4000},
        {TileCopyDynamicStateTemplate, 256, 160, 0xBF800000},
        {WholeRtClearFlushTemplate, 28, 24, 0x680B0001},
        {WholeRtClearPipelineTemplate, 796, 688, 0x7820000A},
        {WholeRtClearPipelineTemplate, 796, 568, 0x78500003},
        {WholeRtClearPixelStageTemplate, 124, 48, 0x78080003},
        {WholeRtClearDrawTemplate, 44, 16, 0x7B000005},
        {WholeRtClearDynamicStateTemplate, 256, 196, 0x7F},
        {RtClearKernelPipelineTemplate, 792, 612, 0x78500003},
        {RtClearKernelPixelStageTemplate, 96, 40, 0x7820000A},
        {RtClearKernelDrawTemplate, 144, 60, 0x17000003},
        {RtClearKernelDrawTemplate, 144, 116, 0x7B000005},
        {RtClearKernelDynamicStateTemplate, 256, 228, 0x3F800000},
        {FastDepthClearHzOpTemplate, 44, 20, 0x7A000004},
        {FastDepthClearDepthTemplate, 60, 40, 0x78060003},
        {FastDepthClearPixelStageTemplate, 80, 32, 0x7820000A},
        {DepthStencilClearPipelineTemplate, 688, 540, 0x781F0004},
        {DepthStencilClearPipelineTemplate, 688, 680, 0x784B0000},
        {DepthStencilClearPixelStageTemplate, 124, 116, 0x780D0000},
        {DepthStencilClearDrawTemplate, 136, 68, 0x78050006},
        {DepthStencilClearDynamicStateTemplate, 256, 0, 0},
        {BltCopyTemplate, 172, 92, 0x54C00008},
        {BltCopyTemplate, 172, 132, 0x50800008},
        {BltFastCopyTemplate, 60, 40, 0x13040003},
        {BltRegisterTemplate, 72, 0, 0x11000001},
    };
    // Collects templates by address, so several rows for one template count once. A template added
    // to AllBlitTemplates without a row here makes the final comparison fail.
    std::set<const BlitTemplate*> covered;
    for (const Case& c : cases) {
        EXPECT_EQ(c.image.bytes, c.bytes) << c.image.name;
        EXPECT_EQ(Dword(c.image, c.offset), c.header) << c.image.name << " at " << c.offset;
        covered.insert(&c.image);
    }
    EXPECT_EQ(covered.size(), AllBlitTemplates().size());
}

TEST(BlitTemplates, PixelShaderStateOfEachTemplate)
{
    // The packet is 12 dwords long, and the three expected values plus the zero list below account
    // for all dwords after the header.
    struct Case {
        const BlitTemplate& image;
        std::uint32_t offset, dw3, dw6, dw7;
    };
    const Case cases[] = {
        {UavClearPixelStageTemplate, 40, 0x4000000, 0x800002, 0},
        {ResolvePixelStageTemplate, 40, 0x84040000, 0x1F800000, 0},
        {CopyPixelStageTemplate, 40, 0x84040000, 0x1F800002, 0x60000},
        {TileCopyPixelStageTemplate, 40, 0x84040000, 0x1F800002, 0x60000},
        {AuxResolvePixelStageTemplate, 0, 0x84000000, 0x1F800042, 0x20000},
        {HizOpPixelStageTemplate, 8, 0x4000000, 0x800000, 0},
        {WholeRtClearPipelineTemplate, 688, 0x84000000, 0x1F800102, 0x20000},
        {RtClearKernelPixelStageTemplate, 40, 0x4000000, 0x1F800002, 0},
        {DepthStencilClearPipelineTemplate, 580, 0x4000000, 0x1F800002, 0},
        {FastDepthClearPixelStageTemplate, 32, 0x4000000, 0x1F800000, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t* ps = c.image.dwords + c.offset / 4;
        // Stops the test when the header is not at this offset, since the dwords after it would
        // then belong to some other packet.
        ASSERT_EQ(ps[0], 0x7820000Au) << c.image.name;
        EXPECT_EQ(ps[3], c.dw3) << c.image.name;
        EXPECT_EQ(ps[6], c.dw6) << c.image.name;
        EXPECT_EQ(ps[7], c.dw7) << c.image.name;
        // The encoder fills in the kernel address, so a nonzero value left in the template could
        // mix with it or point the stage at a stray address.
        for (const unsigned zero : {1u, 2u, 4u, 5u, 8u, 9u, 10u, 11u}) {   // kernel pointers and DW4, DW5
            EXPECT_EQ(ps[zero], 0u) << c.image.name << " dword " << zero;
        }
    }
}

// Each command template, copied into a command piece, decodes packet by packet to its end.
TEST(BlitTemplates, EveryCommandTemplateDecodes)
{
    platform::runtime::FakeKernelDriver kmd;
    for (const BlitTemplate* image : AllBlitTemplates()) {
        if (!image->commands) {
            continue;
        }
        CommandSpaceBlock block{};
        // Reserves exactly the template's size, so a packet whose length runs past the end cannot
        // hide in spare room.
        block.stateCommandBytes = image->bytes;
        test::BlitAreas areas(kmd, block);
        CopyTemplate(areas.PieceMemory().commandPieces[0], *image);
        const DecodedStream stream = areas.Decode();
        std::uint32_t decoded = 0;
        for (const auto& packet : areas.PiecePackets(0)) {
            decoded += 4 * static_cast<std::uint32_t>(packet.dwords.size());
        }
        // The packet lengths must add up to the template's size; a wrong length field would
        // swallow the next header or leave a remainder.
        EXPECT_EQ(decoded, image->bytes) << image->name;
        // A no-op here would mean a dword that is zero where a header belongs.
        EXPECT_EQ(stream.noOpDwords, 0u) << image->name;
        EXPECT_EQ(stream.packets.back().Name(), "BatchEnd") << image->name;
        EXPECT_EQ(areas.DamagedGuards(), "none") << image->name;
    }
}

TEST(BlitTemplates, CopyDrawDecodesAsOneRectangle)
{
    platform::runtime::FakeKernelDriver kmd;
    CommandSpaceBlock block{};
    block.drawCommandBytes = CopyDrawTemplate.bytes;
    test::BlitAreas areas(kmd, block);
    CopyTemplate(areas.PieceMemory().commandPieces[2], CopyDrawTemplate);
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(areas.PieceNames(2), (Names{"StageTablesPixel", "VertexBuffers", "VfTopology", "Primitive"}));
    const auto packets = areas.PiecePackets(2);
    // The two address dwords are 0 until the encoder writes the vertex buffer's address. The last
    // dword, 0x60, is the 96 bytes of three vertices of eight floats.
    EXPECT_EQ(packets[1].dwords, (std::vector<std::uint32_t>{0x78080003, 0x4020, 0, 0, 0x60}));
    // Dword 2 is the vertex count and dword 4 the instance count; the header's predicate bit is
    // still clear.
    EXPECT_EQ(packets[3].dwords, (std::vector<std::uint32_t>{0x7B000005, 0, 3, 0, 1, 0, 0}));
}

// Draw templates draw three vertices, or leave the count to the encoder.
TEST(BlitTemplates, DrawTemplatesVertexCounts)
{
    struct Case {
        const BlitTemplate& image;
        std::uint32_t primitiveOffset, vertices;
    };
    const Case cases[] = {
        {ResolveDrawTemplate, 84, 3},     {CopyDrawTemplate, 36, 3},       {TileCopyDrawTemplate, 36, 3},
        {WholeRtClearDrawTemplate, 16, 3}, {UavClearDrawTemplate, 84, 0},  {AuxResolveDrawTemplate, 184, 0},
        {RtClearKernelDrawTemplate, 116, 0}, {DepthStencilClearDrawTemplate, 108, 0},
    };
    for (const Case& c : cases) {
        // The two reads below are relative to this header, so the test stops if it has moved. Byte
        // 8 is the vertex count and byte 16 the instance count.
        ASSERT_EQ(Dword(c.image, c.primitiveOffset), 0x7B000005u) << c.image.name;
        EXPECT_EQ(Dword(c.image, c.primitiveOffset + 8), c.vertices) << c.image.name;
        EXPECT_EQ(Dword(c.image, c.primitiveOffset + 16), 1u) << c.image.name;   // one instance
    }
}

TEST(BlitTemplates, DynamicStatePointersAreZeroOrTheirValidBit)
{
    // Pairs of header and pointer. The last two pointers carry a valid bit in bit 0, which has to
    // be set again when the encoder writes the real offset; the first three are plain zeros.
    const std::uint32_t pointers[] = {0x780F0000, 0, 0x78210000, 0, 0x78230000, 0, 0x78240000, 1, 0x780E0000, 1};
    for (const BlitTemplate* image : {&UavClearPixelStageTemplate, &ResolvePixelStageTemplate, &CopyPixelStageTemplate,
                                      &TileCopyPixelStageTemplate, &WholeRtClearPixelStageTemplate,
                                      &RtClearKernelPixelStageTemplate, &DepthStencilClearPixelStageTemplate}) {
        EXPECT_EQ(std::memcmp(image->dwords, pointers, sizeof pointers), 0) << image->name;
    }
    // In this template the 12-dword pixel shader packet comes first, so the pointer block starts
    // at dword 12 instead of 0.
    EXPECT_EQ(std::memcmp(AuxResolvePixelStageTemplate.dwords + 12, pointers, sizeof pointers), 0);
}

// The sections sit at the byte offsets the encoder adds to the area's address: blend state at 0,
// scissor at 96, the clip viewport at 128, colour calculator state at 192 and the depth viewport
// at 224. The copy template is checked dword by dword and then serves as the reference for the
// others.
TEST(BlitTemplates, DynamicStateLayout)
{
    const std::uint32_t* d = CopyDynamicStateTemplate.dwords;
    EXPECT_EQ(d[0], 0u);
    // One shared dword is followed by a pair for each of eight targets: target 0 takes dwords 1
    // and 2, target 7 takes 15 and 16.
    for (unsigned rt = 0; rt < 8; ++rt) {
        EXPECT_EQ(d[1 + 2 * rt], 0x04202100u) << rt;
        EXPECT_EQ(d[2 + 2 * rt], 0xBu) << rt;
    }
    EXPECT_EQ(d[24], 0u);
    EXPECT_EQ(d[25], 0x3FFF3FFFu);
    // 0xBF800000 and 0x3F800000 are the floats -1 and 1. The zeros behind them include dwords 45
    // and 47, where the encoder writes the destination's width and height.
    const std::uint32_t clip[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xBF800000, 0x3F800000, 0xBF800000, 0x3F800000, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(d + 32, clip, sizeof clip), 0);
    EXPECT_EQ(d[48], 0u);
    EXPECT_EQ(d[49], 0x7Fu);
    EXPECT_EQ(d[56], 0u);
    EXPECT_EQ(d[57], 0x3F800000u);
    // These are the edges of the gaps between sections, so a section that grew or shifted by a
    // dword would show up here.
    for (const unsigned unset : {17u, 23u, 26u, 31u, 54u, 55u, 58u, 63u}) {
        EXPECT_EQ(d[unset], 0u) << unset;
    }
    for (const BlitTemplate* image : AllBlitTemplates()) {
        // A size of 256 bytes without commands picks out the dynamic states; surface state
        // templates have 128 bytes and are skipped.
        if (!image->commands && image->bytes == 256) {
            EXPECT_EQ(std::memcmp(image->dwords, d, 256), 0) << image->name;
        }
    }
}

TEST(BlitTemplates, SurfaceStateTemplatesAreTwoNullSurfaceStates)
{
    // A surface state is 64 bytes, so the second one starts at dword 16. Starting from null
    // surfaces means that a binding the encoder does not fill reads nothing stray.
    SurfaceState null{};
    InitNullSurfaceState(null);
    for (const BlitTemplate* image : {&ResolveSurfaceStateTemplate, &CopySurfaceStateTemplate,
                                      &TileCopySurfaceStateTemplate}) {
        EXPECT_EQ(std::memcmp(image->dwords, &null, 64), 0) << image->name;
        EXPECT_EQ(std::memcmp(image->dwords + 16, &null, 64), 0) << image->name;
    }
}

// The header bits the encoders set do not move a packet to another row (or to none).
TEST(BlitTemplates, EncoderHeaderBitsKeepThePacketsRow)
{
    struct Case {
        std::uint32_t header;
        std::string_view row;
    };
    // 0x7B000105 is the draw header 0x7B000005 with the predicate bit 8 set, and 0x50BFFF08 is
    // 0x50800008 of the blit copy template with further bits set. The table's masks must ignore
    // such bits, or a patched packet would no longer decode.
    const Case cases[] = {
        {0x7B000105, "Primitive"},     {0x680B0001, "VfStatistics"}, {0x00800003, "SetPredicate"},
        {0x0080000F, "SetPredicate"},  {0x50BFFF08, "FastCopyBlt"},  {0x54F08808, "SrcCopyBlt"},
        {0x00400000, "IdentificationNoop"}, {0x78090005, "VertexElements"},
    };
    for (const Case& c : cases) {
        const PacketInfo* row = FindPacket(c.header);
        // Stops before the row is dereferenced when no entry matched.
        ASSERT_NE(row, nullptr) << std::hex << c.header;
        EXPECT_EQ(row->name, c.row) << std::hex << c.header;
    }
    EXPECT_EQ(FindPacket(0x00800010), nullptr);   // not a predicate mode
}

}  // namespace
