// InitializeMetaCommand and ExecuteMetaCommand through the direct command-list table: the operation each
// kind is handed to (recording doubles here), the kinds that need nothing, the unsupported kinds, the
// custom-storage parameters checked before anything runs, and the command counter.
#include "CommandListTables.h"

#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandOperations.h"

#include <array>
#include <list>
#include <memory>
#include <string_view>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

// The helpers drive the two table entries on list 0, slot 58 to initialize and slot 59 to execute.
// The doubles' call record is reached through a free function, not owned by the fixture, so SetUp
// empties it.
class MetaCommandEntries : public test::CommandListTables {
protected:
    void SetUp() override
    {
        CommandListTables::SetUp();
        MetaCommandOperationCalls().clear();
    }
    void TearDown() override
    {
        // The metacommands were built with Device(), so they are destroyed before the base fixture
        // is taken down.
        objects.clear();
        CommandListTables::TearDown();
    }

    // The driver-side storage a handle points to: words[0] holds the MetaCommand pointer and the
    // other three stay null. The handle is the address of words, so an Object must not move while
    // a handle to it is in use.
    struct Object {
        std::unique_ptr<MetaCommand> metaCommand;
        std::array<void*, 4> words{};
        pd::D3D12DDI_HMETACOMMAND Handle() { return {words.data()}; }
    };
    pd::D3D12DDI_HMETACOMMAND Make(std::uint32_t kind)
    {
        Object& o = objects.emplace_back();
        o.metaCommand = std::make_unique<MetaCommand>(kind, Device());
        o.words[0] = o.metaCommand.get();
        return o.Handle();
    }
    void Initialize(pd::D3D12DDI_HMETACOMMAND m, const void* data, std::size_t size)
    {
        Slot<sh::MetaCommandCall>(direct, 58)(Handle(0), m, data, size);
    }
    void Execute(pd::D3D12DDI_HMETACOMMAND m, const void* data, std::size_t size)
    {
        Slot<sh::MetaCommandCall>(direct, 59)(Handle(0), m, data, size);
    }
    std::vector<std::string_view> Operations()
    {
        std::vector<std::string_view> names;
        for (const auto& call : MetaCommandOperationCalls()) {
            names.push_back(call.operation);
        }
        return names;
    }

    // A std::list, because adding an element leaves the addresses of the earlier ones unchanged
    // and the handles from Make point into them.
    std::list<Object> objects;
};

TEST_F(MetaCommandEntries, EachKindGoesToItsOperationAndTakesACommandIndex)
{
    struct Case {
        std::uint32_t kind;
        std::string_view initialize;   // empty: nothing to do
        std::string_view execute;
    };
    // Kinds 1, 2, 6 and 7 have no initialize operation. Some kinds share an execute operation: 1
    // and 4 the Gemm one, 2 and 6 the pooling one.
    const Case cases[] = {
        {0, "InitializeConvolutionMetaCommandV1", "ExecuteConvolutionMetaCommandV1"},
        {1, "", "ExecuteGemmMetaCommand"},
        {2, "", "ExecutePoolingMetaCommand"},
        {3, "InitializeConvolutionMetaCommand", "ExecuteConvolutionMetaCommand"},
        {4, "InitializeGemmMetaCommand", "ExecuteGemmMetaCommand"},
        {5, "InitializeMvnMetaCommand", "ExecuteMvnMetaCommand"},
        {6, "", "ExecutePoolingMetaCommand"},
        {7, "", "ExecuteLstmMetaCommand"},
    };
    CommandListRyl9& list = Create();
    const std::uint32_t data[4] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        // Emptied for each kind, so Operations() holds just this kind's one or two names.
        MetaCommandOperationCalls().clear();
        const auto m = Make(c.kind);
        const std::uint64_t counter = list.CommandCounter();
        // The two calls pass different sizes, 12 and 16, so the size check below tells the
        // execution from the initialization.
        Initialize(m, data, 12);
        Execute(m, data, 16);
        // Both entries take a command index, also where the initialization runs no operation: kind
        // 1 still moves the counter by 2.
        EXPECT_EQ(list.CommandCounter(), counter + 2) << c.kind;
        std::vector<std::string_view> expected;
        if (!c.initialize.empty()) {
            expected.push_back(c.initialize);
        }
        expected.push_back(c.execute);
        EXPECT_EQ(Operations(), expected) << c.kind;
        const auto& calls = MetaCommandOperationCalls();
        ASSERT_FALSE(calls.empty());
        // The last recorded call is the execution, and the last object is the one Make just added
        // for this kind.
        EXPECT_EQ(calls.back().metaCommand, objects.back().metaCommand.get());
        EXPECT_EQ(calls.back().list, &list);
        EXPECT_EQ(calls.back().data, data);
        EXPECT_EQ(calls.back().size, 16u);
    }
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(MetaCommandEntries, UnsupportedKindsAndMissingObjectsAreReportedAndRunNothing)
{
    CommandListRyl9& list = Create();
    const std::uint32_t data[2] = {};
    // 9 is the first value behind kind 8, which the next test covers; 0xFFFFFFFF is the largest a
    // kind can be.
    for (const std::uint32_t kind : {9u, 10u, 0xFFFFFFFFu}) {
        const auto m = Make(kind);
        Initialize(m, data, 8);
        Execute(m, data, 8);
    }
    Initialize({nullptr}, data, 8);
    // A handle can lack its metacommand in two ways: it is null itself, or it points to storage
    // whose first word is null. Both give E_INVALIDARG.
    std::array<void*, 4> empty{};
    Execute({empty.data()}, data, 8);
    // Reports come in call order: three kinds with two calls each give the six unsupported ones,
    // then one for each missing object.
    const Reports expected = {
        {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED}, {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED},
        {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED}, {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED},
        {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED}, {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED},
        {&runtimeLists[0], E_INVALIDARG},           {&runtimeLists[0], E_INVALIDARG},
    };
    EXPECT_EQ(ListReports(), expected);
    EXPECT_TRUE(MetaCommandOperationCalls().empty());
    // A refused call takes no command index.
    EXPECT_EQ(list.CommandCounter(), 0u);
}

TEST_F(MetaCommandEntries, TheCustomStorageExecutionNeedsEightNonzeroValues)
{
    CommandListRyl9& list = Create();
    const auto m = Make(8);
    std::array<std::uint64_t, 9> values;
    values.fill(5);
    Initialize(m, values.data(), sizeof values);   // nothing to initialize
    Execute(m, values.data(), sizeof values);
    EXPECT_EQ(Operations(), (std::vector<std::string_view>{"ExecuteDStorageCustomMetaCommand"}));
    // This operation is handed no metacommand, unlike those of kinds 0 to 7.
    EXPECT_EQ(MetaCommandOperationCalls()[0].metaCommand, nullptr);
    // The initialization counts here too, though it ran nothing.
    EXPECT_EQ(list.CommandCounter(), 2u);

    // Each of the eight values is zeroed alone, in a fresh copy, so one zero is enough for a
    // refusal. The ninth value is left at 5.
    for (unsigned zero = 0; zero < 8; ++zero) {
        auto withZero = values;
        withZero[zero] = 0;
        Execute(m, withZero.data(), sizeof withZero);
    }
    Execute(m, values.data(), 0);
    Execute(m, nullptr, sizeof values);
    // Fewer bytes than the eight values are refused rather than read past.
    Execute(m, values.data(), 8);
    const auto reports = ListReports();
    // Eight from the loop and three from the calls with size 0, null data and 8 bytes.
    ASSERT_EQ(reports.size(), 11u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.second, E_INVALIDARG);
    }
    // Still the one operation and the two indices from the valid calls above.
    EXPECT_EQ(MetaCommandOperationCalls().size(), 1u);
    EXPECT_EQ(list.CommandCounter(), 2u);
}

}  // namespace
