// The records the fixed-function command-list entries point at: viewports, scissor rectangles, the
// vertex, index and stream-output buffer views and programmable sample positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

struct D3D12DDI_VIEWPORT {
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};
static_assert(sizeof(D3D12DDI_VIEWPORT) == 24);

struct D3D12DDI_RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(D3D12DDI_RECT) == 16);

struct D3D12DDI_VERTEX_BUFFER_VIEW {
    std::uint64_t BufferLocation;
    std::uint32_t SizeInBytes;
    std::uint32_t StrideInBytes;
};
static_assert(sizeof(D3D12DDI_VERTEX_BUFFER_VIEW) == 16 && offsetof(D3D12DDI_VERTEX_BUFFER_VIEW, SizeInBytes) == 8);

struct D3D12DDI_INDEX_BUFFER_VIEW {
    std::uint64_t BufferLocation;
    std::uint32_t SizeInBytes;
    std::uint32_t Format;
};
static_assert(sizeof(D3D12DDI_INDEX_BUFFER_VIEW) == 16 && offsetof(D3D12DDI_INDEX_BUFFER_VIEW, Format) == 12);

struct D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW {
    std::uint64_t BufferLocation;
    std::uint64_t SizeInBytes;
    std::uint64_t BufferFilledSizeLocation;
};
static_assert(sizeof(D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW) == 24 &&
              offsetof(D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW, BufferFilledSizeLocation) == 16);

// Signed 1/16-pixel offsets from the pixel centre, -8 to 7.
struct D3D12DDI_SAMPLE_POSITION {
    std::int8_t X;
    std::int8_t Y;
};
static_assert(sizeof(D3D12DDI_SAMPLE_POSITION) == 2);

// DXGI formats an index buffer can take.
inline constexpr std::uint32_t kIndexFormatR32Uint = 42;
inline constexpr std::uint32_t kIndexFormatR16Uint = 57;

}  // namespace platform::ddi
