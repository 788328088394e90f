// The driver object behind one runtime device, as far as the entry layer reads it: its adapter, the
// runtime's core-layer callbacks with the runtime device handle (the error route of every device
// DDI), the GPU memory record its pools work from, the descriptor-heap counter and, last, the back
// pointer to its handle memory. Device creation fills in the rest.
#pragma once

#include "platform/ddi/CallbackTables.h"
#include "resources/memory/DeviceMemoryContext.h"

#include <atomic>
#include <cstdint>

namespace VANTO {

class Adapter;

class alignas(16) Device {
public:
    Device(Adapter& adapter, const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks,
           platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice, void* handleMemory)
        : adapter_(&adapter), coreCallbacks_(coreCallbacks), runtimeDevice_(runtimeDevice), handleMemory_(handleMemory)
    {
    }

    Adapter& GetAdapter() const { return *adapter_; }
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* CoreCallbacks() const { return coreCallbacks_; }
    platform::ddi::D3D12DDI_HRTDEVICE RuntimeDevice() const { return runtimeDevice_; }
    void* HandleMemory() const { return handleMemory_; }

    DeviceMemoryContext& Memory() { return memory_; }
    // Descriptor heaps are numbered in the order they are built, the first one 1.
    std::uint32_t NextDescriptorHeapSerial() { return descriptorHeapCounter_.fetch_add(1) + 1; }

private:
    Adapter* adapter_;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks_;
    platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice_;
    DeviceMemoryContext memory_;
    std::atomic<std::uint32_t> descriptorHeapCounter_{0};
    void* handleMemory_;
};

}  // namespace VANTO
