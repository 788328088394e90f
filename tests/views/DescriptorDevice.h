// A device behind the driver's own device-core table: an adapter opened through the runtime stand-in,
// a device object in handle memory whose memory record runs on the fake kernel driver, and the table
// the runtime gets. Every test ends with no allocation or layout object left.
#pragma once

#include "entry/AdapterFixture.h"
#include "resources/MemoryFixture.h"

#include "entry/device/Device.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ViewArgs.h"
#include "platform/runtime/CallbackTable.h"
#include "resources/views/DescriptorHeap.h"

#include <optional>
#include <vector>

namespace viewtest {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
using VANTO::E_INVALIDARG;
using VANTO::E_OUTOFMEMORY;
using VANTO::HRESULT;
using VANTO::S_OK;

// Handle memory of one object as the runtime reserves it.
struct HandleMemory {
    void* words[4] = {};
    template <typename Handle>
    Handle As()
    {
        return Handle{words};
    }
};

class DescriptorDevice : public entrytest::AdapterFixture {
protected:
    void SetUp() override
    {
        Open();
        device.emplace(Adapter(), core.Table(), ddi::D3D12DDI_HRTDEVICE{&runtimeDevice}, deviceMemory);
        deviceMemory[0] = &*device;
        test::AttachMemory(device->Memory(), kernel, core, kmd, layouts, ranges, VANTO::MemoryMode::GpuVirtualAddress,
                           0xC0050);
        runtime.CreateDevice(entrytest::Version(0xC0050, 8));
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table), S_OK);
    }
    void TearDown() override { test::ExpectMemoryReleased(device->Memory(), kmd, layouts); }

    ddi::D3D12DDI_HDEVICE Device() { return {deviceMemory}; }

    template <typename Shape>
    ddi::Pfn<Shape> Entry(unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table[slot]);
    }

    HRESULT CreateHeap(HandleMemory& memory, std::uint32_t type, std::uint32_t count, std::uint32_t flags)
    {
        const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP desc{type, count, flags, 0};
        return Entry<sh::CreateDescriptorHeap>(43)(Device(), &desc, memory.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    }
    void DestroyHeap(HandleMemory& memory)
    {
        Entry<sh::DestroyDescriptorHeap>(44)(Device(), memory.As<ddi::D3D12DDI_HDESCRIPTORHEAP>());
    }
    static VANTO::DescriptorHeap& HeapOf(HandleMemory& memory)
    {
        return *static_cast<VANTO::DescriptorHeap*>(memory.words[0]);
    }

    // The HRESULTs reported through the device's error callback.
    std::vector<HRESULT> Reported()
    {
        std::vector<HRESULT> out;
        for (const auto& call : core.Calls(platform::ddi::CoreLayerCallback::pfnSetErrorCb)) {
            out.push_back(static_cast<HRESULT>(call.args.at(1)));
        }
        return out;
    }

    platform::runtime::KernelCallbackTable kernel;
    platform::runtime::CoreLayerCallbackTable core;
    platform::runtime::FakeKernelDriver kmd;
    test::FakeLayoutClient layouts;
    test::AddressRanges ranges;
    int runtimeDevice = 0;
    void* deviceMemory[3] = {};
    std::optional<VANTO::Device> device;
    std::vector<ddi::DdiFunction> table;
};

}  // namespace viewtest
