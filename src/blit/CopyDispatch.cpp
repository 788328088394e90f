// The copy dispatcher: which copy pair a copy runs, by its flags and its two sides. The size twin
// chooses exactly as the dispatcher does, so a caller sizes and encodes the same copy.
#include "blit/CopyBlocks.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "resources/ResourceInfo.h"

namespace VANTO {

namespace {

constexpr std::uint32_t kBufferLayout = 6;

enum class CopyRoutine { TextureRegion, Resource, Linear, Buffer };

// Two buffers seen as buffers (no footprint on either side) copy as bytes; a footprint makes the
// copy one between a texture and a buffer.
CopyRoutine ChooseCopyRoutine(const CopyParams& op)
{
    const bool buffers = op.dst->Type() == kBufferLayout && op.src->Type() == kBufferLayout;
    if ((op.copyFlags & CopyFlag::WholeResource) != 0) {
        return buffers ? CopyRoutine::Buffer : CopyRoutine::Resource;
    }
    if ((op.copyFlags & CopyFlag::Region) != 0) {
        const bool footprints = op.dstFootprint != nullptr || op.srcFootprint != nullptr;
        return buffers && !footprints ? CopyRoutine::Linear : CopyRoutine::TextureRegion;
    }
    return CopyRoutine::Buffer;
}

// A block that lacks what every copy encoder writes, or names no kernel, records nothing.
bool LacksCopyAreas(const CopySpaceBlock& block)
{
    return block.pixelCommandBytes == 0 || block.drawCommandBytes == 0 || block.surfaceStateBytes == 0 ||
           block.vertexDataBytes == 0 || block.kernelId >= kBlitKernelCount;
}

}  // namespace

std::uint32_t CalcCopySize(const CopyParams& op, CopySpaceBlock& block)
{
    if (op.dst == nullptr || op.src == nullptr) {
        return RecordNothing(block);
    }
    switch (ChooseCopyRoutine(op)) {
    case CopyRoutine::TextureRegion:
        CalcTextureRegionCopySize(op, block);
        break;
    case CopyRoutine::Resource:
        CalcResourceCopySize(op, block);
        break;
    case CopyRoutine::Linear:
        CalcLinearCopySize(op, block);
        break;
    case CopyRoutine::Buffer:
        CalcBufferCopySize(op, block);
        break;
    }
    if (LacksCopyAreas(block)) {
        block = {};
    }
    return 1;
}

std::uint32_t SelectCopyRoutine(const CopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    if (!HasKernelDrawAreas(memory) || op.dst == nullptr || op.src == nullptr) {
        return 0;
    }
    switch (ChooseCopyRoutine(op)) {
    case CopyRoutine::TextureRegion:
        return EncodeTextureRegionCopy(op, memory, client);
    case CopyRoutine::Resource:
        return EncodeResourceCopy(op, memory, client);
    case CopyRoutine::Linear:
        return EncodeLinearCopy(op, memory, client);
    case CopyRoutine::Buffer:
        return EncodeBufferCopy(op, memory, client);
    }
    return 0;
}

}  // namespace VANTO
