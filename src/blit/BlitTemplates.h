// The blit engine's templates: constant images of GPU command packets and GPU-read state, which the
// encoders copy whole into the reserved memory and then patch. They are constant data, complete
// before the driver's first call, and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace VANTO {

struct BlitTemplate {
    std::string_view name;
    const std::uint32_t* dwords;
    std::uint32_t bytes;
    bool commands;   // a run of command packets; otherwise state the GPU reads through a pointer

    constexpr std::uint32_t Dwords() const { return bytes / 4; }
};

// Copies the template to `destination` and answers its dwords there, for the encoder's patches.
std::uint32_t* CopyTemplate(std::byte* destination, const BlitTemplate& image);

// Every template, for tests.
std::span<const BlitTemplate* const> AllBlitTemplates();

// UAV clears.
extern const BlitTemplate UavClearPipelineTemplate;
extern const BlitTemplate UavClearPixelStageTemplate;
extern const BlitTemplate UavClearDrawTemplate;
extern const BlitTemplate UavClearDynamicStateTemplate;
// Render-target auxiliary resolve.
extern const BlitTemplate AuxResolvePipelineTemplate;
extern const BlitTemplate AuxResolvePixelStageTemplate;
extern const BlitTemplate AuxResolveDrawTemplate;
extern const BlitTemplate AuxResolveDynamicStateTemplate;
// HiZ operation.
extern const BlitTemplate HizOpTemplate;
extern const BlitTemplate HizOpDepthTemplate;
extern const BlitTemplate HizOpPixelStageTemplate;
// Resolve.
extern const BlitTemplate ResolvePipelineTemplate;
extern const BlitTemplate ResolvePixelStageTemplate;
extern const BlitTemplate ResolveDrawTemplate;
extern const BlitTemplate ResolveSurfaceStateTemplate;
extern const BlitTemplate ResolveDynamicStateTemplate;
// Texture and buffer copies.
extern const BlitTemplate CopyPipelineTemplate;
extern const BlitTemplate CopyPixelStageTemplate;
extern const BlitTemplate CopyDrawTemplate;
extern const BlitTemplate CopySurfaceStateTemplate;
extern const BlitTemplate CopyDynamicStateTemplate;
// Tile copy.
extern const BlitTemplate TileCopyPipelineTemplate;
extern const BlitTemplate TileCopyPixelStageTemplate;
extern const BlitTemplate TileCopyDrawTemplate;
extern const BlitTemplate TileCopySurfaceStateTemplate;
extern const BlitTemplate TileCopyDynamicStateTemplate;
// Render-target clear of whole views.
extern const BlitTemplate WholeRtClearFlushTemplate;
extern const BlitTemplate WholeRtClearPipelineTemplate;
extern const BlitTemplate WholeRtClearPixelStageTemplate;
extern const BlitTemplate WholeRtClearDrawTemplate;
extern const BlitTemplate WholeRtClearDynamicStateTemplate;
// Render-target clear with a kernel.
extern const BlitTemplate RtClearKernelPipelineTemplate;
extern const BlitTemplate RtClearKernelPixelStageTemplate;
extern const BlitTemplate RtClearKernelDrawTemplate;
extern const BlitTemplate RtClearKernelDynamicStateTemplate;
// Depth-stencil clears: the fast clear and the draw-based clear.
extern const BlitTemplate FastDepthClearHzOpTemplate;
extern const BlitTemplate FastDepthClearDepthTemplate;
extern const BlitTemplate FastDepthClearPixelStageTemplate;
extern const BlitTemplate DepthStencilClearPipelineTemplate;
extern const BlitTemplate DepthStencilClearPixelStageTemplate;
extern const BlitTemplate DepthStencilClearDrawTemplate;
extern const BlitTemplate DepthStencilClearDynamicStateTemplate;
// Blitter-engine copies.
extern const BlitTemplate BltCopyTemplate;
extern const BlitTemplate BltFastCopyTemplate;
extern const BlitTemplate BltRegisterTemplate;

}  // namespace VANTO
