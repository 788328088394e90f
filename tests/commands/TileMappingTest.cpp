// UpdateTileMappings and CopyTileMappings (queue slots 3 and 4) against the layout stand-in, which
// records what it is handed and stages the page entries a test scripts through the driver's callback:
// the range rule, sets flushed at 1024 entries with the page-table fence, a failed operation reported
// once, the adapter's escape and GPU page-table modes, and the auxiliary tile pool made once.
#include "TransferFixture.h"

#include "commands/CommandQueue.h"
#include "commands/TileMappings.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/AdapterInfo.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/kernel/Module.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"
#include "resources/Heap.h"
#include "resources/ResourceInfo.h"

#include <array>
#include <thread>

namespace {

using namespace VANTO;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
namespace layout = platform::siblings::layout;
namespace K = pd::KernelCallback;
namespace Core = pd::CoreLayerCallback;

class TileMappings : public test::TransferOperations {
protected:
    void SetUp() override
    {
        TransferOperations::SetUp();
        module = platform::LoadModule("ztdlmx32.dll");
        ASSERT_NE(module, nullptr);
        script = reinterpret_cast<layout::ScriptTileMappingsFn>(platform::GetProcAddress(module, layout::kScriptTileMappingsEntry));
        readLog = reinterpret_cast<layout::TileMappingLogFn>(platform::GetProcAddress(module, layout::kTileMappingLogEntry));
        ASSERT_NE(script, nullptr);
        ASSERT_NE(readLog, nullptr);
        Script({});
    }
    void TearDown() override
    {
        Script({});
        TransferOperations::TearDown();
    }
    void Script(const layout::TileMappingScript& s) { script(&s); }
    layout::TileMappingLog Log() const
    {
        layout::TileMappingLog log;
        readLog(&log);
        return log;
    }

    void Update(Queue& queue, TestResource* resource, std::uint32_t rangeCount, const std::uint32_t* tileCounts)
    {
        const pd::D3D12_TILED_RESOURCE_COORDINATE start{0, 0, 0, 0};
        const pd::D3D12_TILE_REGION_SIZE size{1, 0, 0, 0, 0};
        const std::uint32_t flags[2] = {0, 0};
        const std::uint32_t offsets[2] = {0, 1};
        Slot<sh::UpdateTileMappings>(queueTable, 3)(queue.Handle(),
                                                    resource != nullptr ? resource->Handle() : pd::D3D12DDI_HRESOURCE{nullptr},
                                                    1, &start, &size, {nullptr}, rangeCount, flags, offsets, tileCounts, 0);
    }
    std::vector<HRESULT> DeviceReports()
    {
        std::vector<HRESULT> reports;
        for (const auto& call : core.Calls(Core::pfnSetErrorCb)) {
            reports.push_back(HRESULT(call.args.at(1)));
        }
        return reports;
    }

    platform::ModuleHandle module = nullptr;
    layout::ScriptTileMappingsFn script = nullptr;
    layout::TileMappingLogFn readLog = nullptr;
};

// More than one range without tile counts is refused; one range without them proceeds, and so does a
// null heap. A null resource is refused too. Errors go to the device's error callback.
TEST_F(TileMappings, TheRangeRuleAndNullHandles)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    core.ClearCalls();
    Update(queue, &tiled, 2, nullptr);
    EXPECT_EQ(DeviceReports(), std::vector<HRESULT>{E_INVALIDARG});
    EXPECT_EQ(Log().updates, 0);

    Update(queue, &tiled, 1, nullptr);
    EXPECT_EQ(DeviceReports().size(), 1u);
    const layout::TileMappingLog log = Log();
    EXPECT_EQ(log.updates, 1);
    EXPECT_EQ(log.regionCount, 1u);
    EXPECT_EQ(log.rangeCount, 1u);
    EXPECT_EQ(log.heapAllocation, 0u);

    Update(queue, nullptr, 1, nullptr);
    EXPECT_EQ(DeviceReports(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG}));
}

// 1030 staged entries: the callback flushes the full set of 1024 through the library, the rest goes at
// the end. Each flush signals the page-table fence from the staging context, stamps the set with the
// fence value (raised by one) and waits for the fence on the GPU (raising it once more).
TEST_F(TileMappings, FullSetsFlushThroughTheLibraryWithThePageTableFence)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    const std::uint64_t fenceBefore = queue.object->PageTableFence().value;
    const std::size_t signals = kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb);
    const std::size_t waits = kernel.CallCount(K::pfnWaitForSynchronizationObjectFromGpuCb);
    core.ClearCalls();
    Script({.stagedEntries = 1030});
    const std::uint32_t counts[1] = {1030};
    Update(queue, &tiled, 1, counts);
    EXPECT_TRUE(DeviceReports().empty());
    const layout::TileMappingLog log = Log();
    ASSERT_EQ(log.pageTableUpdates, 2);
    EXPECT_EQ(log.update[0].count, 1024u);
    EXPECT_EQ(log.update[1].count, 6u);
    EXPECT_EQ(log.update[0].fenceObject, queue.object->PageTableFence().handle);
    EXPECT_EQ(log.update[0].fenceValue, fenceBefore);
    EXPECT_EQ(log.update[1].fenceValue, fenceBefore + 2);
    EXPECT_EQ(log.update[0].firstAddress, 65536u);              // the first entry staged
    EXPECT_EQ(log.update[1].firstAddress, 1025u * 65536u);      // the first after the flush
    EXPECT_EQ(queue.object->PageTableFence().value, fenceBefore + 4);
    EXPECT_EQ(kernel.CallCount(K::pfnSignalSynchronizationObjectFromGpu2Cb), signals + 2);
    EXPECT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromGpuCb), waits + 2);
}

// With the adapter's page-table capability (and settings word 40 bit 25 clear) the library stamps the
// fence itself: no value in the header, no wait, the fence stays.
TEST_F(TileMappings, WithThePageTableCapabilityTheDriverStampsNoFence)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    Adapter().Switches().pageTableCapability = true;
    const std::uint64_t fenceBefore = queue.object->PageTableFence().value;
    const std::size_t waits = kernel.CallCount(K::pfnWaitForSynchronizationObjectFromGpuCb);
    Script({.stagedEntries = 3});
    Update(queue, &tiled, 1, nullptr);
    Adapter().Switches().pageTableCapability = false;
    const layout::TileMappingLog log = Log();
    ASSERT_EQ(log.pageTableUpdates, 1);
    EXPECT_EQ(log.update[0].count, 3u);
    EXPECT_EQ(log.update[0].fenceValue, 0u);
    EXPECT_EQ(queue.object->PageTableFence().value, fenceBefore);
    EXPECT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromGpuCb), waits);
}

// A failed operation is reported once, as E_FAIL: what it staged is dropped, not flushed, and the
// drop's E_OUTOFMEMORY is not reported on top. A failing flush inside the callback fails the
// operation in the same way.
TEST_F(TileMappings, AFailedOperationIsReportedOnceAndItsEntriesDropped)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    core.ClearCalls();
    Script({.stagedEntries = 5, .result = 1});
    Update(queue, &tiled, 1, nullptr);
    EXPECT_EQ(DeviceReports(), std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(Log().pageTableUpdates, 0);

    core.ClearCalls();
    Script({.stagedEntries = 1100, .pageTableResult = E_OUTOFMEMORY});
    Update(queue, &tiled, 1, nullptr);
    EXPECT_EQ(DeviceReports(), std::vector<HRESULT>{E_FAIL});
    const layout::TileMappingLog log = Log();
    EXPECT_EQ(log.pageTableUpdates, 1);
    EXPECT_EQ(log.lastCallbackResult, E_OUTOFMEMORY);
}

// In the adapter's escape mode the library's requests go to the kernel as escapes and nothing is staged.
TEST_F(TileMappings, InEscapeModeRequestsGoToTheKernel)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    const std::uint32_t offset = pd::AdapterRecordField::AddressingWord;
    const std::uint32_t saved = Adapter().Record().U32(offset);
    Adapter().Record().SetU32(offset, (saved & ~3u) | 1u);
    const std::size_t escapes = kmd.Escapes().size();
    Script({.stagedEntries = 4});
    Update(queue, &tiled, 1, nullptr);
    Adapter().Record().SetU32(offset, saved);
    EXPECT_EQ(kmd.Escapes().size(), escapes + 4);
    EXPECT_EQ(Log().pageTableUpdates, 0);
}

// With the GPU page-table switch the mapping work goes through the queue's internal batch, which is
// submitted afterwards.
TEST_F(TileMappings, GpuPageTablesSubmitTheInternalBatch)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    const std::size_t before = Submissions().size();
    Update(queue, &tiled, 1, nullptr);
    EXPECT_EQ(Submissions().size(), before);
    Adapter().Switches().gpuPageTables = true;
    Update(queue, &tiled, 1, nullptr);
    Adapter().Switches().gpuPageTables = false;
    EXPECT_EQ(Submissions().size(), before + 1);
}

// CopyTileMappings hands both layouts and the flags over; null handles are refused.
TEST_F(TileMappings, CopyTileMappingsNamesBothResources)
{
    TestResource& a = MakeResource(Texture(28, 1, 256, 256));
    TestResource& b = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    core.ClearCalls();
    const pd::D3D12_TILED_RESOURCE_COORDINATE start{0, 0, 0, 0};
    const pd::D3D12_TILE_REGION_SIZE size{1, 0, 0, 0, 0};
    Script({.stagedEntries = 2});
    Slot<sh::CopyTileMappings>(queueTable, 4)(queue.Handle(), a.Handle(), &start, b.Handle(), &start, &size, 1);
    layout::TileMappingLog log = Log();
    EXPECT_EQ(log.copies, 1);
    EXPECT_EQ(log.copyFlags, 1u);
    EXPECT_TRUE(log.copyHadBothLayouts);
    EXPECT_EQ(log.pageTableUpdates, 1);
    Slot<sh::CopyTileMappings>(queueTable, 4)(queue.Handle(), a.Handle(), &start, {nullptr}, &start, &size, 1);
    EXPECT_EQ(DeviceReports(), std::vector<HRESULT>{E_INVALIDARG});
    EXPECT_EQ(Log().copies, 1);
}

// A region leaving its resource's tiles is refused through the device's error callback before the
// library sees the request or an auxiliary tile pool is made; valid mappings go on.
TEST_F(TileMappings, RegionsLeavingTheirResourcesAreRefusedBeforeTheLibrarySeesThem)
{
    // 2 x 2 tiles in one subresource; a render target, so a first update would make its tile pool.
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));
    TestResource& other = MakeResource(Texture(28, 1, 256, 256));
    Queue& queue = MakeQueue();
    core.ClearCalls();
    const pd::D3D12_TILED_RESOURCE_COORDINATE origin{0, 0, 0, 0};
    const pd::D3D12_TILE_REGION_SIZE one{1, 0, 0, 0, 0};
    const std::uint32_t rangeFlags[1] = {0};
    const std::uint32_t heapOffsets[1] = {0};
    auto update = [&](const pd::D3D12_TILED_RESOURCE_COORDINATE& start, const pd::D3D12_TILE_REGION_SIZE& size) {
        Slot<sh::UpdateTileMappings>(queueTable, 3)(queue.Handle(), tiled.Handle(), 1, &start, &size, {nullptr}, 1,
                                                    rangeFlags, heapOffsets, nullptr, 0);
    };
    auto copy = [&](const void* dstStart, const void* srcStart, const void* size) {
        Slot<sh::CopyTileMappings>(queueTable, 4)(queue.Handle(), tiled.Handle(), dstStart, other.Handle(), srcStart,
                                                  size, 0);
    };
    struct Case {
        const char* what;
        pd::D3D12_TILED_RESOURCE_COORDINATE start;
        pd::D3D12_TILE_REGION_SIZE size;
    };
    const Case cases[] = {
        {"a box of 10^6 tiles", origin, {0, 1, 1000, 1000, 1}},
        {"a box past the columns", {1, 0, 0, 0}, {0, 1, 2, 1, 1}},
        {"a run of five tiles", origin, {5, 0, 0, 0, 0}},
        {"a start past the tiles", {2, 0, 0, 0}, one},
        {"a subresource the texture lacks", {0, 0, 0, 1}, one},
    };
    std::vector<HRESULT> expected;
    for (const Case& c : cases) {
        update(c.start, c.size);
        copy(&c.start, &origin, &c.size);
        copy(&origin, &c.start, &c.size);
        expected.insert(expected.end(), 3, E_INVALIDARG);
        EXPECT_EQ(DeviceReports(), expected) << c.what;
    }
    copy(nullptr, &origin, &one);
    copy(&origin, &origin, nullptr);
    expected.insert(expected.end(), 2, E_INVALIDARG);
    EXPECT_EQ(DeviceReports(), expected) << "a copy without its start or size";
    layout::TileMappingLog log = Log();
    EXPECT_EQ(log.updates, 0);
    EXPECT_EQ(log.copies, 0);
    EXPECT_EQ(tiled.Object().PageTableHeap(), nullptr) << "no pool for a refused update";

    const pd::D3D12_TILE_REGION_SIZE everyTile{0, 1, 2, 2, 1};
    update({1, 1, 0, 0}, one);
    update(origin, {4, 0, 0, 0, 0});
    copy(&origin, &origin, &everyTile);
    EXPECT_EQ(DeviceReports(), expected);
    log = Log();
    EXPECT_EQ(log.updates, 2);
    EXPECT_EQ(log.copies, 1);
}

// A range that maps tiles of the heap lies inside the heap's tiles, from its start offset as many tiles
// as it maps (one when it reuses a tile, all the regions' tiles when it comes without counts); null and
// skipped ranges map none. Refused through the device's error callback before the library sees it or a
// tile pool is made.
TEST_F(TileMappings, RangesLeavingTheirHeapAreRefusedBeforeTheLibrarySeesThem)
{
    TestResource& tiled = MakeResource(Texture(28, 1, 256, 256));   // 2 x 2 tiles
    Queue& queue = MakeQueue();
    // A heap of four tiles, alone.
    alignas(16) std::array<std::uint8_t, 1280> heapMemory{};
    const pd::D3D12DDI_HHEAP heap{heapMemory.data()};
    pd::D3D12DDIARG_CREATEHEAP_0001 heapDesc{};
    heapDesc.ByteSize = 4 * 65536;
    ASSERT_EQ(reinterpret_cast<pd::Pfn<sh::CreateHeapAndResource>>(deviceCore.at(60))(
                  DeviceHandle(), &heapDesc, heap, {nullptr}, nullptr, nullptr, {nullptr}, {nullptr}),
              S_OK);
    core.ClearCalls();
    namespace Flag = pd::TileRangeFlag;
    const pd::D3D12_TILED_RESOURCE_COORDINATE origin{0, 0, 0, 0};
    const pd::D3D12_TILE_REGION_SIZE everyTile{0, 1, 2, 2, 1};
    struct Range {
        std::uint32_t flags;
        std::uint32_t offset;
        std::uint32_t tiles;
    };
    auto update = [&](std::vector<Range> ranges, bool counted) {
        std::vector<std::uint32_t> flags, offsets, tiles;
        for (const Range& r : ranges) {
            flags.push_back(r.flags);
            offsets.push_back(r.offset);
            tiles.push_back(r.tiles);
        }
        Slot<sh::UpdateTileMappings>(queueTable, 3)(queue.Handle(), tiled.Handle(), 1, &origin, &everyTile, heap,
                                                    static_cast<std::uint32_t>(ranges.size()), flags.data(),
                                                    offsets.data(), counted ? tiles.data() : nullptr, 0);
    };
    const struct {
        const char* what;
        std::vector<Range> ranges;
        bool counted;
    } cases[] = {
        {"four tiles from tile 1 of 4", {{Flag::None, 1, 4}}, true},
        {"a start past the heap", {{Flag::None, 4, 1}}, true},
        {"a start of 2^32 - 1 whose end wraps", {{Flag::None, 0xFFFFFFFF, 2}}, true},
        {"2^32 - 1 tiles", {{Flag::None, 0, 0xFFFFFFFF}}, true},
        {"a reused tile past the heap", {{Flag::ReuseSingleTile, 4, 4}}, true},
        {"a second range past the heap", {{Flag::None, 0, 2}, {Flag::None, 3, 2}}, true},
        {"the regions' four tiles from tile 1, without counts", {{Flag::None, 1, 0}}, false},
    };
    std::vector<HRESULT> expected;
    for (const auto& c : cases) {
        update(c.ranges, c.counted);
        expected.push_back(E_INVALIDARG);
        EXPECT_EQ(DeviceReports(), expected) << c.what;
    }
    EXPECT_EQ(Log().updates, 0);
    EXPECT_EQ(tiled.Object().PageTableHeap(), nullptr) << "no pool for a refused update";

    update({{Flag::None, 0, 4}}, true);
    update({{Flag::None, 0, 0}}, false);
    update({{Flag::ReuseSingleTile, 3, 4}}, true);
    update({{Flag::Null, 100, 2}, {Flag::Skip, 0xFFFFFFFF, 1}, {Flag::None, 3, 1}}, true);
    update({{Flag::None, 0, 2}, {Flag::None, 2, 2}}, true);
    EXPECT_EQ(DeviceReports(), expected);
    EXPECT_EQ(Log().updates, 5);
    reinterpret_cast<pd::Pfn<sh::DestroyHeapAndResource>>(deviceCore.at(61))(DeviceHandle(), heap, {nullptr});
}

// A resource with a compression surface gets its auxiliary tile pool on its first mapping update, the
// auxiliary size rounded up to 64 KB, made resident; later updates, also from other threads and queues
// at the same time, hand the same pool over. A resource without one gets none.
TEST_F(TileMappings, TheAuxiliaryTilePoolIsMadeOnce)
{
    TestResource& plain = MakeResource(platform::runtime::Texture2DResource(28, 0, 256, 256));
    // A render target: the stand-in lays out colour compression inside its main surface.
    TestResource& compressed = MakeResource(Texture(28, 1, 256, 256));
    ASSERT_NE(compressed.Object().Surfaces().auxMask & kAuxRenderTargetCompression, 0u);
    const ResourceInfo* layout = compressed.Object().MainLayout();
    std::vector<Queue*> queues;
    for (int i = 0; i < 4; ++i) {
        queues.push_back(&MakeQueue());
    }
    Update(*queues[0], &plain, 1, nullptr);
    EXPECT_EQ(plain.Object().PageTableHeap(), nullptr);
    EXPECT_EQ(Log().auxPoolAllocation, 0u);

    const std::uint64_t auxiliary = layout->GetSize(ResourceInfo::kAuxiliarySizeQuery);
    std::vector<std::thread> threads;
    for (Queue* queue : queues) {
        threads.emplace_back([&, queue] { Update(*queue, &compressed, 1, nullptr); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_TRUE(DeviceReports().empty());
    ASSERT_NE(auxiliary, 0u);
    Heap* pool = compressed.Object().PageTableHeap();
    ASSERT_NE(pool, nullptr);
    const layout::TileMappingLog log = Log();
    EXPECT_EQ(log.updates, 5);
    EXPECT_EQ(log.auxPoolAllocation, pool->Allocation().allocation);
    EXPECT_EQ(log.auxPoolSize, (auxiliary + 65535) / 65536 * 65536);
    Update(*queues[1], &compressed, 1, nullptr);
    EXPECT_EQ(compressed.Object().PageTableHeap(), pool);

    // The pool goes with the resource, also with one that holds no reserved range.
    const auto live = kmd.Live().allocations;
    DestroyResource(compressed);
    EXPECT_EQ(kmd.Live().allocations, live - 2);   // the resource's and the pool's
}

}  // namespace
