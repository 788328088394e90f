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
#include "resources/views/DescriptorHeap.h"

#include <array>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

namespace test {

class CommandListTables : public CommandListFixture {
protected:
    void SetUp() override { FillTables(platform::ddi::MakeInterfaceVersion(0xC0050, 8)); }

    // Resources and descriptor heaps go before the lists and the device.
    void TearDown() override
    {
        while (!resources.empty()) {
            DestroyResource(resources.front());
        }
        while (!descriptorHeaps.empty()) {
            DestroyDescriptorHeap(descriptorHeaps.front());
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
    template <typename Shape>
    platform::ddi::Pfn<Shape> DeviceCore(unsigned slot)
    {
        if (deviceCore.empty()) {
            EXPECT_EQ(runtime.FillTable(platform::ddi::TableType::DeviceCore, deviceCore), VANTO::S_OK);
        }
        return reinterpret_cast<platform::ddi::Pfn<Shape>>(deviceCore.at(slot));
    }

    TestResource& MakeResource(platform::ddi::D3D12DDIARG_CREATERESOURCE desc,
                               const platform::ddi::D3D12DDI_CLEAR_VALUES* clear = nullptr)
    {
        TestResource& r = resources.emplace_back();
        platform::ddi::D3D12DDIARG_CREATEHEAP_0001 heap{};
        const auto create = DeviceCore<platform::ddi::shape::CreateHeapAndResource>(60);
        EXPECT_EQ(create(DeviceHandle(), &heap, {r.heap.data()}, {&r.runtimeObject}, &desc, clear, {nullptr}, r.Handle()),
                  VANTO::S_OK);
        return r;
    }
    void DestroyResource(TestResource& r)
    {
        DeviceCore<platform::ddi::shape::DestroyHeapAndResource>(61)(DeviceHandle(), {r.heap.data()}, r.Handle());
        resources.remove_if([&r](const TestResource& each) { return &each == &r; });
    }

    // A CPU-visible descriptor heap of the device, made through its device-core entries (slots 43 and
    // 46); tests place records in its slots one after the other.
    struct TestDescriptorHeap {
        std::array<void*, 4> memory{};
        std::uint32_t type = 0;
        std::uint32_t count = 0;
        std::uint32_t used = 0;
        std::size_t start = 0;
        platform::ddi::D3D12DDI_HDESCRIPTORHEAP Handle() { return {memory.data()}; }
        std::size_t At(std::uint32_t index) const { return start + std::size_t{index} * VANTO::DescriptorSize(type); }
    };
    TestDescriptorHeap& MakeDescriptorHeap(std::uint32_t type, std::uint32_t count = 64)
    {
        TestDescriptorHeap& h = descriptorHeaps.emplace_back();
        h.type = type;
        h.count = count;
        const platform::ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP desc{type, count,
                                                                     platform::ddi::kDescriptorHeapFlagCpuVisible, 0};
        EXPECT_EQ(DeviceCore<platform::ddi::shape::CreateDescriptorHeap>(43)(DeviceHandle(), &desc, h.Handle()),
                  VANTO::S_OK);
        h.start = DeviceCore<platform::ddi::shape::GetCpuDescriptorHandleForHeapStart>(46)(DeviceHandle(), h.Handle());
        return h;
    }
    // Slot 44; the heap's handles name nothing from then on.
    void DestroyDescriptorHeap(TestDescriptorHeap& h)
    {
        DeviceCore<platform::ddi::shape::DestroyDescriptorHeap>(44)(DeviceHandle(), h.Handle());
        descriptorHeaps.remove_if([&h](const TestDescriptorHeap& each) { return &each == &h; });
    }
    // A fresh slot of a heap of `type` holding the first descriptor-size bytes of the record.
    template <typename Record>
    platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE InHeap(std::uint32_t type, const Record& record)
    {
        const std::uint32_t bytes = VANTO::DescriptorSize(type);
        EXPECT_GE(sizeof record, bytes);
        TestDescriptorHeap* h = nullptr;
        for (TestDescriptorHeap& each : descriptorHeaps) {
            h = each.type == type && each.used < each.count ? &each : h;
        }
        if (h == nullptr) {
            h = &MakeDescriptorHeap(type);
        }
        const std::size_t slot = h->At(h->used++);
        std::memcpy(reinterpret_cast<void*>(slot), &record, bytes);
        return {slot};
    }

    std::vector<platform::ddi::DdiFunction> direct, bundle, queueTable, type9, deviceCore;
    std::list<TestResource> resources;
    std::list<TestDescriptorHeap> descriptorHeaps;
};

}  // namespace test
