// Every GPU command packet the driver writes, described once: its header, how the header is matched,
// how its length is coded and what it does to the flow of a batch. The packet writers take their
// headers from here and the command-stream reader decodes with the same rows, so a packet that is
// not in the table cannot be written or read. A new packet is a new row (and a new enum entry).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VANTO {

// Where the GPU goes after a packet.
enum class PacketFlow : std::uint8_t {
    Next,   // the following dword
    Chain,  // the address in DW1-2: the batch goes on in another chunk
    Call,   // the batch at the address in DW1-2, then back behind the packet
    End,    // the batch ends (or returns to the batch that called it)
};

struct PacketInfo {
    std::string_view name;
    std::uint32_t header;      // the header dword as the writers write it
    std::uint32_t match;       // bits that identify the packet: (dword & match) == (header & match)
    std::uint8_t lengthBits;   // width of the length field at bit 0 (dword count - 2); 0: a single dword
    std::uint16_t dwords;      // the dword count the writers write
    PacketFlow flow;
    // The fewest dwords that hold the row's fixed fields (0: dwords); a shorter packet is malformed.
    std::uint8_t minDwords = 0;
};

enum class Packet : std::uint8_t {
    BatchStart,
    SecondLevelBatchStart,
    BatchEnd,
    Flush,
    RegisterWrite,
    RegisterLoad,
    RegisterStore,
    RegisterCopy,
    MemoryWrite,
    MemoryWrite64,
    MemoryCopy,
    Atomic,
    PredicateNotEqualZero,
    PredicateEqualZero,
    Math,
    ComputeStateFlush,
    ComputeFrontEndState,
    StateBaseAddress,
    SystemRoutineAddress,
    ScratchAddress,
    PipelineSelect,
    InterfaceDescriptorLoad,
    ComputeWalker,
    BlendStatePointers,
    DepthStencilState,
    EntryAllocation,
    SamplePattern,
    ApplicationId,
    StageTablesVertex,
    StageTablesHull,
    StageTablesDomain,
    StageTablesGeometry,
    StageTablesPixel,
    DrawingExtent,
    RasterDefaults,
    DepthDefaults,
    DepthBuffer,
    StencilBuffer,
    HierarchicalDepthBuffer,
    // The blit engine's command templates.
    IdentificationNoop,
    SetPredicate,
    VfStatistics,
    VertexElements,
    VfInstancing,
    VertexShader,
    VsConstants,
    HsConstants,
    DsConstants,
    GsConstants,
    PsConstants,
    VfSgvs,
    VfComponentPacking,
    HullShader,
    Tessellator,
    DomainShader,
    GeometryShader,
    StreamOut,
    SampleMask,
    PsBlend,
    Raster,
    Clip,
    StripsFans,
    SetupBackend,
    SetupBackendSwizzle,
    Windower,
    PsExtra,
    PixelShader,
    ClearParams,
    Multisample,
    ScissorStatePointers,
    SfClipViewportPointers,
    CcViewportPointers,
    ColorCalcStatePointers,
    VfTopology,
    VertexBuffers,
    Primitive,
    HizOp,
    FastCopyBlt,
    SrcCopyBlt,
    BlitterFlush,
    // The fixed-function state of command lists.
    IndexBuffer,
    StreamOutputBuffer,
    PushConstantsVertex,
    PushConstantsHull,
    PushConstantsDomain,
    PushConstantsGeometry,
    PushConstantsPixel,
    // The pipeline's own stage and vertex-fetch state.
    StreamOutDeclList,
    VfState,
    Count,
};

namespace packet_rows {
// Every header bit outside the length byte is fixed.
inline constexpr std::uint32_t kFixed = 0xFFFFFF00u;
inline constexpr std::uint32_t kWhole = 0xFFFFFFFFu;
inline constexpr std::uint32_t kStageConstants = 0xFFFF8000u;
}  // namespace packet_rows

// In the order of Packet.
inline constexpr std::array<PacketInfo, static_cast<std::size_t>(Packet::Count)> kPacketTable{{
    {"BatchStart", 0x18800101u, packet_rows::kFixed, 8, 3, PacketFlow::Chain},
    {"SecondLevelBatchStart", 0x18C00101u, packet_rows::kFixed, 8, 3, PacketFlow::Call},
    // Writers reserve 12 bytes for it but write only the header.
    {"BatchEnd", 0x05000000u, packet_rows::kWhole, 0, 1, PacketFlow::End},
    {"Flush", 0x7A000004u, packet_rows::kFixed, 8, 6, PacketFlow::Next},
    {"RegisterWrite", 0x11000001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    // Bit 21 chains the load to the next one of the same command.
    {"RegisterLoad", 0x14800002u, 0xFFDFFF00u, 8, 4, PacketFlow::Next},
    {"RegisterStore", 0x12000002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    {"RegisterCopy", 0x15000001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    // One to 1022 data dwords behind the 48-bit address (the translation-table stores write n of them):
    // a 10-bit length; bits 21 and 22 stay clear.
    {"MemoryWrite", 0x10000002u, 0xFFFFFC00u, 10, 4, PacketFlow::Next},
    // The same store with bit 21: one 64-bit value.
    {"MemoryWrite64", 0x10200003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"MemoryCopy", 0x17000003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    // The writer sets the operation in bits 15:8 and bits 21:16; its 3-dword form (0x17800001)
    // matches the same row.
    {"Atomic", 0x17840009u, 0xFFC00000u, 8, 11, PacketFlow::Next, 3},
    {"PredicateNotEqualZero", 0x06000082u, packet_rows::kWhole, 0, 1, PacketFlow::Next},
    {"PredicateEqualZero", 0x060000C2u, packet_rows::kWhole, 0, 1, PacketFlow::Next},
    {"Math", 0x0D000003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"ComputeStateFlush", 0x70040000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"ComputeFrontEndState", 0x70000007u, packet_rows::kFixed, 8, 9, PacketFlow::Next},
    // 19 dwords; the shortened form stores 14 in the length byte (16 dwords).
    {"StateBaseAddress", 0x61010011u, packet_rows::kFixed, 8, 19, PacketFlow::Next, 16},
    // The system routine's 64-bit address (DW1 bits 31:4, DW2); each queue's set-up batch carries it.
    {"SystemRoutineAddress", 0x61020001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    // The address of a queue's scratch chunk.
    {"ScratchAddress", 0x61040001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    // One dword: bits 15:8 name the fields it writes (bit 15 set on top marks a transition), bits 1:0
    // the pipeline, 0 3D or 2 compute.
    {"PipelineSelect", 0x69040010u, 0xFFFF0000u, 0, 1, PacketFlow::Next},
    {"InterfaceDescriptorLoad", 0x70020002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    // The prepared walker carries bit 10 (indirect group counts) and bit 8; a direct dispatch clears 10
    // and sets 8.
    {"ComputeWalker", 0x7105000Du, 0xFFFFFA00u, 8, 15, PacketFlow::Next},
    {"BlendStatePointers", 0x78240000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"DepthStencilState", 0x784E0002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    // Four stages share the row: bits 17:16 name the stage.
    {"EntryAllocation", 0x78300000u, 0xFFFCFF00u, 8, 2, PacketFlow::Next},
    {"SamplePattern", 0x791C0007u, packet_rows::kFixed, 8, 9, PacketFlow::Next},
    // One dword: bits 6:0 the application id of a protected session.
    {"ApplicationId", 0x07000000u, 0xFFFFFF80u, 0, 1, PacketFlow::Next},
    // The default state a queue's set-up batch gives every 3D engine: the per-stage table pointers,
    // the drawing extent and two more default blocks.
    {"StageTablesVertex", 0x78260000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"StageTablesHull", 0x78270000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"StageTablesDomain", 0x78280000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"StageTablesGeometry", 0x78290000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"StageTablesPixel", 0x782A0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"DrawingExtent", 0x79000002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    {"RasterDefaults", 0x790A0001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    {"DepthDefaults", 0x784C0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    // The depth-stencil packets are pre-encoded into depth-stencil descriptors and emitted on binding.
    {"DepthBuffer", 0x78050006u, packet_rows::kFixed, 8, 8, PacketFlow::Next},
    {"StencilBuffer", 0x78060003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"HierarchicalDepthBuffer", 0x78070003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    // The blit engine's command templates. The masks leave out the header bits its encoders set: the
    // predicate enable of a draw (bit 8), the statistics switch (bit 0), the predicate mode (bits 3:0)
    // and the tiling and write-mask fields of the blitter commands (bits 21:8).
    // MI_NOOP with the identification-number write: bits 21:0 the number.
    {"IdentificationNoop", 0x00412345u, 0xFFC00000u, 0, 1, PacketFlow::Next},
    {"SetPredicate", 0x00800000u, 0xFFFFFFF0u, 0, 1, PacketFlow::Next},
    {"VfStatistics", 0x680B0000u, 0xFFFFFFFEu, 0, 1, PacketFlow::Next},
    // Four elements; three make it 7 dwords, one 3.
    {"VertexElements", 0x78090007u, packet_rows::kFixed, 8, 9, PacketFlow::Next, 3},
    {"VfInstancing", 0x78490001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    {"VertexShader", 0x78100007u, packet_rows::kFixed, 8, 9, PacketFlow::Next},
    // The stage constant packets: bits 14:8 carry the adapter's constant control value.
    {"VsConstants", 0x78150009u, packet_rows::kStageConstants, 8, 11, PacketFlow::Next},
    {"HsConstants", 0x78190009u, packet_rows::kStageConstants, 8, 11, PacketFlow::Next},
    {"DsConstants", 0x781A0009u, packet_rows::kStageConstants, 8, 11, PacketFlow::Next},
    {"GsConstants", 0x78160009u, packet_rows::kStageConstants, 8, 11, PacketFlow::Next},
    {"PsConstants", 0x78170009u, packet_rows::kStageConstants, 8, 11, PacketFlow::Next},
    {"VfSgvs", 0x784A0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"VfComponentPacking", 0x78550003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"HullShader", 0x781B0007u, packet_rows::kFixed, 8, 9, PacketFlow::Next},
    {"Tessellator", 0x781C0002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    {"DomainShader", 0x781D0009u, packet_rows::kFixed, 8, 11, PacketFlow::Next},
    {"GeometryShader", 0x78110008u, packet_rows::kFixed, 8, 10, PacketFlow::Next},
    {"StreamOut", 0x781E0003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"SampleMask", 0x78180000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PsBlend", 0x784D0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"Raster", 0x78500003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"Clip", 0x78120002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    {"StripsFans", 0x78130002u, packet_rows::kFixed, 8, 4, PacketFlow::Next},
    {"SetupBackend", 0x781F0004u, packet_rows::kFixed, 8, 6, PacketFlow::Next},
    {"SetupBackendSwizzle", 0x78510009u, packet_rows::kFixed, 8, 11, PacketFlow::Next},
    {"Windower", 0x78140000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PsExtra", 0x784F0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PixelShader", 0x7820000Au, packet_rows::kFixed, 8, 12, PacketFlow::Next},
    {"ClearParams", 0x78040001u, packet_rows::kFixed, 8, 3, PacketFlow::Next},
    {"Multisample", 0x780D0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"ScissorStatePointers", 0x780F0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"SfClipViewportPointers", 0x78210000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"CcViewportPointers", 0x78230000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"ColorCalcStatePointers", 0x780E0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"VfTopology", 0x784B0000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    // One 4-dword entry per buffer; the row's length is the one of a single buffer.
    {"VertexBuffers", 0x78080003u, packet_rows::kFixed, 8, 5, PacketFlow::Next, 5},
    // Draws write bit 8 (the vertex-access type); bit 10 marks an indirect draw, whose counts the GPU
    // reads from registers: direct draws 0x7b000105, indirect ones 0x7b000505 or 0x7b000005.
    {"Primitive", 0x7B000105u, 0xFFFFFA00u, 8, 7, PacketFlow::Next},
    {"HizOp", 0x78520003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"FastCopyBlt", 0x50800008u, 0xFFC00000u, 8, 10, PacketFlow::Next},
    {"SrcCopyBlt", 0x54C00008u, 0xFFC00000u, 8, 10, PacketFlow::Next},
    {"BlitterFlush", 0x13040003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"IndexBuffer", 0x780A0003u, packet_rows::kFixed, 8, 5, PacketFlow::Next},
    {"StreamOutputBuffer", 0x79180006u, packet_rows::kFixed, 8, 8, PacketFlow::Next},
    // Each stage's share of the push-constant space: DW1 bits 20:16 the offset, bits 5:0 the size.
    {"PushConstantsVertex", 0x79120000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PushConstantsHull", 0x79130000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PushConstantsDomain", 0x79140000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PushConstantsGeometry", 0x79150000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    {"PushConstantsPixel", 0x79160000u, packet_rows::kFixed, 8, 2, PacketFlow::Next},
    // A 9-bit length: three header words and up to 128 rows of two words; pipelines write all 128.
    {"StreamOutDeclList", 0x79170101u, 0xFFFFFE00u, 9, 259, PacketFlow::Next, 3},
    // Bit 8 component packing on, bit 9 the cut index in DW1 enabled.
    {"VfState", 0x780C0200u, 0xFFFFFC00u, 8, 2, PacketFlow::Next},
}};

constexpr const PacketInfo& PacketOf(Packet packet)
{
    return kPacketTable[static_cast<std::size_t>(packet)];
}

constexpr std::uint32_t LengthMask(const PacketInfo& info)
{
    return info.lengthBits == 0 ? 0u : (1u << info.lengthBits) - 1u;
}

constexpr bool Matches(const PacketInfo& info, std::uint32_t dword)
{
    return (dword & info.match) == (info.header & info.match);
}

// The row a header dword belongs to, or null.
constexpr const PacketInfo* FindPacket(std::uint32_t dword)
{
    for (const PacketInfo& info : kPacketTable) {
        if (Matches(info, dword)) {
            return &info;
        }
    }
    return nullptr;
}

// The dword count a header gives its packet.
constexpr std::uint32_t PacketDwords(const PacketInfo& info, std::uint32_t header)
{
    return info.lengthBits == 0 ? 1u : (header & LengthMask(info)) + 2u;
}

constexpr std::uint32_t MinPacketDwords(const PacketInfo& info)
{
    return info.minDwords != 0 ? info.minDwords : info.dwords;
}

namespace packet_rows {
constexpr bool RowIsConsistent(const PacketInfo& info)
{
    const bool singleDword = info.lengthBits == 0 && info.dwords == 1;
    const bool lengthField = info.lengthBits != 0 && (info.match & LengthMask(info)) == 0 &&
                             PacketDwords(info, info.header) == info.dwords;
    return Matches(info, info.header) && (singleDword || lengthField) && MinPacketDwords(info) <= info.dwords;
}

constexpr bool TableIsConsistent()
{
    for (const PacketInfo& row : kPacketTable) {
        if (!RowIsConsistent(row)) {
            return false;
        }
        for (const PacketInfo& other : kPacketTable) {
            if (&other != &row && Matches(other, row.header)) {
                return false;  // two rows claim one header
            }
        }
    }
    return FindPacket(0) == nullptr;  // a zero dword is a no-op, never a packet
}
}  // namespace packet_rows

static_assert(packet_rows::TableIsConsistent());

}  // namespace VANTO
