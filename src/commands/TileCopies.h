// CopyTiles of a command list: whole 64 KB tiles between a tiled resource and a linear buffer, one
// tile-copy blit per tile, the buffer side of each row of tiles seen through a temporary linear layout.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"
#include "resources/DxgiFormat.h"

#include <cstdint>
#include <optional>

namespace VANTO {

class Device;
class Resource;
class ResourceInfo;

// The texels (blocks, for block-compressed formats) of one 64 KB tile.
struct TileShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    bool operator==(const TileShape&) const = default;
};

// The standard tile shape of a resource of this type (platform ResourceType), format and sample count;
// none for the combinations that have no standard shape (128-bit multisampled among them).
std::optional<TileShape> GetStandardTileShape(std::uint32_t resourceType, DxgiFormat format, std::uint32_t samples);
std::optional<TileShape> GetStandardTileShape(const Resource& resource);

// One row of tiles: the tile's extent in texels and the mip it lies in.
struct TileRowDescription {
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t tileDepth = 0;
    std::uint32_t mip = 0;
};
// A temporary linear layout over the buffer side of the row, in the tiled resource's format; released
// with the layout library's release operation (DestroyLayoutObject). E_OUTOFMEMORY when none is made.
ResourceInfo* BuildTileRowLayout(const TileRowDescription& row, Device& device, const Resource& tiled);

// Slot 12.
void DdiCopyTiles(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE tiled, const void* start,
                  const void* size, platform::ddi::D3D12DDI_HRESOURCE buffer, std::uint64_t bufferOffset,
                  std::uint32_t flags);

}  // namespace VANTO
