// A device created through the runtime stand-in (fake kernel driver, adapter registry) on an adapter
// opened through the driver's own export, with the device-core table of the negotiated version in hand:
// tests call the heap and resource DDIs through the very entries the runtime gets. The layout library
// is the stand-in sibling, or the fake client where a test shapes layouts itself. Every test ends with
// the device destroyed, no live allocation, no layout object of either library and nothing reported.
#pragma once

#include "FakeLayoutClient.h"
#include "ResourceDescriptions.h"

#include "device/DeviceFixture.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "platform/runtime/RuntimeDevice.h"
#include "resources/Heap.h"
#include "resources/Resource.h"
#include "resources/memory/GpuAllocation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace restest {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
namespace F = platform::ddi::AdapterRecordField;
namespace K = platform::ddi::KernelCallback;
namespace C = platform::ddi::CoreLayerCallback;
using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::E_OUTOFMEMORY;
using VANTO::E_PENDING;
using VANTO::HRESULT;
using VANTO::S_OK;

constexpr std::uint32_t kNewestInterface = 0xC0050;

// Handle memory as the runtime allocates it for one object, large enough for every private size.
struct HandleMemory {
    alignas(16) std::array<std::uint8_t, 1280> bytes{};
    int runtimeObject = 0;   // its address is the runtime's handle of the object
    void* Address() { return bytes.data(); }
    ddi::D3D10DDI_HRTRESOURCE RuntimeHandle() const { return {&runtimeObject}; }
    void* Object() const
    {
        void* object;
        std::memcpy(&object, bytes.data(), sizeof object);
        return object;
    }
};

inline ddi::D3D12DDIARG_CREATEHEAP_0001 HeapDesc(std::uint64_t size, std::uint32_t cpuPage = 0,
                                                 std::uint32_t flags = 0)
{
    ddi::D3D12DDIARG_CREATEHEAP_0001 desc{};
    desc.ByteSize = size;
    desc.CPUPageProperty = cpuPage;
    desc.Flags = flags;
    return desc;
}

inline ddi::D3D12DDIARG_CREATERESOURCE BufferDesc(std::uint64_t width)
{
    return platform::runtime::BufferResource(width);
}

inline ddi::D3D12DDIARG_CREATERESOURCE TextureDesc(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t format = 28, std::uint32_t samples = 1)
{
    return test::Texture(format, 0, width, height, samples);
}

class ResourceFixture : public test::DeviceFixture {
protected:
    // The adapter opens first (tests change its record before, its objects after); then the device.
    void Open(std::uint32_t interface = kNewestInterface,
              std::uint32_t version = platform::runtime::RuntimeDevice::kNewestBuild)
    {
        if (!runtime.IsOpen()) {
            OpenAdapter();
        }
        runtimeDevice.reset();
        runtimeDevice = std::make_unique<platform::runtime::RuntimeDevice>(host, interface, version);
        ASSERT_EQ(runtimeDevice->Create(), S_OK);
        const std::uint64_t negotiated = (std::uint64_t{interface} << 32) | version;
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table,
                                    platform::runtime::DdiTableSize(ddi::TableType::DeviceCore, negotiated)),
                  S_OK);
        // What the device made for itself is not the test's.
        deviceAllocations = kmd.Live().allocations;
        kernel.ClearCalls();
        core.ClearCalls();
    }
    // A device whose post-processing passes are on as asked (the adapter's in-place part flags and its
    // control-panel mode), with the 9-on-12 layer loaded or not.
    struct Passes {
        bool antiAliasing = false;
        bool replacesMsaa = false;
        bool sharpening = false;
        bool d3d9On12 = false;
    };
    void OpenWith(const Passes& passes)
    {
        if (!runtime.IsOpen()) {
            OpenAdapter();
        }
        Adapter().InPlaceParts().antiAliasing = passes.antiAliasing;
        Adapter().InPlaceParts().sharpening = passes.sharpening;
        Adapter().ControlPanel().SetWord(9, passes.replacesMsaa ? 1 : passes.antiAliasing ? 2 : 0);
        if (passes.d3d9On12) {
            platform::SetProcessModuleList({u"app.exe", u"d3d9on12.dll"});
        }
        Open();
    }
    // Allocations the test made and still holds.
    std::size_t LiveAllocations() { return kmd.Live().allocations - deviceAllocations; }
    // The fake layout client serves the device's layout calls from here on.
    void UseFakeLayouts() { Dev().SetLayoutClient(&layouts); }

    void TearDown() override
    {
        if (runtimeDevice == nullptr) {
            return;
        }
        EXPECT_EQ(LiveAllocations(), 0u) << "allocations left behind";
        EXPECT_EQ(layouts.Live(), 0u) << "fake layout objects left behind";
        Dev().SetLayoutClient(Adapter().LayoutLibrary().Client());
        runtimeDevice->Destroy();
        EXPECT_EQ(kmd.Live().allocations, 0u) << "allocations left behind";
        EXPECT_EQ(LiveLayouts(), 0) << "layout objects of the stand-in left behind";
    }

    VANTO::Adapter& Adapter() { return GetAdapter(); }
    VANTO::Device& Dev() { return DeviceOf(*runtimeDevice); }
    ddi::D3D12DDI_HDEVICE DeviceHandle() { return runtimeDevice->Handle(); }

    // The entry of a device-core slot, called with the device handle first.
    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot))(DeviceHandle(), args...);
    }

    HRESULT Create(const ddi::D3D12DDIARG_CREATEHEAP_0001* heapDesc, HandleMemory* heap,
                   ddi::D3D12DDIARG_CREATERESOURCE* resourceDesc, HandleMemory* resource,
                   const ddi::D3D12DDI_CLEAR_VALUES* clear = nullptr, void* session = nullptr)
    {
        // The runtime names the resource, or the heap made alone.
        const HandleMemory* named = resource != nullptr ? resource : heap;
        const ddi::D3D10DDI_HRTRESOURCE runtimeHandle = named != nullptr ? named->RuntimeHandle() : ddi::D3D10DDI_HRTRESOURCE{};
        return Call<sh::CreateHeapAndResource>(60, heapDesc, ddi::D3D12DDI_HHEAP{heap != nullptr ? heap->Address() : nullptr},
                                               runtimeHandle, resourceDesc, clear,
                                               ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{session},
                                               ddi::D3D12DDI_HRESOURCE{resource != nullptr ? resource->Address() : nullptr});
    }
    void Destroy(HandleMemory* heap, HandleMemory* resource)
    {
        Call<sh::DestroyHeapAndResource>(61, ddi::D3D12DDI_HHEAP{heap != nullptr ? heap->Address() : nullptr},
                                         ddi::D3D12DDI_HRESOURCE{resource != nullptr ? resource->Address() : nullptr});
    }

    // A committed resource: the heap and its backing resource.
    struct Committed {
        HandleMemory heap;
        HandleMemory resource;
        VANTO::Heap& Heap() const { return *static_cast<VANTO::Heap*>(heap.Object()); }
        VANTO::Resource& Resource() const { return *static_cast<VANTO::Resource*>(resource.Object()); }
    };
    void MakeCommitted(Committed& out, ddi::D3D12DDIARG_CREATERESOURCE desc, std::uint64_t heapSize = 0,
                       std::uint32_t cpuPage = 0)
    {
        const auto heapDesc = HeapDesc(heapSize, cpuPage);
        ASSERT_EQ(Create(&heapDesc, &out.heap, &desc, &out.resource), S_OK);
    }
    void DestroyCommitted(Committed& c) { Destroy(&c.heap, &c.resource); }

    // A resource placed at an offset in a committed resource's heap.
    HRESULT MakePlaced(const Committed& backing, ddi::D3D12DDIARG_CREATERESOURCE desc, std::uint64_t offset,
                       HandleMemory& placed)
    {
        desc.placement = ddi::D3D12DDI_HRESOURCE{const_cast<HandleMemory&>(backing.resource).Address()};
        desc.placementOffset = offset;
        return Create(nullptr, nullptr, &desc, &placed);
    }
    static VANTO::Resource& ResourceIn(const HandleMemory& memory)
    {
        return *static_cast<VANTO::Resource*>(memory.Object());
    }

    // The HRESULTs the device reported through its error callback.
    std::vector<std::uint32_t> Reported()
    {
        std::vector<std::uint32_t> out;
        for (const auto& call : core.Calls(C::pfnSetErrorCb)) {
            out.push_back(call.args.at(1));
        }
        return out;
    }

    std::unique_ptr<platform::runtime::RuntimeDevice> runtimeDevice;
    std::size_t deviceAllocations = 0;
    std::vector<ddi::DdiFunction> table;
    platform::runtime::KernelCallbackTable& kernel = host.kernel;
    platform::runtime::CoreLayerCallbackTable& core = host.coreLayer;
    platform::runtime::FakeKernelDriver& kmd = host.kmd;
    test::FakeLayoutClient layouts;
};

}  // namespace restest
