// The device's command queues, command allocators, command recorders, command lists and fences.
#include "commands/CommandAllocator.h"
#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "commands/CommandRecorder.h"
#include "commands/Fence.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/EntryBody.h"
#include "entry/device/ChildBodies.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "entry/device/DeviceHooks.h"
#include "entry/device/ThreadRequests.h"
#include "platform/ddi/ChildArgs.h"

#include <algorithm>
#include <iterator>

namespace VANTO::ddi {

namespace {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

constexpr unsigned kCreateCommandListSlot = 37;
constexpr unsigned kDestroyCommandListSlot = 38;
// The video decode, process and encode queues: their lists are the video DLL's.
constexpr std::uint32_t kVideoQueueFlags[] = {0x10, 0x20, 0x40};

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

pd::D3D12DDI_HDEVICE HandleOf(const Device& device) { return {device.HandleMemory()}; }

bool IsVideoQueue(std::uint32_t flags)
{
    return std::find(std::begin(kVideoQueueFlags), std::end(kVideoQueueFlags), flags) != std::end(kVideoQueueFlags);
}

// What both queue creates do after the queue exists: a pending queue request of this thread sets the
// queue's submission-flag selector, and the metrics library hears of the queue.
void FinishCommandQueue(Device& device, CommandQueue& queue, void* handleMemory)
{
    std::uint32_t value = 0;
    if (TakeCommandQueueRequest(value)) {
        queue.SetSubmissionFlagSelector(value);
    }
    NotifyMetricsCommandQueueCreated(device.Metrics(), handleMemory);
}

// A direct list or bundle on the device, in its handle memory, with its DDI table handed to the runtime.
// A type the tables do not know is refused after the construction, and the list goes again; so does a
// list whose binding or registration failed: the runtime destroys nothing whose create failed.
void BuildCommandList(Device& device, std::uint32_t type, void* handleMemory, pd::D3D12DDI_HRTCOMMANDLIST runtimeList,
                      pd::D3D12DDI_HCOMMANDRECORDER recorder, std::uint32_t queueFlags, const void* allocator,
                      const void* initialState, std::uint32_t nodeMask)
{
    try {
        CommandListRyl9* list = CreateCommandListState(device, type, handleMemory, runtimeList, recorder,
                                                       queueFlags, Word(allocator), Word(initialState), nodeMask);
        RequireArgument(type == pd::CommandListVariant::Direct || type == pd::CommandListVariant::Bundle);
        SetCommandListDdiTable(*list);
        device.CommandLists().Register(handleMemory, type);   // registered whole, or not at all
    } catch (...) {
        // The handle memory holds the list once it was constructed (null before, or no memory at all).
        if (handleMemory != nullptr) {
            DestroyCommandListState(*static_cast<CommandListRyl9**>(handleMemory));
            *static_cast<void**>(handleMemory) = nullptr;
        }
        throw;
    }
    NotifyMetricsCommandListCreated(device.Metrics(), handleMemory, type);
}

}  // namespace

HRESULT CreateCommandQueue(Device& device, const void* args, pd::D3D12DDI_HCOMMANDQUEUE handle,
                           pd::D3D12DDI_HRTCOMMANDQUEUE runtimeQueue)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDQUEUE_0050*>(args);
    CommandQueue* queue = CreateCommandQueueObject(device, create.QueueFlags, handle.pDrvPrivate,
                                                   const_cast<void*>(runtimeQueue.handle), create.Flags);
    FinishCommandQueue(device, *queue, handle.pDrvPrivate);
    return S_OK;
}

HRESULT CreateCommandQueue0002(Device& device, const void* args)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDQUEUE_0002*>(args);
    CommandQueue* queue = CreateCommandQueueObject(device, create.QueueFlags, create.hDrvCommandQueue.pDrvPrivate,
                                                   const_cast<void*>(create.hRTCommandQueue.handle), 0);
    FinishCommandQueue(device, *queue, create.hDrvCommandQueue.pDrvPrivate);
    return S_OK;
}

void DestroyCommandQueue(Device&, pd::D3D12DDI_HCOMMANDQUEUE handle) { DestroyInHandle<CommandQueue>(handle.pDrvPrivate); }

HRESULT CreateCommandAllocator(Device& device, const void* args, pd::D3D12DDI_HCOMMANDALLOCATOR handle)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDALLOCATOR*>(args);
    CreateInHandle<CommandAllocator>(handle.pDrvPrivate, &device.Memory(), create.QueueFlags)
        .SetHandleMemory(handle.pDrvPrivate);
    return S_OK;
}

void DestroyCommandAllocator(Device&, pd::D3D12DDI_HCOMMANDALLOCATOR handle)
{
    DestroyInHandle<CommandAllocator>(handle.pDrvPrivate);
}

void ResetCommandAllocator(Device&, pd::D3D12DDI_HCOMMANDALLOCATOR handle)
{
    RequireArgument(handle.pDrvPrivate != nullptr);
    if (CommandAllocator* allocator = ObjectInHandle(handle)) {
        allocator->Reset();
    }
}

HRESULT CreateCommandAllocator0002(Device& device, const void* args)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDALLOCATOR_0002*>(args);
    void* handleMemory = create.hDrvCommandAllocator.pDrvPrivate;
    CombinedCommandAllocator& combined =
        CreateInHandle<CombinedCommandAllocator>(handleMemory, &device.Memory(), create.QueueFlags, create.NodeMask);
    combined.allocator.SetHandleMemory(handleMemory);
    combined.recorder.SetHandleMemory(handleMemory);
    return S_OK;
}

void DestroyCommandAllocator0002(Device&, pd::D3D12DDI_HCOMMANDALLOCATOR handle)
{
    DestroyInHandle<CombinedCommandAllocator>(handle.pDrvPrivate);
}

void ResetCommandAllocator0002(Device& device, pd::D3D12DDI_HCOMMANDALLOCATOR handle)
{
    ResetCommandAllocator(device, handle);
}

HRESULT CreateCommandRecorder(Device& device, const void* args, pd::D3D12DDI_HCOMMANDRECORDER handle)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDRECORDER*>(args);
    CreateInHandle<CommandRecorder>(handle.pDrvPrivate, &device.Memory(), create.QueueFlags, create.NodeMask)
        .SetHandleMemory(handle.pDrvPrivate);
    return S_OK;
}

void DestroyCommandRecorder(Device&, pd::D3D12DDI_HCOMMANDRECORDER handle)
{
    DestroyInHandle<CommandRecorder>(handle.pDrvPrivate);
}

void SetCommandRecorderTarget(Device&, pd::D3D12DDI_HCOMMANDRECORDER recorder, pd::D3D12DDI_HCOMMANDALLOCATOR pool)
{
    GetExistingObject(recorder).SetTarget(&GetExistingObject(pool));
}

HRESULT CreateCommandList(Device& device, const void* args, pd::D3D12DDI_HCOMMANDLIST handle,
                          pd::D3D12DDI_HRTCOMMANDLIST runtimeList)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDLIST*>(args);
    if (IsVideoQueue(create.QueueFlags)) {
        CallVideo<sh::CreateCommandList, HRESULT>(device, kCreateCommandListSlot, HandleOf(device), args, handle,
                                                  runtimeList);
        return S_OK;
    }
    BuildCommandList(device, create.Type, handle.pDrvPrivate, runtimeList, {nullptr}, create.QueueFlags,
                     create.hCommandAllocator.pDrvPrivate, create.hInitialPipelineState.pDrvPrivate, create.NodeMask);
    return S_OK;
}

HRESULT CreateCommandList0002(Device& device, const void* args)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const pd::D3D12DDIARG_CREATECOMMANDLIST_0002*>(args);
    if (IsVideoQueue(create.QueueFlags)) {
        CallVideo<sh::CreateCommandListLegacy, HRESULT>(device, kCreateCommandListSlot, HandleOf(device), args);
        return S_OK;
    }
    BuildCommandList(device, create.Type, create.hDrvCommandList.pDrvPrivate, create.hRTCommandList,
                     create.hCommandRecorder, create.QueueFlags, create.hCommandAllocator.pDrvPrivate,
                     create.hInitialPipelineState.pDrvPrivate, create.NodeMask);
    return S_OK;
}

void DestroyCommandList(Device& device, pd::D3D12DDI_HCOMMANDLIST handle)
{
    // The handle memory of a video list holds what the video DLL put there: only a list the driver built
    // on this device is read as its own, whatever its queue flags.
    // A reset whose new list could not be made leaves the handle registered without a list.
    if (handle.pDrvPrivate == nullptr || !device.CommandLists().Contains(handle.pDrvPrivate)) {
        CallVideo<sh::DestroyCommandList, void>(device, kDestroyCommandListSlot, HandleOf(device), handle);
        return;
    }
    device.CommandLists().Unregister(handle.pDrvPrivate);
    DestroyCommandListState(ObjectInHandle(handle));
    *static_cast<void**>(handle.pDrvPrivate) = nullptr;
    NotifyMetricsCommandListDestroyed(device.Metrics(), handle.pDrvPrivate);
}

HRESULT CreateFence(Device&, pd::D3D12DDI_HFENCE handle, const void* args)
{
    // The runtime always passes its record; a missing one is refused rather than read.
    RequireArgument(args != nullptr);
    CreateInHandle<Fence>(handle.pDrvPrivate, *static_cast<const pd::D3D12DDIARG_CREATE_FENCE*>(args),
                          handle.pDrvPrivate);
    return S_OK;
}

void DestroyFence(Device&, pd::D3D12DDI_HFENCE handle) { DestroyInHandle<Fence>(handle.pDrvPrivate); }

}  // namespace VANTO::ddi
