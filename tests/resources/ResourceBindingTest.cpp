// Binding resources to their memory: addresses of placed resources, compression surfaces a resource
// without its own allocation may not keep, auxiliary surfaces cleared through a CPU lock, and 64 KB
// standard-swizzle textures mapped range by range into a reserved window.
#include "ResourceFixture.h"

#include "resources/ResourceInfo.h"

namespace restest {
namespace {

using VANTO::Resource;

constexpr std::uint32_t kBgra = 87;
constexpr std::uint32_t kD24S8 = 45;

class ResourceBinding : public ResourceFixture {
protected:
    // A render target placed at an offset in a GPU-only heap.
    std::uint32_t PlacedTargetMask(Committed& backing, HandleMemory& placed)
    {
        MakeCommitted(backing, BufferDesc(0x400000), 0x400000);
        EXPECT_EQ(MakePlaced(backing, test::Texture(kBgra, VANTO::ResourceFlag::RenderTarget), 0x10000, placed), S_OK);
        const Resource& resource = ResourceIn(placed);
        EXPECT_EQ(resource.GpuAddress(), backing.Heap().GpuAddress() + 0x10000);
        return resource.Surfaces().auxMask;
    }
    std::uint32_t CommittedTargetMask()
    {
        Committed t;
        MakeCommitted(t, test::Texture(kBgra, VANTO::ResourceFlag::RenderTarget));
        const std::uint32_t mask = t.Resource().Surfaces().auxMask;
        DestroyCommitted(t);
        return mask;
    }
};

TEST_F(ResourceBinding, APlacedRenderTargetLosesFastClearAndCompressionWithoutCapabilityBit8)
{
    Open();
    const std::uint32_t planned = CommittedTargetMask();
    ASSERT_NE(planned & VANTO::kAuxRenderTargetCompression, 0u) << "the stand-in plans fast-clear compression";
    ASSERT_NE(planned & VANTO::kAuxClearColour, 0u);
    Committed backing;
    HandleMemory placed;
    const std::uint32_t mask = PlacedTargetMask(backing, placed);
    EXPECT_EQ(mask & (VANTO::kAuxRenderTargetCompression | VANTO::kAuxClearColour), 0u);
    EXPECT_EQ(mask & (VANTO::kAuxSurfaceCompression | VANTO::kAuxMultisampleControl), 0u);
    Destroy(nullptr, &placed);
    DestroyCommitted(backing);
}

TEST_F(ResourceBinding, WithCapabilityBit8APlacedRenderTargetKeepsItsSurfaces)
{
    runtime.Record().SetBit32(F::FirstCapsWord, 8, true);
    Open();
    const std::uint32_t planned = CommittedTargetMask();
    Committed backing;
    HandleMemory placed;
    EXPECT_EQ(PlacedTargetMask(backing, placed), planned);
    Destroy(nullptr, &placed);
    DestroyCommitted(backing);

    // Unless the application's profile keeps compression off placed resources.
    Adapter().AppProfile().workaround8.enabled = true;
    Committed backing2;
    HandleMemory placed2;
    EXPECT_EQ(PlacedTargetMask(backing2, placed2) & VANTO::kAuxSurfaceCompression, 0u);
    Destroy(nullptr, &placed2);
    DestroyCommitted(backing2);
}

struct ClearCase {
    std::uint32_t capabilityBits;
    bool cleared;
};

class AuxiliaryClearing : public ResourceFixture, public testing::WithParamInterface<ClearCase> {};

TEST_P(AuxiliaryClearing, ACommittedDepthBufferHasItsSurfacesZeroedOnlyWhereTheCpuReachesMemory)
{
    const ClearCase c = GetParam();
    runtime.Record().Set32(F::FirstCapsWord, c.capabilityBits);
    Open();
    Committed depth;
    auto desc = TextureDesc(256, 256, kD24S8);
    desc.flags = VANTO::ResourceFlag::DepthStencil;
    MakeCommitted(depth, desc);
    Resource& resource = depth.Resource();
    const VANTO::ResourceSurfaces& s = resource.Surfaces();
    ASSERT_NE(s.auxMask & VANTO::kAuxSeparateStencil, 0u);
    const VANTO::SurfaceRecord& stencilRecord = s.aux[VANTO::kSlotSeparateStencil];
    EXPECT_GE(depth.Heap().Size(), stencilRecord.offset + stencilRecord.chunk.size)
        << "the heap holds the surfaces behind the main one";
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb) != 0, c.cleared);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), kernel.CallCount(K::pfnUnlock2Cb));

    // Bound again over memory that holds a pattern, the stencil surface is zero afterwards, or not.
    const VANTO::SurfaceRecord& stencil = s.aux[VANTO::kSlotSeparateStencil];
    const std::vector<std::uint8_t> pattern(64, 0xA5);
    kmd.WriteGpu(stencil.chunk.gpuAddress, pattern.data(), pattern.size());
    resource.BindMemory(depth.Heap().GpuAddress(), &depth.Heap().Allocation(), 0);
    const std::vector<std::uint8_t> after = kmd.ReadGpu(stencil.chunk.gpuAddress, pattern.size());
    EXPECT_EQ(after == std::vector<std::uint8_t>(64, 0), c.cleared);
    EXPECT_EQ(resource.Surfaces().main.chunk.cpuAddress, 0u) << "the lock is given back";
    DestroyCommitted(depth);
}

INSTANTIATE_TEST_SUITE_P(CapabilityWord, AuxiliaryClearing,
                         testing::Values(ClearCase{0x00, false}, ClearCase{0x04, true}, ClearCase{0x10, true},
                                         ClearCase{0x24, false}, ClearCase{0x100, false}));

TEST_F(ResourceBinding, ABufferIsNeverMappedRangeByRange)
{
    Open();
    Committed buffer;
    auto desc = BufferDesc(0x20000);
    desc.layout = VANTO::kTextureLayoutStandardSwizzle64K;
    MakeCommitted(buffer, desc);
    EXPECT_TRUE(TranslationTablesOf(Dev()).Reservations().empty());
    EXPECT_EQ(buffer.Resource().GpuAddress(), buffer.Heap().GpuAddress());
    DestroyCommitted(buffer);
}

TEST_F(ResourceBinding, AStandardSwizzleTextureIsMappedIntoAReservedRangeOfItsWindow)
{
    Open();
    Committed t;
    auto desc = TextureDesc(256, 256);
    desc.layout = VANTO::kTextureLayoutStandardSwizzle64K;
    MakeCommitted(t, desc);
    auto& tables = TranslationTablesOf(Dev());
    const auto reservations = tables.Reservations();
    ASSERT_EQ(reservations.size(), 1u);
    const auto& reserve = reservations[0].request;
    const auto window = platform::runtime::Ryl9AddressRanges()[5];
    EXPECT_EQ(reserve.MinimumAddress, window.base);
    EXPECT_EQ(reserve.MaximumAddress, window.end);
    EXPECT_EQ(reserve.Size, t.Resource().MainLayout()->GetSize(3));
    EXPECT_EQ(reserve.ReservationType, 1u);
    EXPECT_EQ(reserve.hPagingQueue, Dev().PagingQueue().handle);
    EXPECT_EQ(t.Resource().GpuAddress(), reserve.VirtualAddress) << "the reserved range, not the heap";

    const auto maps = tables.Maps();
    ASSERT_EQ(maps.size(), 1u) << "the stand-in's layouts are one range";
    EXPECT_EQ(maps[0].map.BaseAddress, reserve.VirtualAddress);
    EXPECT_EQ(maps[0].map.hAllocation, t.Heap().Allocation().allocation);
    EXPECT_EQ(maps[0].map.OffsetInPages, 0u);
    EXPECT_EQ(maps[0].map.SizeInPages, t.Resource().MainLayout()->MainSize() / 4096);
    EXPECT_EQ(maps[0].map.Protection, 1u);
    EXPECT_EQ(maps[0].map.PagingFenceValue, reserve.PagingFenceValue);
    EXPECT_EQ(maps[0].baseAddress, t.Heap().GpuAddress());
    DestroyCommitted(t);
}

TEST_F(ResourceBinding, EveryRangeTheLayoutNamesIsMappedTheLastOneIncluded)
{
    Open();
    UseFakeLayouts();
    VANTO::LayoutMappingRange first{};
    first.gpuAddressOffset = 0;
    first.allocationOffset = 0x10000;
    first.size = 0x20000;
    VANTO::LayoutMappingRange second = first;
    second.gpuAddressOffset = 0x20000;
    second.allocationOffset = 0x40000;
    second.size = 0x10000;
    layouts.mappingRanges = {first, second};
    Committed t;
    auto desc = TextureDesc(256, 256);
    desc.layout = VANTO::kTextureLayoutStandardSwizzle64K;
    MakeCommitted(t, desc, 0x100000);
    const auto maps = TranslationTablesOf(Dev()).Maps();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1].map.BaseAddress, t.Resource().GpuAddress() + 0x20000);
    EXPECT_EQ(maps[0].map.OffsetInPages, 0x10u);
    EXPECT_EQ(maps[1].map.OffsetInPages, 0x40u);
    EXPECT_EQ(maps[0].map.SizeInPages, 0x20u);
    EXPECT_EQ(maps[1].map.SizeInPages, 0x10u);
    DestroyCommitted(t);
}

}  // namespace
}  // namespace restest
