/*
 * Checks the calls that allocate, map, lock and free GPU memory, and those that make and destroy a
 * paging queue, against callback tables that record what they receive. A test sets handlers on the
 * kernel or core-layer table, makes the call through the linked holder, and compares both the
 * argument block and the returned values. A deallocation callback without a handler answers
 * E_NOTIMPL, and several tests use that as a ready-made failure. The interface version in the
 * holder decides which table serves allocation and deallocation, so it has to be set before those
 * calls.
 */
#include "FakeLayoutObject.h"

#include "platform/runtime/CallbackTable.h"
#include "resources/memory/GpuAllocation.h"

#include <gtest/gtest.h>

namespace {

namespace ddi = platform::ddi;
using platform::runtime::CallbackCall;
using platform::runtime::CoreLayerCallbackTable;
using platform::runtime::KernelCallbackTable;
using namespace VANTO;

// Queue and fence have different values, so a mix-up of the two handles shows in the recorded
// blocks.
constexpr std::uint32_t kPagingQueue = 0x51;
constexpr std::uint32_t kPagingFence = 0x52;

class GpuAllocationTest : public testing::Test {
protected:
    GpuAllocationTest()
    {
        // The two tables get different device handles, 0xDE0 and 0xDE1, so the first argument of a
        // recorded call tells which one was used.
        holder.coreLayer = {core.Table(), reinterpret_cast<void*>(0xDE0), &holder};
        holder.kernel = {kernel.Table(), reinterpret_cast<void*>(0xDE1), &holder};
        holder.Link();
    }

    void UseInterface(std::uint32_t interfaceVersion)
    {
        // The interface version is the upper half of ddiVersion: 0xC0014 becomes
        // 0x000C001400000007. The 7 in the lower half must not affect the choice of table.
        holder.allocation.ddiVersion = (std::uint64_t{interfaceVersion} << 32) | 7;
    }

    // The tables are declared before the holder that refers to them, so they are destroyed after
    // it.
    KernelCallbackTable kernel;
    CoreLayerCallbackTable core;
    CallbackHolder holder;
    test::FakeLayoutObject layout;
};

TEST_F(GpuAllocationTest, InterfaceVersionSelectsTheAllocationTable)
{
    struct Case {
        std::uint32_t interfaceVersion;
        bool coreLayer;
    };
    // 0xC0013 and 0xC0014 lie on either side of the switch from the kernel table to the core-layer
    // table.
    for (const Case c : {Case{0xC0002, false}, Case{0xC0013, false}, Case{0xC0014, true}, Case{0xC0050, true}}) {
        // The tables live through the whole loop, so without this the counts of one case would run
        // into the next.
        kernel.ClearCalls();
        core.ClearCalls();
        UseInterface(c.interfaceVersion);
        auto answer = [](const CallbackCall& call) {
            auto* args = call.Block<ddi::D3DDDICB_ALLOCATE>();
            args->pAllocationInfo->hAllocation = 0x99;   // both infos begin with the handle
            return S_OK;
        };
        // Both tables get the same answer, so the creation succeeds whichever is chosen and only
        // the call counts show which it was.
        core.SetHandler(ddi::CoreLayerCallback::Allocate, answer);
        kernel.SetHandler(ddi::KernelCallback::pfnAllocateCb, answer);
        std::uint32_t allocation = 0;
        EXPECT_EQ(CreateGpuAllocation(holder.allocation, &layout.Info(), &allocation, nullptr, 0x50000000, true), S_OK);
        EXPECT_EQ(allocation, 0x99u);
        EXPECT_EQ(core.CallCount(ddi::CoreLayerCallback::Allocate), c.coreLayer ? 1u : 0u) << std::hex << c.interfaceVersion;
        EXPECT_EQ(kernel.CallCount(ddi::KernelCallback::pfnAllocateCb), c.coreLayer ? 0u : 1u);

        // No handler is set for deallocation, and the table's E_NOTIMPL must come back unchanged.
        EXPECT_EQ(DestroyGpuAllocation(holder.allocation, &allocation, nullptr), E_NOTIMPL);
        EXPECT_EQ(allocation, 0u);   // cleared even though the callback failed
        EXPECT_EQ(core.CallCount(ddi::CoreLayerCallback::Deallocate), c.coreLayer ? 1u : 0u);
        EXPECT_EQ(kernel.CallCount(ddi::KernelCallback::pfnDeallocate2Cb), c.coreLayer ? 0u : 1u);
    }
}

TEST_F(GpuAllocationTest, NewerAllocationCarriesTheLayoutAndPriority)
{
    UseInterface(0xC0014);
    layout.Flags(0, 0x80);   // presentable
    // Two array slices on a presentable layout are what brings in the stereo flag checked below.
    layout.Set(VANTO::ResourceInfo::kOffArraySize, 2u);
    layout.Set(VANTO::ResourceInfo::kOffVidPnSource, 3u);
    layout.Set(VANTO::ResourceInfo::kOffSystemMemory, std::uint64_t{0x7000});
    ddi::D3DDDICB_ALLOCATE seen{};
    ddi::D3DDDI_ALLOCATIONINFO2 info{};
    core.SetHandler(ddi::CoreLayerCallback::Allocate, [&](const CallbackCall& call) {
        // Both blocks are copied inside the handler, because the info that pAllocationInfo2 points
        // to need not outlive the callback.
        seen = *call.Block<ddi::D3DDDICB_ALLOCATE>();
        info = *seen.pAllocationInfo2;
        // Failing here still shows the complete request, and it shows in the same run that the
        // caller's handle stays untouched.
        return E_OUTOFMEMORY;
    });
    std::uint32_t allocation = 0x1234;
    const void* resource = reinterpret_cast<const void*>(0xAB00);
    EXPECT_EQ(CreateGpuAllocation(holder.allocation, &layout.Info(), &allocation, resource, 0x78000000, true),
              E_OUTOFMEMORY);
    EXPECT_EQ(allocation, 0x1234u);   // stored only on success
    const auto calls = core.Calls(ddi::CoreLayerCallback::Allocate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].First(), 0xDE0u);
    EXPECT_EQ(seen.pPrivateDriverData, nullptr);
    EXPECT_EQ(seen.PrivateDriverDataSize, 0u);
    EXPECT_EQ(seen.hResource, resource);
    EXPECT_EQ(seen.NumAllocations, 1u);
    // The layout's info is passed by address, not as a copy, so it has to stay alive during the
    // callback.
    EXPECT_EQ(info.pPrivateDriverData, &layout.Info());
    EXPECT_EQ(info.PrivateDriverDataSize, 2192u);
    EXPECT_EQ(info.pSystemMem, reinterpret_cast<const void*>(0x7000));
    EXPECT_EQ(info.VidPnSourceId, 3u);
    // 0x1 for primary, 0x2 for stereo and 0x4 for the priority override add up to 0x7.
    EXPECT_EQ(info.Flags, 0x7u);   // primary, stereo, override priority
    EXPECT_EQ(info.Priority, 0x78000000u);
}

TEST_F(GpuAllocationTest, OlderAllocationPassesNoPriorityFlag)
{
    UseInterface(0xC0010);
    ddi::D3DDDI_ALLOCATIONINFO info{};
    kernel.SetHandler(ddi::KernelCallback::pfnAllocateCb, [&](const CallbackCall& call) {
        info = *call.Block<ddi::D3DDDICB_ALLOCATE>()->pAllocationInfo;
        info.hAllocation = 5;
        // Only this write through the block reaches CreateGpuAllocation. The assignment before it
        // changes just the test's own copy.
        call.Block<ddi::D3DDDICB_ALLOCATE>()->pAllocationInfo->hAllocation = 5;
        return S_OK;
    });
    layout.Flags(0, 0x80);
    std::uint32_t allocation = 0;
    EXPECT_EQ(CreateGpuAllocation(holder.allocation, &layout.Info(), &allocation, nullptr, 0xA0000000, true), S_OK);
    EXPECT_EQ(info.Flags, 0x1u);   // primary only: no stereo with one slice, no override bit
    EXPECT_EQ(allocation, 5u);
}

TEST_F(GpuAllocationTest, DestroyByResourcePassesNoHandleList)
{
    UseInterface(0xC0014);
    std::uint32_t allocation = 77;
    const void* resource = reinterpret_cast<const void*>(0xAB00);
    // When a resource is given it alone names what to free, yet the caller's handle is still
    // cleared.
    EXPECT_EQ(DestroyGpuAllocation(holder.allocation, &allocation, resource), E_NOTIMPL);
    EXPECT_EQ(allocation, 0u);
    auto block = core.Calls(ddi::CoreLayerCallback::Deallocate).at(0).BlockAs<ddi::D3DDDICB_DEALLOCATE2>();
    EXPECT_EQ(block.hResource, resource);
    EXPECT_EQ(block.NumAllocations, 0u);
    EXPECT_EQ(block.HandleList, nullptr);
    EXPECT_EQ(block.Flags, 3u);

    allocation = 78;
    DestroyGpuAllocation(holder.allocation, &allocation, nullptr);
    block = core.Calls(ddi::CoreLayerCallback::Deallocate).at(1).BlockAs<ddi::D3DDDICB_DEALLOCATE2>();
    EXPECT_EQ(block.hResource, nullptr);
    EXPECT_EQ(block.NumAllocations, 1u);
    // The list points at the caller's own variable, so that variable may be cleared only after the
    // callback has read it.
    EXPECT_EQ(block.HandleList, &allocation);
}

// What the residency and mapping calls do with E_PENDING, with and without the wait flag.
TEST_F(GpuAllocationTest, PendingResidencyAndMappingWaitOnceOnThePagingFence)
{
    const std::uint32_t queue = kPagingQueue;
    const std::uint32_t fence = kPagingFence;
    const std::uint32_t allocation = 0x31;
    // Each pending answer carries its own fence value, 0x1111 here and 0x2222 for the mapping, so
    // the wait can be matched to the call that caused it.
    kernel.SetHandler(ddi::KernelCallback::pfnMakeResidentCb, [](const CallbackCall& call) {
        call.Block<ddi::D3DDDI_MAKERESIDENT>()->PagingFenceValue = 0x1111;
        return E_PENDING;
    });
    kernel.SetHandler(ddi::KernelCallback::pfnMapGpuVirtualAddressCb, [](const CallbackCall& call) {
        auto* args = call.Block<ddi::D3DDDI_MAPGPUVIRTUALADDRESS>();
        args->VirtualAddress = 0x4000000;
        args->PagingFenceValue = 0x2222;
        return E_PENDING;
    });
    std::vector<std::uint64_t> waitedValues;
    std::vector<std::uint32_t> waitedObjects;
    kernel.SetHandler(ddi::KernelCallback::pfnWaitForSynchronizationObjectFromCpuCb, [&](const CallbackCall& call) {
        const auto* args = call.Block<ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU>();
        EXPECT_EQ(args->ObjectCount, 1u);
        EXPECT_EQ(args->hAsyncEvent, nullptr);
        EXPECT_EQ(args->Flags, 0u);
        // The handle and value are taken out of the arrays at once, since the arrays belong to the
        // caller of the callback.
        waitedObjects.push_back(args->ObjectHandleArray[0]);
        waitedValues.push_back(args->FenceValueArray[0]);
        return S_OK;
    });

    std::uint64_t fenceValue = 0;
    // With the wait flag set, E_PENDING turns into the result of the wait, here S_OK.
    EXPECT_EQ(MakeAllocationsResident(holder.kernel, &allocation, &queue, &fence, &fenceValue, true), S_OK);
    EXPECT_EQ(fenceValue, 0x1111u);
    const auto resident = kernel.Calls(ddi::KernelCallback::pfnMakeResidentCb).at(0).BlockAs<ddi::D3DDDI_MAKERESIDENT>();
    EXPECT_EQ(resident.hPagingQueue, kPagingQueue);
    EXPECT_EQ(resident.NumAllocations, 1u);
    EXPECT_EQ(resident.PriorityList, nullptr);
    ASSERT_EQ(waitedValues.size(), 1u);
    EXPECT_EQ(waitedObjects[0], kPagingFence);
    EXPECT_EQ(waitedValues[0], 0x1111u);

    GpuMappingRequest request;
    request.minimum = 0x1000000;
    request.maximum = 0x2000000;
    request.sizeInPages = 16;
    request.protection = 3;
    request.driverProtection = 7;
    std::uint64_t address = 0;
    // Without the flag E_PENDING goes back to the caller, but the address and fence value are
    // filled in so that the caller can wait later.
    EXPECT_EQ(MapGpuVirtualAddress(holder.kernel, &allocation, request, &address, &queue, &fence, &fenceValue, false),
              E_PENDING);
    EXPECT_EQ(address, 0x4000000u);
    EXPECT_EQ(fenceValue, 0x2222u);
    EXPECT_EQ(waitedValues.size(), 1u);   // no wait without the flag
    const auto map =
        kernel.Calls(ddi::KernelCallback::pfnMapGpuVirtualAddressCb).at(0).BlockAs<ddi::D3DDDI_MAPGPUVIRTUALADDRESS>();
    EXPECT_EQ(map.hPagingQueue, kPagingQueue);
    EXPECT_EQ(map.hAllocation, 0x31u);
    EXPECT_EQ(map.MinimumAddress, 0x1000000u);
    EXPECT_EQ(map.MaximumAddress, 0x2000000u);
    EXPECT_EQ(map.SizeInPages, 16u);
    EXPECT_EQ(map.Protection, 3u);
    EXPECT_EQ(map.DriverProtection, 7u);

    // A failing wait is what the call answers, not E_PENDING.
    kernel.AnswerOnce(ddi::KernelCallback::pfnWaitForSynchronizationObjectFromCpuCb, E_FAIL);
    // The mapping handler still answers E_PENDING, so the call reaches the wait and returns that
    // wait's E_FAIL.
    EXPECT_EQ(MapGpuVirtualAddress(holder.kernel, &allocation, request, &address, &queue, &fence, &fenceValue, true),
              E_FAIL);
}

TEST_F(GpuAllocationTest, LockWritesTheAddressSlotInEveryCase)
{
    const std::uint32_t allocation = 9;
    // Starts out non-zero so that the 0 expected after the failed lock proves the slot was
    // written.
    std::uint32_t cpu = 0xFFFF;
    kernel.AnswerOnce(ddi::KernelCallback::pfnLock2Cb, E_FAIL);
    EXPECT_EQ(LockAllocation(holder.kernel, &allocation, &cpu), E_FAIL);
    EXPECT_EQ(cpu, 0u);
    int memory = 0;
    kernel.SetHandler(ddi::KernelCallback::pfnLock2Cb, [&](const CallbackCall& call) {
        call.Block<ddi::D3DDDICB_LOCK2>()->pData = &memory;
        return S_OK;
    });
    EXPECT_EQ(LockAllocation(holder.kernel, &allocation, &cpu), S_OK);
    // The slot has 32 bits, so the pointer is narrowed in the same way for the comparison.
    EXPECT_EQ(cpu, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&memory)));
    UnlockAllocation(holder.kernel, allocation);
    EXPECT_EQ(kernel.Calls(ddi::KernelCallback::pfnUnlock2Cb).at(0).BlockAs<ddi::D3DDDICB_UNLOCK2>().hAllocation, 9u);
}

TEST_F(GpuAllocationTest, MissingTableAnswersAsAFailedCall)
{
    CallbackHolder empty;
    // Linked without a kernel or core-layer table, which the calls must answer with E_FAIL instead
    // of calling through nothing.
    empty.Link();
    empty.allocation.ddiVersion = std::uint64_t{0xC0014} << 32;
    std::uint32_t allocation = 3;
    std::uint32_t cpu = 1;
    EXPECT_EQ(CreateGpuAllocation(empty.allocation, &layout.Info(), &allocation, nullptr, 0, false), E_FAIL);
    EXPECT_EQ(DestroyGpuAllocation(empty.allocation, &allocation, nullptr), E_FAIL);
    // The failed creation left the 3 in place; it is the destroy that clears the handle, even with
    // no callback to run.
    EXPECT_EQ(allocation, 0u);
    EXPECT_EQ(LockAllocation(empty.kernel, &allocation, &cpu), E_FAIL);
    EXPECT_EQ(cpu, 0u);
}

TEST_F(GpuAllocationTest, PagingQueueCreationAndDestruction)
{
    std::uint64_t fenceMemory = 0;
    kernel.SetHandler(ddi::KernelCallback::pfnCreatePagingQueueCb, [&](const CallbackCall& call) {
        auto* args = call.Block<ddi::D3DDDI_CREATEPAGINGQUEUE>();
        EXPECT_EQ(args->Priority, 0);
        args->hPagingQueue = kPagingQueue;
        args->hSyncObject = kPagingFence;
        // The address of a local variable serves as the fence memory, which makes the pointer easy
        // to recognise in the queue.
        args->FenceValueCPUVirtualAddress = &fenceMemory;
        return S_OK;
    });
    ASSERT_EQ(CreatePagingQueue(holder.pagingQueue), S_OK);
    EXPECT_EQ(holder.pagingQueue.handle, kPagingQueue);
    EXPECT_EQ(holder.pagingQueue.fenceObject, kPagingFence);
    EXPECT_EQ(holder.pagingQueue.fenceCpuAddress, &fenceMemory);
    // Destruction needs an explicit success here, since this test sets no handler for that
    // callback.
    kernel.AnswerOnce(ddi::KernelCallback::pfnDestroyPagingQueueCb, S_OK);
    EXPECT_EQ(DestroyPagingQueue(holder.pagingQueue), S_OK);
    // After a successful destroy the queue must not keep the fence object or a pointer to its
    // memory.
    EXPECT_EQ(holder.pagingQueue.fenceObject, 0u);
    EXPECT_EQ(holder.pagingQueue.fenceCpuAddress, nullptr);
    EXPECT_EQ(kernel.Calls(ddi::KernelCallback::pfnDestroyPagingQueueCb).at(0).BlockAs<ddi::D3DDDI_DESTROYPAGINGQUEUE>()
                  .hPagingQueue,
              kPagingQueue);
}

}  // namespace
