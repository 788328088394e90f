// The two surfaces of every draw of a tile copy: the tiled resource in the first 64 bytes of the
// draw's surface states and the linear view of the buffer in the second. Which one is rendered to
// follows the copy's direction; both are read and written through one raw format.
#pragma once

#include "blit/OperationRecords.h"
#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

class LayoutClient;

class TileCopySurfaces {
public:
    // Builds what every draw shares, from the layouts and the tile's shape; asks the tiled layout
    // for the offset of the region's subresource. The region's operands are all given.
    TileCopySurfaces(const TileCopyParams& op, std::uint32_t rawFormat, LayoutClient& client);

    // The pair of the draw into slice z (counted in the box's blocks) with the buffer side at
    // bufferAddress; the tiled side lies at the tiled address plus the subresource's offset.
    void Build(std::uint32_t z, std::uint64_t bufferAddress, SurfaceState (&out)[2]) const;

private:
    void DescribeTiled(LayoutClient& client);
    void DescribeLinearView(LayoutClient& client);
    void SetTiledDrawFields(SurfaceState& s, std::uint32_t z, std::uint64_t address) const;
    void SetLinearDrawFields(SurfaceState& s, std::uint64_t address) const;

    const TileCopyParams& op_;
    const ResourceInfo& tiled_;
    const TileCopyRegion& region_;
    const std::uint32_t rawFormat_;
    const bool toResource_;            // the buffer is copied into the tiled resource
    std::uint32_t subresourceOffset_ = 0;
    SurfaceState tiledBase_{};
    SurfaceState linearBase_{};
};

// The raw format a tile copy moves elements of the tiled format's size with, and its element bytes.
std::uint32_t TileCopyRawFormat(const FormatDescriptor& format);
std::uint32_t TileCopyRawElementBytes(std::uint32_t rawFormat);

}  // namespace VANTO
