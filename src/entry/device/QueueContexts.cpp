/*
 * Makes the kernel objects of a new command queue and writes their handles into its records. A
 * ContextRoute, built once per call, sends the same argument blocks either to the kernel callbacks
 * or to the core-layer callbacks, depending on whether there is a runtime queue handle. Contexts
 * are made record by record, and with hardware queues each context is followed at once by its
 * queue. A missing callback or a failing call ends the work with an exception.
 */
#include "entry/device/QueueContexts.h"

#include "core/Exception.h"
#include "entry/device/ContextPrivateData.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;
namespace C = pd::CoreLayerCallback;

constexpr std::uint32_t kEngineAffinity = 1;
constexpr std::uint32_t kHardwareQueueContextFlags = 0x10;
constexpr std::uint32_t kMonitoredFenceFlags = 0x80;

std::atomic<std::uint64_t> gQueueSerial{0};

// The same argument blocks go either to the kernel callbacks with the runtime device handle, or to the
// core-layer callbacks with the runtime queue handle.
struct ContextRoute {
    // The route borrows the queue's callback reference, so it must not outlive the queue. It is
    // built on the stack for one call.
    const CallbackReference& kernel;
    const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreLayer;
    void* runtimeQueue;

    // The two template arguments name the same operation in the two tables. Both must take the
    // same block type, because the block is passed on as it is and the callback writes its results
    // into it.
    template <unsigned KernelPosition, unsigned CorePosition, typename Block>
    void Call(Block& block) const
    {
        if (runtimeQueue == nullptr) {
            const auto* table = static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernel.table);
            if (table == nullptr || table->Entries[KernelPosition] == nullptr) {
                Throw(E_FAIL);
            }
            ThrowIfFailed(pd::CallbackAt<KernelPosition>(*table)(kernel.runtimeDevice, &block));
            return;
        }
        if (coreLayer == nullptr || coreLayer->Entries[CorePosition] == nullptr) {
            Throw(E_FAIL);
        }
        ThrowIfFailed(pd::CallbackAt<CorePosition>(*coreLayer)(runtimeQueue, &block));
    }
};

std::uint32_t CreateContext(Device& device, const CommandQueue& queue, const ContextRoute& route,
                            const ContextRecord& record, std::uint32_t flags)
{
    // The private data is a local and the block only points to it, so the pointer is good just for
    // the duration of the callback.
    ContextPrivateData data =
        MakeQueueContextPrivateData(device, record.contextArea, record.contextCount, queue.ThirdField());
    pd::D3DDDICB_CREATECONTEXTVIRTUAL create{};
    create.NodeOrdinal = record.nodeOrdinal;
    create.EngineAffinity = kEngineAffinity;
    create.Flags = flags;
    create.pPrivateDriverData = &data;
    create.PrivateDriverDataSize = sizeof data;
    route.Call<K::pfnCreateContextVirtualCb, C::CreateContext>(create);
    return create.hContext;
}

}  // namespace

// fetch_add returns the value before the addition, so the first call gets 0 and returns 1. Relaxed
// order is enough because only the uniqueness of the number matters, not the order of other memory
// accesses.
std::uint64_t NextQueueSerial() noexcept { return gQueueSerial.fetch_add(1, std::memory_order_relaxed) + 1; }

QueueFence CreateQueueMonitoredFence(const CallbackReference& kernel)
{
    const auto* table = static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernel.table);
    if (table == nullptr || table->Entries[K::pfnCreateSynchronizationObject2Cb] == nullptr) {
        Throw(E_FAIL);
    }
    pd::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 create{};
    create.Info.Type = pd::kSyncObjectMonitoredFence;
    create.Info.Flags = kMonitoredFenceFlags;
    create.Info.MonitoredFence.InitialFenceValue = 0;
    ThrowIfFailed(pd::CallbackAt<K::pfnCreateSynchronizationObject2Cb>(*table)(kernel.runtimeDevice, &create));
    QueueFence fence;
    fence.handle = create.hSyncObject;
    // The fence value changes outside this program's own writes, so it is read through a volatile
    // pointer and never written here.
    fence.cpu = static_cast<const volatile std::uint64_t*>(create.Info.MonitoredFence.FenceValueCPUVirtualAddress);
    return fence;
}

void CreateQueueContextsWithHwQueues(Device& device, CommandQueue& queue, void* runtimeQueue)
{
    const ContextRoute route{queue.Kernel(), device.CoreCallbacks(), runtimeQueue};
    for (ContextRecord& record : queue.Records()) {
        // One record per engine: a further context would take the place of the one before.
        for (std::uint32_t i = 0; i < record.contextCount; ++i) {
            // The context comes first because the hardware queue is created on its handle. If the
            // queue creation fails, the context handle is already in the record.
            record.contexts[0] = CreateContext(device, queue, route, record, kHardwareQueueContextFlags);
            pd::D3DDDICB_CREATEHWQUEUE create{};
            create.hHwContext = record.contexts[0];
            route.Call<K::pfnCreateHwQueueCb, C::CreateHwQueue>(create);
            record.hwQueue = create.hHwQueue;
            record.progressFence = create.hHwQueueProgressFence;
            record.progressFenceCpu = static_cast<const volatile std::uint64_t*>(create.HwQueueProgressFenceCPUVirtualAddress);
            record.progressFenceGpu = create.HwQueueProgressFenceGPUVirtualAddress;
            record.progressValue = 1;
        }
    }
}

void CreateQueueContexts(Device& device, CommandQueue& queue, void* runtimeQueue)
{
    const ContextRoute route{queue.Kernel(), device.CoreCallbacks(), runtimeQueue};
    for (ContextRecord& record : queue.Records()) {
        // The count is cut to the size of the contexts array, so a larger contextCount cannot
        // write past its end. A count of 0 makes nothing.
        const std::uint32_t count = std::min<std::uint32_t>(record.contextCount, std::size(record.contexts));
        for (std::uint32_t i = 0; i < count; ++i) {
            record.contexts[i] = CreateContext(device, queue, route, record, 0);
        }
    }
}

}  // namespace VANTO
