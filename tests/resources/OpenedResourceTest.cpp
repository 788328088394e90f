// Opened (shared) heaps and resources: the layout comes back from the shared allocation's private
// data, the description from the layout, and the heap maps the same memory into this device.
#include "ResourceFixture.h"

#include "resources/HeapResourceBodies.h"
#include "resources/ResourceInfo.h"

namespace restest {
namespace {

using VANTO::Resource;

class OpenedResource : public ResourceFixture {
protected:
    void SetUp() override { Open(); }

    // The arguments the runtime hands the opener of a shared resource's allocation.
    struct Shared {
        // The members point at one another: args holds the address of allocation, which holds the
        // address of privateData's bytes. A Shared must therefore stay where it was filled, and
        // outlive the open call.
        std::vector<std::uint8_t> privateData;
        ddi::D3D12DDI_OPENALLOCATIONINFO allocation{};
        ddi::D3D12DDIARG_OPENHEAP_0003 args{};
    };
    // Copies the private data recorded with the creator's allocation and opens that allocation a
    // second time under the opener's runtime handle. The opener thus gets an allocation handle of
    // its own, which the tests follow until it is gone.
    void Share(const Committed& creator, HandleMemory& openerResource, Shared& shared)
    {
        const std::uint32_t allocation = creator.Heap().Allocation().allocation;
        shared.privateData = kmd.Allocation(allocation)->privateData;
        shared.allocation.hAllocation =
            kmd.OpenSharedAllocation(allocation, const_cast<void*>(openerResource.RuntimeHandle().handle));
        shared.allocation.pPrivateDriverData = shared.privateData.data();
        shared.allocation.PrivateDriverDataSize = static_cast<std::uint32_t>(shared.privateData.size());
        shared.args.NumAllocations = 1;
        shared.args.pOpenAllocationInfo = &shared.allocation;
        shared.args.Flags = ddi::kOpenFlagAccelerationStructure;
    }
    // A null heap or resource turns into a null driver handle, which lets the tests leave either
    // one out. The runtime handle is taken from the resource when there is one, otherwise from the
    // heap, and is empty when both are missing.
    HRESULT OpenShared(const void* args, HandleMemory* heap, HandleMemory* resource)
    {
        const HandleMemory* named = resource != nullptr ? resource : heap;
        return Call<sh::OpenHeapAndResource>(65, args, ddi::D3D12DDI_HHEAP{heap != nullptr ? heap->Address() : nullptr},
                                             named != nullptr ? named->RuntimeHandle() : ddi::D3D10DDI_HRTRESOURCE{},
                                             ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr},
                                             ddi::D3D12DDI_HRESOURCE{resource != nullptr ? resource->Address() : nullptr});
    }
};

TEST_F(OpenedResource, TheDescriptionComesBackFromTheLayoutAndTheMemoryIsTheSame)
{
    Committed creator;
    auto desc = TextureDesc(128, 64, 30, 4);   // R8G8B8A8_UINT shares its library code with the typeless 27
    desc.sampleQuality = 0xFFFFFFFE;
    desc.mipLevels = 2;
    MakeCommitted(creator, desc);
    const std::uint32_t pattern = 0x600DF00D;
    // The pattern goes in through the creator's GPU address and is read back below at the same
    // offset from the opened resource's address. As the two heap addresses differ, a match shows
    // that both map the same memory.
    kmd.WriteGpu(creator.Resource().GpuAddress() + 0x100, &pattern, sizeof pattern);

    Committed opened;
    Shared shared;
    // The allocation is opened under opened.resource, the same handle memory that OpenShared names
    // to the driver next.
    Share(creator, opened.resource, shared);
    ASSERT_EQ(OpenShared(&shared.args, &opened.heap, &opened.resource), S_OK);
    const Resource& resource = opened.Resource();
    const VANTO::StoredDescription& d = resource.Description();
    EXPECT_EQ(d.type, ddi::ResourceType::Texture2D);
    EXPECT_EQ(d.width, 128u);
    EXPECT_EQ(d.height, 64u);
    EXPECT_EQ(d.mipLevels, 2u);
    EXPECT_EQ(d.format, 27u) << "the lowest format of the layout's code";
    EXPECT_EQ(d.sampleCount, 4u);
    EXPECT_EQ(d.sampleQuality, 0xFFFFFFFEu) << "sample pattern 2";
    EXPECT_EQ(d.layout, 0u);
    EXPECT_EQ(resource.ResourceFlags(), 0u);
    EXPECT_EQ(resource.Borrowed(), VANTO::BorrowedAllocation::Opened);
    EXPECT_EQ(resource.Surfaces().auxMask, 0u);
    // This comes from the flag that Share puts in the open arguments; the creator's description
    // does not ask for it.
    EXPECT_TRUE(resource.IsAccelerationStructure());
    EXPECT_FALSE(resource.CpuAccessible()) << "the creator's heap was not CPU accessible";
    EXPECT_EQ(resource.AllocationInfo().resourceDataSize, resource.MainLayout()->GetSize(3));
    const VANTO::Heap& heap = opened.Heap();
    EXPECT_EQ(heap.MemoryKind(), VANTO::HeapMemoryKind::Opened);
    EXPECT_EQ(resource.GetHeap(), &heap);
    EXPECT_EQ(resource.AllocationHandle(), shared.allocation.hAllocation);
    EXPECT_NE(heap.GpuAddress(), creator.Heap().GpuAddress()) << "mapped anew in this device";
    EXPECT_EQ(resource.GpuAddress(), heap.GpuAddress());
    std::uint32_t read = 0;
    kmd.ReadGpu(resource.GpuAddress() + 0x100, &read, sizeof read);
    EXPECT_EQ(read, pattern);

    // Destroying the opened pair closes its own allocation handle while the creator still holds
    // the memory; the creator goes afterwards.
    DestroyCommitted(opened);
    EXPECT_FALSE(kmd.Allocation(shared.allocation.hAllocation).has_value());
    DestroyCommitted(creator);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(OpenedResource, SizesAndTheCallWithoutArguments)
{
    std::uint8_t args[24] = {};
    EXPECT_EQ(Call<sh::CalcPrivateOpenedHeapAndResourceSizes>(64, args, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{}),
              VANTO::PackPrivateSizes(96, 1264));
    // Without arguments the size query answers 0, where a zeroed argument block still gets the
    // full sizes.
    EXPECT_EQ(Call<sh::CalcPrivateOpenedHeapAndResourceSizes>(64, nullptr, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{}),
              0u);
    HandleMemory heap;
    HandleMemory resource;
    // The fill value makes any write to the first byte of the heap's memory visible, since the
    // call reports S_OK even though it builds nothing.
    heap.bytes.fill(0xCD);
    EXPECT_EQ(OpenShared(nullptr, &heap, &resource), S_OK);
    EXPECT_EQ(heap.bytes[0], 0xCD) << "nothing built";
}

TEST_F(OpenedResource, BadArguments)
{
    Committed creator;
    MakeCommitted(creator, TextureDesc(64, 64));
    HandleMemory heap;
    HandleMemory resource;
    Shared shared;
    Share(creator, resource, shared);
    // Heap and resource are only opened together, so leaving out either handle is refused.
    EXPECT_EQ(OpenShared(&shared.args, &heap, nullptr), E_INVALIDARG);
    EXPECT_EQ(OpenShared(&shared.args, nullptr, &resource), E_INVALIDARG);
    // The layout is rebuilt from the private data, so without it there is nothing to open, even
    // though the allocation handle is valid.
    shared.allocation.pPrivateDriverData = nullptr;
    EXPECT_EQ(OpenShared(&shared.args, &heap, &resource), E_INVALIDARG);
    // Checked after all three refusals: none of them may leave a half-built object in the caller's
    // memory.
    EXPECT_EQ(resource.Object(), nullptr);
    EXPECT_EQ(heap.Object(), nullptr);
    // A failed mapping takes the opened allocation and layout apart again.
    shared.allocation.pPrivateDriverData = shared.privateData.data();
    // With the arguments whole again, the call gets as far as the GPU mapping, and this one forced
    // answer makes it fail there.
    kernel.AnswerOnce(K::pfnMapGpuVirtualAddressCb, E_OUTOFMEMORY);
    EXPECT_EQ(OpenShared(&shared.args, &heap, &resource), E_OUTOFMEMORY);
    EXPECT_EQ(resource.Object(), nullptr);
    // The failed open has already closed the shared allocation itself, so only the creator is left
    // to destroy.
    EXPECT_FALSE(kmd.Allocation(shared.allocation.hAllocation).has_value());
    DestroyCommitted(creator);
}

}  // namespace
}  // namespace restest
