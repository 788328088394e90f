// The driver object behind one runtime device, as far as the entry layer reads it: its adapter, the
// runtime's core-layer callbacks with the runtime device handle (the error route of every device
// DDI), what command lists read of it and, last, the back pointer to its handle memory. Device
// creation fills in the rest.
#pragma once

#include "platform/ddi/CallbackTables.h"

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

    // Command lists capture the frame number when they are bound; Present counts presents.
    std::uint32_t FrameNumber() const { return frameNumber_; }
    void SetFrameNumber(std::uint32_t frame) { frameNumber_ = frame; }
    std::uint32_t PresentCount() const { return presentCount_; }
    void CountPresent() { ++presentCount_; }
    // Set: closing a list does not hand its tracked resources to the device's tracking objects.
    bool TrackingOff() const { return trackingOff_ != 0; }
    void SetTrackingOff(bool off) { trackingOff_ = off ? 1 : 0; }

private:
    Adapter* adapter_;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks_;
    platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice_;
    std::uint32_t frameNumber_ = 0;
    std::uint32_t presentCount_ = 0;
    std::uint8_t trackingOff_ = 0;
    void* handleMemory_;
};

}  // namespace VANTO
