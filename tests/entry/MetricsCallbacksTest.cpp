// The metrics library's callbacks into the driver, called as the library calls them: through the entry
// functions the interface record hands out, with a library double in the bridge. Each answers the
// library and reports nothing to the runtime; query buffers keep their chunk and query until destroyed.
#include "resources/ResourceFixture.h"

#include "commands/CommandList.h"
#include "diagnostics/MetricsBridge.h"
#include "resources/memory/MetricsQueryBuffer.h"

#include <array>
#include <cstring>
#include <vector>

namespace restest {
namespace {

namespace metrics = VANTO::metrics;
namespace msh = VANTO::metrics::shape;
using VANTO::E_ACCESSDENIED;

constexpr std::uint32_t kContext = 0x600D;
constexpr std::uint32_t kLibraryContext = 0x77;

// The metrics library's entries: each records what it was given and answers what the test set.
struct Library {
    static inline std::uint32_t reportSizes[2] = {33, 48};
    static inline std::uint32_t answer = 0;        // of every entry but query creation
    static inline std::uint32_t queryAnswer = 0;   // of query creation
    static inline std::uint32_t nextHandle = 100;
    static inline std::vector<std::uint32_t> sizeQueries;   // parameter numbers
    static inline std::vector<metrics::QueryRequest> queryCreates;
    static inline std::vector<std::uint32_t> releases;
    static inline std::vector<metrics::DataQueryRequest> dataQueries;
    static inline std::vector<metrics::ObjectRequest> objectCreates;
    static inline std::vector<std::uint32_t> objectDestroys;

    static std::uint32_t VANTO_STDCALL ReportSize(std::uint32_t index, std::uint8_t* type, metrics::ParameterValue* value)
    {
        sizeQueries.push_back(index);
        *type = 0;
        value->words[2] = reportSizes[index];
        return answer;
    }
    static std::uint32_t VANTO_STDCALL CreateQuery(const metrics::QueryRequest* request, std::uint32_t* handle)
    {
        queryCreates.push_back(*request);
        *handle = nextHandle++;
        return queryAnswer;
    }
    static std::uint32_t VANTO_STDCALL ReleaseQuery(std::uint32_t handle)
    {
        releases.push_back(handle);
        return answer;
    }
    static std::uint32_t VANTO_STDCALL QueryData(const metrics::DataQueryRequest* request)
    {
        dataQueries.push_back(*request);
        return answer;
    }
    static std::uint32_t VANTO_STDCALL CreateObject(const metrics::ObjectRequest* request, std::uint32_t* handle)
    {
        objectCreates.push_back(*request);
        EXPECT_EQ(*handle, 0u) << "a zeroed output handle";
        *handle = nextHandle++;
        return answer;
    }
    static std::uint32_t VANTO_STDCALL DestroyObject(std::uint32_t handle)
    {
        objectDestroys.push_back(handle);
        return answer;
    }
};

class MetricsCallbacks : public ResourceFixture {
protected:
    void SetUp() override
    {
        Open();
        InstallLibrary();
    }
    void InstallLibrary()
    {
        VANTO::MetricsBridge& bridge = Dev().Metrics();
        bridge.active = 1;
        bridge.library.Set<metrics::kParameterEntry>(&Library::ReportSize);
        bridge.library.Set<metrics::kCreateQueryEntry>(&Library::CreateQuery);
        bridge.library.Set<metrics::kReleaseQueryEntry>(&Library::ReleaseQuery);
        bridge.library.Set<metrics::kQueryDataEntry>(&Library::QueryData);
        bridge.library.Set<metrics::kCreateObjectEntry>(&Library::CreateObject);
        bridge.library.Set<metrics::kDestroyObjectEntry>(&Library::DestroyObject);
        bridge.libraryContext = kLibraryContext;
    }
    void TearDown() override
    {
        EXPECT_TRUE(Reported().empty()) << "the metrics entries report nothing to the runtime";
        ResourceFixture::TearDown();
    }

    template <typename Shape>
    static ddi::Pfn<Shape> First(unsigned entry)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(VANTO::MetricsCallbackEntries().first.at(entry));
    }
    HRESULT OpenContext(ddi::D3D12DDI_HDEVICE device, const std::uint32_t* value)
    {
        return First<msh::OpenMetricsContext>(0)(device, value);
    }
    HRESULT OpenContext()
    {
        const std::uint32_t value = kContext;
        return OpenContext(DeviceHandle(), &value);
    }
    HRESULT CreateBuffer(ddi::D3D12DDI_HDEVICE device, metrics::BufferDescription* description)
    {
        return First<msh::CreateMetricsQueryBuffer>(1)(device, description);
    }
    HRESULT CreateBuffer(metrics::BufferDescription& description) { return CreateBuffer(DeviceHandle(), &description); }
    HRESULT DestroyBuffer(metrics::QueryBufferRecord* record)
    {
        return First<msh::DestroyMetricsQueryBuffer>(2)(DeviceHandle(), record);
    }
    HRESULT QueryData(metrics::QueryBufferRecord* record, metrics::DataRequest* request)
    {
        return First<msh::GetMetricsQueryData>(3)(DeviceHandle(), record, request);
    }
    HRESULT CreateObject(metrics::ObjectRecord* record)
    {
        return First<msh::CreateMetricsObject>(5)(DeviceHandle(), record);
    }
    HRESULT DestroyObject(std::uint32_t handle)
    {
        const metrics::ObjectRecord record{handle, 0};
        return First<msh::DestroyMetricsObject>(6)(DeviceHandle(), &record);
    }
    HRESULT SetParameter(const metrics::ParameterRecord* record)
    {
        return First<msh::SetMetricsParameter>(7)(DeviceHandle(), record);
    }
    HRESULT GetParameter(std::uint32_t kind, metrics::ResultRecord* result)
    {
        return First<msh::GetMetricsParameter>(8)(DeviceHandle(), kind, result);
    }

    // Every entry with arguments it would accept, as a library calls them with the given context.
    std::vector<HRESULT> EveryEntryButOpen(ddi::D3D12DDI_HDEVICE device, ddi::D3D12DDI_HCOMMANDLIST list)
    {
        metrics::BufferDescription description{nullptr, 0, 1, {}};
        metrics::QueryBufferRecord record;
        metrics::DataRequest request{nullptr, 0, 0, 0};
        metrics::ObjectRecord object{1, 0};
        const metrics::ParameterRecord parameter{1, 5};
        metrics::ResultRecord result{};
        const std::uint32_t value = 9;
        return {
            First<msh::CreateMetricsQueryBuffer>(1)(device, &description),
            First<msh::DestroyMetricsQueryBuffer>(2)(device, &record),
            First<msh::GetMetricsQueryData>(3)(device, &record, &request),
            First<msh::MetricsNop>(4)(device, 0, &value),
            First<msh::CreateMetricsObject>(5)(device, &object),
            First<msh::DestroyMetricsObject>(6)(device, &object),
            First<msh::SetMetricsParameter>(7)(device, &parameter),
            First<msh::GetMetricsParameter>(8)(device, 0, &result),
            reinterpret_cast<ddi::Pfn<msh::SetCommandListMetricsValue>>(VANTO::MetricsCallbackEntries().commandListValue)(
                list, &value),
        };
    }

    // A command list of the device, unbound: its metrics value is all the test needs.
    struct ListMemory {
        alignas(16) std::array<std::uint8_t, 16> bytes{};
        ddi::D3D12DDI_HCOMMANDLIST Handle() { return {bytes.data()}; }
    };
    VANTO::CommandListRyl9& MakeList(ListMemory& memory)
    {
        return *VANTO::CreateCommandListState(Dev(), 0, memory.bytes.data(), ddi::D3D12DDI_HRTCOMMANDLIST{nullptr},
                                              ddi::D3D12DDI_HCOMMANDRECORDER{nullptr}, 1, 0, 0, 0);
    }

    const std::uint32_t* Parameters() { return Dev().Metrics().queueTable.slots; }
};

TEST_F(MetricsCallbacks, NothingButOpeningWorksBeforeTheContextIsOpen)
{
    ListMemory listMemory;
    VANTO::CommandListRyl9& list = MakeList(listMemory);
    EXPECT_EQ(EveryEntryButOpen(DeviceHandle(), listMemory.Handle()), std::vector<HRESULT>(9, E_ACCESSDENIED));
    EXPECT_EQ(EveryEntryButOpen(ddi::D3D12DDI_HDEVICE{nullptr}, ddi::D3D12DDI_HCOMMANDLIST{nullptr}),
              std::vector<HRESULT>(9, E_INVALIDARG));
    EXPECT_EQ(OpenContext(ddi::D3D12DDI_HDEVICE{nullptr}, nullptr), E_INVALIDARG);

    Dev().Metrics().active = 0;
    EXPECT_EQ(OpenContext(DeviceHandle(), nullptr), E_INVALIDARG) << "the value pointer is checked first";
    EXPECT_EQ(OpenContext(), E_ACCESSDENIED) << "no library to open a context with";
    EXPECT_EQ(Dev().Metrics().open, 0u);
    Dev().Metrics().active = 1;
    EXPECT_EQ(OpenContext(), S_OK);
    EXPECT_EQ(Dev().Metrics().open, 1u);
    EXPECT_EQ(Dev().Metrics().contextValue, kContext);

    // Open, the list's value is the library's to set.
    const std::uint32_t value = 0xABC;
    auto setValue = reinterpret_cast<ddi::Pfn<msh::SetCommandListMetricsValue>>(
        VANTO::MetricsCallbackEntries().commandListValue);
    EXPECT_EQ(setValue(listMemory.Handle(), nullptr), E_INVALIDARG);
    EXPECT_EQ(list.MetricsValue(), 0u);
    EXPECT_EQ(setValue(listMemory.Handle(), &value), S_OK);
    EXPECT_EQ(list.MetricsValue(), 0xABCu);
    EXPECT_EQ(First<msh::MetricsNop>(4)(DeviceHandle(), 7, nullptr), E_INVALIDARG);
    EXPECT_EQ(First<msh::MetricsNop>(4)(DeviceHandle(), 7, &value), S_OK);
    VANTO::DestroyCommandListState(&list);
}

TEST_F(MetricsCallbacks, ParametersAnswerTheirKindAndOnlyKindsOneTwoAndFourAreKept)
{
    ASSERT_EQ(OpenContext(), S_OK);
    struct Answer {
        std::uint32_t type;
        std::uint32_t value;
    };
    const Answer answers[] = {{0, 256}, {0, 1}, {0, 0}, {0, 2}, {3, 1}, {3, 0}, {3, 1}, {3, 1}, {3, 1}};
    for (std::uint32_t kind = 0; kind < 9; ++kind) {
        metrics::ResultRecord result{0xEEEEEEEE, 0xDDDDDDDD, 0xCCCCCCCC};
        ASSERT_EQ(GetParameter(kind, &result), S_OK);
        EXPECT_EQ(result.type, answers[kind].type) << "kind " << kind;
        EXPECT_EQ(result.reserved, 0xDDDDDDDDu) << "kind " << kind;
        const std::uint32_t expected =
            answers[kind].type == 0 ? answers[kind].value : (0xCCCCCC00u | answers[kind].value);
        EXPECT_EQ(result.value, expected) << "kind " << kind << ": a byte answer writes its byte alone";
    }
    metrics::ResultRecord untouched{1, 2, 3};
    EXPECT_EQ(GetParameter(9, &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched.type, 1u);
    EXPECT_EQ(GetParameter(0, nullptr), E_INVALIDARG);

    for (std::uint32_t kind = 0; kind <= 4; ++kind) {
        const metrics::ParameterRecord record{kind, 10 + kind};
        EXPECT_EQ(SetParameter(&record), S_OK);
    }
    EXPECT_EQ(std::vector<std::uint32_t>(Parameters(), Parameters() + 3), (std::vector<std::uint32_t>{11, 12, 14}));
    const metrics::ParameterRecord five{5, 99}, three{3, 99};
    EXPECT_EQ(SetParameter(&five), E_INVALIDARG);
    EXPECT_EQ(SetParameter(&three), S_OK);
    EXPECT_EQ(SetParameter(nullptr), E_INVALIDARG);
    EXPECT_EQ(std::vector<std::uint32_t>(Parameters(), Parameters() + 3), (std::vector<std::uint32_t>{11, 12, 14}));
}

TEST_F(MetricsCallbacks, AQueryBufferKeepsAZeroedChunkAndTheLibrarysQueryUntilDestroyed)
{
    ASSERT_EQ(OpenContext(), S_OK);
    metrics::BufferDescription flagged{nullptr, 1, 4, {}};
    EXPECT_EQ(CreateBuffer(flagged), E_INVALIDARG);
    EXPECT_EQ(flagged.record, nullptr);
    EXPECT_EQ(CreateBuffer(DeviceHandle(), nullptr), E_INVALIDARG);
    EXPECT_TRUE(Library::sizeQueries.empty());

    metrics::BufferDescription description{nullptr, 0, 4, {7, 8, 9}};
    ASSERT_EQ(CreateBuffer(description), S_OK);
    metrics::QueryBufferRecord* record = description.record;
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->buffer, nullptr);
    EXPECT_EQ(record->words[0], 0u);
    EXPECT_EQ(record->words[1], 0u);
    const VANTO::MetricsQueryBuffer& buffer = *record->buffer;
    EXPECT_EQ(buffer.Record(), record);
    EXPECT_EQ(buffer.Description().reserved[2], 9u) << "the whole description is kept";
    EXPECT_EQ(Library::sizeQueries, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(buffer.ReportSize(0), 33u);
    EXPECT_EQ(buffer.ReportSize(1), 48u);
    ASSERT_EQ(Library::queryCreates.size(), 1u);
    EXPECT_EQ(Library::queryCreates[0].type, metrics::kQueryRequest);
    EXPECT_EQ(Library::queryCreates[0].context, kLibraryContext) << "the library's context handle";
    EXPECT_EQ(Library::queryCreates[0].queryCount, 4u);
    EXPECT_EQ(buffer.QueryHandle(), 100u);

    const VANTO::BufferChunk chunk = buffer.Chunk();
    EXPECT_GE(chunk.size, 4u * 48);
    ASSERT_NE(chunk.cpuAddress, 0u);
    const auto info = kmd.Allocation(chunk.allocation);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->resident);
    const std::vector<std::uint8_t> zeros(chunk.size, 0);
    EXPECT_EQ(std::memcmp(chunk.Cpu(), zeros.data(), chunk.size), 0);
    EXPECT_EQ(LiveAllocations(), 1u);

    EXPECT_EQ(DestroyBuffer(nullptr), E_INVALIDARG);
    EXPECT_EQ(DestroyBuffer(record), S_OK);
    EXPECT_EQ(Library::releases, std::vector<std::uint32_t>{100});
    EXPECT_EQ(LiveAllocations(), 0u) << "the chunk goes back with its pool";
}

TEST_F(MetricsCallbacks, ABufferTheLibraryCannotServeLeavesNothingBehind)
{
    ASSERT_EQ(OpenContext(), S_OK);
    struct Case {
        const char* what;
        void (*arrange)(VANTO::MetricsBridge&);
        std::size_t queryCreates;
    };
    const Case cases[] = {
        {"no report-size entry", [](VANTO::MetricsBridge& b) { b.library.entries[metrics::kParameterEntry] = nullptr; }, 0},
        {"a refused report size", [](VANTO::MetricsBridge&) { Library::answer = 1; }, 0},
        {"no query entry", [](VANTO::MetricsBridge& b) { b.library.entries[metrics::kCreateQueryEntry] = nullptr; }, 0},
        {"a refused query", [](VANTO::MetricsBridge&) { Library::queryAnswer = 1; }, 1},
    };
    for (const Case& c : cases) {
        InstallLibrary();
        Library::answer = Library::queryAnswer = 0;
        Library::queryCreates.clear();
        c.arrange(Dev().Metrics());
        metrics::BufferDescription description{nullptr, 0, 4, {}};
        EXPECT_EQ(CreateBuffer(description), E_FAIL) << c.what;
        EXPECT_EQ(description.record, nullptr) << c.what;
        EXPECT_EQ(LiveAllocations(), 0u) << c.what << ": the chunk went back";
        EXPECT_EQ(Library::queryCreates.size(), c.queryCreates) << c.what;
        EXPECT_TRUE(Library::releases.empty()) << c.what << ": no query was made to release";
    }
}

TEST_F(MetricsCallbacks, QueryDataIsReadInReportsOfTheFirstSize)
{
    ASSERT_EQ(OpenContext(), S_OK);
    metrics::BufferDescription description{nullptr, 0, 8, {}};
    ASSERT_EQ(CreateBuffer(description), S_OK);
    metrics::QueryBufferRecord* record = description.record;

    metrics::DataRequest sizeQuery{nullptr, 0, 5, 0};
    EXPECT_EQ(QueryData(record, &sizeQuery), S_OK);
    EXPECT_EQ(sizeQuery.queryCount, 1u);
    EXPECT_EQ(sizeQuery.size, 33u);
    std::array<std::uint8_t, 128> data{};
    metrics::DataRequest none{data.data(), 100, 0, 0};
    EXPECT_EQ(QueryData(record, &none), S_OK);
    EXPECT_TRUE(Library::dataQueries.empty()) << "neither the size query nor a count of 0 reads";

    metrics::DataRequest three{data.data(), 100, 2, 3}, two{data.data(), 66, 0, 2}, wrong{data.data(), 50, 0, 1};
    EXPECT_EQ(QueryData(record, &three), S_OK) << "100 / 3 is 33";
    EXPECT_EQ(QueryData(record, &two), S_OK);
    EXPECT_EQ(QueryData(record, &wrong), E_INVALIDARG);
    ASSERT_EQ(Library::dataQueries.size(), 2u);
    const metrics::DataQueryRequest& read = Library::dataQueries[0];
    EXPECT_EQ(read.type, metrics::kQueryRequest);
    EXPECT_EQ(read.queryHandle, record->buffer->QueryHandle());
    EXPECT_EQ(read.firstQuery, 2u);
    EXPECT_EQ(read.queryCount, 3u);
    EXPECT_EQ(read.size, 100u);
    EXPECT_EQ(read.data, data.data());

    Library::answer = 5;
    EXPECT_EQ(QueryData(record, &three), E_FAIL);
    Library::answer = 0;
    Dev().Metrics().library.entries[metrics::kQueryDataEntry] = nullptr;
    EXPECT_EQ(QueryData(record, &three), E_FAIL);
    EXPECT_EQ(QueryData(record, nullptr), E_INVALIDARG);
    EXPECT_EQ(QueryData(nullptr, &three), E_INVALIDARG);
    EXPECT_EQ(DestroyBuffer(record), S_OK);
}

TEST_F(MetricsCallbacks, ObjectsAreTheLibrarysAndListedInOrderWhileTheyLive)
{
    ASSERT_EQ(OpenContext(), S_OK);
    metrics::ObjectRecord flagged{0x55, 1};
    EXPECT_EQ(CreateObject(&flagged), E_INVALIDARG);
    EXPECT_EQ(CreateObject(nullptr), E_INVALIDARG);
    Dev().Metrics().library.entries[metrics::kCreateObjectEntry] = nullptr;
    metrics::ObjectRecord record{0x55, 0};
    EXPECT_EQ(CreateObject(&record), E_FAIL);
    EXPECT_EQ(record.handle, 0x55u);
    EXPECT_TRUE(Dev().Metrics().handles.Snapshot().empty());
    Dev().Metrics().library.Set<metrics::kCreateObjectEntry>(&Library::CreateObject);

    std::array<metrics::ObjectRecord, 3> made{};
    for (auto& r : made) {
        ASSERT_EQ(CreateObject(&r), S_OK);
    }
    EXPECT_EQ(made[2].handle, 102u);
    ASSERT_EQ(Library::objectCreates.size(), 3u);
    EXPECT_EQ(Library::objectCreates[0].context, kLibraryContext);
    EXPECT_EQ(Library::objectCreates[0].type, metrics::kObjectRequest);
    Library::answer = 1;
    metrics::ObjectRecord refused{0x55, 0};
    EXPECT_EQ(CreateObject(&refused), E_FAIL);
    EXPECT_EQ(refused.handle, 0x55u);
    Library::answer = 0;
    EXPECT_EQ(Dev().Metrics().handles.Snapshot(), (std::vector<std::uint32_t>{100, 101, 102}));

    EXPECT_EQ(DestroyObject(0), S_OK);
    EXPECT_EQ(DestroyObject(999), S_OK);
    EXPECT_TRUE(Library::objectDestroys.empty()) << "unknown handles reach nobody";
    EXPECT_EQ(DestroyObject(101), S_OK);
    EXPECT_EQ(Dev().Metrics().handles.Snapshot(), (std::vector<std::uint32_t>{100, 102}));
    Library::answer = 1;
    EXPECT_EQ(DestroyObject(100), E_FAIL);
    EXPECT_EQ(Dev().Metrics().handles.Snapshot(), std::vector<std::uint32_t>{102}) << "a refused handle still leaves the list";
    Library::answer = 0;
    Dev().Metrics().library.entries[metrics::kDestroyObjectEntry] = nullptr;
    EXPECT_EQ(DestroyObject(102), E_FAIL);
    EXPECT_TRUE(Dev().Metrics().handles.Snapshot().empty());
    EXPECT_EQ(Library::objectDestroys, (std::vector<std::uint32_t>{101, 100}));
    EXPECT_EQ(First<msh::DestroyMetricsObject>(6)(DeviceHandle(), nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace restest
