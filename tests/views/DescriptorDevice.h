// A device created on an adapter under the runtime stand-in, and the device-core table the runtime
// gets from it. Every test ends with no allocation or layout object left beyond the device's own.
#pragma once

#include "device/DeviceFixture.h"

#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/views/DescriptorHeap.h"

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

class DescriptorDevice : public test::DeviceFixture {
protected:
    static constexpr std::uint32_t kDeviceCoreEntries = 122;

    void SetUp() override
    {
        runtimeDevice = CreateDevice();
        ASSERT_TRUE(runtimeDevice->Created());
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table, kDeviceCoreEntries * sizeof(ddi::DdiFunction)),
                  S_OK);
        allocations = kmd.Live().allocations;
        layouts = LiveLayouts();
        reportsBefore = host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb);
    }
    void TearDown() override
    {
        EXPECT_EQ(kmd.Live().allocations, allocations) << "allocations left behind";
        EXPECT_EQ(LiveLayouts(), layouts) << "layout objects left behind";
        runtimeDevice->Destroy();
    }

    ddi::D3D12DDI_HDEVICE Device() { return runtimeDevice->Handle(); }
    VANTO::Device& Object() { return DeviceOf(*runtimeDevice); }
    VANTO::Adapter& Adapter() { return GetAdapter(); }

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

    // The HRESULTs the device reported through its error callback since the test began.
    std::vector<HRESULT> Reported()
    {
        std::vector<HRESULT> out;
        const auto calls = host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetErrorCb);
        for (std::size_t i = reportsBefore; i < calls.size(); ++i) {
            out.push_back(static_cast<HRESULT>(calls[i].args.at(1)));
        }
        return out;
    }

    platform::runtime::FakeKernelDriver& kmd = host.kmd;
    std::unique_ptr<platform::runtime::RuntimeDevice> runtimeDevice;
    std::vector<ddi::DdiFunction> table;
    std::size_t allocations = 0;
    int layouts = 0;
    std::size_t reportsBefore = 0;
};

}  // namespace viewtest
