// Descriptor copies between heaps (or within one): plain copies of whole descriptor runs, a move where
// source and destination overlap.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

// Handles below addressFloor (the device's DescriptorAddressFloor) name no descriptor memory.

// count descriptors of the heap type; E_INVALIDARG for a start below the floor or a bad type.
void CopyDescriptorRun(std::uint32_t count, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination,
                       platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE source, std::uint32_t heapType,
                       std::size_t addressFloor = 1);

// Copies range by range; a null size array means ranges of one descriptor each. False when no range
// of either side holds a descriptor (nothing is copied); E_INVALIDARG for a bad type, a null start
// array or a start below the floor.
bool CopyDescriptorRanges(std::uint32_t destinationRanges,
                          const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* destinationStarts,
                          const std::uint32_t* destinationSizes, std::uint32_t sourceRanges,
                          const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* sourceStarts,
                          const std::uint32_t* sourceSizes, std::uint32_t heapType, std::size_t addressFloor = 1);

}  // namespace VANTO
