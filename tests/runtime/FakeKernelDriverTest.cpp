/*
 * Drives the fake kernel driver through the callback tables, as a user-mode driver would, and
 * checks the results from both the CPU and the GPU side. The fixture attaches the driver to a
 * kernel and a core-layer table; a test fills a callback block, calls the entry and reads the
 * outputs from the same block. Handles from one call feed the next: a paging queue precedes a
 * mapping through the callbacks, and a context precedes its hardware queue. Helpers on the driver
 * object reach the same state directly, for setup, for choosing answers and for counting what is
 * still live.
 */
#include "platform/runtime/AdapterInfoBlock.h"
#include "platform/runtime/ApplicationFence.h"
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace platform::runtime;
namespace ddi = platform::ddi;
namespace K = ddi::KernelCallback;
namespace C = ddi::CoreLayerCallback;

// An arbitrary value that the tests pass as the device and do not dereference.
ddi::HANDLE const kDevice = reinterpret_cast<ddi::HANDLE>(0xDE0);

// The private data of an allocation: a layout object whose main surface has `size` bytes.
std::vector<std::uint8_t> LayoutObject(std::uint64_t size)
{
    // The allocation request in AllocateAndMap has no other place for a size, so the eight bytes
    // at offset 280 are what tells the driver how large the allocation is.
    std::vector<std::uint8_t> data(2192, 0);
    std::memcpy(data.data() + 280, &size, sizeof size);
    return data;
}

class FakeKernel : public testing::Test {
protected:
    // Connects the driver to both tables before each test; a position without an answer or handler
    // returns E_NOTIMPL.
    void SetUp() override { kmd.Attach(kernel, core); }

    // Calls a kernel callback by position with the test's device handle. The block is passed by
    // address and not copied, so whatever the callback writes is in the caller's variable
    // afterwards.
    template <unsigned Position, typename Block>
    ddi::HRESULT Kernel(Block& block)
    {
        return ddi::CallbackAt<Position>(*kernel.Table())(kDevice, &block);
    }

    ddi::D3DDDI_CREATEPAGINGQUEUE PagingQueue()
    {
        ddi::D3DDDI_CREATEPAGINGQUEUE q{};
        EXPECT_EQ(Kernel<K::pfnCreatePagingQueueCb>(q), VANTO::S_OK);
        return q;
    }

    // pfnAllocateCb + pfnMapGpuVirtualAddressCb in a range, as the driver does it.
    std::pair<ddi::D3DKMT_HANDLE, std::uint64_t> AllocateAndMap(std::uint64_t size, ddi::D3DKMT_HANDLE queue,
                                                                AddressRange range = Ryl9AddressRanges()[0])
    {
        // The request holds just a pointer to this buffer, so it has to stay alive until the
        // allocate call has returned.
        auto layout = LayoutObject(size);
        ddi::D3DDDI_ALLOCATIONINFO info{};
        info.pPrivateDriverData = layout.data();
        info.PrivateDriverDataSize = static_cast<std::uint32_t>(layout.size());
        ddi::D3DDDICB_ALLOCATE allocate{};
        allocate.NumAllocations = 1;
        allocate.pAllocationInfo = &info;
        EXPECT_EQ(Kernel<K::pfnAllocateCb>(allocate), VANTO::S_OK);
        ddi::D3DDDI_MAPGPUVIRTUALADDRESS map{};
        map.hPagingQueue = queue;
        map.hAllocation = info.hAllocation;
        map.MinimumAddress = range.base;
        map.MaximumAddress = range.end;
        // Rounds up to whole pages: 4096 bytes give 1 page and 4097 give 2.
        map.SizeInPages = (size + 4095) / 4096;
        EXPECT_EQ(Kernel<K::pfnMapGpuVirtualAddressCb>(map), VANTO::S_OK);
        return {info.hAllocation, map.VirtualAddress};
    }

    // The tables are declared before the driver that is attached to them, so they are built first
    // and destroyed last.
    KernelCallbackTable kernel;
    CoreLayerCallbackTable core;
    FakeKernelDriver kmd;
};

TEST_F(FakeKernel, EveryGpuAddressOfALiveAllocationResolvesToItsHostBytes)
{
    const auto queue = PagingQueue();
    const auto [allocation, base] = AllocateAndMap(3 * 4096, queue.hPagingQueue);
    EXPECT_GE(base, Ryl9AddressRanges()[0].base);
    ddi::D3DDDICB_LOCK2 lock{allocation, 0, nullptr};
    ASSERT_EQ(Kernel<K::pfnLock2Cb>(lock), VANTO::S_OK);
    auto* cpu = static_cast<std::uint8_t*>(lock.pData);
    // Offsets on both sides of each page boundary, plus the first and last byte of the three
    // pages.
    for (std::uint64_t offset : {0ull, 1ull, 4095ull, 4096ull, 8191ull, 3 * 4096ull - 1}) {
        // The pattern gives 250 at offset 4095 and 1 at 4096, so the bytes on either side of a
        // page boundary differ and none equals the zero of untouched memory.
        cpu[offset] = static_cast<std::uint8_t>(offset * 7 + 1);
        EXPECT_EQ(kmd.ReadGpu(base + offset, 1)[0], cpu[offset]) << offset;
    }
    const std::uint32_t word = 0xA5A5F00D;
    // The opposite direction: a write through the GPU address has to appear behind the locked CPU
    // pointer.
    kmd.WriteGpu(base + 4100, &word, 4);
    EXPECT_EQ(std::memcmp(cpu + 4100, &word, 4), 0);

    // Outside every allocation: past its end (into the guard page), below it, and once it is gone.
    EXPECT_THROW(kmd.ReadGpu(base + 3 * 4096, 1), GpuAccessError);
    // Two of these four bytes still lie inside the allocation; an access that crosses the end is
    // refused as a whole.
    EXPECT_THROW(kmd.ReadGpu(base + 3 * 4096 - 2, 4), GpuAccessError);
    EXPECT_THROW(kmd.ReadGpu(base - 1, 1), GpuAccessError);
    // The value is 0x0000923400000000: bit 47 is set, but bits 48 to 63 do not repeat it.
    EXPECT_THROW(kmd.ReadGpu(0x0000123400000000ull | (1ull << 47), 1), GpuAccessError);  // not canonical
    ddi::D3DDDICB_UNLOCK2 unlock{allocation};
    EXPECT_EQ(Kernel<K::pfnUnlock2Cb>(unlock), VANTO::S_OK);
    // Without a resource, the allocations to release are named by the handle list.
    const ddi::D3DDDICB_DEALLOCATE2 release{nullptr, 1, &allocation, ddi::kDeallocateFlagsDefault};
    EXPECT_EQ(Kernel<K::pfnDeallocate2Cb>(release), VANTO::S_OK);
    EXPECT_THROW(kmd.ReadGpu(base, 1), GpuAccessError);
}

TEST_F(FakeKernel, MappingsStayInsideTheirRangeIncludingTheUpperCanonicalHalf)
{
    const auto queue = PagingQueue();
    for (std::uint32_t r : {0u, 1u, 6u, 8u, 9u}) {
        const AddressRange range = Ryl9AddressRanges()[r];
        const auto [a, first] = AllocateAndMap(64 * 1024, queue.hPagingQueue, range);
        const auto [b, second] = AllocateAndMap(4096, queue.hPagingQueue, range);
        EXPECT_GE(first, range.base) << r;
        EXPECT_LE(second + 4096, range.end) << r;
        // The second mapping has to start at or above the end of the first, which rules out an
        // overlap and also fixes the order within a range.
        EXPECT_GE(second, first + 64 * 1024) << r;
        std::uint8_t byte = 0x5C;
        kmd.WriteGpu(second, &byte, 1);
        EXPECT_EQ(kmd.ReadGpu(second, 1)[0], 0x5C) << r;
    }
}

TEST_F(FakeKernel, PendingPagingAnswersWithAFenceValueAlreadyReached)
{
    const auto queue = PagingQueue();
    // Points at the paging queue's live fence counter, so reading it after a call shows the
    // progress made by that call.
    const auto* paged = static_cast<const std::uint64_t*>(queue.FenceValueCPUVirtualAddress);
    const ddi::D3DKMT_HANDLE allocation = kmd.CreateAllocation(4096);

    kmd.SetMapPending(true);
    ddi::D3DDDI_MAPGPUVIRTUALADDRESS map{};
    map.hPagingQueue = queue.hPagingQueue;
    map.hAllocation = allocation;
    map.SizeInPages = 1;
    // E_PENDING is not a failure here: the mapping already has its address, and the block names
    // the fence value to wait for.
    EXPECT_EQ(Kernel<K::pfnMapGpuVirtualAddressCb>(map), VANTO::E_PENDING);
    EXPECT_NE(map.VirtualAddress, 0u);
    EXPECT_EQ(map.PagingFenceValue, 1u);
    // The counter has reached the returned value by the time the call returns, so a caller that
    // waits for it does not block.
    EXPECT_EQ(*paged, 1u);

    // The core-layer form names the paging queue as an argument and leaves the block's at 0.
    kmd.SetResidencyPending(true);
    ddi::D3DDDI_MAKERESIDENT resident{};
    resident.NumAllocations = 1;
    resident.AllocationList = &allocation;
    auto makeResident = ddi::CallbackAt<C::MakeResident>(*core.Table());
    // The paging queue's handle is an integer, but this entry takes it as a pointer-sized
    // argument, hence the cast.
    EXPECT_EQ(makeResident(kDevice, reinterpret_cast<ddi::HANDLE>(queue.hPagingQueue), &resident), VANTO::E_PENDING);
    // Mapping and residency draw on the same counter of the queue: the map took 1, so this call
    // gets 2.
    EXPECT_EQ(resident.PagingFenceValue, 2u);
    EXPECT_TRUE(kmd.Allocation(allocation)->resident);

    // Waits on the queue's own sync object for value 2, which has already been reached.
    ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{1, &queue.hSyncObject, &resident.PagingFenceValue, nullptr, 0};
    EXPECT_EQ(Kernel<K::pfnWaitForSynchronizationObjectFromCpuCb>(wait), VANTO::S_OK);

    kmd.SetResidencyPending(false);
    EXPECT_EQ(makeResident(kDevice, reinterpret_cast<ddi::HANDLE>(queue.hPagingQueue), &resident), VANTO::S_OK);
    ddi::D3DDDICB_EVICT evict{1, &allocation, 0, 0};
    EXPECT_EQ(Kernel<K::pfnEvictCb>(evict), VANTO::S_OK);
    EXPECT_FALSE(kmd.Allocation(allocation)->resident);
}

TEST_F(FakeKernel, OffersAndReclaimsAreRecordedAndAnsweredAsQueued)
{
    const auto queue = PagingQueue();
    const ddi::D3DKMT_HANDLE allocations[2] = {kmd.CreateAllocation(4096), kmd.CreateAllocation(4096)};
    auto offer = ddi::CallbackAt<C::Offer>(*core.Table());
    auto reclaim = ddi::CallbackAt<C::Reclaim>(*core.Table());
    const ddi::D3DDDICB_OFFERALLOCATIONS offered{2, allocations, 3};
    // A queued answer serves one call: the first offer is refused and the second one goes through.
    kmd.QueueOfferAnswer(VANTO::E_OUTOFMEMORY);
    EXPECT_EQ(offer(kDevice, &offered), VANTO::E_OUTOFMEMORY);
    EXPECT_FALSE(kmd.Allocation(allocations[0])->offered) << "a refused offer changes nothing";
    EXPECT_EQ(offer(kDevice, &offered), VANTO::S_OK);
    EXPECT_TRUE(kmd.Allocation(allocations[1])->offered);
    // The refused offer is recorded too, so the accepted one is at index 1.
    ASSERT_EQ(kmd.Offers().size(), 2u);
    EXPECT_EQ(kmd.Offers()[1].allocations, (std::vector<ddi::D3DKMT_HANDLE>{allocations[0], allocations[1]}));
    EXPECT_EQ(kmd.Offers()[1].priority, 3u);

    kmd.SetReclaimResult(allocations[1], 1);
    kmd.QueueReclaimAnswer(VANTO::E_PENDING);
    // Starts both results at 9, a value the test does not expect back, so 0 and 1 prove that the
    // callback wrote each entry.
    std::uint32_t results[2] = {9, 9};
    ddi::D3DDDICB_RECLAIMALLOCATIONS reclaimed{2, allocations, results, 0};
    const auto queueHandle = reinterpret_cast<ddi::HANDLE>(queue.hPagingQueue);
    EXPECT_EQ(reclaim(kDevice, queueHandle, &reclaimed), VANTO::E_PENDING);
    EXPECT_EQ(reclaimed.PagingFenceValue, 1u);
    EXPECT_EQ(*static_cast<const std::uint64_t*>(queue.FenceValueCPUVirtualAddress), 1u) << "already reached";
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], 1u);
    EXPECT_FALSE(kmd.Allocation(allocations[0])->offered);
    EXPECT_EQ(kmd.Reclaims().at(0).pagingQueue, queue.hPagingQueue);
    EXPECT_EQ(reclaim(kDevice, queueHandle, &reclaimed), VANTO::S_OK);
    // The block still held 1 from the pending call, so the 0 shows that a reclaim completed at
    // once resets the field.
    EXPECT_EQ(reclaimed.PagingFenceValue, 0u);

    const ddi::D3DKMT_HANDLE unknown = 0x7777;
    const ddi::D3DDDICB_OFFERALLOCATIONS bad{1, &unknown, 0};
    EXPECT_EQ(offer(kDevice, &bad), VANTO::E_INVALIDARG);
    EXPECT_EQ(reclaim(kDevice, nullptr, &reclaimed), VANTO::E_INVALIDARG) << "no such paging queue";
    // Still two: the offer with the unknown handle was rejected without being recorded.
    EXPECT_EQ(kmd.Offers().size(), 2u);
}

TEST_F(FakeKernel, MultiGigabyteAllocationTouchesOnlyItsWrittenPagesAndRefusesALock)
{
    // 6 GiB is more than a 32-bit process can address, so the bytes cannot sit in one host block.
    // The allocation has to be sparse, and the contiguous byte count must stay as it was.
    const std::uint64_t size = 6ull << 30;
    const std::uint64_t budgetBefore = HostBacking::ContiguousBytesInUse();
    const ddi::D3DKMT_HANDLE allocation = kmd.CreateAllocation(size);
    const std::uint64_t base = kmd.MapAllocation(allocation, Ryl9AddressRanges()[1].base, Ryl9AddressRanges()[1].end);
    EXPECT_TRUE(kmd.Allocation(allocation)->sparse);
    EXPECT_EQ(HostBacking::ContiguousBytesInUse(), budgetBefore);

    // Offset 4094 within a page puts two bytes of the word in one page and two in the next, so
    // both the write and the read have to be split.
    const std::uint64_t far = base + (5ull << 30) + 4094;  // straddles a page boundary
    const std::uint32_t word = 0x12345678;
    kmd.WriteGpu(far, &word, 4);
    std::uint32_t back = 0;
    kmd.ReadGpu(far, &back, 4);
    EXPECT_EQ(back, word);
    // These pages were never written and read as zeros.
    EXPECT_EQ(kmd.ReadGpu(base + size - 8, 8), std::vector<std::uint8_t>(8, 0));
    EXPECT_THROW(kmd.ReadGpu(base + size - 4, 8), GpuAccessError);

    // The pointer starts out as 1, so the null checked below shows that the refused lock clears
    // it.
    ddi::D3DDDICB_LOCK2 lock{allocation, 0, reinterpret_cast<void*>(1)};
    EXPECT_EQ(Kernel<K::pfnLock2Cb>(lock), VANTO::E_OUTOFMEMORY);
    EXPECT_EQ(lock.pData, nullptr);
}

TEST_F(FakeKernel, CpuAddressesResolveOnlyWhileLockedOrRegistered)
{
    const ddi::D3DKMT_HANDLE allocation = kmd.CreateAllocation(8192);
    ddi::D3DDDICB_LOCK2 lock{allocation, 0, nullptr};
    ASSERT_EQ(Kernel<K::pfnLock2Cb>(lock), VANTO::S_OK);
    auto* cpu = static_cast<std::uint8_t*>(lock.pData);
    cpu[5000] = 0x77;
    // In CPU-page mode the driver writes the CPU address sign-extended as the GPU address.
    const std::uint64_t asGpu = static_cast<std::uint64_t>(static_cast<std::int64_t>(
        static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(cpu))));
    // Works because the allocation is locked. An address such as 0x80001000 becomes
    // 0xFFFFFFFF80001000 when sign-extended, and the driver has to lead it back to the same host
    // byte.
    EXPECT_EQ(kmd.ReadGpu(asGpu + 5000, 1)[0], 0x77);
    EXPECT_EQ(kmd.Resolve(asGpu)->bytesToEnd, 8192u);
    ddi::D3DDDICB_UNLOCK2 unlock{allocation};
    ASSERT_EQ(Kernel<K::pfnUnlock2Cb>(unlock), VANTO::S_OK);
    EXPECT_THROW(kmd.ReadGpu(asGpu, 1), GpuAccessError);
    // The single lock was already released, and one unlock too many is an error.
    EXPECT_EQ(Kernel<K::pfnUnlock2Cb>(unlock), VANTO::E_INVALIDARG);  // unbalanced

    std::vector<std::uint32_t> page(1024, 0xCAFEu);
    const auto at = reinterpret_cast<std::uintptr_t>(page.data());
    EXPECT_FALSE(kmd.Resolve(at).has_value());
    kmd.RegisterHostRange(page.data(), page.size() * 4);
    // The dword 0x0000CAFE is stored with its lowest byte first.
    EXPECT_EQ(kmd.ReadGpu(at + 8, 4), (std::vector<std::uint8_t>{0xFE, 0xCA, 0, 0}));
    // Bytes 4094 to 4097 run two past the end of the registered 4096.
    EXPECT_THROW(kmd.ReadGpu(at + 4094, 4), GpuAccessError);
    kmd.UnregisterHostRange(page.data());
    EXPECT_FALSE(kmd.Resolve(at).has_value());
}

TEST_F(FakeKernel, CoreLayerAllocationsKeepTheirDetailsAndGoWithTheirResource)
{
    auto layout = LayoutObject(4096);
    std::vector<std::uint8_t> system(4096, 0x3C);
    ddi::D3DDDI_ALLOCATIONINFO2 infos[2]{};
    for (auto& info : infos) {
        info.pPrivateDriverData = layout.data();
        info.PrivateDriverDataSize = 2192;
        info.Flags = ddi::kAllocationFlagOverridePriority;
        info.Priority = ddi::kAllocationPriorityHigh;
    }
    // Gives the second allocation memory of the caller; its 0x3C bytes are later read through the
    // GPU address.
    infos[1].pSystemMem = system.data();
    // Just the address of this variable matters, as the identity of the resource that owns both
    // allocations.
    int resource = 0;
    ddi::D3DDDICB_ALLOCATE allocate{};
    allocate.hResource = &resource;
    allocate.NumAllocations = 2;
    allocate.pAllocationInfo2 = infos;
    ASSERT_EQ(ddi::CallbackAt<C::Allocate>(*core.Table())(kDevice, &allocate), VANTO::S_OK);

    const auto first = kmd.Allocation(infos[0].hAllocation);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->priority, ddi::kAllocationPriorityHigh);
    EXPECT_EQ(first->flags, ddi::kAllocationFlagOverridePriority);
    EXPECT_EQ(first->privateData, layout);
    EXPECT_EQ(first->resource, &resource);
    const std::uint64_t overSystem = kmd.MapAllocation(infos[1].hAllocation);
    EXPECT_EQ(kmd.ReadGpu(overSystem + 100, 1)[0], 0x3C);
    EXPECT_EQ(kmd.Live().allocations, 2u);
    // Each allocation counts with the 4096 bytes from its layout object.
    EXPECT_EQ(kmd.LiveAllocationBytes(), 2 * 4096u);

    // Names the resource and no handles, which releases both of its allocations in one call.
    const ddi::D3DDDICB_DEALLOCATE2 byResource{&resource, 0, nullptr, ddi::kDeallocateFlagsDefault};
    EXPECT_EQ(ddi::CallbackAt<C::Deallocate>(*core.Table())(kDevice, &byResource), VANTO::S_OK);
    EXPECT_EQ(kmd.Live(), LiveCounts{});
    // The resource no longer owns anything, so releasing it again is an error.
    EXPECT_EQ(ddi::CallbackAt<C::Deallocate>(*core.Table())(kDevice, &byResource), VANTO::E_INVALIDARG);
}

TEST_F(FakeKernel, ContextsQueuesFencesAndSubmissionsCompleteAtOnceAndLeaveNothingBehind)
{
    std::uint8_t privateData[96] = {7};
    ddi::D3DDDICB_CREATECONTEXTVIRTUAL context{0, 1, 0x10, privateData, 96, 0};
    ASSERT_EQ(Kernel<K::pfnCreateContextVirtualCb>(context), VANTO::S_OK);
    EXPECT_EQ(kmd.Context(context.hContext)->privateData[0], 7);
    ddi::D3DDDICB_CREATEHWQUEUE hwQueue{};
    hwQueue.hHwContext = context.hContext;
    ASSERT_EQ(Kernel<K::pfnCreateHwQueueCb>(hwQueue), VANTO::S_OK);

    // A batch, submitted to the hardware queue with progress value 5, is done at once: 13 zero
    // dwords and the 12 bytes of its batch end.
    const ddi::D3DKMT_HANDLE batch = kmd.CreateAllocation(4096);
    const std::uint64_t batchAddress = kmd.MapAllocation(batch);
    EXPECT_EQ(kmd.LiveAllocationBytes(), 4096u) << "the queue's fence page is not a caller's allocation";
    const std::uint32_t end = 0x05000000;
    // Offset 52 leaves 52 / 4 = 13 zero dwords in front of the batch end, the number the recorded
    // walk has to report.
    kmd.WriteGpu(batchAddress + 52, &end, 4);
    // 46 dwords are 184 bytes, the size expected in the submission record.
    std::uint32_t submitData[46] = {0x70850};
    ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE submit{};
    submit.hHwQueue = hwQueue.hHwQueue;
    submit.HwQueueProgressFenceId = 5;
    submit.CommandBuffer = batchAddress;
    submit.CommandLength = 64;
    submit.PrivateDriverDataSize = sizeof submitData;
    submit.pPrivateDriverData = submitData;
    ASSERT_EQ(Kernel<K::pfnSubmitCommandToHwQueueCb>(submit), VANTO::S_OK);
    // The progress value 5 is visible through the CPU address as well as the GPU address of the
    // same fence.
    EXPECT_EQ(*static_cast<std::uint64_t*>(hwQueue.HwQueueProgressFenceCPUVirtualAddress), 5u);
    EXPECT_EQ(kmd.ReadGpu(hwQueue.HwQueueProgressFenceGPUVirtualAddress, 1)[0], 5);
    const auto submissions = kmd.Submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].handle, hwQueue.hHwQueue);
    EXPECT_EQ(submissions[0].gpuAddress, batchAddress);
    EXPECT_EQ(submissions[0].length, 64u);
    EXPECT_EQ(submissions[0].privateData.size(), 184u);
    EXPECT_EQ(submissions[0].walk.Names(), std::vector<std::string_view>{"BatchEnd"});
    EXPECT_EQ(submissions[0].walk.noOpDwords, 13u);
    submit.CommandBuffer = 0x0000700000000000ull;  // nothing there
    EXPECT_EQ(Kernel<K::pfnSubmitCommandToHwQueueCb>(submit), VANTO::E_INVALIDARG);
    EXPECT_TRUE(kmd.SubmissionErrors().empty()) << "an address nothing holds is refused before any walk";

    {
        // The runtime's own fence, signalled through its kernel callbacks.
        ApplicationFence fence(kernel, kDevice, 1);
        // The fence lives in a scope of its own so that its destructor runs before the live counts
        // are compared with zero.
        EXPECT_EQ(fence.SignalFromContext(context.hContext, 3), VANTO::S_OK);
        EXPECT_EQ(fence.CompletedValue(), 3u);
        EXPECT_EQ(fence.SignalFromHwQueue(hwQueue.hHwQueue, 4), VANTO::S_OK);
        EXPECT_EQ(fence.WaitFromCpu(4), VANTO::S_OK);
        // Value 9 is not signalled, so the next wait has to run into this limit; the short time
        // keeps the test quick.
        kmd.SetCpuWaitTimeout(std::chrono::milliseconds(5));
        EXPECT_EQ(fence.WaitFromCpu(9), kWaitTimeout);

        std::uint64_t value = 6;
        ddi::D3DKMT_HANDLE handle = fence.Handle();
        ddi::D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE gpuWait{hwQueue.hHwQueue, 1, &handle, &value};
        // The wait is accepted although the fence stands at 4 and not at 6; it does not block the
        // caller and is counted as unsatisfied.
        EXPECT_EQ(Kernel<K::pfnSubmitWaitForSyncObjectsToHwQueueCb>(gpuWait), VANTO::S_OK);
        EXPECT_EQ(kmd.UnsatisfiedGpuWaits(), 1u);
        // Just the application fence counts; the hardware queue's progress fence is not included.
        EXPECT_EQ(kmd.Live().syncObjects, 1u);
        // Of the two GPU-side signals above, just one goes through this position.
        EXPECT_EQ(kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb), 1u);
    }
    // The hardware queue gets no destroy call of its own, so whatever is counted for it has to go
    // with its context for the counts below to be zero.
    const ddi::D3DDDICB_DESTROYCONTEXT destroy{context.hContext};
    EXPECT_EQ(Kernel<K::pfnDestroyContextCb>(destroy), VANTO::S_OK);
    EXPECT_EQ(kmd.DestroyAllocation(batch), VANTO::S_OK);
    EXPECT_EQ(kmd.Live(), LiveCounts{});
    EXPECT_EQ(kmd.LiveAllocationBytes(), 0u);
}

TEST_F(FakeKernel, BadHandlesAndMissingBlocksAreRejected)
{
    const auto queue = PagingQueue();
    ddi::D3DDDI_MAPGPUVIRTUALADDRESS map{};
    map.hPagingQueue = queue.hPagingQueue;
    map.hAllocation = queue.hSyncObject;  // a handle of another kind
    map.SizeInPages = 1;
    EXPECT_EQ(Kernel<K::pfnMapGpuVirtualAddressCb>(map), VANTO::E_INVALIDARG);
    // A missing block is answered with an error and not read.
    EXPECT_EQ(ddi::CallbackAt<K::pfnLock2Cb>(*kernel.Table())(kDevice, nullptr), VANTO::E_INVALIDARG);
    ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT ownFence{queue.hSyncObject};  // the queue's own
    // The paging queue owns this sync object, so it cannot be destroyed separately.
    EXPECT_EQ(Kernel<K::pfnDestroySynchronizationObjectCb>(ownFence), VANTO::E_INVALIDARG);
    ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 mutex{};
    mutex.Info.Type = 1;
    EXPECT_EQ(Kernel<K::pfnCreateSynchronizationObject2Cb>(mutex), VANTO::E_INVALIDARG);
    ddi::D3DDDI_DESTROYPAGINGQUEUE destroy{queue.hPagingQueue};
    EXPECT_EQ(Kernel<K::pfnDestroyPagingQueueCb>(destroy), VANTO::S_OK);
    EXPECT_EQ(Kernel<K::pfnDestroyPagingQueueCb>(destroy), VANTO::E_INVALIDARG);
    // Destroying the queue took its sync object along, so nothing is left although the separate
    // destroy was refused.
    EXPECT_EQ(kmd.Live(), LiveCounts{});
}

}  // namespace
