// The four clears of a command list (slots 5 to 8). Each entry flushes the pending transitions, reads
// the view's descriptor and hands the work to the blit engine; the path each takes is chosen by the
// list (CommandList::Clear...).
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

struct BlitRect;
struct SurfaceState;

void DdiClearUnorderedAccessViewUint(CommandListRyl9& list, platform::ddi::D3D12DDI_GPU_DESCRIPTOR_HANDLE gpu,
                                     platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE cpu,
                                     platform::ddi::D3D12DDI_HRESOURCE resource, const std::uint32_t* values,
                                     std::uint32_t rectCount, const void* rects);
void DdiClearUnorderedAccessViewFloat(CommandListRyl9& list, platform::ddi::D3D12DDI_GPU_DESCRIPTOR_HANDLE gpu,
                                      platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE cpu,
                                      platform::ddi::D3D12DDI_HRESOURCE resource, const float* values,
                                      std::uint32_t rectCount, const void* rects);
void DdiClearRenderTargetView(CommandListRyl9& list, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                              const float* colour, std::uint32_t rectCount, const void* rects);
void DdiClearDepthStencilView(CommandListRyl9& list, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                              std::uint32_t flags, float depth, std::uint8_t stencil, std::uint32_t rectCount,
                              const void* rects);

// Whether the rectangles clear less than the view's level: any count but 1 is partial unless it is 0;
// one rectangle is partial when it leaves out an edge (left > 0, right < width, top > 0, bottom < height).
bool IsPartialViewRect(const SurfaceState& view, std::uint32_t rectCount, const BlitRect* rects);

}  // namespace VANTO
