// The tiles of a tiled resource as tile copies and tile mappings name them: each subresource's mip in
// whole tiles, and regions of them (a box of tiles, or a run from a start coordinate on along x, then y,
// then z, then through the subresources after it) that must lie inside the resource.
#pragma once

#include "commands/TileCopies.h"
#include "platform/ddi/ResolveTileArgs.h"

#include <cstdint>

namespace VANTO {

// A tile holds 64 KB, in a resource and in a heap alike.
inline constexpr std::uint64_t kTileBytes = 65536;

// A subresource's mip and its extent in tiles.
struct MipTiles {
    std::uint32_t mip = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth = 1;
    std::uint64_t Count() const { return std::uint64_t{width} * height * depth; }
};

// The standard shape counts blocks of block-compressed formats; a tile's extent in texels.
TileShape TexelTileShape(const Resource& resource, const TileShape& shape);
MipTiles TilesOfSubresource(const Resource& resource, const TileShape& texelShape, std::uint32_t subresource);

// The tiles a region covers. E_INVALIDARG when it leaves the resource: a subresource the resource lacks,
// a start outside its subresource's tiles, a box reaching past them, or a run longer than the tiles from
// its start to the end of the last subresource. An empty region covers no tile wherever it starts.
std::uint64_t RequireTileRegion(const Resource& resource, const TileShape& texelShape,
                                const platform::ddi::D3D12_TILED_RESOURCE_COORDINATE& start,
                                const platform::ddi::D3D12_TILE_REGION_SIZE& size);
// The same with the resource's standard tile shape; E_INVALIDARG for a resource without one.
std::uint64_t RequireTileRegion(const Resource& resource, const platform::ddi::D3D12_TILED_RESOURCE_COORDINATE& start,
                                const platform::ddi::D3D12_TILE_REGION_SIZE& size);

}  // namespace VANTO
