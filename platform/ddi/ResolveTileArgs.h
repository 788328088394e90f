// The published structures the resolve and tile entries receive: the source rectangle of a region
// resolve, and the tiled-resource coordinate, tile-region size and copy flags of the tile entries.
#pragma once

#include <cstdint>

namespace platform::ddi {

struct D3D12_RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(D3D12_RECT) == 16);

// D3D12_RESOLVE_MODE.
namespace ResolveModeValue {
inline constexpr std::uint32_t Decompress = 0;
inline constexpr std::uint32_t Min = 1;
inline constexpr std::uint32_t Max = 2;
inline constexpr std::uint32_t Average = 3;
inline constexpr std::uint32_t EncodeSamplerFeedback = 4;
inline constexpr std::uint32_t DecodeSamplerFeedback = 5;
}  // namespace ResolveModeValue

// In tiles, and the subresource.
struct D3D12_TILED_RESOURCE_COORDINATE {
    std::uint32_t X;
    std::uint32_t Y;
    std::uint32_t Z;
    std::uint32_t Subresource;
};
static_assert(sizeof(D3D12_TILED_RESOURCE_COORDINATE) == 16);

struct D3D12_TILE_REGION_SIZE {
    std::uint32_t NumTiles;
    std::uint32_t UseBox;
    std::uint32_t Width;
    std::uint16_t Height;
    std::uint16_t Depth;
};
static_assert(sizeof(D3D12_TILE_REGION_SIZE) == 16);

// D3D12_TILE_RANGE_FLAGS: a null range unmaps its tiles, a skipped one leaves them, one that reuses a
// single tile maps every tile of the range to the heap's tile at its start offset.
namespace TileRangeFlag {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Null = 1;
inline constexpr std::uint32_t Skip = 2;
inline constexpr std::uint32_t ReuseSingleTile = 4;
}  // namespace TileRangeFlag

// D3D12_TILE_COPY_FLAGS.
inline constexpr std::uint32_t kTileCopyLinearBufferToResource = 0x2;
inline constexpr std::uint32_t kTileCopyResourceToLinearBuffer = 0x4;

}  // namespace platform::ddi
