// A device on an adapter opened through the driver's export, with the runtime stand-in's callback
// tables and fake kernel driver behind its memory record and the device-core table of the negotiated
// version in hand: tests call the heap and resource DDIs through the very entries the runtime gets.
// The layout library is the stand-in sibling, or the fake client where a test shapes layouts itself.
// Every test ends with no live allocation and no live layout object of the fake client.
#pragma once

#include "FakeLayoutClient.h"

#include "entry/Adapter.h"
#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/runtime/FakeKernelDriver.h"
#include "platform/runtime/RuntimeAdapter.h"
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

constexpr std::uint64_t kNewest = ddi::MakeInterfaceVersion(0xC0050, 8);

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
    ddi::D3D12DDIARG_CREATERESOURCE desc{};
    desc.ResourceType = 1;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleCount = 1;
    desc.Layout = 1;
    return desc;
}

inline ddi::D3D12DDIARG_CREATERESOURCE TextureDesc(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t format = 28, std::uint32_t samples = 1)
{
    ddi::D3D12DDIARG_CREATERESOURCE desc{};
    desc.ResourceType = 3;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleCount = samples;
    return desc;
}

class ResourceFixture : public testing::Test {
protected:
    // Tests change the adapter record first, then open.
    ResourceFixture() { runtime.Record().SetBit32(F::SiblingFolderWord, 10, false); }

    void Open(std::uint64_t version = kNewest)
    {
        ASSERT_EQ(runtime.Open(), S_OK);
        runtime.CreateDevice(version);   // negotiates the version the tables are filled for
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table), S_OK);
        kmd.Attach(kernel, core);
        device.emplace(Adapter(), core.Table(), ddi::D3D12DDI_HRTDEVICE{&runtimeDevice}, deviceMemory);
        deviceMemory[0] = &*device;
        VANTO::DeviceMemoryContext& memory = device->Memory();
        memory.callbacks.coreLayer.table = core.Table();
        memory.callbacks.coreLayer.runtimeDevice = &runtimeDevice;
        memory.callbacks.kernel.table = kernel.Table();
        memory.callbacks.kernel.runtimeDevice = &runtimeDevice;
        memory.callbacks.allocation.ddiVersion = version;
        memory.layoutClient = Adapter().LayoutLibrary().Client();
        memory.addressRanges = Adapter().Record().At(F::AddressRanges);
        ASSERT_EQ(VANTO::CreatePagingQueue(memory.callbacks.pagingQueue), S_OK);
        opened_ = true;
    }
    // The fake layout client serves the device's layout calls from here on.
    void UseFakeLayouts() { device->Memory().layoutClient = &layouts; }

    void TearDown() override
    {
        if (!opened_) {
            return;
        }
        EXPECT_EQ(VANTO::DestroyPagingQueue(device->Memory().callbacks.pagingQueue), S_OK);
        EXPECT_EQ(kmd.Live().allocations, 0u) << "allocations left behind";
        EXPECT_EQ(layouts.Live(), 0u) << "layout objects left behind";
    }

    VANTO::Adapter& Adapter() { return *static_cast<VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate)->adapter; }
    VANTO::Device& Dev() { return *device; }
    ddi::D3D12DDI_HDEVICE DeviceHandle() { return {deviceMemory}; }

    // The entry of a device-core slot, called with the device handle first.
    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot))(DeviceHandle(), args...);
    }

    HRESULT Create(const ddi::D3D12DDIARG_CREATEHEAP_0001* heapDesc, HandleMemory* heap,
                   ddi::D3D12DDIARG_CREATERESOURCE* resourceDesc, HandleMemory* resource,
                   const ddi::D3D12DDI_CLEAR_VALUES* clear = nullptr)
    {
        // The runtime names the resource, or the heap made alone.
        const HandleMemory* named = resource != nullptr ? resource : heap;
        const ddi::D3D10DDI_HRTRESOURCE runtimeHandle = named != nullptr ? named->RuntimeHandle() : ddi::D3D10DDI_HRTRESOURCE{};
        return Call<sh::CreateHeapAndResource>(60, heapDesc, ddi::D3D12DDI_HHEAP{heap != nullptr ? heap->Address() : nullptr},
                                               runtimeHandle, resourceDesc, clear,
                                               ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr},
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
        VANTO::ResourceRyl9& Resource() const { return *static_cast<VANTO::ResourceRyl9*>(resource.Object()); }
    };
    void MakeCommitted(Committed& out, ddi::D3D12DDIARG_CREATERESOURCE desc, std::uint64_t heapSize = 0,
                       std::uint32_t cpuPage = 0)
    {
        const auto heapDesc = HeapDesc(heapSize, cpuPage);
        ASSERT_EQ(Create(&heapDesc, &out.heap, &desc, &out.resource), S_OK);
    }
    void DestroyCommitted(Committed& c) { Destroy(&c.heap, &c.resource); }

    // The HRESULTs the device reported through its error callback.
    std::vector<std::uint32_t> Reported()
    {
        std::vector<std::uint32_t> out;
        for (const auto& call : core.Calls(C::pfnSetErrorCb)) {
            out.push_back(call.args.at(1));
        }
        return out;
    }

    platform::runtime::RuntimeAdapter runtime{&OpenAdapter_Ryl9};
    std::vector<ddi::DdiFunction> table;
    platform::runtime::KernelCallbackTable kernel;
    platform::runtime::CoreLayerCallbackTable core;
    platform::runtime::FakeKernelDriver kmd;
    test::FakeLayoutClient layouts;
    int runtimeDevice = 0;
    void* deviceMemory[3] = {};
    std::optional<VANTO::Device> device;

private:
    bool opened_ = false;
};

}  // namespace restest
