#include "blit/KernelSelection.h"

#include "blit/BlitKernelTable.h"
#include "blit/BlitRoutines.h"
#include "resources/ResourceInfo.h"

#include <optional>

namespace VANTO {

namespace {

namespace F = SurfaceFields;
using namespace BlitDispatch;

constexpr std::uint32_t kBufferLayout = 6;
constexpr std::uint32_t k3DLayout = 3;

void Choose(CopySpaceBlock& block, std::uint32_t kernelId)
{
    block.kernelId = kernelId;
    block.kernelCodeBytes = BlitKernelCodeSize(kernelId);
}

// Sample counts 2, 4, 8, 16 are steps 0 to 3 of every resolve table.
std::optional<std::uint32_t> SampleStep(std::uint32_t samples)
{
    switch (samples) {
    case 2:
        return 0;
    case 4:
        return 1;
    case 8:
        return 2;
    case 16:
        return 3;
    default:
        return std::nullopt;
    }
}

// Each resolve kernel is a group of ids from its base: SIMD8, SIMD16 (then its variant) and SIMD32.
void ChooseResolve(std::uint32_t base, std::uint32_t dispatchWidth, bool variant, std::uint32_t& kernelId)
{
    switch (dispatchWidth) {
    case Simd8:
        kernelId = base;
        break;
    case Simd16:
        kernelId = base + (variant ? 2 : 1);
        break;
    case Simd32:
        kernelId = base + 3;
        break;
    default:
        break;
    }
}

}  // namespace

void SelectFillKernel(const SurfaceState& target, CopySpaceBlock& block)
{
    const bool tiled = GetSurfaceField(target, F::TileMode) != 0;
    const bool multisampled = GetSurfaceField(target, F::SampleCountCode) != 0;
    switch (block.dispatchWidth) {
    case 0:
        if (multisampled) {
            Choose(block, block.kernelId);
            return;
        }
        [[fallthrough]];
    case Simd32:
        Choose(block, tiled ? 2 : 6);
        return;
    case Simd8:
        Choose(block, tiled ? 0 : 3);
        return;
    default:
        Choose(block, tiled ? 1 : 4);
        return;
    }
}

bool IsStandardTiledCopy(const ResourceInfo* layout, const CopyFootprint* footprint)
{
    if (layout == nullptr) {
        return false;
    }
    const bool volume = layout->Type() == k3DLayout || (footprint != nullptr && footprint->depth >= 2);
    return volume && (IsStandardTiled4KLayout(*layout) || IsStandardTiled64KLayout(*layout));
}

std::uint32_t SelectCopyKernel(const CopyParams& op, CopySpaceBlock& block)
{
    if (IsStandardTiledCopy(op.src, op.srcFootprint)) {
        Choose(block, 213);
        return 1;
    }
    if ((op.copyFlags & CopyFlag::Depth) != 0) {
        Choose(block, 227);
        return 1;
    }
    const bool singleSampled = op.dst == nullptr || op.dst->SampleCount() <= 1;
    std::uint32_t id = singleSampled || op.singleSampleKernel ? 11 : 22;
    const bool buffers = op.dst != nullptr && op.src != nullptr && op.dst->Type() == kBufferLayout &&
                         op.src->Type() == kBufferLayout;
    if ((op.copyFlags & CopyFlag::Region) != 0 && buffers && op.dstFootprint == nullptr &&
        op.srcFootprint == nullptr) {
        id = 18;
    }
    Choose(block, id);
    return 1;
}

void SelectResolveKernel(std::uint32_t samples, std::uint32_t mode, bool readsAuxSurface, std::uint32_t dispatchWidth,
                         std::uint32_t& kernelId, bool variant)
{
    const std::optional<std::uint32_t> s = SampleStep(samples);
    if (!s || mode > ResolveMode::Maximum) {
        return;
    }
    ChooseResolve(36 + 4 * *s + 16 * mode + (readsAuxSurface ? 48 : 0), dispatchWidth, variant, kernelId);
}

void SelectResolveKernelMinMax(std::uint32_t samples, std::uint32_t mode, std::uint32_t dispatchWidth,
                               std::uint32_t& kernelId, bool variant)
{
    const std::optional<std::uint32_t> s = SampleStep(samples);
    if (!s || (mode != ResolveMode::Minimum && mode != ResolveMode::Maximum)) {
        return;
    }
    ChooseResolve((mode == ResolveMode::Minimum ? 148 : 132) + 4 * *s, dispatchWidth, variant, kernelId);
}

void SelectResolveKernelDepth24(std::uint32_t samples, std::uint32_t mode, std::uint32_t dispatchWidth,
                                std::uint32_t& kernelId, bool variant)
{
    const std::optional<std::uint32_t> s = SampleStep(samples);
    if (!s || mode > ResolveMode::Maximum) {
        return;
    }
    ChooseResolve(164 + 4 * *s + 16 * mode, dispatchWidth, variant, kernelId);
}

}  // namespace VANTO
