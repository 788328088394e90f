// The runtime's resource description, as resource creation and the allocation-info query receive it,
// in the 32-bit layout. Three sizes exist by interface version; the fields up to byte 64 are the same
// in all of them.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// The resource type field.
namespace ResourceType {
inline constexpr std::uint32_t Buffer = 1;
inline constexpr std::uint32_t Texture1D = 2;
inline constexpr std::uint32_t Texture2D = 3;
inline constexpr std::uint32_t Texture3D = 4;
inline constexpr std::uint32_t TextureCube = 5;
}  // namespace ResourceType

// The description sizes: the newest layout (0xC0050 build 8 on), 0xC0046 and 0xC0050 below build 8,
// and every older interface.
inline constexpr std::size_t kResourceArgsSize88 = 88;
inline constexpr std::size_t kResourceArgsSize80 = 80;
inline constexpr std::size_t kResourceArgsSize72 = 72;

// Bit 63 of the width marks a resource in an extension heap.
inline constexpr std::uint64_t kExtensionHeapMarker = 1ull << 63;

struct D3D12DDIARG_CREATERESOURCE {
    D3D12DDI_HRESOURCE placement;      // the backing resource of a placed resource's heap; null otherwise
    std::uint32_t reserved4;
    std::uint64_t placementOffset;
    std::uint32_t type;                // ResourceType
    std::uint32_t reserved20;
    std::uint64_t width;               // bytes for buffers
    std::uint32_t height;
    std::uint16_t depthOrArraySize;
    std::uint16_t mipLevels;
    std::uint32_t format;              // DXGI format
    std::uint32_t sampleCount;
    std::uint32_t sampleQuality;
    std::uint32_t layout;              // texture layout
    std::uint32_t flags;               // resource flags
    std::uint32_t initialState;        // 80- and 72-byte layouts
    std::uint8_t tail[24];             // fields this driver does not read
};
static_assert(sizeof(D3D12DDIARG_CREATERESOURCE) == kResourceArgsSize88);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, placementOffset) == 8);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, type) == 16);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, width) == 24);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, height) == 32);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, depthOrArraySize) == 36);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, mipLevels) == 38);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, format) == 40);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, sampleCount) == 44);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, sampleQuality) == 48);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, layout) == 52);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, flags) == 56);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, initialState) == 60);

}  // namespace platform::ddi
