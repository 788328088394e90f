// The three adapter functions that manage a device: how much handle memory it needs, its creation on
// the runtime's handle memory and its destruction.
#pragma once

#include "core/Core.h"
#include "platform/ddi/AdapterInterface.h"

#include <cstddef>

namespace VANTO {

class Adapter;
class Device;

// 12, plus the enabled post-processing parts (976 and 832) and the video part (4728, with bit 0x40 of
// the record u32 at 732).
std::size_t CalcPrivateDeviceSize(Adapter& adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003* args);

// The object part of CreateDevice, after the adapter has checked and taken the negotiated version:
// the escape registration, the Device on the handle memory and, from interface 0xC001E, the video part.
// Throws VANTO::Exception; a failure leaves the handle memory holding no device.
void CreateDeviceObject(Adapter& adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003& args);

// DestroyDevice: the video part first (from interface 0xC001E), then the device; word 0 is cleared.
void DestroyDevice(Device& device);

}  // namespace VANTO
