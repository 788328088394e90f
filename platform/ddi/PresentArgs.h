// The arguments of DiscardResource and Present on a command list.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// DiscardResource's region: rectangles, or a run of subresources.
struct D3D12DDI_DISCARD_REGION {
    std::uint32_t NumRects;
    const void* pRects;
    std::uint32_t FirstSubresource;
    std::uint32_t NumSubresources;
};
static_assert(sizeof(D3D12DDI_DISCARD_REGION) == 16);

// One presented source: the resource and its subresource.
struct D3D12DDI_PRESENT_SURFACE {
    D3D12DDI_HRESOURCE hSurface;
    std::uint32_t SubResourceIndex;
};
static_assert(sizeof(D3D12DDI_PRESENT_SURFACE) == 8);

struct D3D12DDIARG_PRESENT {
    const D3D12DDI_PRESENT_SURFACE* pSrcSurfaces;
    std::uint32_t SrcSurfaceCount;
    D3D12DDI_HRESOURCE hDstResource;
};
static_assert(sizeof(D3D12DDIARG_PRESENT) == 12);

// The output records: 800 bytes, 792 in the oldest interface.
inline constexpr std::size_t kPresentOutputBytes = 800;
inline constexpr std::size_t kPresentOutputBytesOldest = 792;

}  // namespace platform::ddi
