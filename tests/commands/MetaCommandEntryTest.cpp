// InitializeMetaCommand and ExecuteMetaCommand through the direct command-list table: the kinds that
// need no initialization, the unsupported kinds and missing objects, the custom-storage parameters
// checked before anything is recorded, and the command counter. What each kind records is the
// metacommands' tests' part.
#include "CommandListTables.h"

#include "metacommands/MetaCommand.h"

#include <array>
#include <list>
#include <memory>
#include <string_view>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

class MetaCommandEntries : public test::CommandListTables {
protected:
    void TearDown() override
    {
        objects.clear();
        CommandListTables::TearDown();
    }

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
    // Closed without a mode ever entered: nothing was recorded.
    static bool RecordedNothing(CommandListRyl9& list)
    {
        list.Close();
        return list.ModeOrder().empty();
    }

    std::list<Object> objects;
};

TEST_F(MetaCommandEntries, KindsWithoutInitializationRecordNothingAndTakeACommandIndex)
{
    CommandListRyl9& list = Create();
    const std::uint64_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const std::uint32_t kind : {1u, 2u, 6u, 7u, 8u}) {
        const std::uint64_t counter = list.CommandCounter();
        Initialize(Make(kind), data, sizeof data);
        EXPECT_EQ(list.CommandCounter(), counter + 1) << kind;
    }
    EXPECT_TRUE(ListReports().empty());
    EXPECT_TRUE(RecordedNothing(list));
}

TEST_F(MetaCommandEntries, UnsupportedKindsAndMissingObjectsAreReportedAndRunNothing)
{
    CommandListRyl9& list = Create();
    const std::uint32_t data[2] = {};
    for (const std::uint32_t kind : {9u, 10u, 0xFFFFFFFFu}) {
        const auto m = Make(kind);
        Initialize(m, data, 8);
        Execute(m, data, 8);
    }
    Initialize({nullptr}, data, 8);
    std::array<void*, 4> empty{};
    Execute({empty.data()}, data, 8);
    const Reports expected = {
        {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED}, {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED},
        {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED}, {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED},
        {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED}, {&runtimeLists[0], DXGI_ERROR_UNSUPPORTED},
        {&runtimeLists[0], E_INVALIDARG},           {&runtimeLists[0], E_INVALIDARG},
    };
    EXPECT_EQ(ListReports(), expected);
    EXPECT_EQ(list.CommandCounter(), 0u);
    EXPECT_TRUE(RecordedNothing(list));
}

TEST_F(MetaCommandEntries, TheCustomStorageExecutionNeedsItsNineValuesTheFirstEightNonzero)
{
    CommandListRyl9& list = Create();
    const auto m = Make(8);
    std::array<std::uint64_t, 9> values;
    values.fill(5);
    for (unsigned zero = 0; zero < 8; ++zero) {
        auto withZero = values;
        withZero[zero] = 0;
        Execute(m, withZero.data(), sizeof withZero);
    }
    Execute(m, values.data(), 0);
    Execute(m, nullptr, sizeof values);
    // Fewer bytes than the nine values are refused rather than read past.
    Execute(m, values.data(), 8 * 8);
    const auto reports = ListReports();
    ASSERT_EQ(reports.size(), 11u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.second, E_INVALIDARG);
    }
    EXPECT_EQ(list.CommandCounter(), 0u);
    EXPECT_TRUE(RecordedNothing(list));
}

}  // namespace
