// The release of a resource's memory: which surface records go for which auxiliary mask, reserved
// layouts and their page-table heap, standard-swizzle translation tables, library-made mappings and
// layouts spread over several allocations.
#include "ResourceFixture.h"

#include "resources/ResourceInfo.h"

#include <cstdlib>

namespace restest {
namespace {

using VANTO::Resource;
using RI = VANTO::ResourceInfo;

// Checks what is given back when a resource goes, and by which route: layouts to the layout
// library, allocations to the kernel, address ranges to the translation tables. A test makes a
// resource, edits its surface records or the flag words of its fake main layout to choose a route,
// destroys it and then reads the traces in the fakes and in the reported errors. Fake layouts are
// switched on during set-up, ahead of the first resource; the test that needs the real library
// puts its client back before creating anything. A destroy that fails leaves the object in place,
// and a second call finishes it.
class ResourceRelease : public ResourceFixture {
protected:
    void SetUp() override
    {
        Open();
        UseFakeLayouts();
    }
    // Each auxiliary record gets a layout of its own.
    std::array<RI*, VANTO::kAuxSlotCount> GiveAuxSurfaces(Resource& resource, std::uint32_t mask)
    {
        std::array<RI*, VANTO::kAuxSlotCount> made{};
        VANTO::ResourceSurfaces& s = resource.Surfaces();
        // All slots get a layout, including those the mask does not name, so that a release going
        // by the pointers and not by the mask is caught. Layouts that the release passes over stay
        // live, and the calling test has to destroy them.
        for (unsigned i = 0; i < VANTO::kAuxSlotCount; ++i) {
            made[i] = layouts.Make(0x1000);
            s.aux[i].chunk.layout = made[i];
        }
        s.auxMask = mask;
        return made;
    }
};

TEST_F(ResourceRelease, TheAuxiliaryMaskNamesTheRecordsThatGo)
{
    using namespace VANTO;
    // One mask and the slots whose layouts must be gone afterwards. All other slots must still be
    // live.
    struct Case {
        std::uint32_t mask;
        std::vector<unsigned> released;   // auxiliary records, by index
    };
    // Bit 0x20 changes what 0x08 means: 0x08 alone releases the colour-compression record, while
    // 0x28 releases nothing. It does not hold back the hierarchical depth, as 0x01 and 0x21
    // release the same record. In 0x5F both 0x04 and 0x08 are set, yet the colour-compression
    // record is one layout and must go once.
    const Case cases[] = {
        // Hierarchical depth holds a layout of its own even beside compression inside the main surface.
        {0x21, {kSlotHierarchicalDepth}},
        {0x22, {kSlotSeparateStencil}},
        {0x24, {kSlotColourCompression}},
        {0x01, {kSlotHierarchicalDepth}},
        {0x28, {}},
        {0x08, {kSlotColourCompression}},
        {0x40, {kSlotClearColour}},
        {0x5F, {kSlotSeparateStencil, kSlotHierarchicalDepth, kSlotColourCompression, kSlotClearColour}},
    };
    for (const Case& c : cases) {
        Committed t;
        MakeCommitted(t, TextureDesc(64, 64));
        const auto aux = GiveAuxSurfaces(t.Resource(), c.mask);
        // Kept from before the destroy, because the resource cannot be asked afterwards. The
        // pointer then serves only as a key for the liveness check.
        const RI* main = t.Resource().MainLayout();
        DestroyCommitted(t);
        EXPECT_FALSE(layouts.IsLive(main)) << std::hex << c.mask;
        for (unsigned i = 0; i < kAuxSlotCount; ++i) {
            const bool released = std::find(c.released.begin(), c.released.end(), i) != c.released.end();
            EXPECT_EQ(layouts.IsLive(aux[i]), !released) << std::hex << c.mask << " record " << i;
            // Goes by what is live and not by what was expected, so a failed expectation leads
            // neither to a second destroy nor to a layout left over for the next case.
            if (layouts.IsLive(aux[i])) {
                layouts.DestroyLayout(aux[i]);
            }
        }
    }
    EXPECT_TRUE(Reported().empty());
}

// A render target that is also depth-stencil plans hierarchical depth beside compression inside the main
// surface; the library's layouts all go with the resource, none twice.
TEST_F(ResourceRelease, ARenderTargetDepthStencilResourceLeavesNoLayoutOfTheLibrary)
{
    // Has to come before the resource is made, so that its layouts are the real library's and show
    // up in the count of live ones.
    Dev().SetLayoutClient(Adapter().LayoutLibrary().Client());
    const int layoutsBefore = LiveLayouts();
    Committed t;
    auto desc = TextureDesc(256, 256, 40);   // D32_FLOAT
    desc.flags = VANTO::ResourceFlag::RenderTarget | VANTO::ResourceFlag::DepthStencil;
    MakeCommitted(t, desc);
    const VANTO::ResourceSurfaces& s = t.Resource().Surfaces();
    // Makes sure that planning really chose this combination. Otherwise the count at the end would
    // match without the case having been exercised.
    ASSERT_EQ(s.auxMask & (VANTO::kAuxHierarchicalDepth | VANTO::kAuxCompressionInMain),
              VANTO::kAuxHierarchicalDepth | VANTO::kAuxCompressionInMain);
    // The depth record must have a layout of its own; if it shared the main one, releasing both
    // records would destroy the same layout twice.
    ASSERT_NE(s.aux[VANTO::kSlotHierarchicalDepth].chunk.layout, t.Resource().MainLayout());
    DestroyCommitted(t);
    EXPECT_EQ(LiveLayouts(), layoutsBefore);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ResourceRelease, ABorrowedAllocationIsOnlyForgottenTheHeapDestroysIt)
{
    Committed t;
    MakeCommitted(t, TextureDesc(64, 64));
    const std::uint32_t allocation = t.Heap().Allocation().allocation;
    Resource& resource = t.Resource();
    // Called directly, ahead of any destroy, to separate what the resource does from what its heap
    // does.
    resource.ReleaseMemory();
    EXPECT_TRUE(kmd.Allocation(allocation).has_value());
    EXPECT_EQ(resource.MainLayout(), nullptr);
    EXPECT_EQ(resource.Surfaces().main.chunk.size, 0u) << "the surface part is zeroed";
    resource.ReleaseMemory();   // finds nothing the second time
    // The sum covers both ways of freeing an allocation, the kernel callback and the core one, so
    // 0 means that neither was used.
    EXPECT_EQ(kernel.CallCount(K::pfnDeallocate2Cb) + core.CallCount(C::Deallocate), 0u);
    DestroyCommitted(t);
    EXPECT_FALSE(kmd.Allocation(allocation).has_value());
}

TEST_F(ResourceRelease, AReservedSurfaceGivesBackItsRangeAndDeletesItsPageTableHeap)
{
    auto& tables = TranslationTablesOf(Dev());
    HandleMemory reserved;
    auto desc = TextureDesc(128, 128);
    // Both heap arguments are null, which makes a reserved resource: it has an address range but
    // no memory behind it.
    ASSERT_EQ(Create(nullptr, nullptr, &desc, &reserved), S_OK);
    Resource& resource = *static_cast<Resource*>(reserved.Object());
    RI* main = resource.MainLayout();
    // Adds 0x8 to flag word 1, the mark of a reserved layout, and keeps the flags that are already
    // there.
    layouts.Object(main).Flags(1, main->Flags(1) | 0x8);
    // The page-table heap the tile mappings would have made.
    const auto pageDesc = HeapDesc(0x10000);
    // Ownership passes to the resource with SetPageTableHeap. The release deletes the heap, so the
    // test must not.
    auto* pageTables = new VANTO::Heap(pageDesc, nullptr, Dev(), {}, false, false, nullptr);
    resource.SetPageTableHeap(pageTables);
    // Read now, because the heap object no longer exists once the resource is destroyed.
    const std::uint32_t pageAllocation = pageTables->Allocation().allocation;

    Destroy(nullptr, &reserved);
    EXPECT_EQ(layouts.released, std::vector<RI*>{main});
    // An ASSERT, since the next line takes the first recorded call and needs one to be there.
    ASSERT_EQ(kernel.CallCount(K::pfnEvictCb), 1u);
    EXPECT_EQ(kernel.Calls(K::pfnEvictCb).front().BlockAs<ddi::D3DDDICB_EVICT>().NumAllocations, 1u);
    EXPECT_FALSE(kmd.Allocation(pageAllocation).has_value());
    EXPECT_TRUE(tables.Releases().empty()) << "no translation-table removal for a reserved layout";
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ResourceRelease, AFailedEvictionOfThePageTableHeapIsReported)
{
    HandleMemory reserved;
    auto desc = TextureDesc(128, 128);
    ASSERT_EQ(Create(nullptr, nullptr, &desc, &reserved), S_OK);
    Resource& resource = *static_cast<Resource*>(reserved.Object());
    layouts.Object(resource.MainLayout()).Flags(1, 0x8);
    const auto pageDesc = HeapDesc(0x10000);
    resource.SetPageTableHeap(new VANTO::Heap(pageDesc, nullptr, Dev(), {}, false, false, nullptr));
    // Only the first eviction fails. The second destroy then gets the normal answer and can run to
    // its end.
    kernel.AnswerOnce(K::pfnEvictCb, E_OUTOFMEMORY);
    Destroy(nullptr, &reserved);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_OUTOFMEMORY)});
    EXPECT_NE(reserved.Object(), nullptr) << "the failure ends the destroy";
    // The runtime's retry finds the heap still there and finishes.
    Destroy(nullptr, &reserved);
    EXPECT_EQ(reserved.Object(), nullptr);
}

TEST_F(ResourceRelease, StandardSwizzleSurfacesLeaveTheTranslationTables)
{
    auto& tables = TranslationTablesOf(Dev());
    Committed t;
    auto desc = TextureDesc(256, 256);
    desc.layout = 3;
    MakeCommitted(t, desc);
    // Address and size are noted before the destroy, as the release zeroes the surface part of the
    // resource.
    const std::uint64_t address = t.Resource().GpuAddress();
    const std::uint64_t size = t.Resource().MainLayout()->GetSize(3);
    DestroyCommitted(t);
    const auto releases = tables.Releases();
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].address, address);
    EXPECT_EQ(releases[0].size, size);
    EXPECT_EQ(releases[0].reserved, 0u);
}

TEST_F(ResourceRelease, LibraryMappedLayoutsAreUnmappedByTheLibrary)
{
    Committed t;
    MakeCommitted(t, TextureDesc(64, 64));
    Resource& resource = t.Resource();
    RI* main = resource.MainLayout();
    // Both bits are added to flag word 0 on top of what the layout already has; they send the
    // release through the library's unmapping.
    layouts.Object(main).Flags(0, main->Flags(0) | 0x80080);
    const auto aux = GiveAuxSurfaces(resource, VANTO::kAuxSeparateStencil);
    const std::uint64_t address = resource.GpuAddress();
    const std::uint32_t size = resource.Surfaces().main.chunk.size;
    DestroyCommitted(t);
    ASSERT_EQ(layouts.unmaps.size(), 1u);
    EXPECT_EQ(layouts.unmaps[0].gpuAddress, address);
    EXPECT_EQ(layouts.unmaps[0].size, size);
    // The mask names one auxiliary record, so the main layout and the separate stencil's make 2.
    EXPECT_EQ(layouts.unmaps[0].count, 2u);
    // Clears away the layouts in the slots that the mask did not name.
    for (RI* layout : aux) {
        if (layouts.IsLive(layout)) {
            layouts.DestroyLayout(layout);
        }
    }

    // An unmapping that fails is thrown and reported, and ends the destroy.
    Committed u;
    MakeCommitted(u, TextureDesc(64, 64));
    layouts.Object(u.Resource().MainLayout()).Flags(0, 0x80080);
    layouts.mapAnswer = E_FAIL;
    DestroyCommitted(u);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_FAIL)});
    // E_PENDING has the failure bit set like other error codes, so a plain FAILED test would
    // reject it. Here the release must accept it and carry on, which lets the second destroy
    // finish what the first one left.
    layouts.mapAnswer = E_PENDING;   // a success
    DestroyCommitted(u);
    EXPECT_EQ(u.resource.Object(), nullptr);
}

TEST_F(ResourceRelease, APieceTableGoesPieceByPiece)
{
    HandleMemory reserved;
    auto desc = TextureDesc(128, 128);
    ASSERT_EQ(Create(nullptr, nullptr, &desc, &reserved), S_OK);
    Resource& resource = *static_cast<Resource*>(reserved.Object());
    RI* main = resource.MainLayout();
    layouts.Object(main).Flags(1, 0x8);   // pieces belong to reserved layouts
    // A further allocation of the resource, as the library's page-table work makes them.
    ddi::D3DDDI_ALLOCATIONINFO2 info{};
    ddi::D3DDDICB_ALLOCATE allocate{};
    // Ties the new allocation to this resource's runtime handle. The cast is needed because the
    // callback block declares the field as a pointer to non-const.
    allocate.hResource = const_cast<void*>(reserved.RuntimeHandle().handle);
    allocate.NumAllocations = 1;
    allocate.pAllocationInfo2 = &info;
    ASSERT_EQ(kmd.Allocate(allocate, true), S_OK);
    RI* extraLayout = layouts.Make(0x1000);
    // Entry 0 is the layout's own allocation; entry 1 the further one with its layout.
    auto* pieces = static_cast<RI::Piece*>(std::malloc(2 * sizeof(RI::Piece)));
    auto* entries = static_cast<RI::PieceEntry*>(std::malloc(2 * sizeof(RI::PieceEntry)));
    // A zero handle and a null layout: this piece brings no further allocation or layout to
    // release.
    pieces[0] = {0, nullptr};
    pieces[1] = {info.hAllocation, extraLayout};
    // The entries point into the pieces array, so that array has to stay in place for as long as
    // the table is in use.
    entries[0] = {&pieces[0], 0};
    entries[1] = {&pieces[1], 0};
    layouts.Object(main).SetPtr(RI::kOffPieceTable, entries);
    // Must match the two entries set up above, because the table itself carries no end mark.
    layouts.Object(main).Set<std::uint32_t>(RI::kOffPieceCount, 2);
    Destroy(nullptr, &reserved);
    // Both halves of the second piece must go, its kernel allocation and its layout.
    EXPECT_FALSE(kmd.Allocation(info.hAllocation).has_value());
    EXPECT_FALSE(layouts.IsLive(extraLayout));
    EXPECT_TRUE(Reported().empty());
}

}  // namespace
}  // namespace restest
