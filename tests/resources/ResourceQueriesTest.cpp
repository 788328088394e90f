// Queries about existing heaps and resources: subresource placement, the recorded allocation
// information, the GPU virtual address, debug allocation records and the 2D surface-state encoding.
#include "ResourceFixture.h"

#include "commands/Commands.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/ResourceInfo.h"
#include "resources/ResourceQueries.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/SurfaceState.h"

namespace restest {
namespace {

using VANTO::Resource;
using RI = VANTO::ResourceInfo;

// Checks what the driver's query entry points answer about objects the tests create, mostly by
// comparing each answer with the state held inside the object. A test makes its objects, sets any
// words the query will read, calls the entry point through a small helper and then checks both the
// answer and the list of reported errors. Tests that need exact tile arithmetic switch to fake
// layouts before the resource is made, because the main layout they edit afterwards is found
// through that fake. Queries without a return value signal failure only through the reported
// errors.
class ResourceQueries : public ResourceFixture {
protected:
    void SetUp() override { Open(); }

    ddi::D3D12DDI_SUBRESOURCE_INFO Subresource(HandleMemory& resource, std::uint32_t index)
    {
        ddi::D3D12DDI_SUBRESOURCE_INFO info;
        // The record starts as 0xAB in all its bytes, so a zero answer has to be written by the
        // driver. If the call returned without touching the record, IsZero would see the pattern
        // and fail.
        std::memset(&info, 0xAB, sizeof info);
        Call<sh::CheckSubresourceInfo>(76, ddi::D3D12DDI_HRESOURCE{resource.Address()}, index, &info);
        return info;
    }
    static bool IsZero(const ddi::D3D12DDI_SUBRESOURCE_INFO& info)
    {
        // Looks at the raw bytes rather than at named fields, so a field that no test mentions
        // must be zero too.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
        return std::all_of(bytes, bytes + sizeof info, [](std::uint8_t b) { return b == 0; });
    }
    // The two counts as they stand after the call. They are in-out values: the caller's capacities
    // go in, and the numbers found or written come back.
    struct DebugAnswer {
        std::uint32_t ranges;
        std::uint32_t allocations;
    };
    // The counts are taken by value and the addresses of these copies are passed on, so the
    // caller's own numbers stay as they were. If the driver leaves a count alone, the returned
    // pair simply repeats what was passed in.
    DebugAnswer Debug(void* handle, std::uint32_t type, std::uint32_t ranges, ddi::D3D12DDI_DEBUG_ADDRESS_RANGE* rangeArray,
                      std::uint32_t allocations, ddi::D3D12DDI_DEBUG_ALLOCATION* allocationArray)
    {
        Call<sh::GetDebugAllocationInfo>(91, handle, type, &ranges, rangeArray, &allocations, allocationArray);
        return {ranges, allocations};
    }
};

TEST_F(ResourceQueries, RowMajorAndDefaultLayoutsGiveAZeroSubresourceRecord)
{
    for (std::uint32_t layout : {0u, 1u}) {
        Committed t;
        auto desc = TextureDesc(64, 64);
        desc.layout = layout;
        // With three mips, index 2 names a real subresource. The zero record therefore comes from
        // the layout and not from an index out of range.
        desc.mipLevels = 3;
        MakeCommitted(t, desc);
        EXPECT_TRUE(IsZero(Subresource(t.resource, 2))) << layout;
        DestroyCommitted(t);
    }
    // An all-zero record is a regular answer here, and no error goes with it.
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ResourceQueries, ATiledLayoutAnswersTheSubresourcesRenderOffsetAndPitch)
{
    UseFakeLayouts();
    Committed t;
    auto desc = TextureDesc(256, 256);
    desc.layout = VANTO::kTextureLayoutUndefinedSwizzle64K;
    desc.mipLevels = 3;
    desc.depthOrArraySize = 2;
    MakeCommitted(t, desc, 0x100000);
    test::FakeLayoutObject& main = layouts.Object(t.Resource().MainLayout());
    // An ASSERT, because the row pitch expected below is counted in 64 KB tiles and would mean
    // nothing with another tile mode.
    ASSERT_EQ(main.Info().GetTileModeCode(), 1u) << "planning asks for 64 KB tiles";
    main.Set<std::uint32_t>(RI::kOffBitsPerElement, 32);
    // Worked through: a pitch of 1024 over a tile width of 128 is 8 tiles, and 8 * 0x10000 gives
    // the row pitch 0x80000 expected below.
    main.Set<std::uint64_t>(RI::kOffRowPitch, 1024);
    main.TileWidth(0, 128);
    main.offsets.renderOffset = 0x12000;
    // Has a bit set above the low 16 to show that the answer keeps only those 16: 0x10005 comes
    // back as 5.
    main.offsets.xOffset = 0x10005;
    main.offsets.yOffset = 6;

    // Three mips and two slices: subresource 4 is mip 1 of slice 1.
    const auto info = Subresource(t.resource, 4);
    EXPECT_EQ(main.lastRequest.mipLevel, 1u);
    EXPECT_EQ(main.lastRequest.arrayIndex, 1u);
    EXPECT_EQ(main.lastRequest.cubeFace, 7u);
    EXPECT_EQ(main.lastRequest.requestBits, 1u);
    EXPECT_EQ(info.Offset, 0x12000u);
    EXPECT_EQ(info.RowPitch, 8u * 0x10000) << "8 tiles of 64 KB";
    EXPECT_EQ(info.XOffset, 5u);
    EXPECT_EQ(info.YOffset, 6u);
    // A 2D texture gets no depth pitch, even with two array slices.
    EXPECT_EQ(info.DepthPitch, 0u);

    // Several samples, or elements that are no power of two, are not answered.
    main.Set<std::uint32_t>(RI::kOffSampleCount, 2);
    EXPECT_TRUE(IsZero(Subresource(t.resource, 0)));
    // Back to one sample before the element size changes, so that the second zero answer is caused
    // by the 24-bit elements alone.
    main.Set<std::uint32_t>(RI::kOffSampleCount, 1);
    main.Set<std::uint32_t>(RI::kOffBitsPerElement, 24);
    EXPECT_TRUE(IsZero(Subresource(t.resource, 0)));
    DestroyCommitted(t);
}

TEST_F(ResourceQueries, TheDepthPitchOfAVolumeComesFromTheLockOffset)
{
    UseFakeLayouts();
    Committed t;
    auto desc = TextureDesc(64, 64);
    desc.type = ddi::ResourceType::Texture3D;
    desc.layout = VANTO::kTextureLayoutUndefinedSwizzle64K;
    MakeCommitted(t, desc, 0x100000);
    test::FakeLayoutObject& main = layouts.Object(t.Resource().MainLayout());
    main.Set<std::uint32_t>(RI::kOffBitsPerElement, 32);
    main.Set<std::uint64_t>(RI::kOffRowPitch, 1024);
    main.TileWidth(0, 128);
    // Ten times the row pitch: 1024 / 128 = 8 tiles, 8 * 0x10000 = 0x80000 per row, so the lock
    // offset is 0x500000 and the division gives 10.
    main.offsets.lockOffset = 8 * 0x10000 * 10;
    EXPECT_EQ(Subresource(t.resource, 0).DepthPitch, 10u) << "lock offset / row pitch";
    // Flag word 3 with 0x10 and none of 0xE8: the library's factor times the layout's multiplier.
    main.Flags(3, 0x10);
    // The lock offset keeps its old value. An answer of 10 would mean that the flag word was not
    // looked at, and no whole multiple of 7 can be 10.
    main.Set<std::uint64_t>(RI::kOffDepthPitchFactor, 7);
    EXPECT_EQ(Subresource(t.resource, 0).DepthPitch, 7u * layouts.tileModeFactor);
    DestroyCommitted(t);
}

TEST_F(ResourceQueries, TheSubresourceOfAMultiPlaneFormatCountsPlanesFromOne)
{
    UseFakeLayouts();
    Committed t;
    auto desc = TextureDesc(64, 64, 103);
    desc.layout = VANTO::kTextureLayoutUndefinedSwizzle64K;
    MakeCommitted(t, desc, 0x100000);
    test::FakeLayoutObject& main = layouts.Object(t.Resource().MainLayout());
    main.Set<std::uint32_t>(RI::kOffBitsPerElement, 8);
    // The returned record is dropped, since only the request that reached the fake layout matters.
    // Index 0 must ask for plane 1 and index 1 for plane 2.
    Subresource(t.resource, 0);
    EXPECT_EQ(main.lastRequest.plane, 1u);
    Subresource(t.resource, 1);
    EXPECT_EQ(main.lastRequest.plane, 2u);
    DestroyCommitted(t);
}

TEST_F(ResourceQueries, AStandardSwizzleLayoutAnswersItsStandardOffsets)
{
    UseFakeLayouts();
    Committed t;
    auto desc = TextureDesc(64, 64);
    desc.layout = VANTO::kTextureLayoutStandardSwizzle64K;
    MakeCommitted(t, desc, 0x100000);
    test::FakeLayoutObject& main = layouts.Object(t.Resource().MainLayout());
    // These values are handed out as they are. No pitch or tile width is set on the layout in this
    // test, as nothing is computed from them: 0x800 goes in and 0x800 comes out.
    main.offsets.standardLayoutOffset = 0x3000;
    main.offsets.standardLayoutTileRowPitch = 0x800;
    main.offsets.standardLayoutTileDepthPitch = 0x9000;
    const auto info = Subresource(t.resource, 0);
    // 5 is 1 | 4: the bit that the undefined-swizzle layout asks with, plus one more that goes
    // with the standard offsets.
    EXPECT_EQ(main.lastRequest.requestBits, 5u);
    EXPECT_EQ(info.Offset, 0x3000u);
    EXPECT_EQ(info.RowPitch, 0x800u);
    // The layout does offer 0x9000, so the zero shows that the value is held back for a 2D texture
    // and was not just absent.
    EXPECT_EQ(info.DepthPitch, 0u) << "not a volume";
    DestroyCommitted(t);
}

TEST_F(ResourceQueries, TheRecordedAllocationInfoAndTheAddress)
{
    Committed t;
    MakeCommitted(t, TextureDesc(64, 64, 28, 2));
    VANTO::AllocationInfoRecord record{};
    Call<sh::CheckExistingResourceAllocationInfo>(77, ddi::D3D12DDI_HRESOURCE{t.resource.Address()}, &record);
    EXPECT_EQ(record.resourceDataSize, t.Resource().AllocationInfo().resourceDataSize);
    // Without this check, two records that were both left at zero would pass the comparison above.
    EXPECT_NE(record.resourceDataSize, 0u);
    EXPECT_EQ(record.additionalHeaderAlignment, 1u);

    EXPECT_EQ(Call<sh::CheckResourceVirtualAddress>(74, ddi::D3D12DDI_HRESOURCE{t.resource.Address()}),
              t.Resource().GpuAddress());
    // Sign-extended from bit 47.
    t.Resource().Surfaces().main.chunk.gpuAddress = 0x0000800000001000ull;
    EXPECT_EQ(Call<sh::CheckResourceVirtualAddress>(74, ddi::D3D12DDI_HRESOURCE{t.resource.Address()}),
              0xFFFF800000001000ull);
    // Puts the real address back before the resource is destroyed. It is the heap's own address,
    // because a committed resource starts at the beginning of its heap.
    t.Resource().Surfaces().main.chunk.gpuAddress = t.Heap().GpuAddress();
    EXPECT_EQ(Call<sh::CheckResourceVirtualAddress>(74, ddi::D3D12DDI_HRESOURCE{nullptr}), 0u);
    Call<sh::CheckExistingResourceAllocationInfo>(77, ddi::D3D12DDI_HRESOURCE{t.resource.Address()}, nullptr);
    // One error for the null resource handle, which also answers address 0, and one for the null
    // record. The valid calls before them add nothing.
    EXPECT_EQ(Reported(), (std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG), std::uint32_t(E_INVALIDARG)}));
    DestroyCommitted(t);
}

TEST_F(ResourceQueries, DebugAllocationInfoCountsThenFills)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x40000), 0x40000, 1);
    HandleMemory placed;
    // The placed buffer takes 0x4000 bytes from 0x10000 in a heap of 0x40000. An offset other than
    // 0 is needed to tell the resource's place from the start of the heap's allocation.
    ASSERT_EQ(MakePlaced(c, BufferDesc(0x4000), 0x10000, placed), S_OK);
    const Resource& resource = ResourceIn(placed);

    // Counting: both arrays null and both counts 0.
    const DebugAnswer heapCount = Debug(c.heap.Address(), ddi::HandleType::Heap, 0, nullptr, 0, nullptr);
    EXPECT_EQ(heapCount.ranges, 1u);
    EXPECT_EQ(heapCount.allocations, 1u);
    // Filling.
    ddi::D3D12DDI_DEBUG_ADDRESS_RANGE ranges[2] = {};
    ddi::D3D12DDI_DEBUG_ALLOCATION allocations[2] = {};
    // Room for two is offered though only one entry exists. The count must come back as 1, so it
    // tells how many were written and not how many would fit.
    const DebugAnswer filled = Debug(placed.Address(), ddi::HandleType::Resource, 2, ranges, 2, allocations);
    EXPECT_EQ(filled.ranges, 1u);
    EXPECT_EQ(filled.allocations, 1u);
    EXPECT_EQ(ranges[0].Start, resource.GpuAddress());
    // The end is exclusive, the start plus the size.
    EXPECT_EQ(ranges[0].End, resource.GpuAddress() + resource.Surfaces().main.chunk.size);
    EXPECT_EQ(allocations[0].hAllocation, c.Heap().Allocation().allocation) << "the heap's allocation";
    EXPECT_EQ(allocations[0].Offset, 0x10000u) << "at the resource's offset";
    // Null arrays with counts that are not 0 write nothing and count nothing.
    EXPECT_EQ(Debug(c.heap.Address(), ddi::HandleType::Heap, 5, nullptr, 5, nullptr).ranges, 0u);
    EXPECT_EQ(Debug(c.heap.Address(), ddi::HandleType::Heap, 5, nullptr, 5, nullptr).allocations, 0u);
    // One array given: only it is filled.
    const DebugAnswer oneArray = Debug(c.heap.Address(), ddi::HandleType::Heap, 1, ranges, 1, nullptr);
    // The ranges array still held the placed resource's range, so finding the heap's address in it
    // below proves that this call wrote it.
    EXPECT_EQ(oneArray.ranges, 1u);
    EXPECT_EQ(oneArray.allocations, 0u);
    EXPECT_EQ(ranges[0].Start, c.Heap().GpuAddress());

    // Command lists and fences own no blocks; types of other objects are the video DLL's.
    for (std::uint32_t type : {ddi::HandleType::CommandList, ddi::HandleType::Fence}) {
        // Counts of 3 go in and come back as 0. That differs from type 26 below, where the counts
        // are left exactly as the caller passed them.
        const DebugAnswer none = Debug(c.heap.Address(), type, 3, nullptr, 3, nullptr);
        EXPECT_EQ(none.ranges + none.allocations, 0u) << type;
    }
    // The two counts differ so that a swap of one for the other would be noticed.
    const DebugAnswer untouched = Debug(c.heap.Address(), 26, 3, nullptr, 4, nullptr);
    EXPECT_EQ(untouched.ranges, 3u);
    EXPECT_EQ(untouched.allocations, 4u);

    // A query heap is read through its chunk record behind its first 16 bytes.
    struct {
        // Four 32-bit words fill the 16 bytes in front of the record.
        std::uint32_t head[4] = {};
        VANTO::BufferChunk record;
    } queryHeap;
    queryHeap.record.allocation = 0x77;
    queryHeap.record.gpuAddress = 0x5000;
    queryHeap.record.size = 0x100;
    // A handle is the address of memory whose first pointer leads to the object, so a local array
    // that starts with the struct's address can serve as one.
    void* queryMemory[3] = {&queryHeap, nullptr, nullptr};
    const DebugAnswer query = Debug(queryMemory, ddi::HandleType::QueryHeap, 2, ranges, 2, allocations);
    EXPECT_EQ(query.ranges, 1u);
    // 0x5000 + 0x100, start plus size again, taken from the record alone.
    EXPECT_EQ(ranges[0].End, 0x5100u);
    EXPECT_EQ(allocations[0].hAllocation, 0x77u);

    std::uint32_t count = 0;
    // The range count pointer is null while the allocation count pointer is valid. One missing
    // count is enough for the call to be refused.
    Call<sh::GetDebugAllocationInfo>(91, c.heap.Address(), ddi::HandleType::Heap, nullptr, nullptr, &count, nullptr);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
    // The placed resource goes first, since it lies in the heap that the next line destroys.
    Destroy(nullptr, &placed);
    DestroyCommitted(c);
}

// Queues, allocators and descriptor heaps answer the chunks they hold: each range is one live kernel
// allocation's, from its start.
TEST_F(ResourceQueries, DebugAllocationInfoOfQueuesAllocatorsAndDescriptorHeaps)
{
    // Runs count and fill on one object and holds each entry against the kernel's own record of
    // that allocation. An expected value of ~0u means that the caller does not know the number
    // beforehand; the count is returned so that it can set its own bound.
    const auto expectAllocations = [&](void* handle, std::uint32_t type, std::uint32_t expected,
                                       const char* what) -> std::uint32_t {
        const DebugAnswer count = Debug(handle, type, 0, nullptr, 0, nullptr);
        if (expected != ~0u) {
            EXPECT_EQ(count.ranges, expected) << what;
        }
        EXPECT_EQ(count.allocations, count.ranges) << what;
        // One slot more than counted. A fill that finds more than the count did then shows up as a
        // larger number, and an object with no chunks still gets real arrays and counts of 1,
        // which keeps the second call from being another counting request.
        std::vector<ddi::D3D12DDI_DEBUG_ADDRESS_RANGE> ranges(count.ranges + 1);
        std::vector<ddi::D3D12DDI_DEBUG_ALLOCATION> allocations(count.allocations + 1);
        const DebugAnswer filled = Debug(handle, type, count.ranges + 1, ranges.data(), count.allocations + 1,
                                         allocations.data());
        EXPECT_EQ(filled.ranges, count.ranges) << what;
        EXPECT_EQ(filled.allocations, count.allocations) << what;
        for (std::uint32_t i = 0; i < filled.allocations; ++i) {
            const auto live = kmd.Allocation(allocations[i].hAllocation);
            if (!live) {
                // ADD_FAILURE and continue, because the fatal ASSERT macros return without a value
                // and cannot be used in a lambda that returns one.
                ADD_FAILURE() << what << " " << i << ": no live allocation";
                continue;
            }
            EXPECT_EQ(ranges[i].Start, live->gpuAddress) << what << " " << i;
            EXPECT_GT(ranges[i].End, ranges[i].Start) << what << " " << i;
            // The range may be shorter than the allocation but must not run past its end.
            EXPECT_LE(ranges[i].End - ranges[i].Start, live->size) << what << " " << i;
            EXPECT_EQ(allocations[i].Size, ranges[i].End - ranges[i].Start) << what << " " << i;
            EXPECT_EQ(allocations[i].Offset, 0u) << what << " " << i;
        }
        return count.ranges;
    };

    // A queue: the chunks of its internal batches, which its set-up batch was written into.
    HandleMemory queue;
    // Only the address of this variable is used, as the runtime's handle for the queue.
    int runtimeQueue = 0;
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    ASSERT_EQ(Call<sh::CreateCommandQueue>(27, &queueArgs, ddi::D3D12DDI_HCOMMANDQUEUE{queue.Address()},
                                           ddi::D3D12DDI_HRTCOMMANDQUEUE{&runtimeQueue}),
              S_OK);
    // How many chunks the set-up batch takes is not fixed here, so the check asks for at least
    // one.
    EXPECT_GE(expectAllocations(queue.Address(), ddi::HandleType::CommandQueue, ~0u, "queue"), 1u);

    // An allocator: the free chunks of its pools, which its reset makes of what the lists gave back.
    HandleMemory allocatorMemory;
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    ASSERT_EQ(Call<sh::CreateCommandAllocator>(30, &allocatorArgs,
                                               ddi::D3D12DDI_HCOMMANDALLOCATOR{allocatorMemory.Address()}),
              S_OK);
    auto& allocator = *static_cast<VANTO::CommandAllocator*>(allocatorMemory.Object());
    expectAllocations(allocatorMemory.Address(), ddi::HandleType::CommandAllocator, 0, "fresh allocator");
    // Chunks as the lists take them from the allocator's GPU pools.
    VANTO::BufferChunk first = allocator.GpuPool(0)->CreateInternalBuffer(0x1000);
    VANTO::BufferChunk second = allocator.GpuPool(9)->CreateInternalBuffer(0x2000);
    // Retiring alone does not make a chunk visible to the query: it still answers 0 here, and 2
    // only once the reset has moved both chunks to the free ones.
    allocator.GpuPool(0)->Retire(first);
    allocator.GpuPool(9)->Retire(second);
    expectAllocations(allocatorMemory.Address(), ddi::HandleType::CommandAllocator, 0, "retired only");
    Call<sh::ResetCommandAllocator>(32, ddi::D3D12DDI_HCOMMANDALLOCATOR{allocatorMemory.Address()});
    expectAllocations(allocatorMemory.Address(), ddi::HandleType::CommandAllocator, 2, "after the reset");
    // The same handle asked about under the other type must give the same two chunks.
    expectAllocations(allocatorMemory.Address(), ddi::HandleType::CommandPool, 2, "as a command pool");

    // Descriptor heaps: a shader-visible one its GPU chunk, a render-target one (host memory) nothing.
    HandleMemory views;
    HandleMemory targets;
    const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP viewDesc{0, 64, ddi::kDescriptorHeapFlagShaderVisible, 0};
    const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP targetDesc{2, 8, 0, 0};
    ASSERT_EQ(Call<sh::CreateDescriptorHeap>(43, &viewDesc, ddi::D3D12DDI_HDESCRIPTORHEAP{views.Address()}), S_OK);
    ASSERT_EQ(Call<sh::CreateDescriptorHeap>(43, &targetDesc, ddi::D3D12DDI_HDESCRIPTORHEAP{targets.Address()}), S_OK);
    expectAllocations(views.Address(), ddi::HandleType::DescriptorHeap, 1, "shader-visible heap");
    expectAllocations(targets.Address(), ddi::HandleType::DescriptorHeap, 0, "render-target heap");

    Call<sh::DestroyDescriptorHeap>(44, ddi::D3D12DDI_HDESCRIPTORHEAP{views.Address()});
    Call<sh::DestroyDescriptorHeap>(44, ddi::D3D12DDI_HDESCRIPTORHEAP{targets.Address()});
    Call<sh::DestroyCommandAllocator>(31, ddi::D3D12DDI_HCOMMANDALLOCATOR{allocatorMemory.Address()});
    Call<sh::DestroyCommandQueue>(28, ddi::D3D12DDI_HCOMMANDQUEUE{queue.Address()});
    // Checked after the destroy calls, so that an error raised while tearing down would be seen as
    // well.
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ResourceQueries, AResourceAsATwoDimensionalSurface)
{
    Committed t;
    MakeCommitted(t, TextureDesc(128, 64, 28));
    VANTO::SurfaceState state{};
    VANTO::EncodeResourceSurfaceState2D(state, &t.Resource());
    namespace SF = VANTO::SurfaceFields;
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(state), t.Resource().GpuAddress());
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::Type), 1u);
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::Format), VANTO::GetSurfaceFormatCode(28));
    // Extents are stored minus one: width 128 as 127, height 64 as 63, and a row of 128 texels at
    // 4 bytes as 511.
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::Width), 127u);
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::Height), 63u);
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::Pitch), 128u * 4 - 1);
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::Array), 1u);
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::ProtectedSession), 0u);
    // Bit 0 is shifted out on both sides, so the comparison covers the other six bits of the
    // seven-bit cache value and says nothing about the lowest.
    EXPECT_EQ(VANTO::GetSurfaceField(state, SF::CachePolicy) >> 1,
              (Adapter().LayoutLibrary().CacheValues()[8] & 0x7F) >> 1);
    DestroyCommitted(t);

    // A resource made with a protected session sets bit 24 of dword 1 over the cache value.
    Committed secured;
    // Three null pointers: the session has no object behind it, and passing its address is enough
    // to mark the resource.
    void* session[3] = {};
    const auto heap = HeapDesc(0);
    auto desc = TextureDesc(128, 64, 28);
    ASSERT_EQ(Create(&heap, &secured.heap, &desc, &secured.resource, nullptr, session), S_OK);
    // The state still holds the first resource's encoding, in which the protected-session field
    // was checked to be 0. A 1 in that bit must therefore come from this call.
    VANTO::EncodeResourceSurfaceState2D(state, &secured.Resource());
    EXPECT_EQ((state.dw[1] >> 24) & 1, 1u);
    DestroyCommitted(secured);

    // A null resource is the null surface state.
    VANTO::SurfaceState null{};
    VANTO::EncodeResourceSurfaceState2D(null, nullptr);
    VANTO::SurfaceState expected{};
    VANTO::InitNullSurfaceState(expected);
    // Compares the whole state, so a null resource may not leave even one word different from the
    // null encoding.
    EXPECT_EQ(std::memcmp(&null, &expected, sizeof null), 0);
}

}  // namespace
}  // namespace restest
