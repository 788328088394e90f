/*
 * Descriptor heaps are created, queried, made resident and destroyed through the entries of the
 * device-core table, as the runtime would call them. The tests then look at the result from three
 * sides: the handles returned, the heap object behind the handle memory, and the memory and
 * allocations seen by the fake kernel driver. Creation answers errors as its result, while entries
 * without an HRESULT report them through the error callback, which Reported() collects. Each test
 * must destroy the heaps it created, because the fixture's TearDown compares the live allocations
 * and layouts with those counted in SetUp.
 */
#include "DescriptorDevice.h"

#include "entry/Adapter.h"
#include "platform/ddi/ResourceArgs.h"

#include <cstring>

namespace viewtest {
namespace {

using Type = std::uint32_t;
constexpr Type kView = ddi::DescriptorHeapType::CbvSrvUav;
constexpr Type kSampler = ddi::DescriptorHeapType::Sampler;
constexpr Type kRtv = ddi::DescriptorHeapType::Rtv;
constexpr Type kDsv = ddi::DescriptorHeapType::Dsv;
constexpr std::uint32_t kCpu = ddi::kDescriptorHeapFlagCpuVisible;
constexpr std::uint32_t kShader = ddi::kDescriptorHeapFlagShaderVisible;
// The most descriptors a view heap may have; one more is refused with E_OUTOFMEMORY.
constexpr std::uint32_t kMax = VANTO::kMaxViewHeapDescriptors;

class DescriptorHeaps : public DescriptorDevice {
protected:
    std::size_t CpuStart(HandleMemory& heap)
    {
        // Asking through the table entry rather than the heap object checks the value the runtime
        // would get.
        return Entry<sh::GetCpuDescriptorHandleForHeapStart>(46)(Device(), heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    }
    std::uint64_t GpuStart(HandleMemory& heap)
    {
        return Entry<sh::GetGpuDescriptorHandleForHeapStart>(47)(Device(), heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    }
    // A constant-buffer view whose base address names it.
    void WriteCbv(std::size_t cpuHandle, std::uint64_t location)
    {
        // The location later reads back as dword 8 of the descriptor, which lets a test tell which
        // descriptor it found.
        const ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW cbv{location, 256};
        Entry<sh::CreateView>(49)(Device(), &cbv, {cpuHandle});
    }
};

TEST_F(DescriptorHeaps, DescriptorSizesByType)
{
    auto size = Entry<sh::GetDescriptorSizeInBytes>(45);
    EXPECT_EQ(size(Device(), kView), 64u);
    EXPECT_EQ(size(Device(), kSampler), 16u);
    EXPECT_EQ(size(Device(), kRtv), 78u);
    EXPECT_EQ(size(Device(), kDsv), 184u);
    EXPECT_TRUE(Reported().empty());
    // The entry returns only a size, so an unknown type gives 0 and the error goes through the
    // callback.
    EXPECT_EQ(size(Device(), 4), 0u);
    EXPECT_EQ(Reported(), std::vector<HRESULT>{E_INVALIDARG});
    // This is the number of bytes of handle memory that the driver asks the runtime to reserve for
    // a heap.
    EXPECT_EQ(Entry<sh::CalcPrivateSize>(42)(Device(), &size), 12u);
}

TEST_F(DescriptorHeaps, RefusedDescriptionsLeaveNothingBehind)
{
    struct Case {
        Type type;
        std::uint32_t count;
        HRESULT expected;
    };
    // An empty heap and an unknown type are invalid arguments; a heap that is too large is out of
    // memory. The last row needs 0x170000000 bytes, which 32-bit arithmetic would wrap to a
    // believable 0x70000000.
    const Case cases[] = {{kView, 0, E_INVALIDARG},   {kSampler, 0, E_INVALIDARG}, {kRtv, 0, E_INVALIDARG},
                          {kDsv, 0, E_INVALIDARG},    {4, 1, E_INVALIDARG},        {kView, kMax + 1, E_OUTOFMEMORY},
                          {kDsv, 0x2000000, E_OUTOFMEMORY}};   // 184 x 2^25 bytes cannot be one chunk
    for (const Case& c : cases) {
        HandleMemory heap;
        // Leftover values are planted in the handle memory so that the checks below can see a
        // refused creation clear it. Word 0 must be null afterwards, since it is where a heap's
        // object pointer is found.
        heap.words[1] = heap.words[2] = &heap;
        EXPECT_EQ(CreateHeap(heap, c.type, c.count, kCpu | kShader), c.expected) << c.type << " x " << c.count;
        EXPECT_EQ(heap.words[0], nullptr);
        EXPECT_EQ(heap.words[1], nullptr) << "the driver's 12 bytes are cleared first";
    }
    HandleMemory heap;
    const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP desc{kView, 1, 0, 0};
    // First the description is missing, then the handle memory; the description used in the second
    // call is otherwise an ordinary one.
    EXPECT_EQ(Entry<sh::CreateDescriptorHeap>(43)(Device(), nullptr, heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>()),
              E_INVALIDARG);
    EXPECT_EQ(Entry<sh::CreateDescriptorHeap>(43)(Device(), &desc, {nullptr}), E_INVALIDARG);
    EXPECT_EQ(kmd.Live().allocations, allocations);
    EXPECT_TRUE(Reported().empty()) << "creation answers its errors as its result";
}

TEST_F(DescriptorHeaps, AOneDescriptorViewHeapHoldsItsDescriptorBehindTheFiveNullSurfaces)
{
    HandleMemory heap;
    ASSERT_EQ(CreateHeap(heap, kView, 1, kCpu | kShader), S_OK);
    const VANTO::DescriptorHeap& object = HeapOf(heap);
    EXPECT_EQ(object.HandleMemory(), heap.words);
    EXPECT_EQ(object.StorageKind(), VANTO::DescriptorStorageKind::View);
    // Five reserved surfaces and one descriptor, 64 bytes each, make 384 bytes. Both start handles
    // skip the first 320, so the application's descriptor 0 is the sixth surface of the block.
    EXPECT_EQ(object.BlockSize(), 6u * 64);
    EXPECT_EQ(CpuStart(heap), object.BlockCpuAddress() + 320);
    EXPECT_EQ(GpuStart(heap), object.BlockGpuAddress() + 320);
    EXPECT_NE(object.Storage()->Chunk().allocation, 0u) << "a shader-visible heap is a GPU allocation";

    WriteCbv(CpuStart(heap), 0x10000);
    std::uint32_t words[6][16];
    // The block is read through its GPU address although the view was written through the CPU
    // handle, so the two must map to the same memory.
    kmd.ReadGpu(object.BlockGpuAddress(), words, sizeof(words));
    for (std::uint32_t code = 0; code < 5; ++code) {
        EXPECT_EQ(words[code][0], 0xE31D4000u) << code;
        // The five null surfaces differ in this dword, which runs 0, 8, 16, 24, 32.
        EXPECT_EQ(words[code][4], code << 3) << "sample-count code";
        EXPECT_EQ(words[code][7], 0x09770000u);
    }
    EXPECT_EQ(words[5][0], 0x87FD4000u);
    EXPECT_EQ(words[5][8], 0x10000u);
    DestroyHeap(heap);
    // Destruction clears the object pointer, so the handle memory no longer leads to the heap.
    EXPECT_EQ(heap.words[0], nullptr);
}

TEST_F(DescriptorHeaps, GpuHandlesAddressEveryDescriptorOfTheLargestHeapsApart)
{
    HandleMemory first, second;
    ASSERT_EQ(CreateHeap(first, kView, kMax, kCpu | kShader), S_OK);
    ASSERT_EQ(CreateHeap(second, kView, kMax, kCpu | kShader), S_OK);
    // Byte offset of the last descriptor from the start handle, computed in 64 bits.
    const std::uint64_t last = std::uint64_t{kMax - 1} * 64;
    for (HandleMemory* heap : {&first, &second}) {
        // Each heap gets a different location in its first and last slot. If two GPU handles
        // reached the same memory, one of the probes would read the other's value.
        WriteCbv(CpuStart(*heap), heap == &first ? 0x1000 : 0x2000);
        WriteCbv(CpuStart(*heap) + last, heap == &first ? 0x3000 : 0x4000);
    }
    // Each descriptor's GPU handle reads back that descriptor, and no two handles meet.
    struct Probe {
        HandleMemory* heap;
        std::uint64_t offset;
        std::uint32_t base;
    };
    for (const Probe& p : {Probe{&first, 0, 0x1000}, Probe{&first, last, 0x3000}, Probe{&second, 0, 0x2000},
                           Probe{&second, last, 0x4000}}) {
        std::uint32_t words[16];
        kmd.ReadGpu(GpuStart(*p.heap) + p.offset, words, sizeof(words));
        EXPECT_EQ(words[8], p.base);
    }
    const std::uint64_t firstEnd = GpuStart(first) + last + 64;
    const std::uint64_t secondEnd = GpuStart(second) + last + 64;
    // The two descriptor ranges may lie in either order but must not overlap.
    EXPECT_TRUE(firstEnd <= GpuStart(second) || secondEnd <= GpuStart(first));
    // The block ends right behind the last descriptor, so its size is the reserved 320 bytes plus
    // 64 for each descriptor.
    EXPECT_EQ(firstEnd, HeapOf(first).BlockGpuAddress() + HeapOf(first).BlockSize());
    DestroyHeap(first);
    DestroyHeap(second);
}

TEST_F(DescriptorHeaps, StartHandlesAndStorageByTypeAndFlags)
{
    struct Case {
        Type type;
        std::uint32_t flags;
        bool gpuAllocation;   // a kernel allocation that residency can make resident
        // Bytes in front of descriptor 0: the five null surfaces of a view heap, whatever its
        // flags, and nothing for the other types.
        std::uint32_t reserved;
    };
    // Render-target and depth-stencil heaps stay in host memory even with the shader-visible flag;
    // view and sampler heaps become GPU allocations only with it.
    const Case cases[] = {{kView, kCpu | kShader, true, 320}, {kView, kCpu, false, 320},
                          {kView, kShader, true, 320},        {kSampler, kCpu | kShader, true, 0},
                          {kSampler, kCpu, false, 0},         {kRtv, kCpu | kShader, false, 0},
                          {kRtv, kCpu, false, 0},             {kDsv, kCpu | kShader, false, 0}};
    for (const Case& c : cases) {
        HandleMemory heap;
        ASSERT_EQ(CreateHeap(heap, c.type, 8, c.flags), S_OK);
        const VANTO::DescriptorHeap& object = HeapOf(heap);
        const VANTO::BufferChunk& chunk = object.Storage()->Chunk();
        EXPECT_EQ(chunk.allocation != 0, c.gpuAllocation) << c.type << " flags " << c.flags;
        // This follows the flag alone: a render-target heap with the shader-visible flag counts as
        // GPU part and still has no allocation.
        EXPECT_EQ(object.Storage()->InGpuPart(), (c.flags & kShader) != 0);
        // A heap without the CPU-visible flag answers 0. That is a regular answer and not an
        // error, as the empty report list at the end confirms.
        EXPECT_EQ(CpuStart(heap), (c.flags & kCpu) != 0 ? chunk.cpuAddress + c.reserved : 0u);
        EXPECT_EQ(GpuStart(heap), object.BlockGpuAddress() + c.reserved);
        if (!c.gpuAllocation) {
            // The low 32 bits are sign-extended, so a CPU address of 0x80001000 becomes the GPU
            // address 0xFFFFFFFF80001000.
            EXPECT_EQ(object.BlockGpuAddress(), std::uint64_t(std::int64_t(std::int32_t(chunk.cpuAddress))))
                << "host memory is addressed by its CPU address";
        }
        EXPECT_EQ(object.Type(), c.type);
        EXPECT_EQ(object.NumDescriptors(), 8u);
        // Residency makes the GPU allocations of shader-visible CBV/SRV/UAV and sampler heaps resident.
        const VANTO::DescriptorHeapAllocation resident = object.ResidencyAllocation();
        // Heaps in host memory give an empty residency record, with allocation 0 and no layout, so
        // residency calls have nothing to act on.
        const bool resides = (c.flags & kShader) != 0 && c.gpuAllocation;
        EXPECT_EQ(resident.allocation, resides ? chunk.allocation : 0u);
        EXPECT_EQ(resident.layout, resides ? chunk.layout : nullptr);
        DestroyHeap(heap);
    }
    EXPECT_TRUE(Reported().empty());
}

TEST_F(DescriptorHeaps, SerialNumbersCountEveryHeapTheDeviceBuilds)
{
    HandleMemory a, refused, b;
    ASSERT_EQ(CreateHeap(a, kSampler, 1, kCpu), S_OK);
    ASSERT_EQ(CreateHeap(refused, kSampler, 0, kCpu), E_INVALIDARG);
    ASSERT_EQ(CreateHeap(b, kSampler, 1, kCpu), S_OK);
    EXPECT_EQ(HeapOf(a).Serial(), 1u);
    // The refused heap used up number 2, so serials increase but may have gaps; they do not count
    // the heaps that exist.
    EXPECT_EQ(HeapOf(b).Serial(), 3u);
    DestroyHeap(a);
    DestroyHeap(b);
}

TEST_F(DescriptorHeaps, PrefillMarksEveryFreeSlotAsANullSurface)
{
    for (bool prefill : {false, true}) {
        // The switch is read when a heap is created, so it has to be set before CreateHeap.
        Adapter().Switches().views.prefillNullDescriptors = prefill;
        HandleMemory heap;
        ASSERT_EQ(CreateHeap(heap, kView, 10, kCpu | kShader), S_OK);
        const VANTO::DescriptorHeap& object = HeapOf(heap);
        const std::uint32_t capacity = object.Storage()->Buffer().Capacity();
        std::vector<std::uint8_t> block(capacity);
        kmd.ReadGpu(object.BlockGpuAddress(), block.data(), capacity);
        // The walk starts behind the five reserved surfaces and covers the storage's whole
        // capacity, not just the ten descriptors asked for.
        for (std::uint32_t slot = 320; slot + 64 <= capacity; slot += 64) {
            // Byte 3 is the top byte of dword 0 in little-endian order. Prefilling marks it with
            // 0xE0, while byte 0 stays 0 either way.
            ASSERT_EQ(block[slot + 3], prefill ? 0xE0 : 0x00) << "slot at " << slot;
            ASSERT_EQ(block[slot], 0u);
        }
        DestroyHeap(heap);
    }
}

TEST_F(DescriptorHeaps, StartHandlesOfAMissingHeapAreReportedAndZero)
{
    // Zeroed handle memory holds no object pointer, which is how a heap that was never created
    // looks to the entries.
    HandleMemory empty;
    EXPECT_EQ(CpuStart(empty), 0u);
    EXPECT_EQ(GpuStart(empty), 0u);
    Entry<sh::DestroyDescriptorHeap>(44)(Device(), {nullptr});
    // One report for each start handle and one for destroying a null handle, in a row of three.
    EXPECT_EQ(Reported(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG, E_INVALIDARG}));
}

TEST_F(DescriptorHeaps, ResidencyMakesTheShaderVisibleGpuHeapsResident)
{
    HandleMemory views, samplers, hostViews, targets;
    ASSERT_EQ(CreateHeap(views, kView, 64, kCpu | kShader), S_OK);
    ASSERT_EQ(CreateHeap(samplers, kSampler, 64, kCpu | kShader), S_OK);
    ASSERT_EQ(CreateHeap(hostViews, kView, 64, kCpu), S_OK);
    ASSERT_EQ(CreateHeap(targets, kRtv, 64, kCpu | kShader), S_OK);
    const std::uint32_t viewAllocation = HeapOf(views).Storage()->Chunk().allocation;
    const std::uint32_t samplerAllocation = HeapOf(samplers).Storage()->Chunk().allocation;
    auto resident = [&](std::uint32_t allocation) { return kmd.Allocation(allocation)->resident; };
    // Creating a heap does not make its allocation resident; that takes the explicit call below.
    EXPECT_FALSE(resident(viewAllocation));
    EXPECT_FALSE(resident(samplerAllocation));

    namespace C = ddi::CoreLayerCallback;
    // Calls that reach the runtime's callback are counted from here, so the test can tell a
    // request that was passed on from one answered by the driver alone.
    const std::size_t calls = host.coreLayer.CallCount(C::MakeResident);
    std::vector<ddi::D3D12DDI_PAGEABLE_OBJECT> hostOnly = {{hostViews.words, ddi::HandleType::DescriptorHeap},
                                                           {targets.words, ddi::HandleType::DescriptorHeap}};
    const std::uint32_t queue = Object().PagingQueue().handle;
    std::uint64_t fence = 0;
    ddi::D3D12DDIARG_MAKERESIDENT_0001 args{1, &queue, 2, hostOnly.data(), 0, &fence, 0};
    EXPECT_EQ(Entry<sh::MakeResident>(62)(Device(), &args), S_OK);
    EXPECT_EQ(host.coreLayer.CallCount(C::MakeResident), calls) << "host memory has nothing to make resident";

    std::vector<ddi::D3D12DDI_PAGEABLE_OBJECT> all = hostOnly;
    all.push_back({views.words, ddi::HandleType::DescriptorHeap});
    all.push_back({samplers.words, ddi::HandleType::DescriptorHeap});
    args = {1, &queue, 4, all.data(), 0, &fence, 0};
    const HRESULT made = Entry<sh::MakeResident>(62)(Device(), &args);
    // Making memory resident may finish later, so a pending result is as good as success here.
    EXPECT_TRUE(made == S_OK || made == VANTO::E_PENDING);
    EXPECT_EQ(host.coreLayer.CallCount(C::MakeResident), calls + 1);
    // Four objects go in and two allocations come out: the host-memory heaps are dropped, and the
    // other two share one callback.
    EXPECT_EQ(host.coreLayer.Calls(C::MakeResident).back().BlockAs<ddi::D3DDDI_MAKERESIDENT>().NumAllocations, 2u);
    EXPECT_TRUE(resident(viewAllocation));
    EXPECT_TRUE(resident(samplerAllocation));

    // Eviction takes the same mixed list and must pass over the two host-memory heaps without
    // reporting an error.
    const ddi::D3D12DDIARG_EVICT evict{4, all.data(), 0};
    EXPECT_EQ(Entry<sh::Evict>(63)(Device(), &evict), S_OK);
    EXPECT_FALSE(resident(viewAllocation));
    EXPECT_FALSE(resident(samplerAllocation));
    EXPECT_TRUE(Reported().empty());
    for (HandleMemory* heap : {&views, &samplers, &hostViews, &targets}) {
        DestroyHeap(*heap);
    }
}

}  // namespace
}  // namespace viewtest
