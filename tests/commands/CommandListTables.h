// Command lists reached through the tables the runtime fills for a device of the newest interface:
// the direct and bundle command-list tables, the queue table and table type 9, with the command-list
// error reports the runtime received.
#pragma once

#include "CommandListFixture.h"

#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "resources/Resource.h"

#include <array>
#include <list>
#include <utility>
#include <vector>

namespace test {

class CommandListTables : public CommandListFixture {
protected:
    void SetUp() override { FillTables(platform::ddi::MakeInterfaceVersion(0xC0050, 8)); }

    // Resources go before the lists and the device.
    void TearDown() override
    {
        while (!resources.empty()) {
            DestroyResource(resources.front());
        }
        CommandListFixture::TearDown();
    }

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

    // A committed resource of the device, made through its device-core entries (slots 60 and 61).
    struct TestResource {
        alignas(16) std::array<std::uint8_t, 1280> heap{};
        alignas(16) std::array<std::uint8_t, 1280> memory{};
        int runtimeObject = 0;
        platform::ddi::D3D12DDI_HRESOURCE Handle() { return {memory.data()}; }
        VANTO::Resource& Object() const { return **reinterpret_cast<VANTO::Resource* const*>(memory.data()); }
    };
    TestResource& MakeResource(platform::ddi::D3D12DDIARG_CREATERESOURCE desc,
                               const platform::ddi::D3D12DDI_CLEAR_VALUES* clear = nullptr)
    {
        if (deviceCore.empty()) {
            EXPECT_EQ(runtime.FillTable(platform::ddi::TableType::DeviceCore, deviceCore), VANTO::S_OK);
        }
        TestResource& r = resources.emplace_back();
        platform::ddi::D3D12DDIARG_CREATEHEAP_0001 heap{};
        const auto create = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::CreateHeapAndResource>>(deviceCore.at(60));
        EXPECT_EQ(create(DeviceHandle(), &heap, {r.heap.data()}, {&r.runtimeObject}, &desc, clear, {nullptr}, r.Handle()),
                  VANTO::S_OK);
        return r;
    }
    void DestroyResource(TestResource& r)
    {
        const auto destroy = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::DestroyHeapAndResource>>(deviceCore.at(61));
        destroy(DeviceHandle(), {r.heap.data()}, r.Handle());
        resources.remove_if([&r](const TestResource& each) { return &each == &r; });
    }

    std::vector<platform::ddi::DdiFunction> direct, bundle, queueTable, type9, deviceCore;
    std::list<TestResource> resources;
};

}  // namespace test
