// The argument records of CopyTextureRegion: each side is a location record (its resource, then at
// byte 8 the subresource index or the placed offset) and an 8-byte copy descriptor passed by value
// (what the location names, and the footprint of a placed one).
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

struct D3D12DDI_SUBRESOURCE_FOOTPRINT {
    std::uint32_t Format;
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t Depth;
    std::uint32_t RowPitch;
    std::uint32_t Extra;
};
static_assert(sizeof(D3D12DDI_SUBRESOURCE_FOOTPRINT) == 24);

struct D3D12DDI_TEXTURE_COPY_LOCATION {
    D3D12DDI_HRESOURCE hResource;
    alignas(8) std::uint64_t SubresourceOrOffset;
};
static_assert(sizeof(D3D12DDI_TEXTURE_COPY_LOCATION) == 16 &&
              offsetof(D3D12DDI_TEXTURE_COPY_LOCATION, SubresourceOrOffset) == 8);

namespace TextureCopyKind {
inline constexpr std::uint32_t PlacedFootprint = 1;
inline constexpr std::uint32_t SubresourceIndex = 64;
}  // namespace TextureCopyKind

struct D3D12DDI_TEXTURE_COPY_DESCRIPTOR {
    std::uint32_t Kind;
    const D3D12DDI_SUBRESOURCE_FOOTPRINT* pFootprint;
};
static_assert(sizeof(D3D12DDI_TEXTURE_COPY_DESCRIPTOR) == 8);

}  // namespace platform::ddi
