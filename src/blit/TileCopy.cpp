// The tile copy: one tile moved between a tiled resource and a linear buffer, in which its texels
// lie row after row. One draw per slice and plane of the tile's box, one rectangle per tile of the
// region; the rendered-to side is the tiled resource when the buffer is copied into it, else the
// buffer's linear view.
#include "blit/BlitKernelTable.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearSteps.h"
#include "blit/CopyBlocks.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "blit/TileCopySurfaces.h"
#include "commands/PacketAddress.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace VANTO {

namespace {

constexpr std::uint32_t kPipelineBytes = 768;
constexpr std::uint32_t kPixelStageBytes = 96;
constexpr std::uint32_t kDrawBytes = 64;
constexpr std::uint32_t kTailBytes = 4;
constexpr std::uint32_t kBindingTableBytes = 32;
constexpr std::uint32_t kDynamicStateBytes = 256;
constexpr std::uint32_t kSurfaceStateBytes = 128;   // tiled resource, then linear view
constexpr std::uint32_t kVertexBytes = 96;          // one record per tile and draw

// Dwords of the packets the encoder patches, from the start of their template.
constexpr unsigned kPipelineRaster = 504 / 4;
constexpr unsigned kPixelShader = 40 / 4;
constexpr unsigned kMultisample = 88 / 4;
constexpr unsigned kBindingTablePointers = 0;
constexpr unsigned kVertexBuffers = 8 / 4;
constexpr unsigned kPrimitive = 36 / 4;
constexpr unsigned kViewportMaxX = 45;
constexpr unsigned kViewportMaxY = 47;

constexpr std::uint32_t k3DLayout = 3;
constexpr std::uint32_t kBufferLayout = 6;

// Codes of the planar formats whose second or third plane is subsampled.
constexpr std::uint32_t kHalfWidthChroma[] = {0x15D, 0x161, 0x164};
constexpr std::uint32_t kHalfHeightThirdPlane = 0x15A;

bool HasTileCopyOperands(const TileCopyParams& op)
{
    return op.tiledLayout != nullptr && op.tiledFormat != nullptr && op.bufferLayout != nullptr &&
           op.region != nullptr && op.region->box != nullptr && op.region->linearLayout != nullptr;
}

std::uint32_t CeilDiv(std::uint32_t v, std::uint32_t d)
{
    return static_cast<std::uint32_t>((std::uint64_t{v} + d - 1) / d);
}

// Draws of a box whose z range is in blocks: slices times planes.
std::uint64_t DrawsOf(const TileCopyBox& box, const FormatDescriptor& format)
{
    const std::uint32_t slices = box.z1 > box.z0 ? box.z1 - box.z0 : 0;
    return std::uint64_t{slices} * std::max(format.PlaneCode(), 1u);
}

void SelectKernel(const TileCopyParams& op, CopySpaceBlock& block)
{
    const bool toResource = (op.tileCopyFlags & TileCopyFlag::BufferToResource) != 0;
    const bool toBuffer = (op.tileCopyFlags & TileCopyFlag::ResourceToBuffer) != 0;
    const ResourceInfo& tiled = *op.tiledLayout;
    std::uint32_t id = block.kernelId;   // a direction the rule does not know keeps it
    if (tiled.SampleCount() >= 2) {
        id = toResource ? 30 : toBuffer ? 26 : id;
    } else if (tiled.Type() == k3DLayout) {
        id = toResource ? 11 : toBuffer ? 213 : id;
    } else {
        id = tiled.Type() == kBufferLayout ? 18 : 11;
    }
    block.kernelId = id;
}

std::uint32_t FloatBits(std::uint32_t v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); }
float U(std::uint32_t v) { return static_cast<float>(v); }

// The subsampling of the planes of a planar format: by plane 1, 2, 3.
struct PlaneFactors {
    std::uint32_t horizontal[4] = {1, 1, 1, 1};
    std::uint32_t vertical[4] = {1, 1, 1, 1};
};

PlaneFactors PlaneFactorsOf(const FormatDescriptor& format, LayoutClient& client)
{
    PlaneFactors f;
    const std::uint32_t code = format.formatCode;
    if (!client.IsPlanarFormat(code)) {
        return f;
    }
    const bool halfWidth = std::find(std::begin(kHalfWidthChroma), std::end(kHalfWidthChroma), code) !=
                           std::end(kHalfWidthChroma);
    if (halfWidth) {
        f.horizontal[2] = 2;
    }
    if (code == kHalfHeightThirdPlane) {
        f.vertical[3] = 2;
    }
    if (halfWidth || code == kHalfHeightThirdPlane) {
        f.vertical[2] = 2;
    }
    return f;
}

// Rectangle i of a draw: columns X0..X1 of the tiled resource's rows y0..y1 are rows R0..R1 of a
// linear view tw blocks wide.
void WriteTileVertices(const TileCopyBox& box, std::uint32_t tw, std::uint32_t th, std::uint32_t i, std::uint32_t z,
                       bool toResource, std::byte* out)
{
    const float x0 = U(box.x0) + U(i) * U(tw);
    const float x1 = U(box.x0) + U(i + 1) * U(tw);
    const float r0 = U(i) * U(th);
    const float r1 = U(i + 1) * U(th);
    const float y0 = U(box.y0);
    const float y1 = U(box.y1);
    const float w = U(tw);
    const float slice = U(z);
    CopyVertexData record;
    if (toResource) {
        record = {{
            {x1, y1, 1.0f, 1.0f, w, r1, 0.0f, 0.0f},
            {x0, y1, 1.0f, 1.0f, 0.0f, r1, 0.0f, 0.0f},
            {x0, y0, 1.0f, 1.0f, 0.0f, r0, 0.0f, 0.0f},
        }};
    } else {
        record = {{
            {w, r1, 1.0f, 1.0f, x1, y1, slice, 0.0f},
            {0.0f, r1, 1.0f, 1.0f, x0, y1, slice, 0.0f},
            {0.0f, r0, 1.0f, 1.0f, x0, y0, slice, 0.0f},
        }};
    }
    std::memcpy(out, &record, sizeof record);
}

void WriteFixedState(const TileCopyParams& op, const BlitMemory& memory, const BlitKernelRecord& kernel,
                     bool toResource)
{
    if (std::byte* piece0 = memory.commandPieces[0]) {
        SetRasterApiMode(CopyTemplate(piece0, TileCopyPipelineTemplate) + kPipelineRaster, op.rasterModeIndex);
    }
    CopyKernelCode(memory.kernelCode, kernel);
    if (std::byte* state = memory.dynamicState.cpu) {
        std::uint32_t* dw = CopyTemplate(state, TileCopyDynamicStateTemplate);
        dw[kViewportMaxX] = FloatBits(std::max(op.tiledLayout->Width(), 1u));
        dw[kViewportMaxY] = FloatBits(std::max(op.tiledLayout->Height(), 1u));
    }
    // The dispatch fields stay the template's: every tile-copy kernel runs 16 pixels a thread.
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], TileCopyPixelStageTemplate);
    PointAtDynamicState(dw, memory.dynamicState.address);
    SetAddressField(dw + kPixelShader, 1, 0x3F, AddressForm::Low16, memory.kernelCode.address);
    const ResourceInfo& target = toResource ? *op.tiledLayout : *op.bufferLayout;
    std::uint32_t* multisample = dw + kMultisample;
    multisample[1] = (multisample[1] & ~0xEu) | (GetSampleCountCode(target.SampleCount()) << 1 & 0xEu);
}

}  // namespace

std::uint32_t CalcTileCopySize(const TileCopyParams& op, CopySpaceBlock& block)
{
    if (!HasTileCopyOperands(op)) {
        return RecordNothing(block);
    }
    // The box's z range in blocks, in place; the encoder takes it as it is left here.
    TileCopyBox& box = *op.region->box;
    const std::uint32_t blockDepth = op.tiledFormat->BlockDepth();
    box.z0 /= blockDepth;
    box.z1 = std::max(CeilDiv(box.z1, blockDepth), 1u);

    const std::uint64_t draws = DrawsOf(box, *op.tiledFormat);
    const std::uint64_t rectangles = draws * op.region->tileCount;
    if (rectangles == 0) {
        // Nothing to draw.
        block = {};
        return 1;
    }
    SpaceNeeds needs;
    needs.stateCommandBytes = kPipelineBytes;
    needs.pixelCommandBytes = kPixelStageBytes;
    needs.tailCommandBytes = kTailBytes;
    needs.dynamicStateBytes = kDynamicStateBytes;
    needs.drawCommandBytes = kDrawBytes * draws;
    needs.bindingTableBytes = kBindingTableBytes * draws;
    needs.surfaceStateBytes = kSurfaceStateBytes * draws;
    needs.vertexDataBytes = kVertexBytes * rectangles;
    SelectKernel(op, block);
    FinishSpaceBlock(block, needs, BlitKernelUse::Required);
    return 1;
}

std::uint32_t EncodeTileCopy(const TileCopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    const BlitKernelRecord* kernel = FindBlitKernel(memory.kernelId);
    if (!HasTileCopyOperands(op) || !HasCopyAreas(memory) || kernel == nullptr) {
        return 0;
    }
    const TileCopyRegion& region = *op.region;
    TileCopyBox& box = *region.box;
    const FormatDescriptor& format = *op.tiledFormat;
    const std::uint32_t tiles = region.tileCount;
    // More than the calculator lets a caller reserve: nothing.
    if (kVertexBytes * DrawsOf(box, format) * tiles > 0xFFFFFFFFu) {
        return 0;
    }
    const bool toResource = (op.tileCopyFlags & TileCopyFlag::BufferToResource) != 0;
    WriteFixedState(op, memory, *kernel, toResource);
    static const std::uint32_t vertexBufferPolicy = QueryVertexBufferCachePolicy(client);

    // x and y to blocks, in place; z is in blocks already.
    const std::uint32_t bw = format.BlockWidth();
    const std::uint32_t bh = format.BlockHeight();
    box.x0 /= bw;
    box.x1 = std::max(CeilDiv(box.x1, bw), 1u);
    box.y0 /= bh;
    box.y1 = std::max(CeilDiv(box.y1, bh), 1u);
    const std::uint32_t tw = region.tileWidth / bw;
    const std::uint32_t th = region.tileHeight / bh;

    const PlaneFactors factors = PlaneFactorsOf(format, client);
    const std::uint32_t planes = format.PlaneCode();
    const TileCopySurfaces surfaces(op, TileCopyRawFormat(format), client);
    const bool volume = op.tiledLayout->Type() == k3DLayout;
    const std::uint32_t elementBytes = op.tiledLayout->BitsPerElement() / 8;
    std::uint64_t bufferAddress = op.bufferAddress;
    const TileCopyBox whole = box;

    std::uint32_t k = 0;
    for (std::uint32_t z = whole.z0; z < whole.z1; ++z) {
        // Each slice's planes shrink the box from its whole extent; the planes of one slice
        // accumulate (the third works on what the second left). A subsampled plane's tile shrinks
        // with it, so its rectangles cover the plane's part of the tile and no more.
        box = whole;
        std::uint32_t planeTileWidth = tw;
        std::uint32_t planeTileHeight = th;
        for (std::uint32_t p = planes != 0 ? 1 : 0; p <= planes; ++p, ++k) {
            if (p == 2) {
                box.y0 /= factors.vertical[2];
                box.y1 /= factors.vertical[2];
                box.x0 /= factors.horizontal[2];
                box.x1 /= factors.horizontal[2];
                planeTileWidth /= factors.horizontal[2];
                planeTileHeight /= factors.vertical[2];
            } else if (p == 3) {
                box.y0 /= factors.vertical[3];
                box.y1 /= factors.vertical[3];
                planeTileHeight /= factors.vertical[3];
            }
            const std::uint32_t w = box.x1 - box.x0;
            const std::uint32_t h = box.y1 - box.y0;

            const std::uint64_t states = memory.surfaceStates.address + std::uint64_t{kSurfaceStateBytes} * k;
            const std::uint64_t table = memory.bindingTables.address + std::uint64_t{kBindingTableBytes} * k;
            // Entry 0 is the rendered-to side.
            WriteBindingTable(memory.bindingTables.cpu + std::size_t{kBindingTableBytes} * k,
                              toResource ? states : states + 64, toResource ? states + 64 : states);
            SurfaceState pair[2];
            surfaces.Build(z, bufferAddress, pair);
            std::memcpy(memory.surfaceStates.cpu + std::size_t{kSurfaceStateBytes} * k, pair, sizeof pair);

            const std::size_t firstVertex = std::size_t{kVertexBytes} * tiles * k;
            for (std::uint32_t i = 0; i < tiles; ++i) {
                WriteTileVertices(box, planeTileWidth, planeTileHeight, i, z, toResource,
                                  memory.vertexData.cpu + firstVertex + std::size_t{kVertexBytes} * i);
            }
            std::uint32_t* dw = CopyTemplate(memory.commandPieces[2] + std::size_t{kDrawBytes} * k, TileCopyDrawTemplate);
            SetBindingTablePointer(dw + kBindingTablePointers, table);
            SetVertexBuffer(dw + kVertexBuffers, memory.vertexData.address + firstVertex, kVertexBytes * tiles,
                            vertexBufferPolicy);
            SetDrawPredicate(dw + kPrimitive, op.predicate);
            SetDrawVertexCount(dw + kPrimitive, 3 * tiles);
            if (volume) {
                // The tile's next slice follows this one in the buffer.
                bufferAddress += std::uint64_t{elementBytes} * h * w;
            }
        }
    }
    WriteCopyClosingDword(memory);
    return 1;
}

std::uint32_t EncodeTileCopyEntry(const TileCopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    if (!HasKernelDrawAreas(memory)) {
        return 0;
    }
    return EncodeTileCopy(op, memory, client);
}

}  // namespace VANTO
