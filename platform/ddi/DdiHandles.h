// The handles of every object kind the DDI tables name, and the small records passed by value.
// A driver handle is the runtime's memory for one object (its first word holds the driver object);
// a runtime handle is the runtime's own, passed back to its callbacks.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

using D3D12DDI_HRESOURCE = DriverHandle<struct ResourceTag>;
using D3D12DDI_HHEAP = DriverHandle<struct HeapTag>;
using D3D12DDI_HELEMENTLAYOUT = DriverHandle<struct ElementLayoutTag>;
using D3D12DDI_HBLENDSTATE = DriverHandle<struct BlendStateTag>;
using D3D12DDI_HDEPTHSTENCILSTATE = DriverHandle<struct DepthStencilStateTag>;
using D3D12DDI_HRASTERIZERSTATE = DriverHandle<struct RasterizerStateTag>;
using D3D12DDI_HSHADER = DriverHandle<struct ShaderTag>;
using D3D12DDI_HCOMMANDALLOCATOR = DriverHandle<struct CommandAllocatorTag>;
using D3D12DDI_HPIPELINESTATE = DriverHandle<struct PipelineStateTag>;
using D3D12DDI_HFENCE = DriverHandle<struct FenceTag>;
using D3D12DDI_HDESCRIPTORHEAP = DriverHandle<struct DescriptorHeapTag>;
using D3D12DDI_HROOTSIGNATURE = DriverHandle<struct RootSignatureTag>;
using D3D12DDI_HQUERYHEAP = DriverHandle<struct QueryHeapTag>;
using D3D12DDI_HCOMMANDSIGNATURE = DriverHandle<struct CommandSignatureTag>;
using D3D12DDI_HPIPELINELIBRARY = DriverHandle<struct PipelineLibraryTag>;
using D3D12DDI_HCOMMANDRECORDER = DriverHandle<struct CommandRecorderTag>;
using D3D12DDI_HPROTECTEDRESOURCESESSION = DriverHandle<struct ProtectedResourceSessionTag>;
using D3D12DDI_HMETACOMMAND = DriverHandle<struct MetaCommandTag>;
using D3D12DDI_HSTATEOBJECT = DriverHandle<struct StateObjectTag>;
// The objects of table type 9 (a size, create and destroy triple of its own).
using D3D12DDI_HTYPE9OBJECT = DriverHandle<struct Type9ObjectTag>;

using D3D12DDI_HRTPIPELINESTATE = RuntimeHandle<struct PipelineStateTag>;
using D3D12DDI_HRTMETACOMMAND = RuntimeHandle<struct MetaCommandTag>;
using D3D12DDI_HRTSTATEOBJECT = RuntimeHandle<struct StateObjectTag>;
using D3D12DDI_HRTPROTECTEDRESOURCESESSION = RuntimeHandle<struct ProtectedResourceSessionTag>;

// A CPU descriptor handle is the CPU address of the descriptor record; a GPU one is 64-bit.
struct D3D12DDI_CPU_DESCRIPTOR_HANDLE {
    std::size_t ptr;
};
struct D3D12DDI_GPU_DESCRIPTOR_HANDLE {
    std::uint64_t ptr;
};
static_assert(sizeof(D3D12DDI_CPU_DESCRIPTOR_HANDLE) == 4 && sizeof(D3D12DDI_GPU_DESCRIPTOR_HANDLE) == 8);

// A GUID passed by value: 16 bytes on the stack.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

// A buffer and an offset in it, passed by value by the buffer copies: 16 bytes, the offset 8-aligned.
struct D3D12DDI_BUFFER_LOCATION {
    D3D12DDI_HRESOURCE hResource;
    alignas(8) std::uint64_t Offset;
};
static_assert(sizeof(D3D12DDI_BUFFER_LOCATION) == 16 && offsetof(D3D12DDI_BUFFER_LOCATION, Offset) == 8);

}  // namespace platform::ddi
