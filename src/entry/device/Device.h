// The driver object behind one runtime device, as far as the entry layer reads it: its adapter, the
// runtime's core-layer callbacks with the runtime device handle (the error route of every device
// DDI) and, last, the back pointer to its handle memory. Device creation fills in the rest.
#pragma once

#include "entry/VendorExtension.h"
#include "platform/ddi/CallbackTables.h"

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
    VendorExtensionState& VendorExtension() { return vendorExtension_; }

private:
    Adapter* adapter_;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks_;
    platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice_;
    VendorExtensionState vendorExtension_;
    void* handleMemory_;
};

}  // namespace VANTO
