/*
 * Turns a compiled shader stage's byte record into the hardware packet words of its state block.
 * One function checks that the record's packet images are the expected ones, another adds up the
 * heap bytes the stage needs, and the encoders copy the images, place kernels and constant data
 * through two cursors and patch the addresses into the copied words. A stage without a kernel gets
 * fixed packet values instead. Within an encoder the image must be copied before kernels and
 * scratch are placed, because addresses are merged with its low bits and the scratch size comes
 * from its thread field.
 */
#include "pipeline/StageHardwareState.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/PacketWords.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/ScratchSpaceCache.h"
#include "pipeline/ShaderObject.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace sl = stage_layout;

// The scratch caches are kept by stage code.
constexpr std::uint32_t kPixelCode = static_cast<std::uint32_t>(ShaderKind::Pixel);
constexpr std::uint32_t kVertexCode = static_cast<std::uint32_t>(ShaderKind::Vertex);
constexpr std::uint32_t kGeometryCode = static_cast<std::uint32_t>(ShaderKind::Geometry);
constexpr std::uint32_t kHullCode = static_cast<std::uint32_t>(ShaderKind::Hull);
constexpr std::uint32_t kDomainCode = static_cast<std::uint32_t>(ShaderKind::Domain);

// A layout offset of 0 means the stage has no such slot and yields null without touching the
// record. The record itself must not be null here; StageHasKernel makes that test.
const void* KernelOf(const StageRecordLayout& layout, const std::uint8_t* record, unsigned slot)
{
    return layout.kernels[slot] == 0 ? nullptr : ReadAt<const void*>(record, layout.kernels[slot]);
}

// Places the slot's kernel and writes its address into words at..at+1: the low word keeps the
// compiled bits 5:0, the high word is the address's.
CursorReservation PlaceKernel(const StageRecordLayout& layout, const std::uint8_t* record, unsigned slot,
                              BufferChunkCursor& instructions, std::uint32_t* words, unsigned at)
{
    const CursorReservation placed =
        instructions.ReserveAligned(KernelOf(layout, record, slot), StageKernelBytes(layout, record, slot));
    // Bits 5:0 come from the packet, so the address has to be 64-byte aligned or its low bits are
    // lost. With 0x100001240 placed and a compiled word of 5, the two words become 0x1245 and 1.
    words[at] = (static_cast<std::uint32_t>(placed.gpuAddress) & ~0x3Fu) | (words[at] & 0x3Fu);
    words[at + 1] = static_cast<std::uint32_t>(placed.gpuAddress >> 32);
    return placed;
}

// The stage's scratch space, when its record asks for any, written into words at..at+1.
void PlaceScratch(Device& device, std::uint32_t stageCode, const StageRecordLayout& layout,
                  const std::uint8_t* record, std::uint32_t threads, std::uint32_t* words, unsigned at,
                  bool keepSecondWord)
{
    const std::uint32_t perThread = ReadAt<std::uint32_t>(record, layout.scratchSize);
    if (perThread == 0 && ReadAt<std::uint32_t>(record, layout.scratchSize + 4) == 0) {
        return;
    }
    // The cache is given the packet's low four bits, read before the word is rewritten, and the
    // total for all threads: 256 threads at 1024 bytes each ask for 262144.
    const BufferChunk scratch =
        GetScratchSpace(device.ScratchCaches().For(stageCode), words[at] & 0xF, threads * perThread);
    // Bits 9:0 belong to the compiled packet, so only address bits 31:10 are merged in: 0x00512400
    // with a compiled word of 3 gives 0x00512403.
    words[at] = (static_cast<std::uint32_t>(scratch.gpuAddress) & ~0x3FFu) | (words[at] & 0x3FFu);
    // The pixel encoder keeps the word that came with its image; the other stages clear theirs.
    if (!keepSecondWord) {
        words[at + 1] = 0;
    }
}

// The record packs these fields without padding: the flag byte, the pointer at +1 and the length
// at +5. Without the flag nothing is reserved and the result is an empty reservation.
CursorReservation PlaceConstants(const StageRecordLayout& layout, const std::uint8_t* record,
                                 BufferChunkCursor& constants)
{
    if (!StageHasConstantData(layout, record)) {
        return {};
    }
    return constants.Reserve(ReadAt<const void*>(record, layout.constantFlag + 1),
                             ReadAt<std::uint32_t>(record, layout.constantFlag + 5));
}

// Bit i of the mask for each input whose component mask is non-zero; the n-th of them has its mask in
// bits 4(n mod 8) of word 1 + n / 8.
void PackVertexComponents(VertexStageState& block, const std::uint8_t* record)
{
    std::uint32_t* words = WritePacketWords(block.componentPacking, Packet::VfComponentPacking);
    unsigned listed = 0;
    for (unsigned input = 0; input < 32; ++input) {
        const std::uint8_t mask = record[sl::kVertexInputMasks + input];
        if (mask != 0) {
            block.usedInputs |= 1u << input;
            // Indexed by the count of used inputs, not by input number: if inputs 0, 2 and 9 are
            // used, input 9 is n = 2 and its mask lands in bits 11:8 of word 1. All 32 in use fill
            // words 1 to 4.
            words[1 + listed / 8] |= static_cast<std::uint32_t>(mask & 0xF) << (4 * (listed % 8));
            ++listed;
        }
    }
}

void WriteStatistics(VertexStageState& block)
{
    block.statistics[0] = PacketOf(Packet::VfStatistics).header | 1u;   // statistics on
}

// The images each stage's encoder copies from its record: the stage's own packet first.
struct PacketImage {
    std::uint32_t offset;
    Packet packet;
};
struct StageImages {
    StageRecordKind kind;
    const StageRecordLayout* layout;
    std::uint32_t urbStage;   // the URB packet's stage field (bits 17:16); kNoUrb: none
    std::array<PacketImage, 4> images;
    // How many entries of `images` are in use; the rest are zero-filled and must not be checked.
    unsigned count;
};
constexpr std::uint32_t kNoUrb = ~0u;
constexpr unsigned kUrbStageShift = 16;
// Found by kind, so the order of the rows does not matter. An image that an encoder newly copies
// needs an entry here to be checked; stream output is checked separately.
constexpr StageImages kStageImages[] = {
    {StageRecordKind::Vertex, &sl::kVertex, 0, {{{105, Packet::VertexShader}, {sl::kVertexSgvs, Packet::VfSgvs}}}, 2},
    {StageRecordKind::Hull, &sl::kHull, 1, {{{105, Packet::HullShader}, {sl::kHullTessellator, Packet::Tessellator}}}, 2},
    {StageRecordKind::Domain, &sl::kDomain, 2, {{{105, Packet::DomainShader}}}, 1},
    {StageRecordKind::Geometry, &sl::kGeometry, 3, {{{105, Packet::GeometryShader}}}, 1},
    {StageRecordKind::Pixel, &sl::kPixel, kNoUrb,
     {{{97, Packet::PixelShader}, {sl::kPixelExtra, Packet::PsExtra}, {sl::kPixelWindower, Packet::Windower},
       {sl::kPixelSetupBackend, Packet::SetupBackend}}},
     4},
};
// Three header dwords and two per declaration fill the declaration list's image.
constexpr std::uint32_t kMaxDeclarations = (GeometryStageState::kDeclListWords - 3) / 2;

}  // namespace

// Tests that the record's images open with the packets the encoders expect, since those copy them
// as they stand. Except for the pixel stage, which has no allocation packet, the record must not
// be null.
bool StagePacketImagesAreWhole(StageRecordKind kind, const std::uint8_t* record)
{
    for (const StageImages& stage : kStageImages) {
        if (stage.kind != kind) {
            continue;
        }
        if (stage.urbStage != kNoUrb) {
            const auto urb = ReadAt<std::uint32_t>(record, 0);
            // The packet has to name the same stage as the row: a hull record whose bits 17:16
            // hold 2 is refused, as 2 is the domain stage.
            if (!OpensPacket(urb, Packet::EntryAllocation) || ((urb >> kUrbStageShift) & 3) != stage.urbStage) {
                return false;
            }
        }
        // Without a kernel the encoder writes fixed values and does not read these images, so
        // their contents do not matter.
        if (StageHasAnyKernel(*stage.layout, record)) {
            for (unsigned i = 0; i < stage.count; ++i) {
                if (!OpensPacket(ReadAt<std::uint32_t>(record, stage.images[i].offset), stage.images[i].packet)) {
                    return false;
                }
            }
        }
        // Stands outside the kernel test because stream output is copied even when there is no
        // kernel.
        if (kind == StageRecordKind::Geometry && record[sl::kGeometryHasStreamOutput] != 0) {
            const auto declarations = ReadAt<std::uint32_t>(record, sl::kGeometryDeclarationCount);
            // The count is bounded before it enters the length, so 2n + 3 cannot overflow and the
            // list fits the block's image. Three declarations, for example, give a length of 9.
            return OpensPacket(ReadAt<std::uint32_t>(record, sl::kGeometryStreamOut), Packet::StreamOut) &&
                   declarations <= kMaxDeclarations &&
                   OpensPacket(ReadAt<std::uint32_t>(record, sl::kGeometryDeclList), Packet::StreamOutDeclList,
                               2 * declarations + 3);
        }
        return true;
    }
    return true;
}

bool StageHasKernel(const StageRecordLayout& layout, const std::uint8_t* record, unsigned slot)
{
    return record != nullptr && KernelOf(layout, record, slot) != nullptr;
}

bool StageHasAnyKernel(const StageRecordLayout& layout, const std::uint8_t* record)
{
    return StageHasKernel(layout, record, 0) || StageHasKernel(layout, record, 1) || StageHasKernel(layout, record, 2);
}

std::uint32_t StageKernelBytes(const StageRecordLayout& layout, const std::uint8_t* record, unsigned slot)
{
    return StageHasKernel(layout, record, slot) ? ReadAt<std::uint32_t>(record, layout.kernels[slot] + 4) : 0;
}

bool StageHasConstantData(const StageRecordLayout& layout, const std::uint8_t* record)
{
    return record != nullptr && record[layout.constantFlag] != 0;
}

// Adds to running totals, so it can be called stage after stage. The record must not be null. On
// false constantBytes is unchanged, but instructionBytes may already include earlier slots, so
// neither total should be used.
bool AddStageHeapBytes(StageRecordKind kind, const StageRecordLayout& layout, const std::uint8_t* record,
                       std::uint32_t& instructionBytes, std::uint32_t& constantBytes)
{
    for (unsigned slot = 0; slot < 3; ++slot) {
        if (StageHasKernel(layout, record, slot)) {
            const KernelPlacement placed =
                PlaceRecordKernel(~0u, StageKernelBytes(layout, record, slot), instructionBytes);
            if (!placed.fits) {
                return false;
            }
            instructionBytes = placed.used;
        }
    }
    // The compiler's answers: summed in 64 bits.
    std::uint64_t constants = constantBytes;
    if (StageHasConstantData(layout, record)) {
        constants += ReadAt<std::uint32_t>(record, layout.constantFlag + 5);
    }
    // These 8 bytes, and the 12 below for a vertex record whose mode word is 1, are counted even
    // without constant data. The encoders below do not reserve them.
    if (record[layout.extraConstantFlag] != 0) {
        constants += 8;
    }
    if (kind == StageRecordKind::Vertex && ReadAt<std::uint32_t>(record, stage_layout::kVertexIdMode) == 1) {
        constants += 12;
    }
    // 0xFFFFFFF8 bytes so far plus 16 makes 0x100000008, which is refused; a 32-bit sum would have
    // wrapped to 8.
    if (constants > 0xFFFFFFFFu) {
        return false;
    }
    constantBytes = static_cast<std::uint32_t>(constants);
    return true;
}

// The order of the tests decides when several bits are set: bit 1 of the second word wins with 12
// even if bit 31 of the first, worth 8, is set too.
std::uint32_t PixelDispatcherFactor(const AdapterRecord& record)
{
    const std::uint32_t a = record.U32(RecordField::GtConfigWordA);
    const std::uint32_t b = record.U32(RecordField::GtConfigWordB);
    const auto bit = [](std::uint32_t word, unsigned n) { return ((word >> n) & 1u) != 0; };
    if (bit(b, 1)) {
        return 12;
    }
    if (bit(a, 31)) {
        return 8;
    }
    if (bit(a, 28) || bit(b, 28) || bit(b, 30)) {
        return 4;
    }
    // Reached only with all the bits above clear, so the result is 0 just when bit 23 of the first
    // word and bit 29 of the second are clear as well.
    if (!bit(a, 23)) {
        return bit(b, 29) ? 4 : 0;
    }
    return 4;
}

void EncodeVertexStageState(VertexStageState& block, Device& device, ShaderObject* shader,
                            const std::uint8_t* record, BufferChunkCursor& instructions, BufferChunkCursor& constants)
{
    block.shader = shader;
    block.usedInputs = 0;
    const StageRecordLayout& layout = sl::kVertex;
    if (!StageHasKernel(layout, record, 0)) {
        std::uint32_t* vs = WritePacketWords(block.vs, Packet::VertexShader);
        vs[6] = 0x800;
        vs[8] = 0x10000;
        WritePacketWords(block.sgvs, Packet::VfSgvs);
        std::uint32_t* packing = WritePacketWords(block.componentPacking, Packet::VfComponentPacking);
        // Sets every component for all 32 inputs, eight four-bit masks to a word, while usedInputs
        // stays 0.
        std::fill(packing + 1, packing + 5, 0xFFFFFFFFu);
        WriteStatistics(block);
        return;
    }
    CopyPacketImage(block.vs, record, layout.stagePacket);
    CopyPacketImage(block.sgvs, record, sl::kVertexSgvs);
    block.kernel = PlaceKernel(layout, record, 0, instructions, block.vs.data(), 1);
    // Bits 31:23 of word 7 hold the thread count less one: 0x7F800000 gives 255, so scratch is
    // sized for 256 threads.
    PlaceScratch(device, kVertexCode, layout, record, (block.vs[7] >> 23) + 1, block.vs.data(), 4, false);
    block.constants = PlaceConstants(layout, record, constants);
    PackVertexComponents(block, record);
    WriteStatistics(block);
}

void EncodeHullStageState(HullStageState& block, Device& device, ShaderObject* shader, const std::uint8_t* record,
                          BufferChunkCursor& instructions, BufferChunkCursor& constants)
{
    block.shader = shader;
    const StageRecordLayout& layout = sl::kHull;
    if (!StageHasKernel(layout, record, 0)) {
        std::uint32_t* hs = WritePacketWords(block.hs, Packet::HullShader);
        hs[2] = 0x20000000;
        hs[7] = 0x800;
        std::uint32_t* te = WritePacketWords(block.te, Packet::Tessellator);
        te[2] = 0x427C0000;   // 63.0
        te[3] = 0x42800000;   // 64.0
        return;
    }
    CopyPacketImage(block.hs, record, layout.stagePacket);
    CopyPacketImage(block.te, record, sl::kHullTessellator);
    block.kernel = PlaceKernel(layout, record, 0, instructions, block.hs.data(), 3);
    PlaceScratch(device, kHullCode, layout, record, ((block.hs[2] >> 8) & 0x1FF) + 1, block.hs.data(), 5, false);
    block.constants = PlaceConstants(layout, record, constants);
}

void EncodeDomainStageState(DomainStageState& block, Device& device, ShaderObject* shader,
                            const std::uint8_t* record, BufferChunkCursor& instructions, BufferChunkCursor& constants)
{
    block.shader = shader;
    const StageRecordLayout& layout = sl::kDomain;
    const bool first = StageHasKernel(layout, record, 0);
    const bool second = StageHasKernel(layout, record, 1);
    if (!first && !second) {
        std::uint32_t* ds = WritePacketWords(block.ds, Packet::DomainShader);
        ds[6] = 0x800;
        ds[7] = 0x400;
        return;
    }
    CopyPacketImage(block.ds, record, layout.stagePacket);
    // Either kernel may be absent; its address words then stay as the image had them.
    if (first) {
        block.kernel = PlaceKernel(layout, record, 0, instructions, block.ds.data(), 1);
    }
    if (second) {
        block.secondKernel = PlaceKernel(layout, record, 1, instructions, block.ds.data(), 9);
    }
    PlaceScratch(device, kDomainCode, layout, record, ((block.ds[7] >> 21) & 0x1FF) + 1, block.ds.data(), 4, false);
    block.constants = PlaceConstants(layout, record, constants);
}

void EncodeGeometryStageState(GeometryStageState& block, Device& device, ShaderObject* shader,
                              const std::uint8_t* record, BufferChunkCursor& instructions,
                              BufferChunkCursor& constants)
{
    block.shader = shader;
    const StageRecordLayout& layout = sl::kGeometry;
    // There is no early return here as in the other encoders, since the stream-output part below
    // applies with or without a kernel.
    if (!StageHasKernel(layout, record, 0)) {
        std::uint32_t* gs = WritePacketWords(block.gs, Packet::GeometryShader);
        gs[6] = 0x20000;
        gs[7] = 0x408;
    } else {
        CopyPacketImage(block.gs, record, layout.stagePacket);
        block.kernel = PlaceKernel(layout, record, 0, instructions, block.gs.data(), 1);
        PlaceScratch(device, kGeometryCode, layout, record, (block.gs[8] & 0x1FF) + 1, block.gs.data(), 4, false);
        block.constants = PlaceConstants(layout, record, constants);
    }
    // A stream-output-only geometry object has stream output without a kernel.
    if (record != nullptr && record[sl::kGeometryHasStreamOutput] != 0) {
        CopyPacketImage(block.streamOut, record, sl::kGeometryStreamOut);
        CopyPacketImage(block.declList, record, sl::kGeometryDeclList);
        block.declarationCount = ReadAt<std::uint32_t>(record, sl::kGeometryDeclarationCount);
        return;
    }
    WritePacketWords(block.streamOut, Packet::StreamOut)[1] = 0x2000000;
    WritePacketWords(block.declList, Packet::StreamOutDeclList);
    block.declarationCount = 128;
}

// Copies the whole shader packet anew, which would overwrite scratch words merged into it earlier.
// The pixel encoder therefore calls this first and places scratch afterwards.
void PlacePixelKernels(PixelStageState& block, const std::uint8_t* record, BufferChunkCursor& instructions)
{
    // The first address word of each slot: the kernel of slot 2 has its address in words 10 and
    // 11.
    static constexpr unsigned kSlotWords[3] = {1, 8, 10};
    const StageRecordLayout& layout = sl::kPixel;
    CopyPacketImage(block.ps, record, layout.stagePacket);
    block.dispatchWidths = block.ps[6] & 0x7;
    for (unsigned slot = 0; slot < 3; ++slot) {
        if (StageHasKernel(layout, record, slot)) {
            block.kernels[slot] = PlaceKernel(layout, record, slot, instructions, block.ps.data(), kSlotWords[slot]);
        }
    }
}

void EncodePixelStageState(PixelStageState& block, Device& device, ShaderObject* shader, const std::uint8_t* record,
                           BufferChunkCursor& instructions, BufferChunkCursor& constants)
{
    block.shader = shader;
    const StageRecordLayout& layout = sl::kPixel;
    const bool any = StageHasAnyKernel(layout, record);
    WritePacketWords(block.sbeSwizzle, Packet::SetupBackendSwizzle);
    if (!any) {
        std::uint32_t* ps = WritePacketWords(block.ps, Packet::PixelShader);
        ps[3] = 0x4000000;
        ps[6] = 0x800002;
        block.dispatchWidths = 0;
        WritePacketWords(block.extra, Packet::PsExtra);
        WritePacketWords(block.wm, Packet::Windower)[1] = 0x80000000u | 0x280u;
        std::uint32_t* sbe = WritePacketWords(block.sbe, Packet::SetupBackend);
        sbe[1] = 0x820;
        sbe[4] = 0xFFFFFFFF;
        sbe[5] = 0xFFFFFFFF;
        return;
    }
    PlacePixelKernels(block, record, instructions);
    CopyPacketImage(block.extra, record, sl::kPixelExtra);
    CopyPacketImage(block.wm, record, sl::kPixelWindower);
    CopyPacketImage(block.sbe, record, sl::kPixelSetupBackend);
    // Bits 31:23 of word 6 again hold a count less one, here multiplied by the adapter's factor: a
    // factor of 8 and a field of 63 give 8 x 64 = 512 threads.
    const std::uint32_t threads = PixelDispatcherFactor(device.GetAdapter().Record()) * ((block.ps[6] >> 23) + 1);
    PlaceScratch(device, kPixelCode, layout, record, threads, block.ps.data(), 4, true);
    block.constants = PlaceConstants(layout, record, constants);
}

}  // namespace VANTO
