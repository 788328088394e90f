/*
 * Sizes the memory of a kernel-drawn copy and fills it by laying down fixed templates and patching
 * single dwords for the operation at hand. FinishCopySpace reserves the areas; the encoder then
 * gets them back as a BlitMemory, which the writers here share and do not keep. HasCopyAreas has
 * to hold before any writing starts, because several writers use their areas without a test. The
 * fixed blocks are written once per copy, while piece k finds its binding table, surface states,
 * vertices and draw group at k times the per-piece size, so pieces do not depend on each other.
 */
#include "blit/CopyBlocks.h"

#include "blit/BlitKernelTable.h"
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/KernelSelection.h"
#include "blit/SpaceRules.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace VANTO {

namespace {

constexpr std::uint32_t kPipelineBytes = 720;
// 40 dwords, so kClearParams + 1, index 39, is the last one that can be patched.
constexpr std::uint32_t kPixelStageBytes = 160;
constexpr std::uint32_t kDynamicStateBytes = 256;
constexpr std::uint32_t kTailBytes = 4;

// Dwords of the pipeline block.
constexpr unsigned kWmDepthStencil = 107;   // 3DSTATE_WM_DEPTH_STENCIL DW1
constexpr unsigned kRaster = 115;           // 3DSTATE_RASTER DW1
constexpr unsigned kPsExtra = 147;          // 3DSTATE_PS_EXTRA DW1
// Dwords of the dynamic state.
constexpr unsigned kViewportMaxX = 45;      // SF_CLIP viewport
constexpr unsigned kViewportMaxY = 47;
constexpr unsigned kCcViewportMin = 56;
constexpr unsigned kCcViewportMax = 57;
// Dwords of the pixel-stage block.
constexpr unsigned kScissorPointer = 1;
constexpr unsigned kClipViewportPointer = 3;
constexpr unsigned kCcViewportPointer = 5;
constexpr unsigned kBlendPointer = 7;
constexpr unsigned kColorCalcPointer = 9;
constexpr unsigned kKernelStart = 11;
constexpr unsigned kMultisample = 23;
constexpr unsigned kDepthBuffer = 25;       // 3DSTATE_DEPTH_BUFFER DW1
constexpr unsigned kHierDepthBuffer = 33;   // 3DSTATE_HIER_DEPTH_BUFFER DW1
constexpr unsigned kClearParams = 38;       // 3DSTATE_CLEAR_PARAMS DW1
// Dwords of a draw group.
constexpr unsigned kBindingTablePointer = 1;
constexpr unsigned kVertexBufferPitch = 3;
constexpr unsigned kVertexBufferAddress = 4;
constexpr unsigned kVertexBufferSize = 6;
constexpr unsigned kPrimitive = 9;
constexpr unsigned kVertexCount = 11;

constexpr std::uint32_t kVfStatisticsOn = 0x680B0001;
constexpr std::uint32_t kDepthBufferUsage = 0x1F;
constexpr std::uint32_t kHizUsage = 0x2B;
constexpr std::uint32_t kVertexBufferUsage = 0x49;

std::uint32_t Low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t MinusOne(std::uint32_t v) { return v != 0 ? v - 1 : 0; }
// Cuts the value to width bits before shifting, so an oversized value cannot spill into the
// neighbouring field. The width must stay below 32.
std::uint32_t Bits(std::uint32_t value, unsigned low, unsigned width) { return (value & ((1u << width) - 1)) << low; }
// The value must already sit at its bit position; bits outside the mask keep what the template
// holds.
void Patch(std::uint32_t& dword, std::uint32_t mask, std::uint32_t value) { dword = (dword & ~mask) | (value & mask); }

// A pointer to 32- or 64-byte aligned state; the template's low bits stay.
void PatchPointer(std::uint32_t& dword, std::uint32_t address, std::uint32_t lowBits)
{
    Patch(dword, ~lowBits, address);
}

// Sign-extends a 48-bit address from bit 47: 0x800000000000 becomes 0xFFFF800000000000, and an
// address with bit 47 clear loses its upper 16 bits.
std::uint64_t Canonical(std::uint64_t address)
{
    constexpr std::uint64_t kBit47 = 1ull << 47;
    constexpr std::uint64_t kLow48 = (1ull << 48) - 1;
    return (address & kBit47) != 0 ? address | ~kLow48 : address & kLow48;
}

std::uint32_t RasterMode(std::uint32_t index)
{
    constexpr std::uint32_t kModes[] = {0, 0, 0, 1, 2, 2};
    // Indices 3, 4 and 5 give 1, 2 and 2; an index past the table gives 0 instead of reading
    // beyond it.
    return index < std::size(kModes) ? kModes[index] : 0;
}

// The destination's extent in the viewport and the depth target.
struct TargetExtent {
    std::uint32_t width;
    std::uint32_t height;
};

TargetExtent DestinationExtent(const CopyParams& op)
{
    // A footprint takes precedence over the layout, whose own width and height then play no part.
    if (op.dstFootprint != nullptr) {
        return {op.dstFootprint->width, op.dstFootprint->height};
    }
    return {op.dst->Width(), op.dst->Height()};
}

std::uint32_t UsagePolicy(LayoutClient& client, const ResourceInfo* layout, std::uint32_t usage)
{
    std::uint32_t policy = 0;
    client.GetCachePolicyForUsage(&policy, layout, usage);
    return policy;
}

// A depth copy into a destination with a HiZ surface: the depth buffer, its HiZ buffer and the clear
// value. The region copy targets the destination's mip and slice; the other encoders the whole
// resource, with the template's pitch and cache policies.
void ProgramDepthTarget(std::uint32_t* dw, const CopyParams& op, CopyEncoderForm form, LayoutClient& client)
{
    const ResourceInfo& dst = *op.dst;
    const ResourceInfo& hiz = *op.dstAux;
    const TargetExtent extent = DestinationExtent(op);
    const std::uint32_t arraySize = CopyArraySize(dst);
    const bool region = form == CopyEncoderForm::Region;
    const std::uint32_t mips = CopyMipCount(dst);
    const std::uint32_t lod = region ? op.dstSubresource % mips : mips;
    // Subresources count mips first, then slices: with 5 mips and 3 slices, subresource 12 is mip
    // 2 of slice 2. The modulo keeps slice below arraySize, so the subtraction for rest cannot
    // wrap.
    const std::uint32_t slice = region ? (op.dstSubresource / mips) % arraySize : 0;
    const std::uint32_t rest = arraySize - slice - 1;

    constexpr std::uint32_t kType = 0x7u << 29;
    constexpr std::uint32_t kDepthWrite = 1u << 28;
    constexpr std::uint32_t kStencilWrite = 1u << 27;
    constexpr std::uint32_t kHizEnable = 1u << 22;
    constexpr std::uint32_t kFormat = 0x7u << 18;
    const std::uint32_t format = DepthFormatOfSurfaceFormat(client.GetSurfaceFormat(op.dstFormat->formatCode));
    // The stencil write bit is in the mask but not in the value, so it is cleared whatever the
    // template holds. The type field becomes 1.
    Patch(dw[kDepthBuffer], kType | kDepthWrite | kStencilWrite | kHizEnable | kFormat,
          Bits(1, 29, 3) | kDepthWrite | kHizEnable | Bits(format, 18, 3));
    if (region) {
        Patch(dw[kDepthBuffer], 0x3FFFF, MinusOne(static_cast<std::uint32_t>(dst.RowPitch())));
    }
    dw[kDepthBuffer + 1] = Low(op.dstAddress);
    dw[kDepthBuffer + 2] = static_cast<std::uint32_t>(op.dstAddress >> 32);
    // Width and height are stored less one in 14 bits each: 1920 by 1080 is written as 1919 and
    // 1079. An extent of 0 is written as 0, the same as 1.
    dw[kDepthBuffer + 3] = Bits(lod, 0, 4) | Bits(MinusOne(extent.width), 4, 14) | Bits(MinusOne(extent.height), 18, 14);
    // The mask spares the low ten bits, where the region copy puts its cache policy a few lines
    // below.
    Patch(dw[kDepthBuffer + 4], 0xFFFFFC00, Bits(slice, 10, 11) | Bits(rest, 21, 11));
    Patch(dw[kDepthBuffer + 6], 0xFFE00000, Bits(rest, 21, 11));
    Patch(dw[kHierDepthBuffer], 0x1FFFF, MinusOne(static_cast<std::uint32_t>(hiz.RowPitch())));
    if (region) {
        Patch(dw[kDepthBuffer + 4], 0x7F, UsagePolicy(client, &dst, kDepthBufferUsage));
        Patch(dw[kHierDepthBuffer], 0xFE000000, Bits(UsagePolicy(client, &hiz, kHizUsage), 25, 7));
    }
    dw[kHierDepthBuffer + 1] = Low(op.dstAuxAddress);
    dw[kHierDepthBuffer + 2] = static_cast<std::uint32_t>(op.dstAuxAddress >> 32);
    // The field counts in units of four rows, so 256 rows are written as 64.
    Patch(dw[kHierDepthBuffer + 3], 0x7FFF, hiz.GetQPitchRows() >> 2);
    dw[kClearParams] = op.dstClearColor[0];
    dw[kClearParams + 1] |= 1;   // clear value valid
}

void WritePixelStage(const CopyParams& op, const BlitMemory& memory, CopyEncoderForm form, LayoutClient& client)
{
    // Piece 1 is written without a null test, unlike the other fixed blocks; HasKernelDrawAreas
    // must have passed before.
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], CopyPixelStageTemplate);
    const std::uint32_t d = Low(memory.dynamicState.address);
    // These byte offsets have to agree with the dword indices used on the dynamic state. The clip
    // viewport at 128 starts at dword 32, which makes kViewportMaxX its dword 13, and the CC
    // viewport at 224 starts at dword 56, which is kCcViewportMin.
    PatchPointer(dw[kScissorPointer], d + 96, 0x1F);
    PatchPointer(dw[kClipViewportPointer], d + 128, 0x3F);
    PatchPointer(dw[kCcViewportPointer], d + 224, 0x1F);
    PatchPointer(dw[kBlendPointer], d, 0x3F);
    PatchPointer(dw[kColorCalcPointer], d + 192, 0x3F);
    const std::uint64_t kernel = memory.kernelCode.address;
    PatchPointer(dw[kKernelStart], Low(kernel), 0x3F);
    // Only the low 16 bits take the upper half of the kernel address; the rest of this dword stays
    // as in the template.
    Patch(dw[kKernelStart + 1], 0xFFFF, static_cast<std::uint32_t>(kernel >> 32));
    // The buffer copy ignores singleSampleKernel and takes the sample count code of its
    // destination.
    const bool singleSample = form != CopyEncoderForm::Buffer && op.singleSampleKernel;
    Patch(dw[kMultisample], 0xE, singleSample ? 0 : GetSampleCountCode(op.dst->SampleCount()) << 1);
    // Without an auxiliary surface the depth and HiZ dwords keep the template's values, even for a
    // depth copy.
    if ((op.copyFlags & CopyFlag::Depth) != 0 && op.dstAux != nullptr) {
        ProgramDepthTarget(dw, op, form, client);
    }
}

}  // namespace

// The lower bound of 1 matters to ProgramDepthTarget, which divides the subresource index by this
// count and by the array size.
std::uint32_t CopyMipCount(const ResourceInfo& layout) { return std::max(layout.HighestMip() + 1, 1u); }
std::uint32_t CopyArraySize(const ResourceInfo& layout) { return std::max(layout.ArraySize(), 1u); }

std::uint32_t FinishCopySpace(const CopyParams& op, std::uint64_t pieces, CopySpaceBlock& block)
{
    // Far more than 32 bits of space: the block is zeroed either way.
    pieces = std::min<std::uint64_t>(pieces, 1ull << 32);
    SpaceNeeds needs;
    needs.stateCommandBytes = kPipelineBytes;
    needs.pixelCommandBytes = kPixelStageBytes;
    needs.dynamicStateBytes = kDynamicStateBytes;
    needs.tailCommandBytes = kTailBytes;
    // The products are 64 bits wide, and the limit on pieces keeps them far from overflow. Three
    // pieces need 192 bytes of draw groups, 96 of binding tables, 288 of vertices and 384 of
    // surface states.
    needs.drawCommandBytes = kCopyDrawBytes * pieces;
    needs.bindingTableBytes = kCopyBindingTableBytes * pieces;
    needs.vertexDataBytes = kCopyVertexBytes * pieces;
    needs.surfaceStateBytes = kCopySurfaceStateBytes * pieces;
    SelectCopyKernel(op, block);
    FinishSpaceBlock(block, needs, BlitKernelUse::Required);
    return 1;
}

bool HasCopyOperands(const CopyParams& op)
{
    return op.dst != nullptr && op.src != nullptr && op.dstFormat != nullptr && op.srcFormat != nullptr;
}

bool HasKernelDrawAreas(const BlitMemory& memory)
{
    // Pieces 0 and 3, the kernel code and the dynamic state are not asked for, because their
    // writers skip a null pointer themselves. The kernel id is checked as it indexes a table of
    // kBlitKernelCount entries.
    return memory.commandPieces[1] != nullptr && memory.commandPieces[2] != nullptr &&
           memory.surfaceStates.cpu != nullptr && memory.vertexData.cpu != nullptr &&
           memory.kernelId < kBlitKernelCount;
}

bool HasCopyAreas(const BlitMemory& memory) { return HasKernelDrawAreas(memory) && memory.bindingTables.cpu != nullptr; }

void WriteCopyFixedBlocks(const CopyParams& op, const BlitMemory& memory, CopyEncoderForm form, LayoutClient& client)
{
    // Depth changes to the pipeline block and to the dynamic state must go together, so both hang
    // on this one flag.
    const bool depthPatches = form != CopyEncoderForm::Buffer && (op.copyFlags & CopyFlag::Depth) != 0;
    if (std::byte* piece0 = memory.commandPieces[0]) {
        std::uint32_t* dw = CopyTemplate(piece0, CopyPipelineTemplate);
        Patch(dw[kRaster], 0x3u << 22, RasterMode(op.rasterModeIndex) << 22);
        if (depthPatches) {
            // The test always passes, depth is tested and written; the kernel computes depth.
            Patch(dw[kWmDepthStencil], 0xE3, 0x3);
            Patch(dw[kPsExtra], 0x3u << 26, 1u << 26);
        }
    }
    if (std::byte* code = memory.kernelCode.cpu) {
        const BlitKernelRecord* kernel = FindBlitKernel(memory.kernelId);
        if (kernel != nullptr && kernel->code != nullptr) {
            // The length comes from the kernel record, so the reserved area must hold at least
            // codeSize bytes.
            std::memcpy(code, kernel->code, kernel->codeSize);
        }
    }
    if (std::byte* state = memory.dynamicState.cpu) {
        std::uint32_t* dw = CopyTemplate(state, CopyDynamicStateTemplate);
        const TargetExtent extent = DestinationExtent(op);
        // The viewport dwords hold floats, so the extent is converted and its bit pattern stored;
        // an extent of 0 becomes 1.0, or 0x3F800000, which keeps the viewport from collapsing.
        dw[kViewportMaxX] = std::bit_cast<std::uint32_t>(static_cast<float>(std::max(extent.width, 1u)));
        dw[kViewportMaxY] = std::bit_cast<std::uint32_t>(static_cast<float>(std::max(extent.height, 1u)));
        if (depthPatches) {
            // Opens the depth range to all finite values, so that clamping to the viewport does
            // not alter the depth the kernel writes.
            dw[kCcViewportMin] = 0xFF7FFFFF;   // the most negative finite float
            dw[kCcViewportMax] = 0x7F7FFFFF;   // the largest
        }
    }
    WritePixelStage(op, memory, form, client);
}

std::uint32_t QueryVertexBufferCachePolicy(LayoutClient& client)
{
    // Vertex data has no layout, hence the null; the policy then depends on the usage alone.
    return UsagePolicy(client, nullptr, kVertexBufferUsage);
}

void WriteCopyPiece(const CopyParams& op, const BlitMemory& memory, std::uint32_t k, const SurfaceState (&states)[2],
                    std::uint32_t vertexBufferPolicy)
{
    // Entry 0 the destination, entry 1 the source.
    const std::uint64_t surfaces = memory.surfaceStates.address + std::uint64_t{kCopySurfaceStateBytes} * k;
    // The two states of a piece lie 64 bytes apart: for k = 2 the entries point at base + 256 and
    // base + 320. Each SurfaceState must therefore take 64 bytes. The low six bits are cleared
    // because states are 64-byte aligned.
    const std::uint32_t entries[2] = {Low(surfaces) & ~0x3Fu, Low(surfaces + 64) & ~0x3Fu};
    // Two entries fill only 8 of the 32 bytes of the slot; the rest is padding that keeps each
    // table 32-byte aligned.
    std::memcpy(memory.bindingTables.cpu + std::size_t{kCopyBindingTableBytes} * k, entries, sizeof entries);
    std::memcpy(memory.surfaceStates.cpu + std::size_t{kCopySurfaceStateBytes} * k, states, sizeof states);

    std::uint32_t* dw = CopyTemplate(memory.commandPieces[2] + std::size_t{kCopyDrawBytes} * k, CopyDrawTemplate);
    const std::uint32_t table = Low(memory.bindingTables.address + std::uint64_t{kCopyBindingTableBytes} * k);
    // Only bits 5 to 15 of the table address go in: 0x12340 is patched as 0x2340.
    Patch(dw[kBindingTablePointer], 0xFFE0, table);
    // A pitch of 0x20 is 32 bytes a vertex, so the three vertices of a draw fill kCopyVertexBytes,
    // 96, exactly. Changing the pitch, the vertex count or the record size means changing all
    // three.
    Patch(dw[kVertexBufferPitch], 0xFFF | (0x7Fu << 16), 0x20 | Bits(vertexBufferPolicy, 16, 7));
    const std::uint64_t vertices = Canonical(memory.vertexData.address + std::uint64_t{kCopyVertexBytes} * k);
    dw[kVertexBufferAddress] = Low(vertices);
    dw[kVertexBufferAddress + 1] = static_cast<std::uint32_t>(vertices >> 32);
    dw[kVertexBufferSize] = kCopyVertexBytes;
    // Only the lowest bit of the predicate is used.
    Patch(dw[kPrimitive], 1u << 8, (op.predicate & 1) << 8);
    dw[kVertexCount] = 3;
}

std::byte* CopyVertexRecord(const BlitMemory& memory, std::uint32_t k)
{
    // Computes the place without testing vertexData.cpu; HasKernelDrawAreas covers that.
    return memory.vertexData.cpu + std::size_t{kCopyVertexBytes} * k;
}

void BlankCopyDrawGroups(const BlitMemory& memory, std::uint32_t from, std::uint32_t to)
{
    // The range is half open, and an empty or reversed one writes nothing. With 5 groups reserved
    // and 3 used, from 3 to 5 clears 128 bytes at offset 192.
    if (to > from) {
        std::memset(memory.commandPieces[2] + std::size_t{kCopyDrawBytes} * from, 0,
                    std::size_t{kCopyDrawBytes} * (to - from));
    }
}

void WriteCopyClosingDword(const BlitMemory& memory)
{
    if (std::byte* tail = memory.commandPieces[3]) {
        std::memcpy(tail, &kVfStatisticsOn, sizeof kVfStatisticsOn);
    }
}

}  // namespace VANTO
