// The device DDIs of descriptor heaps, views and samplers (device-core slots 42 to 53, 66 and 67), as
// the entry layer's bodies call them: the device first, then the DDI's own arguments.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

std::size_t CalcPrivateDescriptorHeapSize(Device& device, const void* desc);
HRESULT CreateDescriptorHeap(Device& device, const void* desc, platform::ddi::D3D12DDI_HDESCRIPTORHEAP heap);
void DestroyDescriptorHeap(Device& device, platform::ddi::D3D12DDI_HDESCRIPTORHEAP heap);
std::uint32_t GetDescriptorSizeInBytes(Device& device, std::uint32_t heapType);
std::size_t GetCpuDescriptorHandleForHeapStart(Device& device, platform::ddi::D3D12DDI_HDESCRIPTORHEAP heap);
std::uint64_t GetGpuDescriptorHandleForHeapStart(Device& device, platform::ddi::D3D12DDI_HDESCRIPTORHEAP heap);

// False when nothing was copied: the video DLL is then not to be called.
bool CopyDescriptors(Device& device, std::uint32_t destinationRanges,
                     const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* destinationStarts,
                     const std::uint32_t* destinationSizes, std::uint32_t sourceRanges,
                     const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* sourceStarts,
                     const std::uint32_t* sourceSizes, std::uint32_t heapType);
void CopyDescriptorsSimple(Device& device, std::uint32_t count, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination,
                           platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE source, std::uint32_t heapType);

void CreateShaderResourceView(Device& device, const void* args, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor);
void CreateConstantBufferView(Device& device, const void* args, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor);
void CreateSampler(Device& device, const void* args, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor);
void CreateUnorderedAccessView(Device& device, const void* args, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor);
void CreateRenderTargetView(Device& device, const void* args, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor);
void CreateDepthStencilView(Device& device, const void* args, platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor);

}  // namespace VANTO
