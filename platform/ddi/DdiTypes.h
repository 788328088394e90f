// The basic types of the runtime's published driver interface, as the driver and the runtime stand-in
// both see them: the 32-bit layout, stdcall function pointers and the handle model.
#pragma once

#include <cstdint>

static_assert(sizeof(void*) == 4, "the driver interface is laid out for 32-bit x86");

// The runtime calls the driver, and the driver calls the runtime back, with the stdcall convention.
#ifndef VANTO_STDCALL
#define VANTO_STDCALL __attribute__((stdcall))
#endif

namespace platform::ddi {

using HRESULT = std::int32_t;
// A handle of the runtime's own (first argument of every runtime callback).
using HANDLE = void*;
// A kernel object handle: allocations, paging queues, synchronisation objects, contexts, hardware queues.
using D3DKMT_HANDLE = std::uint32_t;
using D3DGPU_VIRTUAL_ADDRESS = std::uint64_t;

// Runtime-allocated handle memory of a driver object; its first word holds the driver object.
template <typename Tag>
struct DriverHandle {
    void* pDrvPrivate;
};

// The runtime's own handle of an object, passed back to the runtime's callbacks.
template <typename Tag>
struct RuntimeHandle {
    const void* handle;
};

using D3D12DDI_HADAPTER = DriverHandle<struct AdapterTag>;
using D3D12DDI_HDEVICE = DriverHandle<struct DeviceTag>;
using D3D12DDI_HCOMMANDLIST = DriverHandle<struct CommandListTag>;
using D3D12DDI_HCOMMANDQUEUE = DriverHandle<struct CommandQueueTag>;

using D3D12DDI_HRTADAPTER = RuntimeHandle<struct AdapterTag>;
using D3D12DDI_HRTDEVICE = RuntimeHandle<struct DeviceTag>;
using D3D12DDI_HRTCOMMANDLIST = RuntimeHandle<struct CommandListTag>;
using D3D12DDI_HRTCOMMANDQUEUE = RuntimeHandle<struct CommandQueueTag>;
using D3D12DDI_HRTTABLE = RuntimeHandle<struct TableTag>;
using D3D10DDI_HRTRESOURCE = RuntimeHandle<struct ResourceTag>;

// Handles travel on the stack exactly like pointers.
static_assert(sizeof(D3D12DDI_HDEVICE) == 4 && sizeof(D3D12DDI_HRTDEVICE) == 4);

// One entry of a function table, before it is cast to the entry's own shape.
using DdiFunction = void (*)();

}  // namespace platform::ddi
