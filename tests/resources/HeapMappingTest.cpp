// MapHeap and UnmapHeap: the first map locks and every map counts, the last unmap unlocks; a lock
// that fails is retried in the CPU-visible segment when the heap's layout allows it.
#include "ResourceFixture.h"

#include "resources/ExtensionHeap.h"
#include "resources/ResourceInfo.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace restest {
namespace {

std::atomic<int> g_videoMaps{0};
HRESULT VANTO_STDCALL VideoMap(ddi::D3D12DDI_HDEVICE, ddi::D3D12DDI_HHEAP, void**)
{
    ++g_videoMaps;
    return S_OK;
}

class HeapMapping : public ResourceFixture {
protected:
    void SetUp() override
    {
        Open();
        g_videoMaps = 0;
        Adapter().DdiTables().videoDeviceCore[57] = reinterpret_cast<ddi::DdiFunction>(&VideoMap);
    }
    HRESULT Map(HandleMemory& heap, void** data)
    {
        return Call<sh::MapHeap>(57, ddi::D3D12DDI_HHEAP{heap.Address()}, data);
    }
    void Unmap(HandleMemory& heap) { Call<sh::UnmapHeap>(58, ddi::D3D12DDI_HHEAP{heap.Address()}); }
};

TEST_F(HeapMapping, TheFirstMapLocksAndTheLastUnmapUnlocks)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(Map(c.heap, &first), S_OK);
    ASSERT_EQ(Map(c.heap, &second), S_OK);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(c.Heap().MapCount(), 2u);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 1u);
    EXPECT_EQ(g_videoMaps, 2);

    // What the CPU writes through the mapping is at the heap's GPU address.
    const std::uint32_t pattern = 0xC0FFEE11;
    std::memcpy(first, &pattern, sizeof pattern);
    std::uint32_t read = 0;
    kmd.ReadGpu(c.Heap().GpuAddress(), &read, sizeof read);
    EXPECT_EQ(read, pattern);

    Unmap(c.heap);
    EXPECT_EQ(kernel.CallCount(K::pfnUnlock2Cb), 0u);
    EXPECT_NE(c.Heap().Allocation().cpuAddress, 0u);
    Unmap(c.heap);
    EXPECT_EQ(kernel.CallCount(K::pfnUnlock2Cb), 1u);
    EXPECT_EQ(c.Heap().Allocation().cpuAddress, 0u);
    EXPECT_EQ(kmd.Allocation(c.Heap().Allocation().allocation)->lockCount, 0u);
    // An unmap too many changes nothing.
    Unmap(c.heap);
    EXPECT_EQ(kernel.CallCount(K::pfnUnlock2Cb), 1u);
    EXPECT_EQ(c.Heap().MapCount(), 0u);
    // The next map locks again.
    ASSERT_EQ(Map(c.heap, &first), S_OK);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 2u);
    DestroyCommitted(c);
    EXPECT_TRUE(Reported().empty());
}

// The runtime calls MapHeap and UnmapHeap unserialised: the count, the lock and the unlock of one heap
// stay together, so every map sees one address and the last unmap leaves the allocation unlocked.
TEST_F(HeapMapping, ManyThreadsMapAndUnmapOneHeap)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    void* held = nullptr;
    ASSERT_EQ(Map(c.heap, &held), S_OK);
    std::atomic<int> otherAddresses{0};
    std::atomic<int> failures{0};
    constexpr int kThreads = 8;
    constexpr int kRounds = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                void* data = nullptr;
                if (Map(c.heap, &data) != S_OK) {
                    ++failures;
                }
                otherAddresses += data != held ? 1 : 0;
                Unmap(c.heap);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(otherAddresses, 0) << "every map returns the address of the first";
    EXPECT_EQ(c.Heap().MapCount(), 1u);
    Unmap(c.heap);
    EXPECT_EQ(c.Heap().MapCount(), 0u);
    EXPECT_EQ(kmd.Allocation(c.Heap().Allocation().allocation)->lockCount, 0u);

    // The same from a count of 0 each round: the threads race for the first lock and the last unlock.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                void* data = nullptr;
                failures += Map(c.heap, &data) != S_OK ? 1 : 0;
                Unmap(c.heap);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(c.Heap().MapCount(), 0u);
    EXPECT_EQ(kmd.Allocation(c.Heap().Allocation().allocation)->lockCount, 0u);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), kernel.CallCount(K::pfnUnlock2Cb));
    DestroyCommitted(c);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(HeapMapping, ALockThatSucceedsWithoutAnAddressIsAnError)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    kernel.AnswerOnce(K::pfnLock2Cb, S_OK);   // answered without the driver: no address
    void* data = nullptr;
    EXPECT_EQ(Map(c.heap, &data), VANTO::kLockWithoutAddress);
    EXPECT_EQ(static_cast<std::uint32_t>(VANTO::kLockWithoutAddress), 0xC02625E4u);
    EXPECT_EQ(c.Heap().MapCount(), 0u);
    EXPECT_EQ(g_videoMaps, 0);
    DestroyCommitted(c);
}

TEST_F(HeapMapping, AFailedLockMovesTheAllocationToTheCpuVisibleSegmentWhenTheLayoutAllows)
{
    UseFakeLayouts();
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    layouts.Object(c.Heap().Layout()).Segment(3);
    kernel.AnswerOnce(K::pfnLock2Cb, E_FAIL);
    void* data = nullptr;
    ASSERT_EQ(Map(c.heap, &data), S_OK);
    EXPECT_NE(data, nullptr);
    ASSERT_EQ(kernel.CallCount(K::pfnUpdateAllocationPropertyCb), 1u);
    const auto update =
        kernel.Calls(K::pfnUpdateAllocationPropertyCb).front().BlockAs<ddi::D3DDDI_UPDATEALLOCPROPERTY>();
    EXPECT_EQ(update.hAllocation, c.Heap().Allocation().allocation);
    EXPECT_EQ(update.hPagingQueue, Dev().Memory().callbacks.pagingQueue.handle);
    EXPECT_EQ(update.SupportedSegmentSet, 4u);
    EXPECT_EQ(update.PreferredSegment, 3u);
    EXPECT_EQ(update.PropertyMaskValue, 6u);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 2u);
    Unmap(c.heap);

    // A move that has to wait for paging waits on the device's paging fence first.
    kernel.AnswerOnce(K::pfnLock2Cb, E_FAIL);
    kernel.AnswerOnce(K::pfnUpdateAllocationPropertyCb, E_PENDING);
    ASSERT_EQ(Map(c.heap, &data), S_OK);
    EXPECT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb), 1u);
    Unmap(c.heap);
    DestroyCommitted(c);
}

TEST_F(HeapMapping, ALayoutThatForbidsTheMoveKeepsTheLocksFailure)
{
    // A heap the CPU cannot reach carries flag word 2 bit 24, which forbids the move.
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 0);
    ASSERT_NE(c.Heap().Layout()->Flags(2) & 0x1000000, 0u);
    kernel.AnswerOnce(K::pfnLock2Cb, E_FAIL);
    void* data = nullptr;
    EXPECT_EQ(Map(c.heap, &data), E_FAIL);
    EXPECT_EQ(kernel.CallCount(K::pfnUpdateAllocationPropertyCb), 0u);
    // Any other failure is the lock's own.
    kernel.AnswerOnce(K::pfnLock2Cb, E_OUTOFMEMORY);
    EXPECT_EQ(Map(c.heap, &data), E_OUTOFMEMORY);
    DestroyCommitted(c);
}

TEST_F(HeapMapping, AFailedUnlockIsReportedThroughTheDevice)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    void* data = nullptr;
    ASSERT_EQ(Map(c.heap, &data), S_OK);
    kernel.AnswerOnce(K::pfnUnlock2Cb, E_INVALIDARG);
    Unmap(c.heap);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
    EXPECT_NE(c.Heap().Allocation().cpuAddress, 0u) << "kept after a failed unlock";
    DestroyCommitted(c);
}

TEST_F(HeapMapping, AnExtensionHeapMapsToItsMemoryWithoutCounting)
{
    Committed c;
    MakeCommitted(c, BufferDesc(0x8000000000000100ull), 0x10000, 2);
    void* data = nullptr;
    ASSERT_EQ(Map(c.heap, &data), S_OK);
    EXPECT_EQ(data, c.Heap().Extension()->Memory());
    EXPECT_EQ(c.Heap().MapCount(), 0u);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 0u);
    EXPECT_EQ(g_videoMaps, 0);
    // The unmap hands the record to the extension, not to the kernel: memory without one is refused.
    Unmap(c.heap);
    EXPECT_EQ(kernel.CallCount(K::pfnUnlock2Cb), 0u);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
    // A capability query is answered in place.
    auto* record = static_cast<std::uint8_t*>(data);
    const std::uint32_t size = 108;
    std::memcpy(record + 4, "DX12ORVXCAPSEXTNFUNC", 20);
    std::memcpy(record + 24, &size, 4);
    Unmap(c.heap);
    EXPECT_EQ(Reported().size(), 1u);
    std::uint32_t result = 0xFFFFFFFF;
    std::memcpy(&result, record + 28, 4);
    EXPECT_EQ(result, 0u);
    DestroyCommitted(c);
}

TEST_F(HeapMapping, BadHandlesAndPointers)
{
    void* data = nullptr;
    HandleMemory empty;
    EXPECT_EQ(Call<sh::MapHeap>(57, ddi::D3D12DDI_HHEAP{nullptr}, &data), E_INVALIDARG);
    EXPECT_EQ(Map(empty, &data), E_INVALIDARG);
    Committed c;
    MakeCommitted(c, BufferDesc(0x1000), 0x10000, 1);
    EXPECT_EQ(Map(c.heap, nullptr), E_INVALIDARG);
    Call<sh::UnmapHeap>(58, ddi::D3D12DDI_HHEAP{nullptr});
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
    DestroyCommitted(c);
}

}  // namespace
}  // namespace restest
