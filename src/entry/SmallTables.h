// The bodies of the small DDI tables: the DXGI functions (type 3), the extended features (type 8,
// each followed by the video side's entry of the same number) and table type 9.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

// Type 3: one argument record each, its first field the driver's device handle.
HRESULT GetGammaCaps(void* args);
HRESULT SetDisplayMode(void* args);
HRESULT CheckPresentDurationSupport(void* args);

// Type 8.
HRESULT ExtendedFeatureIds(Device& device, std::uint32_t* count, std::uint32_t* ids);
HRESULT ExtendedFeatureSupport(Device& device, std::uint32_t id, std::uint32_t* a, std::uint32_t* b);
HRESULT ExtendedFeatureEnable(Device& device, std::uint32_t id, std::uint32_t value);
HRESULT ExtendedFeatureData(Device& device, std::uint32_t kind, const void* data, std::size_t size);

// Type 9: a 16-byte object of its own on handle memory, a query and a device value.
HRESULT CreateType9Object(Device& device, const void* desc, platform::ddi::D3D12DDI_HTYPE9OBJECT object);
void DestroyType9Object(Device& device, platform::ddi::D3D12DDI_HTYPE9OBJECT object);
HRESULT QueryType9(Device& device, std::uint32_t ignored, std::uint32_t* count, void* entries);
std::uint32_t Type9DeviceValue(Device& device);

}  // namespace VANTO
