/*
 * Checks that a region of tiles lies inside a tiled resource and returns how many tiles it covers.
 * The shorter overload finds the resource's standard shape, converts it from blocks to texels and
 * passes it to the full check, which measures each subresource it touches in whole tiles. No state
 * is kept between calls.
 */
#include "commands/TileRegions.h"

#include "commands/ResourceSurfaceFacts.h"
#include "core/Exception.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

std::uint32_t CeilDiv(std::uint32_t v, std::uint32_t d)
{
    // The sum is taken in 64 bits so it cannot wrap; d must not be zero, which callers ensure by
    // clamping to 1.
    return static_cast<std::uint32_t>((std::uint64_t{v} + d - 1) / d);
}

bool IsEmpty(const pd::D3D12_TILE_REGION_SIZE& size)
{
    // A box ignores NumTiles here, and a run ignores the box extents.
    return size.UseBox != 0 ? size.Width == 0 || size.Height == 0 || size.Depth == 0 : size.NumTiles == 0;
}

}  // namespace

TileShape TexelTileShape(const Resource& resource, const TileShape& shape)
{
    const FormatDescriptor format = FormatDescriptor::Of(GetFormatInfo(resource.Description().format));
    return {shape.width * format.BlockWidth(), shape.height * format.BlockHeight(), shape.depth};
}

MipTiles TilesOfSubresource(const Resource& resource, const TileShape& texelShape, std::uint32_t subresource)
{
    MipTiles tiles;
    // Mips vary fastest in subresource numbers: with 5 mip levels, subresource 7 is mip 2.
    tiles.mip = subresource % MipLevels(resource);
    if (const ResourceInfo* layout = resource.MainLayout()) {
        // A partly filled tile counts whole: 100 texels over 64-texel tiles give 2. Without a
        // layout the extent stays 1x1x1.
        tiles.width = CeilDiv(std::max(layout->GetMipWidth(tiles.mip), 1u), std::max(texelShape.width, 1u));
        tiles.height = CeilDiv(std::max(layout->GetMipHeight(tiles.mip), 1u), std::max(texelShape.height, 1u));
        tiles.depth = CeilDiv(std::max(layout->GetMipDepth(tiles.mip), 1u), std::max(texelShape.depth, 1u));
    }
    return tiles;
}

std::uint64_t RequireTileRegion(const Resource& resource, const TileShape& texelShape,
                                const pd::D3D12_TILED_RESOURCE_COORDINATE& start, const pd::D3D12_TILE_REGION_SIZE& size)
{
    if (IsEmpty(size)) {
        return 0;
    }
    const std::uint32_t subresources = SubresourceCount(resource) * PlaneCount(resource);
    RequireArgument(start.Subresource < subresources);
    const MipTiles at = TilesOfSubresource(resource, texelShape, start.Subresource);
    RequireArgument(start.X < at.width && start.Y < at.height && start.Z < at.depth);
    if (size.UseBox != 0) {
        // Widened before adding, so a huge extent cannot wrap past the bound.
        RequireArgument(std::uint64_t{start.X} + size.Width <= at.width &&
                        std::uint64_t{start.Y} + size.Height <= at.height &&
                        std::uint64_t{start.Z} + size.Depth <= at.depth);
        return std::uint64_t{size.Width} * size.Height * size.Depth;
    }
    // The run goes on through the start's subresource, then whole subresources after it; counting stops
    // once it is known to fit.
    const std::uint64_t before = (std::uint64_t{start.Z} * at.height + start.Y) * at.width + start.X;
    // Cannot underflow, since the start was checked to lie inside. In a 4x3x1 mip, start (1,2,0)
    // has 9 tiles before it and leaves 3.
    std::uint64_t available = at.Count() - before;
    for (std::uint32_t s = start.Subresource + 1; available < size.NumTiles && s < subresources; ++s) {
        available += TilesOfSubresource(resource, texelShape, s).Count();
    }
    RequireArgument(size.NumTiles <= available);
    return size.NumTiles;
}

std::uint64_t RequireTileRegion(const Resource& resource, const pd::D3D12_TILED_RESOURCE_COORDINATE& start,
                                const pd::D3D12_TILE_REGION_SIZE& size)
{
    const std::optional<TileShape> shape = GetStandardTileShape(resource);
    RequireArgument(shape.has_value());
    return RequireTileRegion(resource, TexelTileShape(resource, *shape), start, size);
}

}  // namespace VANTO
