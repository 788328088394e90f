// The metrics library's command-list callbacks through the tables the device hands it: what each checks,
// the pipeline each request runs in, the values the list keeps, and the bundle twins that record calls
// of the direct entries with their own copies. The request writers are recording doubles here.
#include "CommandListTables.h"

#include "commands/MetricsCallbacks.h"
#include "diagnostics/MetricsRequestWriters.h"
#include "entry/device/Device.h"
#include "resources/memory/MetricsQueryBuffer.h"

#include <array>
#include <list>
#include <memory>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

class MetricsCallbacks : public test::CommandListTables {
protected:
    void SetUp() override
    {
        CommandListTables::SetUp();
        MetricsRequestCalls().clear();
        Device().Metrics().open = 1;
    }
    void TearDown() override
    {
        heaps.clear();
        CommandListTables::TearDown();
    }

    // A query heap of the library, without the library behind it.
    struct Heap {
        metrics::QueryBufferRecord record;
        std::unique_ptr<MetricsQueryBuffer> buffer;
        pd::D3D12DDI_HQUERYHEAP Handle() { return {&record}; }
    };
    Heap& MakeHeap(std::uint32_t count)
    {
        Heap& h = heaps.emplace_back();
        const metrics::BufferDescription description{&h.record, 1, count, {}};
        h.buffer = std::make_unique<MetricsQueryBuffer>(description, Device(), &h.record);
        h.record.buffer = h.buffer.get();
        return h;
    }

    static const MetricsCallbackTables& Tables() { return MetricsCommandListCallbacks(); }
    template <typename Shape>
    static pd::Pfn<Shape> Direct(unsigned slot)
    {
        return reinterpret_cast<pd::Pfn<Shape>>(Tables().direct.at(slot));
    }
    template <typename Shape>
    static pd::Pfn<Shape> Recording(unsigned slot)
    {
        return reinterpret_cast<pd::Pfn<Shape>>(Tables().recording.at(slot));
    }
    void Marker(pd::D3D12DDI_HCOMMANDLIST list, const IhvMarkerData* data) { Direct<shape::MetricsMarker>(2)(list, data); }
    void Override(pd::D3D12DDI_HCOMMANDLIST list, const IhvOverrideData* data)
    {
        Direct<shape::MetricsOverride>(3)(list, data);
    }

    Reports Only(HRESULT hr, std::size_t times = 1) { return Reports(times, {&runtimeLists[0], hr}); }

    std::list<Heap> heaps;
};

TEST_F(MetricsCallbacks, EveryCallbackButOverrideIsRefusedWhileTheLibraryIsNotActive)
{
    CommandListRyl9& list = Create();
    Heap& heap = MakeHeap(4);
    Device().Metrics().open = 0;
    const IhvQueryHeapIssueData issue{0};
    const IhvMarkerData marker{};
    const IhvQueryHeapCopyData copy{heap.Handle(), heap.Handle(), {}};
    Direct<shape::MetricsIssue>(0)(Handle(0), heap.Handle(), &issue);
    Direct<shape::MetricsIssue>(1)(Handle(0), heap.Handle(), &issue);
    Marker(Handle(0), &marker);
    Direct<shape::MetricsQueryHeapCopy>(4)(Handle(0), &copy);
    EXPECT_EQ(ListReports(), Only(E_ACCESSDENIED, 4));
    const IhvOverrideData keep{32, 0x1234};
    Override(Handle(0), &keep);
    EXPECT_EQ(list.State().metricsOverride, 0x34u);   // the byte of word 1
    EXPECT_EQ(ListReports().size(), 4u);
    EXPECT_TRUE(MetricsRequestCalls().empty());
}

TEST_F(MetricsCallbacks, AnIssueRunsInTheComputePipelineOnlyWhenTheListIsThere)
{
    CommandListRyl9& list = Create();
    Heap& heap = MakeHeap(4);
    const IhvQueryHeapIssueData two{2};
    Direct<shape::MetricsIssue>(0)(Handle(0), heap.Handle(), &two);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Compute);
    const IhvQueryHeapIssueData three{3};
    Direct<shape::MetricsIssue>(1)(Handle(0), heap.Handle(), &three);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute);
    ASSERT_EQ(MetricsRequestCalls().size(), 2u);
    const MetricsRequestCall& end = MetricsRequestCalls()[0];
    EXPECT_EQ(end.type, 20000u);
    EXPECT_EQ(end.heap, heap.buffer.get());
    EXPECT_EQ(end.list, &list);
    EXPECT_EQ(end.mode, 0u);
    EXPECT_EQ(end.index, 2u);
    EXPECT_TRUE(end.end);
    const MetricsRequestCall& begin = MetricsRequestCalls()[1];
    EXPECT_EQ(begin.mode, 3u);
    EXPECT_EQ(begin.index, 3u);
    EXPECT_FALSE(begin.end);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(MetricsCallbacks, IssuesOutsideTheHeapOrWithoutTheirRecordsAreRefused)
{
    Create();
    Heap& heap = MakeHeap(4);
    Heap empty;
    const IhvQueryHeapIssueData atCount{4};
    const IhvQueryHeapIssueData last{3};
    const auto issue = Direct<shape::MetricsIssue>(0);
    issue(Handle(0), heap.Handle(), &atCount);
    issue(Handle(0), heap.Handle(), nullptr);
    issue(Handle(0), {nullptr}, &last);
    issue(Handle(0), empty.Handle(), &last);   // a record without its buffer
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG, 4));
    EXPECT_TRUE(MetricsRequestCalls().empty());
    issue(Handle(0), heap.Handle(), &last);
    EXPECT_EQ(MetricsRequestCalls().size(), 1u);
}

TEST_F(MetricsCallbacks, MarkersKeepTheirValueOrWriteARequestInThePipelineTheyChoose)
{
    CommandListRyl9& list = Create();
    IhvMarkerData marker{};
    for (std::uint32_t i = 0; i < 18; ++i) {
        marker.words[i] = 0x100 + i;
    }
    marker.words[0] = 0;
    Marker(Handle(0), &marker);
    EXPECT_EQ(list.State().metricsMarker, 0x0000010300000102ull);
    EXPECT_TRUE(MetricsRequestCalls().empty());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);   // nothing written

    marker.words[0] = 1;
    Marker(Handle(0), &marker);
    marker.words[0] = 2;
    Marker(Handle(0), &marker);   // word 3 is not 4: the 3D request, no switch
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    marker.words[3] = 4;
    Marker(Handle(0), &marker);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute);
    marker.words[0] = 3;
    Marker(Handle(0), &marker);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG));

    const auto& calls = MetricsRequestCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, 50000u);
    EXPECT_EQ(calls[0].mode, 0u);
    EXPECT_EQ(calls[0].words[0], 0x102u);
    EXPECT_EQ(calls[1].type, 50001u);
    EXPECT_EQ(calls[1].mode, 0u);
    EXPECT_EQ(calls[1].words, (std::array<std::uint32_t, 6>{0x102, 0x103, 0x104, 0x105, 0x106, 0x107}));
    EXPECT_EQ(calls[2].mode, 3u);
    EXPECT_EQ(calls[2].words[1], 4u);
}

TEST_F(MetricsCallbacks, OverridesDoNothingWriteARequestOrKeepTheirByte)
{
    CommandListRyl9& list = Create();
    const IhvOverrideData nothing{0, 7};
    const IhvOverrideData request{31, 7};
    const IhvOverrideData keep{32, 0xAB};
    const IhvOverrideData unknown{33, 7};
    Override(Handle(0), &nothing);
    EXPECT_TRUE(MetricsRequestCalls().empty());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    Override(Handle(0), &request);
    Override(Handle(0), &keep);
    Override(Handle(0), &unknown);
    Override(Handle(0), nullptr);
    ASSERT_EQ(MetricsRequestCalls().size(), 1u);
    EXPECT_EQ(MetricsRequestCalls()[0].type, 40002u);
    EXPECT_EQ(MetricsRequestCalls()[0].mode, 0u);
    EXPECT_EQ(list.State().metricsOverride, 0xABu);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG, 2));
}

TEST_F(MetricsCallbacks, ACopyNeedsBothHeapsAndRunsIn3D)
{
    CommandListRyl9& list = Create();
    Heap& a = MakeHeap(2);
    Heap& b = MakeHeap(3);
    const auto copy = Direct<shape::MetricsQueryHeapCopy>(4);
    const IhvQueryHeapCopyData noA{{nullptr}, b.Handle(), {1, 2, 3}};
    const IhvQueryHeapCopyData noB{a.Handle(), {nullptr}, {1, 2, 3}};
    copy(Handle(0), nullptr);
    copy(Handle(0), &noA);
    copy(Handle(0), &noB);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG, 3));
    EXPECT_TRUE(MetricsRequestCalls().empty());
    list.SwitchPipelineMode(PipelineMode::Compute);
    const IhvQueryHeapCopyData both{a.Handle(), b.Handle(), {1, 2, 3}};
    copy(Handle(0), &both);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    ASSERT_EQ(MetricsRequestCalls().size(), 1u);
    const MetricsRequestCall& call = MetricsRequestCalls()[0];
    EXPECT_EQ(call.type, 20002u);
    EXPECT_EQ(call.mode, 0u);
    EXPECT_EQ(call.heap, a.buffer.get());
    EXPECT_EQ(call.heapB, b.buffer.get());
    EXPECT_EQ(call.words, (std::array<std::uint32_t, 6>{1, 2, 3, 0, 0, 0}));
}

TEST_F(MetricsCallbacks, BundlesRecordTheDirectCallsWithTheirOwnCopies)
{
    CommandListRyl9& executing = Create();
    Create(test::kDirect, 0, 1, false);   // a bundle
    Heap& heap = MakeHeap(4);
    IhvQueryHeapIssueData issue{1};
    IhvMarkerData marker{};
    marker.words[2] = 0x55;
    IhvOverrideData keep{32, 9};
    Recording<shape::MetricsIssue>(1)(Handle(1), heap.Handle(), &issue);
    Recording<shape::MetricsMarker>(2)(Handle(1), &marker);
    Recording<shape::MetricsOverride>(3)(Handle(1), &keep);
    Recording<shape::MetricsQueryHeapCopy>(4)(Handle(1), nullptr);   // replays as the direct call would
    Recording<shape::MetricsIssue>(0)(Handle(0), heap.Handle(), &issue);   // only bundles record
    issue.index = 7;
    marker.words[2] = 0x66;
    keep.value = 10;
    EXPECT_TRUE(MetricsRequestCalls().empty());
    EXPECT_TRUE(ListReports().empty());

    Slot<sh::ExecuteBundle>(direct, 15)(Handle(0), Handle(1));
    ASSERT_EQ(MetricsRequestCalls().size(), 1u);
    EXPECT_EQ(MetricsRequestCalls()[0].list, &executing);
    EXPECT_EQ(MetricsRequestCalls()[0].index, 1u);
    EXPECT_FALSE(MetricsRequestCalls()[0].end);
    EXPECT_EQ(executing.State().metricsMarker, 0x55u);
    EXPECT_EQ(executing.State().metricsOverride, 9u);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG));   // the null copy record, on the executing list
}

TEST_F(MetricsCallbacks, AQueryDataRequestCarriesTheCallersWordsAndFailsWithoutAnAnsweringEntry)
{
    static std::vector<std::uint32_t> seen;
    seen.clear();
    struct Library {
        static std::uint32_t VANTO_STDCALL Accept(const metrics::DataQueryRequest* r)
        {
            seen = {r->type, r->queryHandle, r->firstQuery, r->queryCount, r->size};
            return r->firstQuery == 99 ? 1 : 0;
        }
    };
    std::uint32_t data[4] = {};
    const std::uint32_t handle = 0x77;
    EXPECT_EQ(SendMetricsRequest20000(&Library::Accept, &handle, 2, 3, 16, data), S_OK);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{20000, 0x77, 2, 3, 16}));
    EXPECT_EQ(SendMetricsRequest20000(&Library::Accept, &handle, 99, 3, 16, data), E_FAIL);
    EXPECT_EQ(SendMetricsRequest20000(nullptr, &handle, 2, 3, 16, data), E_FAIL);
}

}  // namespace
