// The metrics library's command-list callbacks through the tables the device hands it: what each checks,
// the pipeline each request runs in, the request it has the command library write, the values the list
// keeps, and the bundle twins that record calls of the direct entries with their own copies. The
// command library is the stand-in, its context created as the device's loading does it.
#include "CommandListTables.h"

#include "commands/MetricsCallbacks.h"
#include "diagnostics/MetricsBridge.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/siblings/ztdml32/CommandLibraryStandIn.h"
#include "resources/memory/MetricsQueryBuffer.h"

#include <cstring>
#include <functional>

#include <array>
#include <list>
#include <memory>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
namespace ztdml = platform::siblings::ztdml;
using Request = metrics::MetricsCommandRequest;

// The requests the command library stand-in was asked to write, in order.
std::vector<Request> Requests()
{
    auto get = reinterpret_cast<ztdml::RequestFn>(
        platform::GetProcAddress(platform::LoadModule(metrics::kCommandLibraryName), ztdml::kRequestEntry));
    std::vector<Request> all;
    Request request;
    while (get(static_cast<std::uint32_t>(all.size()), &request)) {
        all.push_back(request);
    }
    return all;
}
// A request's word, double word or byte at its offset from the start.
std::uint32_t U32(const Request& r, unsigned offset)
{
    // Copied byte by byte, which is valid whatever the type or alignment of the field at that
    // offset. Offsets count from the start of the request; the payload begins at 48, so offset 56
    // is payload byte 8.
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&r) + offset, sizeof v);
    return v;
}
std::uint64_t U64(const Request& r, unsigned offset)
{
    std::uint64_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&r) + offset, sizeof v);
    return v;
}
std::uint8_t U8(const Request& r, unsigned offset) { return reinterpret_cast<const std::uint8_t*>(&r)[offset]; }

class MetricsCallbacks : public test::CommandListTables {
protected:
    void SetUp() override
    {
        CommandListTables::SetUp();
        AdapterRecord& record = Adapter().Record();
        // Bit 0x200 is or-ed in, which leaves the rest of the word as the base fixture set it up.
        // It is done before the library is loaded.
        record.SetU32(platform::ddi::AdapterRecordField::SiblingFolderWord,
                      record.U32(platform::ddi::AdapterRecordField::SiblingFolderWord) | 0x200);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // library.
        ASSERT_TRUE(LoadMlLibrary(Device().Metrics()));
        // The callbacks other than override are refused with E_ACCESSDENIED while this is 0.
        Device().Metrics().open = 1;
    }
    void TearDown() override
    {
        // The query buffers were made with Device(), so they go before the base fixture does.
        heaps.clear();
        CommandListTables::TearDown();
    }

    // A query heap of the library (the stand-in: 64 bytes per query).
    struct Heap {
        // The handle is the address of this record, and the record leads to the buffer. A Heap not
        // made through MakeHeap has a record without a buffer, which one test uses on purpose.
        metrics::QueryBufferRecord record;
        std::unique_ptr<MetricsQueryBuffer> buffer;
        pd::D3D12DDI_HQUERYHEAP Handle() { return {&record}; }
    };
    Heap& MakeHeap(std::uint32_t count)
    {
        // The element is placed in the list first, because the description and the buffer both
        // take the address of its record, and that address must stay the same from then on.
        Heap& h = heaps.emplace_back();
        const metrics::BufferDescription description{&h.record, 0, count, {}};
        h.buffer = std::make_unique<MetricsQueryBuffer>(description, Device(), &h.record);
        // Closes the loop from handle to record to buffer; without it an issue on this heap is
        // refused with E_INVALIDARG.
        h.record.buffer = h.buffer.get();
        return h;
    }

    static const MetricsCallbackTables& Tables() { return MetricsCommandListCallbacks(); }
    // The tables hold untyped entries, so the shape named by the caller must fit the slot: 0 ends
    // a query, 1 begins one, 2 is the marker, 3 the override and 4 the heap copy. An index past
    // the table throws instead of reading on.
    template <typename Shape>
    static pd::Pfn<Shape> Direct(unsigned slot)
    {
        return reinterpret_cast<pd::Pfn<Shape>>(Tables().direct.at(slot));
    }
    // The bundle twins use the same slot numbers and shapes as the direct entries.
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

    // The expected reports when list 0 got the same error a number of times and nothing else was
    // reported. Reports pile up over a test, since reading them does not remove them.
    Reports Only(HRESULT hr, std::size_t times = 1) { return Reports(times, {&runtimeLists[0], hr}); }
    static std::uint64_t Operations(CommandListRyl9& list) { return list.State().queryOperations; }
    // The stand-in's packets in the closed list, by the request type each carries.
    std::vector<std::uint32_t> StandInPackets(CommandListRyl9& list)
    {
        // Closes the list before decoding it, so a test calls this last, after its recording is
        // done.
        Slot<sh::CloseCommandList>(direct, 0)(list.Handle());
        std::vector<std::uint32_t> types;
        for (const auto& [reg, value] : RegisterWrites(Decode(list))) {
            if (reg == ztdml::kRegister) {
                types.push_back(value);
            }
        }
        return types;
    }

    // A std::list, so that adding a heap does not move the records that handles and buffers point
    // to.
    std::list<Heap> heaps;
};

TEST_F(MetricsCallbacks, EveryCallbackButOverrideIsRefusedWhileTheLibraryIsNotActive)
{
    CommandListRyl9& list = Create();
    Heap& heap = MakeHeap(4);
    // Set after the heap exists, so the refusals below come from this flag alone and not from a
    // missing buffer.
    Device().Metrics().open = 0;
    const IhvQueryHeapIssueData issue{0};
    const IhvMarkerData marker{};
    const IhvQueryHeapCopyData copy{heap.Handle(), heap.Handle(), {}};
    Direct<shape::MetricsIssue>(0)(Handle(0), heap.Handle(), &issue);
    Direct<shape::MetricsIssue>(1)(Handle(0), heap.Handle(), &issue);
    Marker(Handle(0), &marker);
    Direct<shape::MetricsQueryHeapCopy>(4)(Handle(0), &copy);
    // One report for each of the four calls; the override is not among them and works below
    // although the flag is still 0.
    EXPECT_EQ(ListReports(), Only(E_ACCESSDENIED, 4));
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Operations(list), 0u) << "refused calls count nothing";
    const IhvOverrideData keep{32, 0x1234};
    Override(Handle(0), &keep);
    EXPECT_EQ(list.State().metricsOverride, 0x34u);   // the byte of word 1
    // Override 31 writes without a switch: into the 3D segment the list is in.
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    const IhvOverrideData request{31, 0};
    Override(Handle(0), &request);
    // Still the four earlier refusals: neither override added one.
    EXPECT_EQ(ListReports().size(), 4u);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].type, 40002u);
    // The two overrides, 32 and 31.
    EXPECT_EQ(Operations(list), 2u);
    EXPECT_EQ(StandInPackets(list), std::vector<std::uint32_t>{40002});
}

TEST_F(MetricsCallbacks, AnIssueRunsInTheComputePipelineOnlyWhenTheListIsThere)
{
    CommandListRyl9& list = Create();
    Heap& heap = MakeHeap(4);
    IhvMarkerData marker{};
    marker.words[2] = 0xAAAA0001;
    marker.words[3] = 0xBBBB0002;
    Marker(Handle(0), &marker);   // operation 0: the marker value the query requests carry
    // Different indices, 2 for the end and 3 for the begin, let the checks on offset 56 tell the
    // two requests apart.
    const IhvQueryHeapIssueData two{2};
    Direct<shape::MetricsIssue>(0)(Handle(0), heap.Handle(), &two);
    // The list was in no mode before, so the issue itself switched it to 3D.
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Compute);
    const IhvQueryHeapIssueData three{3};
    Direct<shape::MetricsIssue>(1)(Handle(0), heap.Handle(), &three);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute) << "a begin in mode 1 does not switch";
    // The marker, the end and the begin.
    EXPECT_EQ(Operations(list), 3u);
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    const Request& end = requests[0];
    EXPECT_EQ(end.context, Device().Metrics().libraryContext);
    EXPECT_EQ(end.type, 20000u);
    EXPECT_EQ(end.bufferKind, 0u);
    EXPECT_EQ(end.size, 12u);
    EXPECT_EQ(U64(end, 16), heap.buffer->Chunk().gpuAddress);
    EXPECT_EQ(U32(end, 24), heap.buffer->Chunk().cpuAddress);
    // Checked first, so that the comparison below cannot pass with zero on both sides.
    EXPECT_NE(heap.buffer->QueryHandle(), 0u);
    EXPECT_EQ(U32(end, 48), heap.buffer->QueryHandle());
    EXPECT_EQ(U32(end, 56), 2u);
    // Marker word 2 is the low half and word 3 the high half: 0xAAAA0001 and 0xBBBB0002 join to
    // 0xBBBB0002AAAA0001.
    EXPECT_EQ(U64(end, 64), 0xBBBB0002AAAA0001ull);
    EXPECT_EQ(U8(end, 88), 1u) << "an end";
    const Request& begin = requests[1];
    EXPECT_EQ(begin.bufferKind, 3u) << "the second command buffer";
    EXPECT_EQ(U32(begin, 56), 3u);
    EXPECT_EQ(U8(begin, 88), 0u) << "a begin";
    // Works on a copy: the 48 bytes before the payload and the known fields are blanked, and
    // whatever is then left in the payload would be an unexpected value.
    Request zeroed = begin;
    std::memset(&zeroed, 0, 48);
    // Four bytes go at each offset. 64 and 68 are the two halves of the marker value, and 88 holds
    // the begin-or-end byte.
    for (unsigned offset : {48u, 56u, 64u, 68u, 88u}) {
        std::memset(reinterpret_cast<std::uint8_t*>(&zeroed) + offset, 0, 4);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(zeroed.payload, zeroed.payload + 56), std::vector<std::uint8_t>(56, 0))
        << "every other payload byte is zero";
    EXPECT_TRUE(ListReports().empty());
    EXPECT_EQ(StandInPackets(list), (std::vector<std::uint32_t>{20000, 20000}));
}

// A list without a 3D pipeline runs its queries, markers and copies in the compute pipeline.
TEST_F(MetricsCallbacks, AComputeOnlyListTakesEveryRequestButOverrideToItsComputePipeline)
{
    // Passed as the first argument of Create, where the other tests give kDirect or leave the
    // default.
    constexpr std::uint32_t kComputeQueue = 0x2;
    CommandListRyl9& list = Create(kComputeQueue);
    Heap& heap = MakeHeap(2);
    const IhvQueryHeapIssueData zero{0};
    Direct<shape::MetricsIssue>(1)(Handle(0), heap.Handle(), &zero);
    // The same call on a direct list in no mode goes to 3D.
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute);
    // Put into 3D by hand, so that finding Compute afterwards proves the marker switched. The copy
    // below is prepared the same way.
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    IhvMarkerData marker{};
    marker.words[0] = 1;
    Marker(Handle(0), &marker);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute);
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    const IhvQueryHeapCopyData copy{heap.Handle(), heap.Handle(), {}};
    Direct<shape::MetricsQueryHeapCopy>(4)(Handle(0), &copy);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute);
    const IhvOverrideData request{31, 0};
    Override(Handle(0), &request);
    std::vector<std::uint32_t> kinds;
    for (const Request& r : Requests()) {
        kinds.push_back(r.bufferKind);
    }
    // Issue, marker and copy name the second command buffer, kind 3. The override stays at kind 0
    // although the copy left the list in the compute mode, because it neither looks at the mode
    // nor switches.
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{3, 3, 3, 0}));
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(MetricsCallbacks, IssuesOutsideTheHeapOrWithoutTheirRecordsAreRefused)
{
    CommandListRyl9& list = Create();
    Heap& heap = MakeHeap(4);
    Heap empty;
    // With four queries the valid indices are 0 to 3, so 4 is the first one refused and 3 the last
    // one accepted.
    const IhvQueryHeapIssueData atCount{4};
    const IhvQueryHeapIssueData last{3};
    const auto issue = Direct<shape::MetricsIssue>(0);
    issue(Handle(0), heap.Handle(), &atCount);
    issue(Handle(0), heap.Handle(), nullptr);
    issue(Handle(0), {nullptr}, &last);
    issue(Handle(0), empty.Handle(), &last);   // a record without its buffer
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG, 4));
    EXPECT_TRUE(Requests().empty());
    // The same callback and heap with a valid index goes through, so the refusals above were due
    // to their arguments.
    issue(Handle(0), heap.Handle(), &last);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Operations(list), 1u) << "refused issues count nothing";
}

TEST_F(MetricsCallbacks, MarkersKeepTheirValueOrWriteARequestInThePipelineTheyChoose)
{
    CommandListRyl9& list = Create();
    IhvMarkerData marker{};
    // Each word gets its own value, so a word copied to the wrong place shows: word 2 is 0x102,
    // word 3 is 0x103.
    for (std::uint32_t i = 0; i < 18; ++i) {
        marker.words[i] = 0x100 + i;
    }
    marker.words[0] = 0;
    Marker(Handle(0), &marker);
    // Operation 0 keeps words 2 and 3 as one value, word 3 in the high half.
    EXPECT_EQ(list.State().metricsMarker, 0x0000010300000102ull);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);   // nothing written

    marker.words[0] = 1;
    Marker(Handle(0), &marker);
    marker.words[0] = 2;
    Marker(Handle(0), &marker);   // word 3 is not 4: the 3D request, no switch
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    // For operation 2, word 3 chooses the pipeline: 4 takes the request to compute, while 0x103
    // left it in 3D.
    marker.words[3] = 4;
    Marker(Handle(0), &marker);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Compute);
    // 3 is the first operation number past the known ones.
    marker.words[0] = 3;
    Marker(Handle(0), &marker);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG));
    // The five calls carry operations 0, 1, 2, 2 and 3. The count goes up before the operation
    // number is judged, unlike the refused issues, which do not count.
    EXPECT_EQ(Operations(list), 5u) << "operation 0 and the unknown one count too";

    const std::vector<Request> calls = Requests();
    // Operation 1 wrote one request and operation 2 wrote two; operations 0 and 3 wrote none.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, 50000u);
    EXPECT_EQ(calls[0].bufferKind, 0u);
    EXPECT_EQ(U32(calls[0], 48), 0x100u) << "its argument without bits 0 to 6";
    EXPECT_EQ(calls[1].type, 50001u);
    EXPECT_EQ(calls[1].bufferKind, 0u);
    // Words 2 to 6 are cut to their low bytes and packed side by side, so 0x102 to 0x106 become 02
    // to 06. The three bytes up to the next field stay zero.
    EXPECT_EQ(std::vector<std::uint8_t>(calls[1].payload, calls[1].payload + 8),
              (std::vector<std::uint8_t>{0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0}));
    // Clearing the low seven bits rounds down to a multiple of 128: 0x107 becomes 0x100.
    EXPECT_EQ(U32(calls[1], 56), 0x100u) << "the sixth argument (0x107) without bits 0 to 6";
    EXPECT_EQ(calls[2].bufferKind, 3u);
    // Offset 49 is the second payload byte, the low byte of word 3, which is now 4.
    EXPECT_EQ(U8(calls[2], 49), 4u);
}

TEST_F(MetricsCallbacks, OverridesDoNothingWriteARequestOrKeepTheirByte)
{
    CommandListRyl9& list = Create();
    // Each record is an operation and a value. 0 does nothing, 31 writes a request, 32 keeps the
    // value's low byte and 33 is unknown.
    const IhvOverrideData nothing{0, 7};
    const IhvOverrideData request{31, 7};
    const IhvOverrideData keep{32, 0xAB};
    const IhvOverrideData unknown{33, 7};
    Override(Handle(0), &nothing);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Operations(list), 1u) << "operation 0 counts";
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    Override(Handle(0), &request);
    Override(Handle(0), &keep);
    Override(Handle(0), &unknown);
    Override(Handle(0), nullptr);
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, 40002u);
    EXPECT_EQ(requests[0].bufferKind, 0u);
    // The value 7 given with operation 31 does not reach the request; its payload is all zero.
    EXPECT_EQ(std::vector<std::uint8_t>(requests[0].payload, requests[0].payload + 56), std::vector<std::uint8_t>(56, 0));
    EXPECT_EQ(list.State().metricsOverride, 0xABu);
    // One for operation 33 and one for the null record.
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG, 2));
    EXPECT_EQ(Operations(list), 4u) << "the unknown operation counts, the null record does not";
}

TEST_F(MetricsCallbacks, ACopyNeedsBothHeapsAndRunsIn3D)
{
    CommandListRyl9& list = Create();
    Heap& a = MakeHeap(2);
    Heap& b = MakeHeap(3);
    const auto copy = Direct<shape::MetricsQueryHeapCopy>(4);
    // Only one handle is missing in each record, so each heap's own check is exercised.
    const IhvQueryHeapCopyData noA{{nullptr}, b.Handle(), {1, 2, 3}};
    const IhvQueryHeapCopyData noB{a.Handle(), {nullptr}, {1, 2, 3}};
    copy(Handle(0), nullptr);
    copy(Handle(0), &noA);
    copy(Handle(0), &noB);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG, 3));
    EXPECT_TRUE(Requests().empty());
    // Starts from compute, so ending in 3D shows that the copy switches back on a direct list.
    list.SwitchPipelineMode(PipelineMode::Compute);
    const IhvQueryHeapCopyData both{a.Handle(), b.Handle(), {1, 2, 3}};
    copy(Handle(0), &both);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Request& call = requests[0];
    EXPECT_EQ(call.type, 20002u);
    EXPECT_EQ(call.bufferKind, 0u);
    EXPECT_EQ(call.heapGpuAddress, 0u) << "only queries carry a heap there";
    // The payload holds the two query handles at 48 and 52, then 16 bytes for each heap at 56 and
    // 72, then the caller's words from 88.
    EXPECT_EQ(U32(call, 48), a.buffer->QueryHandle());
    EXPECT_EQ(U32(call, 52), b.buffer->QueryHandle());
    // If the handles were equal, the two checks above would also pass with the heaps swapped.
    EXPECT_NE(U32(call, 48), U32(call, 52));
    EXPECT_EQ(U64(call, 56), a.buffer->Chunk().gpuAddress);
    EXPECT_EQ(U32(call, 64), a.buffer->Chunk().cpuAddress);
    EXPECT_EQ(U32(call, 68), 0u);
    EXPECT_EQ(U64(call, 72), b.buffer->Chunk().gpuAddress);
    EXPECT_EQ(U32(call, 80), b.buffer->Chunk().cpuAddress);
    EXPECT_EQ(U32(call, 84), 0u);
    // The caller's three words follow in order, and the word behind them at offset 100 is zero.
    EXPECT_EQ((std::vector<std::uint32_t>{U32(call, 88), U32(call, 92), U32(call, 96), U32(call, 100)}),
              (std::vector<std::uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(StandInPackets(list), std::vector<std::uint32_t>{20002});
}

TEST_F(MetricsCallbacks, BundlesRecordTheDirectCallsWithTheirOwnCopies)
{
    // The first list created is Handle(0) and the bundle after it is Handle(1).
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
    // Called on list 0, which is no bundle, so it is dropped without a report. Were it recorded or
    // run, the request counts below would be higher.
    Recording<shape::MetricsIssue>(0)(Handle(0), heap.Handle(), &issue);   // only bundles record
    // The caller's records change after recording. The replay must still show index 1, marker 0x55
    // and override 9, so the bundle cannot keep pointers to them.
    issue.index = 7;
    marker.words[2] = 0x66;
    keep.value = 10;
    // Recording writes no request and reports nothing, not even for the null copy record; both
    // happen when the bundle is executed.
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(ListReports().empty());

    Slot<sh::ExecuteBundle>(direct, 15)(Handle(0), Handle(1));
    // Only the begin writes a request. The marker with operation 0 and the override 32 just set
    // values in the executing list's state, and the null copy fails.
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(U32(Requests()[0], 56), 1u);
    EXPECT_EQ(U8(Requests()[0], 88), 0u);
    EXPECT_EQ(executing.State().metricsMarker, 0x55u);
    EXPECT_EQ(executing.State().metricsOverride, 9u);
    EXPECT_EQ(ListReports(), Only(E_INVALIDARG));   // the null copy record, on the executing list
    EXPECT_EQ(StandInPackets(executing), std::vector<std::uint32_t>{20000}) << "written into the executing list";
}

// What the command library cannot size or write reaches the runtime as the list's error, and nothing of
// it runs.
TEST_F(MetricsCallbacks, ALibraryThatCannotWriteIsReportedThroughTheList)
{
    auto setKnobs = [](const ztdml::Knobs& knobs) {
        reinterpret_cast<ztdml::KnobsFn>(
            platform::GetProcAddress(platform::LoadModule(metrics::kCommandLibraryName), ztdml::kKnobsEntry))(&knobs);
    };
    struct Case {
        const char* what;
        std::function<void(MetricsBridge&)> arrange;
    };
    // The second case needs a 64-bit size check: cut to 32 bits, 4 GB and 12 would read as 12, the
    // same size a normal request has.
    const Case cases[] = {
        {"no size entry", [](MetricsBridge& b) { b.library.entries[metrics::kCommandSizeEntry] = nullptr; }},
        {"a size of 4 GB and 12", [&](MetricsBridge&) { setKnobs({.commandSize = (1ull << 32) + 12}); }},
        {"a write that fails", [&](MetricsBridge&) { setKnobs({.writeAnswer = 1}); }},
    };
    CommandListRyl9& list = Create();
    // Override 31 does not switch the mode itself, so the list is put into a 3D segment that the
    // request could be written to.
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    const IhvOverrideData request{31, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case sets an entry to null in the device's own bridge, so the library is
        // loaded again before each case is arranged. The knobs are put back for the same reason.
        ASSERT_TRUE(LoadMlLibrary(Device().Metrics()));
        setKnobs({});
        c.arrange(Device().Metrics());
        // Reports of the earlier cases are still in the list, so each case checks for exactly one
        // more.
        const std::size_t before = ListReports().size();
        Override(Handle(0), &request);
        const Reports reports = ListReports();
        ASSERT_EQ(reports.size(), before + 1);
        EXPECT_EQ(reports.back().second, E_FAIL);
    }
    setKnobs({});
    // None of the three failed requests left a packet in the closed list.
    EXPECT_TRUE(StandInPackets(list).empty());
}

TEST_F(MetricsCallbacks, AQueryDataRequestCarriesTheCallersWordsAndFailsWithoutAnAnsweringEntry)
{
    // Static, because Accept is a plain function without captures and can reach only static
    // variables of the test. It is cleared in case the test runs more than once in a process.
    static std::vector<std::uint32_t> seen;
    seen.clear();
    struct Library {
        static std::uint32_t VANTO_STDCALL Accept(const metrics::DataQueryRequest* r)
        {
            seen = {r->type, r->queryHandle, r->firstQuery, r->queryCount, r->size};
            // A nonzero answer means failure. First query 99 is the value the test uses to ask for
            // it.
            return r->firstQuery == 99 ? 1 : 0;
        }
    };
    std::uint32_t data[4] = {};
    const std::uint32_t handle = 0x77;
    // The handle is passed by address, and the value behind it, 0x77, arrives in the request.
    EXPECT_EQ(SendMetricsRequest20000(&Library::Accept, &handle, 2, 3, 16, data), S_OK);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{20000, 0x77, 2, 3, 16}));
    EXPECT_EQ(SendMetricsRequest20000(&Library::Accept, &handle, 99, 3, 16, data), E_FAIL);
    // With no entry to call, the result is the same E_FAIL as for an entry that refuses.
    EXPECT_EQ(SendMetricsRequest20000(nullptr, &handle, 2, 3, 16, data), E_FAIL);
}

}  // namespace
