// Planar textures (NV12, P010) in the 64 KB standard swizzle: every plane has a layout object of its own,
// the committed heap holds every plane, and every layout object goes with the resource, also when its
// creation fails part way.
#include "ResourceFixture.h"

#include "resources/ResourceInfo.h"

namespace restest {
namespace {

constexpr std::uint32_t kNv12 = 103;
constexpr std::uint32_t kP010 = 104;

ddi::D3D12DDIARG_CREATERESOURCE PlanarDesc(std::uint32_t format)
{
    auto desc = TextureDesc(256, 256, format);
    desc.layout = 3;
    return desc;
}

// What the planes of a standard-swizzle resource take of its heap: the main layout and each plane.
std::uint64_t StandardSize(const VANTO::Resource& resource)
{
    const VANTO::ResourceSurfaces& s = resource.Surfaces();
    std::uint64_t size = resource.MainLayout()->GetStandardLayoutSize();
    for (std::uint32_t i = 0; i < s.planeCount; ++i) {
        size += s.planes[i].chunk.layout->GetStandardLayoutSize();
    }
    return size;
}

class PlanarResource : public ResourceFixture, public testing::WithParamInterface<std::uint32_t> {
protected:
    void SetUp() override { Open(); }
};

TEST_P(PlanarResource, ACommittedTextureGetsAHeapForEveryPlaneAndLeavesNoLayoutBehind)
{
    const int layoutsBefore = LiveLayouts();
    Committed c;
    ASSERT_NO_FATAL_FAILURE(MakeCommitted(c, PlanarDesc(GetParam()), 0));
    const VANTO::Resource& resource = c.Resource();
    ASSERT_EQ(resource.Surfaces().planeCount, 1u);
    ASSERT_NE(resource.Surfaces().planes[0].chunk.layout, nullptr);
    EXPECT_GT(StandardSize(resource), resource.MainLayout()->GetStandardLayoutSize());
    EXPECT_GE(c.Heap().Size(), StandardSize(resource)) << "the heap holds the planes too";
    DestroyCommitted(c);
    EXPECT_EQ(LiveLayouts(), layoutsBefore);
    EXPECT_TRUE(Reported().empty());
}

TEST_P(PlanarResource, APlacedTextureLeavesNoLayoutBehind)
{
    Committed heap;
    MakeCommitted(heap, BufferDesc(0x200000));
    const int layoutsBefore = LiveLayouts();
    HandleMemory placed;
    ASSERT_EQ(MakePlaced(heap, PlanarDesc(GetParam()), 0x10000, placed), S_OK);
    EXPECT_EQ(ResourceIn(placed).Surfaces().planeCount, 1u);
    Destroy(nullptr, &placed);
    EXPECT_EQ(LiveLayouts(), layoutsBefore);

    // A heap too small for the planes refuses the resource, and its layouts go again.
    Committed small;
    MakeCommitted(small, BufferDesc(0x10000));
    HandleMemory refused;
    auto desc = PlanarDesc(GetParam());
    desc.placement = ddi::D3D12DDI_HRESOURCE{small.resource.Address()};
    const int beforeRefusal = LiveLayouts();
    EXPECT_EQ(Create(nullptr, nullptr, &desc, &refused), E_INVALIDARG);
    EXPECT_EQ(refused.Object(), nullptr);
    EXPECT_EQ(LiveLayouts(), beforeRefusal);
    DestroyCommitted(small);
    DestroyCommitted(heap);
}

TEST_P(PlanarResource, ACreationThatFailsAfterPlanningGivesEveryPlaneLayoutBack)
{
    const int layoutsBefore = LiveLayouts();
    core.AnswerOnce(C::Allocate, E_OUTOFMEMORY);
    Committed failed;
    const auto heapDesc = HeapDesc(0);
    auto desc = PlanarDesc(GetParam());
    EXPECT_EQ(Create(&heapDesc, &failed.heap, &desc, &failed.resource), E_OUTOFMEMORY);
    EXPECT_EQ(failed.resource.Object(), nullptr);
    EXPECT_EQ(failed.heap.Object(), nullptr);
    EXPECT_EQ(LiveLayouts(), layoutsBefore);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlanarResource, testing::Values(kNv12, kP010),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                             return info.param == kNv12 ? std::string("Nv12") : std::string("P010");
                         });

}  // namespace
}  // namespace restest
