// New chunks through the layout client, the runtime's callbacks and the fake kernel driver.
#include "MemoryFixture.h"

#include "core/Exception.h"
#include "platform/ddi/QueryHeapArgs.h"
#include "resources/memory/QueryHeapMemory.h"

#include <cstring>

namespace {

namespace ddi = platform::ddi;
namespace K = ddi::KernelCallback;
using platform::runtime::CallbackCall;
using test::AddressRanges;
using namespace VANTO;

// Distance from the start of range 8 to the lowest address expected for state-window chunks.
constexpr std::uint64_t k16M = 0x1000000;

// Turns a thrown Exception into its HRESULT, with S_OK meaning that nothing was thrown. Exceptions
// of other types pass through and fail the test.
template <typename Fn>
HRESULT ThrownBy(Fn&& fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.Result();
    }
    return S_OK;
}

class GpuChunkTest : public test::MemoryFixture {
protected:
    // Returns the block of the latest map call. At least one such call must have been recorded,
    // because back() on an empty list is undefined.
    ddi::D3DDDI_MAPGPUVIRTUALADDRESS LastMap()
    {
        return kernel.Calls(K::pfnMapGpuVirtualAddressCb).back().BlockAs<ddi::D3DDDI_MAPGPUVIRTUALADDRESS>();
    }
};

TEST_F(GpuChunkTest, NewChunkIsTheLayoutsWholeAllocationAndIsReusedAsAnExactFit)
{
    // The third argument turns tracking on, which the TrackedCount checks below depend on.
    ChunkPool pool(&device, PoolWindow::None, true, nullptr);
    BufferChunk chunk = pool.CreateInternalBuffer(1);
    EXPECT_EQ(chunk.size, 4096u);   // the layout's allocation size, not the request
    ASSERT_NE(chunk.allocation, 0u);
    ASSERT_NE(chunk.layout, nullptr);
    ASSERT_NE(chunk.cpuAddress, 0u);
    const auto info = kmd.Allocation(chunk.allocation);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->resident);
    EXPECT_EQ(info->lockCount, 1u);
    EXPECT_EQ(info->gpuAddress, chunk.gpuAddress);
    EXPECT_EQ(info->privateData.size(), 2192u);
    EXPECT_EQ(pool.TrackedCount(), 1u);
    // Writing through the CPU address and reading the last byte through the GPU address shows that
    // both reach the same memory over its full 4096 bytes.
    std::memset(chunk.Cpu(), 0xC3, chunk.size);   // CPU-mapped, usable memory
    std::uint8_t readBack = 0;
    kmd.ReadGpu(chunk.gpuAddress + 4095, &readBack, 1);
    EXPECT_EQ(readBack, 0xC3);

    // Taken before the reuse, so that an unchanged count proves no second allocation was made.
    const std::size_t allocations = core.CallCount(ddi::CoreLayerCallback::Allocate);
    // Retire clears the holder's copy, so the checks after it compare with info, which was read
    // earlier.
    pool.Retire(chunk);
    // A retired chunk cannot be found until a rewind moves it to the free list; without this call
    // the next request would allocate again.
    pool.Rewind();
    BufferChunk again = pool.CreateInternalBuffer(4096);
    EXPECT_EQ(again.allocation, info->handle);   // the same chunk, mapping and CPU address kept
    EXPECT_EQ(again.gpuAddress, info->gpuAddress);
    EXPECT_EQ(core.CallCount(ddi::CoreLayerCallback::Allocate), allocations);
    EXPECT_EQ(pool.TrackedCount(), 1u);   // a reused chunk makes no new tracking entry

    pool.Retire(again);
    pool.Rewind();
    pool.Destroy();
    // The allocation served two requests but is destroyed once.
    EXPECT_EQ(DestroyCalls(), 1u);
}

TEST_F(GpuChunkTest, EachFlavourAsksForItsLayoutRangeProtectionResidencyAndMapping)
{
    // A row holds the pool's window and parameter word, followed by what the layout request and
    // the kernel calls must contain. In rows without a window the usage code equals the parameter;
    // windowed rows expect 42, 40, 36 or 41 instead.
    struct Case {
        ChunkFlavour flavour;
        PoolWindow window;
        std::uint32_t parameter;
        std::uint32_t usage, flags0, flags2, flags3, alignment;
        std::uint64_t minimum;
        bool relative;
        std::uint64_t protection;
        bool resident, cpu;
    };
    // Chunks without a window map from range 0, the first window from range 6, and the state
    // window 16 MB above the start of range 8.
    const std::uint64_t r0 = AddressRanges::kRange0, r6 = AddressRanges::kRange6, r8 = AddressRanges::kRange8;
    // Some columns move together. The two rows with flags2 0x1280004 are the ones never locked for
    // the CPU, and the three with flags3 0x880000 are the ones not made resident. When adding a
    // flavour, set these pairs consistently.
    const Case cases[] = {
        {ChunkFlavour::Chunk, PoolWindow::FirstRange, 2, 42, 0x40000000, 0x280004, 0x80000, 0, r6, true, 3, true, true},
        {ChunkFlavour::UnmappedChunk, PoolWindow::FirstRange, 0, 40, 0x40000000, 0x1280004, 0x80000, 0, r6, true, 1, true, false},
        {ChunkFlavour::QueryChunk, PoolWindow::None, 50, 50, 0x400000, 0x280004, 0x880000, 0, r0, false, 1, false, true},
        {ChunkFlavour::MetricsChunk, PoolWindow::None, 81, 81, 0x400200, 0x280004, 0x80000, 0, r0, false, 1, true, true},
        {ChunkFlavour::InternalBuffer, PoolWindow::None, 82, 82, 0x40000000, 0x280004, 0x80000, 0x40000, r0, false, 1, true, true},
        {ChunkFlavour::InstrumentationBuffer, PoolWindow::None, 21, 21, 0x40000000, 0x280004, 0x80000, 0, r0, false, 1, true, true},
        {ChunkFlavour::PipelineInternalBuffer, PoolWindow::None, 40, 40, 0x40000000, 0x1280004, 0x80000, 0, r0, false, 1, true, false},
        {ChunkFlavour::ViewHeapChunk, PoolWindow::None, 35, 35, 0x40000000, 0x280004, 0x880000, 0, r0, false, 1, false, true},
        {ChunkFlavour::DeviceInternalBuffer, PoolWindow::StateRange, 0, 36, 0x40000000, 0x280004, 0x80000, 0, r8 + k16M, true, 1, true, true},
        {ChunkFlavour::SamplerHeapChunk, PoolWindow::StateRange, 0, 36, 0x40000000, 0x280004, 0x880000, 0, r8 + k16M, true, 1, false, true},
        {ChunkFlavour::StateChunk, PoolWindow::StateRange, 0, 41, 0x40000000, 0x280004, 0x80000, 0, r8 + k16M, true, 1, true, true},
        {ChunkFlavour::StateChunk2, PoolWindow::StateRange, 0, 36, 0x40000000, 0x280004, 0x80000, 0, r8 + k16M, true, 1, true, true},
        {ChunkFlavour::DeviceBuffer, PoolWindow::None, 49, 49, 0x40000000, 0x280004, 0x80000, 0, r0, false, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flavour));
        ChunkPool pool(&device, c.window, false, nullptr, c.parameter, 0);
        // The fixture's call counts keep growing over the loop, so each row compares against the
        // values from just before its own Acquire.
        const std::size_t resident = Calls(K::pfnMakeResidentCb);
        const std::size_t locks = Calls(K::pfnLock2Cb);
        BufferChunk chunk = pool.Acquire(c.flavour, 3000);

        const LayoutRequest request = layouts.Requests().back();
        EXPECT_EQ(request.resourceType, 6u);
        EXPECT_EQ(request.formatCode, 0x145u);
        EXPECT_EQ(request.usageCode, c.usage);
        EXPECT_EQ(request.flags[0], c.flags0);
        EXPECT_EQ(request.flags[2], c.flags2);
        EXPECT_EQ(request.flags[3], c.flags3);
        EXPECT_EQ(request.baseAlignment, c.alignment);
        // The request goes to the layout unrounded; the 4096 seen in chunk.size further down comes
        // from the layout's answer.
        EXPECT_EQ(request.width, 3000u);
        EXPECT_EQ(request.height, 1u);
        // In this mode the layout gets no CPU memory to build on, unlike the page-backed chunks at
        // the end of the file.
        EXPECT_EQ(request.systemMemoryAddress, 0u);
        EXPECT_EQ(request.createSwitch, 0u);

        const auto map = LastMap();
        EXPECT_EQ(map.MinimumAddress, c.minimum);
        EXPECT_EQ(map.Protection, c.protection);
        EXPECT_EQ(map.SizeInPages, 1u);
        EXPECT_EQ(map.hPagingQueue, device.callbacks.pagingQueue.handle);
        // The fake driver knows the absolute address, which is needed because the chunk itself may
        // carry a window-relative one.
        const std::uint64_t absolute = kmd.Allocation(chunk.allocation)->gpuAddress;
        EXPECT_GE(absolute, c.minimum);
        // Chunks in a window store their distance from WindowBase, while the others store the full
        // address.
        EXPECT_EQ(chunk.gpuAddress, c.relative ? absolute - pool.WindowBase() : absolute);
        EXPECT_EQ(Calls(K::pfnMakeResidentCb) - resident, c.resident ? 1u : 0u);
        EXPECT_EQ(Calls(K::pfnLock2Cb) - locks, c.cpu ? 1u : 0u);
        EXPECT_EQ(chunk.cpuAddress != 0, c.cpu);
        EXPECT_EQ(chunk.size, 4096u);
        // The release member has to match the flavour that was acquired, and ReleaseOf supplies
        // that pairing.
        pool.Release(ChunkPool::ReleaseOf(c.flavour), chunk, true);
    }
}

TEST_F(GpuChunkTest, LayoutsWith64KPagesMapInRangeOne)
{
    layouts.uses64KPages = true;
    ChunkPool pool(&device, PoolWindow::None, false, nullptr, 35, 0);
    BufferChunk chunk = pool.AcquireViewHeapChunk(100);
    // With 4 KB pages a view heap chunk starts in range 0, as in the table above; the larger page
    // size moves it to range 1.
    EXPECT_EQ(LastMap().MinimumAddress, AddressRanges::kRange1);
    EXPECT_EQ(LastMap().MaximumAddress, AddressRanges::kRange1 + AddressRanges::kSpan);
    EXPECT_EQ(chunk.size, 0x10000u);   // rounded to the 64 KB page
    // The map call counts 4 KB pages even here: 0x10000 / 4096 = 16.
    EXPECT_EQ(LastMap().SizeInPages, 16u);
    pool.ReleaseBufferChunk(chunk, true);
}

TEST_F(GpuChunkTest, PendingResidencyWaitsExactlyOnceOnThePagingFenceAndItsValue)
{
    kmd.SetResidencyPending(true);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> waits;
    // Records the first object and value of each wait, then passes the call on so that the fake
    // driver still carries it out.
    kernel.SetHandler(K::pfnWaitForSynchronizationObjectFromCpuCb, [&](const CallbackCall& call) {
        const auto& block = *call.Block<ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU>();
        waits.emplace_back(block.ObjectHandleArray[0], block.FenceValueArray[0]);
        return kmd.WaitFromCpu(block);
    });
    std::uint64_t answered = 0;
    // The fence value is an output of the call, so it is read from the block after the fake driver
    // has answered.
    kernel.SetHandler(K::pfnMakeResidentCb, [&](const CallbackCall& call) {
        const HRESULT hr = kmd.MakeResident(*call.Block<ddi::D3DDDI_MAKERESIDENT>());
        answered = call.Block<ddi::D3DDDI_MAKERESIDENT>()->PagingFenceValue;
        return hr;
    });

    ChunkPool pool(&device, PoolWindow::FirstRange, false, nullptr);
    BufferChunk chunk = pool.AcquireChunk(64);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].first, device.callbacks.pagingQueue.fenceObject);
    // Rules out a zero value, with which the two comparisons below could match without any fence
    // having been issued.
    EXPECT_NE(answered, 0u);
    EXPECT_EQ(waits[0].second, answered);
    // The chunk keeps the fence value it waited for.
    EXPECT_EQ(chunk.pagingFence, answered);
    pool.ReleaseChunk(chunk, true);
}

TEST_F(GpuChunkTest, EveryFailureIsOutOfMemoryAndLeavesNothingBehind)
{
    // The first five stages follow the course of an acquisition, so each leaves more to undo than
    // the one before. The last one is an answer that succeeds but is too small.
    enum class Fail { Layout, Allocate, Map, Residency, Lock, SmallLayout };
    for (Fail fail : {Fail::Layout, Fail::Allocate, Fail::Map, Fail::Residency, Fail::Lock, Fail::SmallLayout}) {
        SCOPED_TRACE(static_cast<int>(fail));
        switch (fail) {
        case Fail::Layout:
            layouts.failNext = true;
            break;
        case Fail::Allocate:
            // The failing answer is given once, so cleanup and the following rounds run against
            // working callbacks.
            core.AnswerOnce(ddi::CoreLayerCallback::Allocate, E_OUTOFMEMORY);
            break;
        case Fail::Map:
            kernel.AnswerOnce(K::pfnMapGpuVirtualAddressCb, E_INVALIDARG);
            break;
        case Fail::Residency:
            kernel.AnswerOnce(K::pfnMakeResidentCb, E_FAIL);
            break;
        case Fail::Lock:
            kernel.AnswerOnce(K::pfnLock2Cb, E_FAIL);
            break;
        case Fail::SmallLayout:
            layouts.sizeAdjust = -4096;   // a library answering less than was asked for
            break;
        }
        ChunkPool pool(&device, PoolWindow::FirstRange, true, nullptr);
        // The injected codes differ, E_INVALIDARG and E_FAIL among them, but the caller sees the
        // same result for all of them.
        EXPECT_EQ(ThrownBy([&] { pool.AcquireChunk(4096); }), E_OUTOFMEMORY);
        // Unlike the one-time answers, this adjustment stays in force until reset.
        layouts.sizeAdjust = 0;
        // The allocation, its layout and the pool's tracking entry are checked separately, since
        // each is undone on its own.
        EXPECT_EQ(kmd.Live().allocations, 0u);
        EXPECT_EQ(layouts.Live(), 0u);
        EXPECT_EQ(pool.TrackedCount(), 0u);
    }
}

TEST_F(GpuChunkTest, PriorityComesFromTheFlavoursPriorityWord)
{
    // The pool is given both a parameter and a priority word, and the flavour decides which of
    // them counts. The override column tells whether the allocation must carry the flag for an
    // explicit priority.
    struct Case {
        ChunkFlavour flavour;
        std::uint32_t parameter, priority;
        std::uint32_t expected;
        bool override;
    };
    // Chunk takes its class from the parameter, so the first row's priority of 3 has no effect.
    // InternalBuffer and DeviceBuffer use the priority word. An unknown class such as 9 falls to
    // 0xA0000000 for Chunk but to 0x78000000 for DeviceBuffer, and class 0 sets no override.
    const Case cases[] = {
        {ChunkFlavour::Chunk, 0, 3, 0xA0000000, false},      // the parameter word is the priority class
        {ChunkFlavour::Chunk, 1, 0, 0x50000000, true},
        {ChunkFlavour::Chunk, 2, 0, 0x78000000, true},
        {ChunkFlavour::Chunk, 3, 0, 0xA0000000, true},
        {ChunkFlavour::Chunk, 9, 0, 0xA0000000, true},
        {ChunkFlavour::InternalBuffer, 21, 1, 0x50000000, true},
        {ChunkFlavour::InternalBuffer, 21, 0, 0xA0000000, false},
        {ChunkFlavour::QueryChunk, 50, 2, 0xA0000000, false},   // asks for none
        {ChunkFlavour::DeviceBuffer, 21, 0, 0x78000000, false},
        {ChunkFlavour::DeviceBuffer, 21, 1, 0x50000000, true},
        {ChunkFlavour::DeviceBuffer, 21, 2, 0x78000000, true},
        {ChunkFlavour::DeviceBuffer, 21, 3, 0xA0000000, true},
        {ChunkFlavour::DeviceBuffer, 21, 9, 0x78000000, true},
    };
    for (const Case& c : cases) {
        ChunkPool pool(&device, PoolWindow::FirstRange, false, nullptr, c.parameter, c.priority);
        BufferChunk chunk = pool.Acquire(c.flavour, 4096);
        const auto info = kmd.Allocation(chunk.allocation);
        EXPECT_EQ(info->priority, c.expected) << static_cast<int>(c.flavour) << " " << c.parameter << "/" << c.priority;
        // Checked apart from the value because 0xA0000000 and 0x78000000 occur both with and
        // without the flag.
        EXPECT_EQ((info->flags & ddi::kAllocationFlagOverridePriority) != 0, c.override);
        pool.Release(ChunkPool::ReleaseOf(c.flavour), chunk, true);
    }
}

TEST_F(GpuChunkTest, DestroyingAPoolDestroysEachAllocationExactlyOnce)
{
    ChunkPool pool(&device, PoolWindow::FirstRange, true, nullptr);
    std::vector<BufferChunk> chunks;
    // Nothing is retired during this loop, so the repeated 4096 cannot be served by reuse and
    // three separate allocations exist.
    for (std::uint32_t size : {4096u, 8192u, 4096u}) {
        chunks.push_back(pool.AcquireChunk(size));
    }
    // A copy of the third record stands for a holder that outlives the pool's cleanup.
    BufferChunk held = chunks[2];
    pool.Retire(chunks[0]);
    pool.Retire(chunks[1]);
    pool.Rewind();
    pool.ReleaseAllChunks();
    EXPECT_EQ(DestroyCalls(), 2u);   // a chunk still held is its holder's to release
    // These chunks are mapped for the CPU, so each of the two released ones is unlocked as well as
    // destroyed.
    EXPECT_EQ(Calls(K::pfnUnlock2Cb), 2u);
    // The entry of the held chunk is dropped too, although its allocation is still alive, as the
    // next check shows.
    EXPECT_EQ(pool.TrackedCount(), 0u);
    EXPECT_EQ(kmd.Live().allocations, 1u);
    // A second pass finds nothing left to release, which guards against destroying an allocation
    // twice.
    pool.ReleaseAllChunks();
    EXPECT_EQ(DestroyCalls(), 2u);
    // Releasing works for a chunk the pool has already forgotten; tracking is not a condition for
    // it.
    pool.ReleaseChunk(held, true);
    EXPECT_EQ(DestroyCalls(), 3u);
    EXPECT_EQ(layouts.Destroyed(), 3u);
}

TEST_F(GpuChunkTest, GpuOnlyPoolDestructionLeavesLocksToTheKernel)
{
    ChunkPool pool(&device, PoolWindow::None, false, nullptr, 50, 0);
    BufferChunk a = pool.AcquireQueryChunk(64);
    // The first chunk is still held, so this one gets an allocation of its own.
    BufferChunk b = pool.AcquireQueryChunk(64);
    pool.Retire(a);
    pool.Retire(b);
    pool.Destroy();   // rewinds first, so retired chunks go too
    EXPECT_EQ(DestroyCalls(), 2u);
    // Query chunks are locked when they are made, yet Destroy issues no unlock here, whereas
    // ReleaseAllChunks in the test above unlocked both of its chunks.
    EXPECT_EQ(Calls(K::pfnUnlock2Cb), 0u);
}

TEST_F(GpuChunkTest, ChunkBuffersTakeTheirFlavoursLimit)
{
    struct Case {
        ChunkFlavour flavour;
        std::uint32_t size, cap, limit;
    };
    // InternalBuffer is limited to 0x10000 even though 0x20000 was asked for. The sampler row
    // passes its own cap of 0x1000, which is below its size. The two remaining rows may use their
    // whole size.
    const Case cases[] = {
        {ChunkFlavour::InternalBuffer, 0x20000, ChunkBuffer::kNoLimit, 0x10000},
        {ChunkFlavour::DeviceInternalBuffer, 0x20000, ChunkBuffer::kNoLimit, 0x20000},
        {ChunkFlavour::StateChunk, 0x20000, ChunkBuffer::kNoLimit, 0x20000},
        {ChunkFlavour::SamplerHeapChunk, 0x3000, 0x1000, 0x1000},
    };
    ChunkPool pool(&device, PoolWindow::StateRange, true, nullptr);
    for (const Case& c : cases) {
        ChunkBuffer buffer(pool, c.flavour, c.size, 5, c.cap);
        // Capacity stays at the requested size; a lower limit does not shrink it.
        EXPECT_EQ(buffer.Capacity(), c.size);
        EXPECT_EQ(buffer.Limit(), c.limit);
        EXPECT_EQ(buffer.WriteOffset(), 0u);
        EXPECT_EQ(buffer.CpuAddress(), buffer.Chunk().cpuAddress);
        EXPECT_EQ(buffer.ReleaseKind(), ChunkPool::ReleaseOf(c.flavour));
        // Gives the chunk back for good, so the tracked count after the loop must be zero.
        buffer.Release();
    }
    EXPECT_EQ(pool.TrackedCount(), 0u);
}

TEST_F(GpuChunkTest, QueryHeapMemoryIsSizedByTypeAndCount)
{
    struct Case {
        std::uint32_t type, count, bytes;
    };
    // An entry takes 16 bytes for type 0, 8 for type 1, 192 for type 2 and 240 for type 7: two of
    // type 7 give 480. Types 6 and 8 need no memory, whatever the count.
    const Case cases[] = {{1, 100, 800}, {0, 3, 48}, {2, 1, 192}, {7, 2, 480}, {6, 10, 0}, {8, 10, 0}};
    for (const Case& c : cases) {
        QueryHeapMemory memory(&device, &device.callbacks);
        const ddi::D3D12DDIARG_CREATE_QUERY_HEAP args{c.type, c.count, 1};
        memory.Allocate(&args);
        EXPECT_EQ(memory.type, c.type);
        EXPECT_EQ(memory.count, c.count);
        if (c.bytes == 0) {
            // Type and count are recorded even when no chunk is acquired, so an empty chunk is a
            // valid outcome and not an error.
            EXPECT_TRUE(memory.chunk.Empty());
        } else {
            // The layout is asked for the exact byte count; rounding shows up only in the size of
            // the chunk.
            EXPECT_EQ(layouts.Requests().back().width, c.bytes);
            EXPECT_EQ(layouts.Requests().back().usageCode, 50u);
            EXPECT_GE(memory.chunk.size, c.bytes);
        }
    }
    QueryHeapMemory memory(&device, &device.callbacks);
    EXPECT_EQ(ThrownBy([&] { memory.Allocate(nullptr); }), E_INVALIDARG);
    const ddi::D3D12DDIARG_CREATE_QUERY_HEAP huge{7, 0x2000000, 1};
    EXPECT_EQ(ThrownBy([&] { memory.Allocate(&huge); }), E_OUTOFMEMORY);   // 240 x 32 M overflows a size
}

// ---- CPU-page mode ----

class CpuPageChunkTest : public test::MemoryFixture {
protected:
    // The mode is fixed when the fixture is built, and the tests below rely on the device's page
    // pools that go with it.
    CpuPageChunkTest() : test::MemoryFixture(MemoryMode::CpuPage) {}
};

TEST_F(CpuPageChunkTest, ChunksLiveInTheirPagePoolsAndTheCpuAddressIsTheGpuAddress)
{
    struct Case {
        ChunkFlavour flavour;
        PoolWindow window;
        VirtualPagePool* pages;
        unsigned kind;
    };
    // The first window draws on the one-kind pool and the state window on the two-kind pool.
    // There, StateChunk and DeviceInternalBuffer use kind 1 and StateChunk2 uses kind 0.
    const Case cases[] = {
        {ChunkFlavour::Chunk, PoolWindow::FirstRange, device.oneKindPagePool.get(), 0},
        {ChunkFlavour::UnmappedChunk, PoolWindow::FirstRange, device.oneKindPagePool.get(), 0},
        {ChunkFlavour::StateChunk, PoolWindow::StateRange, device.twoKindPagePool.get(), 1},
        {ChunkFlavour::StateChunk2, PoolWindow::StateRange, device.twoKindPagePool.get(), 0},
        {ChunkFlavour::DeviceInternalBuffer, PoolWindow::StateRange, device.twoKindPagePool.get(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flavour));
        ChunkPool pool(&device, c.window, false, nullptr);
        const std::uint32_t base = c.pages->Base();
        // The 32-bit base is sign-extended to 64 bits: 0x80000000 would become 0xFFFFFFFF80000000.
        // A plain widening would give a different address for bases in the upper half.
        EXPECT_EQ(pool.WindowBase(), static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(base))));
        EXPECT_EQ(pool.WindowSize(), VirtualPagePool::kTotal);
        const std::uint32_t freeBefore = c.pages->FreeSize(c.kind);
        BufferChunk chunk = pool.Acquire(c.flavour, 100);

        const LayoutRequest request = layouts.Requests().back();
        EXPECT_EQ(request.flags[2] & 0x20, 0x20u);
        // The 100 bytes are rounded up to a whole page before the layout is asked, because the
        // memory behind the chunk comes in pages.
        EXPECT_EQ(request.width, 4096u);
        EXPECT_EQ(request.systemMemorySize, 4096u);
        // The layout is built on the very pages taken from the pool, so the address it receives is
        // the chunk's CPU address.
        EXPECT_EQ(static_cast<std::uint32_t>(request.systemMemoryAddress), chunk.cpuAddress);
        EXPECT_EQ(c.pages->FreeSize(c.kind), freeBefore - 4096);
        const auto blocks = c.pages->Blocks(c.kind);
        EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const VirtualPagePool::Block& b) {
            return !b.free && b.address == chunk.cpuAddress;
        }));
        // CPU and GPU addresses differ just by the window's base, so the subtraction yields the
        // offset.
        EXPECT_EQ(chunk.gpuAddress, std::uint64_t{chunk.cpuAddress - base});   // relative to the window
        std::memset(chunk.Cpu(), 0x3C, 4096);
        EXPECT_EQ(chunk.Cpu()[4095], std::byte{0x3C});
        pool.Release(ChunkPool::ReleaseOf(c.flavour), chunk, true);
        // Release must hand the page back to the same kind it was taken from.
        EXPECT_EQ(c.pages->FreeSize(c.kind), freeBefore);
    }
    // The GPU address follows from the page's own address, so no mapping call is needed for any of
    // these chunks.
    EXPECT_EQ(Calls(K::pfnMapGpuVirtualAddressCb), 0u);
}

TEST_F(CpuPageChunkTest, BuffersWithoutPagesLockForTheirAddress)
{
    // A pool without a window takes nothing from the page pools, even in this mode.
    ChunkPool pool(&device, PoolWindow::None, false, nullptr, 21, 0);
    BufferChunk chunk = pool.AcquireBufferChunk(100);
    // The exact value lacks the 0x20 bit that page-backed requests carry.
    EXPECT_EQ(layouts.Requests().back().flags[2], 0x280004u);
    ASSERT_NE(chunk.cpuAddress, 0u);
    // With no window to be relative to, the GPU address is the full CPU address, sign-extended
    // from 32 bits.
    EXPECT_EQ(chunk.gpuAddress,
              static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(chunk.cpuAddress))));
    EXPECT_EQ(device.oneKindPagePool->FreeSize(0), VirtualPagePool::kTotal);
    pool.ReleaseBufferChunk(chunk, true);
}

TEST_F(CpuPageChunkTest, PagesTakenBeforeAFailureGoBack)
{
    ChunkPool pool(&device, PoolWindow::FirstRange, false, nullptr);
    // The two rounds fail on either side of the point where the lock takes charge of the pages, so
    // both cleanup paths are exercised.
    for (int fail = 0; fail < 2; ++fail) {
        if (fail == 0) {
            core.AnswerOnce(ddi::CoreLayerCallback::Allocate, E_OUTOFMEMORY);   // before the lock learns the pages
        } else {
            kernel.AnswerOnce(K::pfnMakeResidentCb, E_FAIL);   // after it
        }
        EXPECT_EQ(ThrownBy([&] { pool.AcquireChunk(4096); }), E_OUTOFMEMORY);
        EXPECT_EQ(device.oneKindPagePool->FreeSize(0), VirtualPagePool::kTotal) << fail;
        // A single block means the returned pages were merged with their neighbours; leftover
        // fragments would show as more blocks even with the full size free.
        EXPECT_EQ(device.oneKindPagePool->Blocks(0).size(), 1u);
    }
}

TEST_F(CpuPageChunkTest, ExhaustedPagePoolIsOutOfMemory)
{
    ChunkPool pool(&device, PoolWindow::StateRange, false, nullptr);
    // Kind 0 of the two-kind pool is 8 MB: a 9 MB state chunk of that kind cannot be served.
    EXPECT_EQ(ThrownBy([&] { pool.AcquireStateChunk2(9 * 1024 * 1024); }), E_OUTOFMEMORY);
    // Pages are taken before the layout is asked, so running out of them leaves no request and
    // nothing to undo.
    EXPECT_EQ(layouts.Requests().size(), 0u);
}

}  // namespace
