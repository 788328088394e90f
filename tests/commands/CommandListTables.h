// Command lists reached through the tables the runtime fills for a device of the newest interface:
// the direct and bundle command-list tables, the queue table and table type 9, with the command-list
// error reports the runtime received.
#pragma once

#include "CommandListFixture.h"

#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"

#include <utility>
#include <vector>

namespace test {

class CommandListTables : public CommandListFixture {
protected:
    void SetUp() override { FillTables(platform::ddi::MakeInterfaceVersion(0xC0050, 8)); }

    void FillTables(std::uint64_t version)
    {
        runtime.CreateDevice(version);
        ASSERT_EQ(runtime.FillTable(1, direct, 0, 0), VANTO::S_OK);
        ASSERT_EQ(runtime.FillTable(1, bundle, 0, 1), VANTO::S_OK);
        ASSERT_EQ(runtime.FillTable(2, queueTable), VANTO::S_OK);
        ASSERT_EQ(runtime.FillTable(9, type9), VANTO::S_OK);
    }

    template <typename Shape>
    static platform::ddi::Pfn<Shape> Slot(const std::vector<platform::ddi::DdiFunction>& table, unsigned slot)
    {
        return reinterpret_cast<platform::ddi::Pfn<Shape>>(table.at(slot));
    }

    // (runtime handle, HRESULT) of every command-list error report.
    using Reports = std::vector<std::pair<const void*, VANTO::HRESULT>>;
    Reports ListReports()
    {
        Reports reports;
        for (const auto& call : core.Calls(platform::ddi::CoreLayerCallback::pfnSetCommandListErrorCb)) {
            reports.emplace_back(reinterpret_cast<const void*>(std::uintptr_t(call.args.at(0))),
                                 VANTO::HRESULT(call.args.at(1)));
        }
        return reports;
    }

    std::vector<platform::ddi::DdiFunction> direct, bundle, queueTable, type9;
};

}  // namespace test
