/*
 * Copies tiles between a tiled resource and a buffer, one blit per tile, with the tiles packed one
 * behind another in the buffer. CopyTiles derives the standard tile shape, checks the region and
 * buffer range, and only then records anything. It breaks the region into rows along x and passes
 * them to a TileCopyRun, which holds the blit parameters for the whole call and moves the buffer
 * address on after each tile. Rows must therefore be copied in the order in which their tiles lie
 * in the buffer.
 */
#include "commands/TileCopies.h"

#include "commands/BlitInvocation.h"
#include "commands/CanonicalAddress.h"
#include "commands/CommandList.h"
#include "commands/PendingTransitions.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/ResourceRanges.h"
#include "commands/ResourceSurfaceFacts.h"
#include "commands/TileRegions.h"
#include "commands/TransferPairs.h"
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "resources/LayoutObjects.h"
#include "resources/LayoutRequest.h"
#include "resources/ResourceInfo.h"
#include "resources/SurfaceRequests.h"

#include <algorithm>
#include <iterator>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using List = CommandListRyl9;

constexpr std::uint32_t kTileCopyLeadWord = 1;
constexpr std::uint32_t kTileCopyRasterMode = 5;
constexpr std::uint32_t kKernelDispatchWidth = 2;
constexpr std::uint32_t kTileCopyStateDirty = 0x7D;

// Standard shapes by bits per element: 8, 16, 32, 64, 128.
constexpr TileShape k2DShapes[] = {{256, 256, 1}, {256, 128, 1}, {128, 128, 1}, {128, 64, 1}, {64, 64, 1}};
// In both tables the texel count times the element size is 65536 bytes: 32 x 32 x 16 at 4 bytes
// here, 128 x 128 at 4 bytes above.
constexpr TileShape k3DShapes[] = {{64, 32, 32}, {32, 32, 32}, {32, 32, 16}, {32, 16, 16}, {16, 16, 16}};
// Block-compressed families by block bytes (texels; divided by the block extent).
constexpr DxgiFormat kEightByteBlocks[] = {70, 71, 72, 79, 80, 81};
constexpr DxgiFormat kSixteenByteBlocks[] = {73, 74, 75, 76, 77, 78, 82, 83, 84, 94, 95, 96, 97, 98, 99};
// Also 65536 bytes: with 4 x 4 blocks, 512 x 256 texels are 128 x 64 blocks of 8 bytes.
constexpr TileShape kEightByteBlock2D{512, 256, 1};
constexpr TileShape kEightByteBlock3D{128, 64, 16};
constexpr TileShape kSixteenByteBlock2D{256, 256, 1};
constexpr TileShape kSixteenByteBlock3D{64, 64, 16};
constexpr TileShape kBufferShape{65536, 1, 1};

// Width and height divisors of multisampled 2D shapes, by sample count.
struct SampleDivisor {
    std::uint32_t samples;
    std::uint32_t width;
    std::uint32_t height;
};
// Width times height divisor equals the sample count, so a tile keeps its byte size: 128 x 128 at
// 32 bits becomes 64 x 64 with 4 samples.
constexpr SampleDivisor kSampleDivisors[] = {{1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {8, 4, 2}, {16, 4, 4}};

template <typename Range>
bool Contains(const Range& range, DxgiFormat format)
{
    return std::find(std::begin(range), std::end(range), format) != std::end(range);
}

// Position in the shape tables. Other element sizes, such as 96 bits, have no standard shape.
std::optional<unsigned> BitsIndex(std::uint32_t bits)
{
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    case 128: return 4;
    default: return std::nullopt;
    }
}

// A run of tiles along x: its start and its length.
struct TileRow {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    std::uint32_t subresource = 0;
    std::uint32_t count = 0;
};

// The blit parameters of one CopyTiles call, set up once and adjusted per row and per tile. op_
// points at format_ and region_, and region_ at box_, all members of the same object, so a copied
// or moved run would still point into the old one. The list and the tiled resource are held by
// reference and must outlive it.
class TileCopyRun {
public:
    TileCopyRun(List& list, Resource& tiled, Resource& buffer, const TileShape& shape, std::uint64_t bufferOffset,
                std::uint32_t flags)
        : list_(list), tiled_(tiled), format_(FormatDescriptor::Of(GetFormatInfo(tiled.Description().format)))
    {
        // The encoder counts the tile's box in texels.
        texelShape_ = TexelTileShape(tiled, shape);
        SetBlitHead(op_, list, kTileCopyLeadWord);
        op_.rasterModeIndex = kTileCopyRasterMode;
        op_.tiledLayout = tiled.MainLayout();
        op_.tiledFormat = &format_;
        op_.tiledAddress = tiled.GpuAddress();
        op_.bufferLayout = buffer.MainLayout();
        op_.bufferAddress = buffer.GpuAddress() + bufferOffset;
        op_.region = &region_;
        // Only the two direction flags reach the blit; other flags of the call are dropped here.
        op_.tileCopyFlags = flags & (TileCopyFlag::BufferToResource | TileCopyFlag::ResourceToBuffer);
        region_.box = &box_;
        region_.tileCount = 1;
        region_.tileWidth = texelShape_.width;
        region_.tileHeight = texelShape_.height;
        region_.tileDepth = texelShape_.depth;
    }

    MipTiles TilesOf(std::uint32_t subresource) const { return TilesOfSubresource(tiled_, texelShape_, subresource); }

    // Copies row.count neighbouring tiles of one subresource. They share one linear layout, which
    // describes a single tile; what changes between them is the tile's x position, its box and the
    // buffer address.
    void CopyRow(const TileRow& row, const pd::D3D12_TILE_REGION_SIZE& size)
    {
        const std::uint32_t mips = MipLevels(tiled_);
        const TileRowDescription description{texelShape_.width, texelShape_.height, texelShape_.depth, row.subresource % mips};
        // The row's layout goes back however the row ends.
        struct RowLayout {
            LayoutClient* client;
            ResourceInfo* layout;
            ~RowLayout() { DestroyLayoutObject(client, layout); }
        } const rowLayout{list_.GetDevice().GetLayoutClient(), BuildTileRowLayout(description, list_.GetDevice(), tiled_)};
        region_.linearLayout = rowLayout.layout;
        region_.subresource = row.subresource;
        region_.mipLevel = description.mip;
        // Mips count fastest, then array slices, then planes. With 5 mips and 3 slices,
        // subresource 12 is mip 2 of slice 2; subresource 17 is mip 2 of slice 0 again, the last
        // modulo taking the plane out.
        region_.arraySlice = (row.subresource / mips) % ArraySize(tiled_);
        region_.useBox = size.UseBox;
        region_.widthInTiles = size.Width;
        // Height goes in the low 16 bits and depth in the high 16: height 3 and depth 2 give
        // 0x00020003.
        region_.heightAndDepthInTiles = std::uint32_t{size.Height} | std::uint32_t{size.Depth} << 16;
        region_.tileY = row.y;
        region_.tileZ = row.z;
        for (std::uint32_t i = 0; i < row.count; ++i) {
            region_.tileX = row.x + i;
            // The box is in texels from the subresource's origin, with the end exclusive: tile 2
            // of a shape 128 wide spans 256 to 384.
            box_.x0 = (row.x + i) * texelShape_.width;
            box_.x1 = box_.x0 + texelShape_.width;
            box_.y0 = row.y * texelShape_.height;
            box_.y1 = box_.y0 + texelShape_.height;
            box_.z0 = row.z * texelShape_.depth;
            box_.z1 = box_.z0 + texelShape_.depth;
            CopyTile();
            // The address is never reset, so the next row goes on where this one stopped in the
            // buffer.
            op_.bufferAddress += kTileBytes;
        }
        // The layout is destroyed on leaving this function, while region_ lives on to the next
        // row; clearing the pointer keeps it from dangling.
        region_.linearLayout = nullptr;
    }

private:
    void CopyTile()
    {
        // Flushed before and after the blit, so each tile is separated from earlier work and from
        // the tile that follows.
        EmitBracket(list_);
        // Each tile's surface states are addressed from the chunk they are reserved in.
        if (const auto* chunk = list_.SurfaceStates().Current()) {
            list_.StateBaseAddressLocation() =
                EmitSurfaceStateBaseAddress(list_.GetAdapter(), list_.CurrentCommandBuffer(), chunk->GpuAddress());
        }
        InvokeBlit(list_, op_, ListTransferPairs().tileCopy, {.dispatchWidth = kKernelDispatchWidth});
        EmitBracket(list_);
    }
    static void EmitBracket(List& list)
    {
        EmitFlushThenScratchWrite(list);
        EmitVertexCacheInvalidate(list.GetDevice(), list.CurrentCommandBuffer());
    }

    List& list_;
    const Resource& tiled_;
    TileShape texelShape_;
    FormatDescriptor format_;
    TileCopyParams op_;
    TileCopyRegion region_;
    TileCopyBox box_;
};

}  // namespace

// Picks a base shape by resource type and format, then divides it by the sample count. The result
// counts elements, which are blocks for block-compressed formats; TexelTileShape is applied where
// texels are needed. No value means there is no standard shape, and CopyTiles refuses such a
// resource.
std::optional<TileShape> GetStandardTileShape(std::uint32_t resourceType, DxgiFormat format, std::uint32_t samples)
{
    const bool volume = resourceType == pd::ResourceType::Texture3D;
    const bool plane = resourceType == pd::ResourceType::Texture2D || resourceType == pd::ResourceType::TextureCube;
    if (resourceType == pd::ResourceType::Buffer || resourceType == pd::ResourceType::Texture1D) {
        return kBufferShape;
    }
    if (!volume && !plane) {
        return std::nullopt;
    }
    // A sample count of 0 is treated as single-sampled.
    samples = std::max<std::uint32_t>(samples, 1);
    if (volume && samples != 1) {
        return std::nullopt;
    }
    const FormatDescriptor descriptor = FormatDescriptor::Of(GetFormatInfo(format));
    TileShape shape;
    if (Contains(kEightByteBlocks, format) || Contains(kSixteenByteBlocks, format)) {
        const bool eight = Contains(kEightByteBlocks, format);
        shape = volume ? (eight ? kEightByteBlock3D : kSixteenByteBlock3D) : (eight ? kEightByteBlock2D : kSixteenByteBlock2D);
        // The family shapes are in texels; dividing by the block extent brings them to elements
        // like the tables by bit size.
        shape.width /= descriptor.BlockWidth();
        shape.height /= descriptor.BlockHeight();
    } else {
        const std::optional<unsigned> index = BitsIndex(descriptor.BitsPerElement());
        if (!index) {
            return std::nullopt;
        }
        shape = volume ? k3DShapes[*index] : k2DShapes[*index];
        // Multisampled 128-bit elements have no standard shape, though the divisors below would
        // yield one.
        if (samples > 1 && *index == 4) {
            return std::nullopt;
        }
    }
    for (const SampleDivisor& row : kSampleDivisors) {
        if (row.samples == samples) {
            shape.width /= row.width;
            shape.height /= row.height;
            return shape;
        }
    }
    // Sample counts outside the table, such as 3, end here.
    return std::nullopt;
}

std::optional<TileShape> GetStandardTileShape(const Resource& resource)
{
    const StoredDescription& d = resource.Description();
    return GetStandardTileShape(d.type, d.format, d.sampleCount);
}

// Builds the linear layout that stands for one tile in the buffer. The caller owns the result and
// must give it back with DestroyLayoutObject, as CopyRow does through its guard.
ResourceInfo* BuildTileRowLayout(const TileRowDescription& row, Device& device, const Resource& tiled)
{
    const ResourceInfo* tiledLayout = tiled.MainLayout();
    LayoutRequest request{};
    request.resourceType = static_cast<std::uint32_t>(LayoutResourceType::TwoD);
    // Format and sample count follow the tiled resource so that both sides of the copy agree;
    // without a main layout they fall back to 0 and 1.
    request.formatCode = tiledLayout != nullptr ? tiledLayout->Format() : 0;
    request.flags[2] = kLayoutFlag2Linear;
    request.sampleCount = tiledLayout != nullptr ? std::max(tiledLayout->SampleCount(), 1u) : 1;
    request.samplePattern = 1;
    request.width = row.tileWidth;
    request.height = std::max(row.tileHeight, 1u);
    request.depth = 1;
    // The surface is two-dimensional, so the depth slices of a volume tile become array slices: a
    // 32 x 32 x 16 tile is an array of 16.
    request.arraySize = std::max(row.tileDepth, 1u);
    FinishLayoutRequest(request);
    ResourceInfo* layout = CreateLayoutObject(device.GetLayoutClient(), request);
    if (layout == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    return layout;
}

void List::CopyTiles(Resource& tiled, const pd::D3D12_TILED_RESOURCE_COORDINATE& start,
                     const pd::D3D12_TILE_REGION_SIZE& size, Resource& buffer, std::uint64_t bufferOffset,
                     std::uint32_t flags)
{
    // Refused before anything is recorded: a resource without a shape (its tile extents would divide by
    // zero), a region leaving its tiles, a buffer too short for them. The region bounds the work.
    const std::optional<TileShape> shape = GetStandardTileShape(tiled);
    if (!shape) {
        Throw(E_INVALIDARG);
    }
    const std::uint64_t tiles = RequireTileRegion(tiled, TexelTileShape(tiled, *shape), start, size);
    // Comparing by division first keeps the product in the next line from overflowing: past this
    // check it is at most the buffer's size.
    RequireArgument(tiles <= BufferBytes(buffer) / kTileBytes);
    RequireBufferRange(buffer, bufferOffset, tiles * kTileBytes);
    // Barriers still pending must be recorded ahead of the copy, and the switch to blit mode ahead
    // of the first tile.
    FlushPendingTransitions(*this);
    SwitchPipelineMode(PipelineMode::Blit);
    TileCopyRun run(*this, tiled, buffer, *shape, bufferOffset, flags);

    if (size.UseBox != 0) {
        for (std::uint32_t z = start.Z; z < start.Z + size.Depth; ++z) {
            // Every row of a box starts again at start.X. A box of 2 x 2 x 1 makes two rows of two
            // tiles, which fill four consecutive tiles of the buffer.
            for (std::uint32_t y = start.Y; y < start.Y + size.Height; ++y) {
                run.CopyRow({start.X, y, z, start.Subresource, size.Width}, size);
            }
        }
    } else {
        // Along x, then y, then z, then on in the next subresource; never past the resource's last.
        const std::uint32_t subresources = SubresourceCount(tiled) * PlaneCount(tiled);
        std::uint32_t remaining = size.NumTiles;
        TileRow at{start.X, start.Y, start.Z, start.Subresource, 0};
        MipTiles tiles = run.TilesOf(at.subresource);
        // Example: a subresource of 4 x 2 x 1 tiles, starting at x 3 with 6 tiles to copy. The
        // first row has 1 tile, the next 4 at y 1, and the last tile is the first one of the next
        // subresource.
        while (remaining != 0) {
            // The wraps must be tested in the order x, y, z, since each can push the next
            // coordinate past its end.
            if (at.x >= tiles.width) {
                at.x = 0;
                ++at.y;
            }
            if (at.y >= tiles.height) {
                at.y = 0;
                ++at.z;
            }
            if (at.z >= tiles.depth) {
                // A later subresource is entered at its origin, not at the start coordinate, and
                // has its own tile extents.
                at = {0, 0, 0, at.subresource + 1, 0};
                tiles = run.TilesOf(at.subresource);
            }
            if (at.subresource >= subresources) {
                break;
            }
            // A row ends at the subresource's edge or with the last tile wanted, whichever comes
            // first.
            at.count = std::min(remaining, tiles.width - at.x);
            run.CopyRow(at, size);
            at.x += at.count;
            remaining -= at.count;
        }
    }
    // Marked once, after the last tile, so that it covers every blit of the call.
    MarkStateDirty(*this, kTileCopyStateDirty);
}

// Entry point for the runtime: resolves the two handles and reads the untyped start and size as
// the tile structures. Either pointer being null raises E_INVALIDARG before the list is touched.
void DdiCopyTiles(CommandListRyl9& list, pd::D3D12DDI_HRESOURCE tiled, const void* start, const void* size,
                  pd::D3D12DDI_HRESOURCE buffer, std::uint64_t bufferOffset, std::uint32_t flags)
{
    Resource& tiledResource = GetExistingObject(tiled);
    Resource& bufferResource = GetExistingObject(buffer);
    if (start == nullptr || size == nullptr) {
        Throw(E_INVALIDARG);
    }
    list.CopyTiles(tiledResource, *static_cast<const pd::D3D12_TILED_RESOURCE_COORDINATE*>(start),
                   *static_cast<const pd::D3D12_TILE_REGION_SIZE*>(size), bufferResource, bufferOffset, flags);
}

}  // namespace VANTO
