// CopyTiles (slot 12): the standard tile shapes, the walk over tiles with and without a box (on into the
// next row and the next subresource), one tile-copy blit per tile with its flushes and base-address
// packet, and the buffer address advancing by a tile each, as the command-stream reader decodes them
// (the blit engine's pairs are scripted).
#include "RefusalChecks.h"
#include "TransferFixture.h"

#include "commands/CommandList.h"
#include "commands/TileCopies.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/ResolveTileArgs.h"

namespace {

using namespace VANTO;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
using test::ScriptedTransferPairs;

constexpr std::uint32_t kRgba8 = 28;
constexpr std::uint32_t kToBuffer = pd::kTileCopyResourceToLinearBuffer;

TEST(StandardTileShapes, FollowTypeBitsBlocksAndSamples)
{
    struct Case {
        std::uint32_t type;
        std::uint32_t format;
        std::uint32_t samples;
        std::optional<TileShape> shape;
    };
    const Case cases[] = {
        {pd::ResourceType::Buffer, 0, 1, TileShape{65536, 1, 1}},
        {pd::ResourceType::Texture1D, kRgba8, 1, TileShape{65536, 1, 1}},
        {pd::ResourceType::Texture2D, kRgba8, 1, TileShape{128, 128, 1}},
        {pd::ResourceType::Texture2D, 61, 1, TileShape{256, 256, 1}},        // R8_UNORM
        {pd::ResourceType::Texture2D, 2, 1, TileShape{64, 64, 1}},           // R32G32B32A32_FLOAT
        {pd::ResourceType::Texture3D, 61, 1, TileShape{64, 32, 32}},
        {pd::ResourceType::Texture3D, kRgba8, 1, TileShape{32, 32, 16}},
        {pd::ResourceType::Texture2D, 71, 1, TileShape{128, 64, 1}},         // BC1: 512 x 256 texels in blocks
        {pd::ResourceType::Texture2D, 98, 1, TileShape{64, 64, 1}},          // BC7
        {pd::ResourceType::Texture3D, 71, 1, TileShape{32, 16, 16}},
        {pd::ResourceType::Texture2D, kRgba8, 2, TileShape{64, 128, 1}},
        {pd::ResourceType::Texture2D, kRgba8, 4, TileShape{64, 64, 1}},
        {pd::ResourceType::Texture2D, kRgba8, 8, TileShape{32, 64, 1}},
        {pd::ResourceType::Texture2D, kRgba8, 16, TileShape{32, 32, 1}},
        {pd::ResourceType::Texture2D, 2, 4, std::nullopt},                   // 128-bit multisampled
        {pd::ResourceType::Texture2D, 44, 1, TileShape{128, 128, 1}},        // R24G8_TYPELESS, 32 bits
        {pd::ResourceType::Texture2D, 6, 1, std::nullopt},                   // R32G32B32: 96 bits
        {pd::ResourceType::Texture3D, kRgba8, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetStandardTileShape(c.type, c.format, c.samples), c.shape) << c.type << " " << c.format << " " << c.samples;
    }
}

class TileCopies : public test::TransferOperations {
protected:
    void CopyTiles(CommandListRyl9& list, TestResource& tiled, pd::D3D12_TILED_RESOURCE_COORDINATE start,
                   pd::D3D12_TILE_REGION_SIZE size, TestResource& buffer, std::uint64_t offset,
                   std::uint32_t flags = kToBuffer)
    {
        Slot<sh::CopyTiles>(direct, 12)(list.Handle(), tiled.Handle(), &start, &size, buffer.Handle(), offset, flags);
    }
    // (x, y, z, subresource) of each tile copied.
    std::vector<std::array<std::uint32_t, 4>> Tiles() const
    {
        std::vector<std::array<std::uint32_t, 4>> tiles;
        for (const auto& call : transfers->tiles) {
            tiles.push_back({call.region.tileX, call.region.tileY, call.region.tileZ, call.region.subresource});
        }
        return tiles;
    }
    static std::vector<std::string> Bracket() { return {"Flush c0c", "Flush 105021", "Flush 10"}; }
};

// Three tiles without a box from the last tile of a row go on at the start of the next row; four go
// on past the subresource, at (0, 0, 0) of the next (the second mip, one tile). The buffer address
// advances by 64 KB a tile; each tile's box is its texels.
TEST_F(TileCopies, WithoutABoxTilesGoOnIntoTheNextRowAndSubresource)
{
    TestResource& tiled = MakeResource(Texture(kRgba8, 1, 256, 256, 2));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(1 << 20));
    CommandListRyl9& list = Recorded(kTag);
    CopyTiles(list, tiled, {1, 0, 0, 0}, {4, 0, 0, 0, 0}, buffer, 0x1000);
    using Tile = std::array<std::uint32_t, 4>;
    EXPECT_EQ(Tiles(), (std::vector<Tile>{{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}}));
    ASSERT_EQ(transfers->tiles.size(), 4u);
    for (std::size_t i = 0; i < transfers->tiles.size(); ++i) {
        const auto& call = transfers->tiles[i];
        EXPECT_EQ(call.op.bufferAddress, buffer.Object().GpuAddress() + 0x1000 + 65536 * i);
        EXPECT_EQ(call.op.tileCopyFlags, TileCopyFlag::ResourceToBuffer);
        EXPECT_EQ(call.region.tileWidth, 128u);
        EXPECT_EQ(call.box.x1 - call.box.x0, 128u);
        EXPECT_EQ(call.box.x0, call.region.tileX * 128);
        EXPECT_EQ(call.box.y0, call.region.tileY * 128);
        EXPECT_EQ(call.linearWidth, 128u);   // the row's layout holds one tile of the resource's format
        EXPECT_EQ(call.linearHeight, 128u);
    }
    EXPECT_EQ(transfers->tiles[3].region.mipLevel, 1u);

    // Three from the row's last tile: the next row.
    transfers->tiles.clear();
    CommandListRyl9& second = Recorded(kTag);
    CopyTiles(second, tiled, {1, 0, 0, 0}, {3, 0, 0, 0, 0}, buffer, 0);
    EXPECT_EQ(Tiles(), (std::vector<Tile>{{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}}));
}

// A region leaving the resource's tiles (a run past its last subresource among them), or a buffer too
// short for the tiles, is refused before anything is recorded; the list goes on.
class TileCopyRefusals : public test::RefusalChecks<TileCopies> {};

TEST_F(TileCopyRefusals, RegionsLeavingTheResourceOrItsBufferAreRefusedAndRecordNothing)
{
    // Mip 0 is 2 x 2 tiles, mip 1 one tile: five tiles; the buffer holds four.
    TestResource& tiled = MakeResource(Texture(kRgba8, 1, 256, 256, 2));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4 * 65536));
    CommandListRyl9& list = Recorded(kTag);
    struct Case {
        const char* what;
        pd::D3D12_TILED_RESOURCE_COORDINATE start;
        pd::D3D12_TILE_REGION_SIZE size;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"a box of 10^6 tiles", {0, 0, 0, 0}, {0, 1, 1000, 1000, 1}, 0},
        {"a box past the mip's columns", {1, 0, 0, 0}, {0, 1, 2, 1, 1}, 0},
        {"a box past the mip's rows", {0, 1, 0, 0}, {0, 1, 1, 2, 1}, 0},
        {"a box through slices the texture lacks", {0, 0, 0, 0}, {0, 1, 1, 1, 2}, 0},
        {"a box starting past the mip", {2, 0, 0, 0}, {0, 1, 1, 1, 1}, 0},
        {"a run past the last subresource", {0, 0, 0, 1}, {2, 0, 0, 0, 0}, 0},
        {"a run of 2^32 - 1 tiles", {0, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0, 0}, 0},
        {"a start past the mip's tiles", {0, 2, 0, 0}, {1, 0, 0, 0, 0}, 0},
        {"a subresource the texture lacks", {0, 0, 0, 2}, {1, 0, 0, 0, 0}, 0},
        {"more tiles than the buffer holds", {0, 0, 0, 0}, {5, 0, 0, 0, 0}, 0},
        {"a buffer offset past the last tile", {0, 0, 0, 0}, {1, 0, 0, 0, 0}, 3 * 65536 + 1},
        {"a buffer offset that wraps with the tiles", {0, 0, 0, 0}, {1, 0, 0, 0, 0}, ~0ull - 15},
    };
    for (const Case& c : cases) {
        ExpectRefused(list, E_INVALIDARG, c.what, [&] { CopyTiles(list, tiled, c.start, c.size, buffer, c.offset); });
    }
    EXPECT_TRUE(transfers->tiles.empty());
    ExpectListGoesOn(list, [&] { CopyTiles(list, tiled, {0, 0, 0, 0}, {0, 1, 2, 2, 1}, buffer, 0); });
    EXPECT_EQ(transfers->tiles.size(), 4u);
}

// With the box: width x height x depth tiles from the start. Every tile: the bracketing flushes, a
// state-base-address packet, the blit, the flushes again; the 3D state is marked afterwards.
TEST_F(TileCopies, ABoxCopiesItsTilesEachWithFlushesAndABasePacket)
{
    TestResource& tiled = MakeResource(Texture(kRgba8, 1, 512, 512));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(1 << 20));
    CommandListRyl9& list = Recorded(kTag);
    CopyTiles(list, tiled, {1, 1, 0, 0}, {0, 1, 2, 2, 1}, buffer, 0, pd::kTileCopyLinearBufferToResource);
    using Tile = std::array<std::uint32_t, 4>;
    EXPECT_EQ(Tiles(), (std::vector<Tile>{{1, 1, 0, 0}, {2, 1, 0, 0}, {1, 2, 0, 0}, {2, 2, 0, 0}}));
    EXPECT_EQ(transfers->tiles[0].op.tileCopyFlags, TileCopyFlag::BufferToResource);
    std::vector<std::string> expected;
    for (std::uint32_t i = 0; i < 4; ++i) {
        expected = Join({expected, Bracket(), {"StateBaseAddress"}, Tags(ScriptedTransferPairs::kTileTag, i), Bracket()});
    }
    EXPECT_EQ(Lines(After(list)), expected);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask & 0x7Du, 0x7Du);
}

// A block-compressed tile is 512 x 256 texels of BC1 (its shape counts blocks; the blit counts texels).
TEST_F(TileCopies, ABlockCompressedTileIsCountedInTexelsForTheBlit)
{
    TestResource& tiled = MakeResource(Texture(71, 1, 1024, 512));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(1 << 20));
    CommandListRyl9& list = Recorded(kTag);
    CopyTiles(list, tiled, {1, 0, 0, 0}, {1, 0, 0, 0, 0}, buffer, 0);
    ASSERT_EQ(transfers->tiles.size(), 1u);
    EXPECT_EQ(transfers->tiles[0].region.tileWidth, 512u);
    EXPECT_EQ(transfers->tiles[0].region.tileHeight, 256u);
    EXPECT_EQ(transfers->tiles[0].box.x0, 512u);
    // The texture is two such tiles wide and high: a third column is outside it.
    CopyTiles(list, tiled, {2, 0, 0, 0}, {1, 0, 0, 0, 0}, buffer, 0);
    CopyTiles(list, tiled, {0, 0, 0, 0}, {5, 0, 0, 0, 0}, buffer, 0);
    EXPECT_EQ(transfers->tiles.size(), 1u);
    EXPECT_EQ(ListReports().size(), 2u);
}

// A resource without a standard tile shape is refused before anything is recorded.
TEST_F(TileCopies, NoStandardShapeIsAnInvalidArgument)
{
    TestResource& tiled = MakeResource(Texture(2, 4, 64, 64));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(1 << 20));
    CommandListRyl9& list = Recorded(kTag);
    CopyTiles(list, tiled, {0, 0, 0, 0}, {1, 0, 0, 0, 0}, buffer, 0);
    Slot<sh::CopyTiles>(direct, 12)(list.Handle(), tiled.Handle(), nullptr, nullptr, buffer.Handle(), 0, kToBuffer);
    const Reports reports = ListReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].second, E_INVALIDARG);
    EXPECT_EQ(reports[1].second, E_INVALIDARG);
    EXPECT_TRUE(transfers->tiles.empty());
}

}  // namespace

namespace {

// The blit engine's own pairs: a kernel resolve, a resolve that becomes a copy and a tile copy encode
// into what the list reserves, and the queue's submission of it decodes (the fake kernel driver walks
// it) with their draws in it.
TEST_F(TileCopies, TheBlitEnginesOwnResolvesAndTileCopiesRunInWhatTheListReserves)
{
    transfers.reset();
    Queue& queue = MakeQueue();
    TestResource& multisampled = MakeResource(Texture(kRgba8, 4));
    TestResource& single = MakeResource(Texture(kRgba8));
    TestResource& tiled = MakeResource(Texture(kRgba8, 1, 256, 256));
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(1 << 20));
    CommandListRyl9& list = Recorded(kTag);
    auto resolve = Slot<sh::ResourceResolveSubresource>(direct, 14);
    resolve(list.Handle(), single.Handle(), 0, multisampled.Handle(), 0, kRgba8);
    resolve(list.Handle(), single.Handle(), 0, tiled.Handle(), 0, kRgba8);
    CopyTiles(list, tiled, {0, 0, 0, 0}, {2, 0, 0, 0, 0}, buffer, 0);
    Close(list);
    EXPECT_TRUE(ListReports().empty());
    const std::size_t before = Submissions().size();
    Execute(queue, {&list});
    const auto submissions = SubmissionsFrom(before);
    ASSERT_FALSE(submissions.empty());
    std::size_t draws = 0;
    for (const auto& s : submissions) {
        for (const auto& p : Decode(s).packets) {
            draws += p.Name() == "Primitive";
        }
    }
    EXPECT_EQ(draws, 4u);   // the resolve, the copy and one per tile
}

}  // namespace
