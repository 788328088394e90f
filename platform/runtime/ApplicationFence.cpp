#include "platform/runtime/ApplicationFence.h"

#include "core/Core.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace platform::runtime {

namespace K = ddi::KernelCallback;

ApplicationFence::ApplicationFence(const KernelCallbackTable& kernel, ddi::HANDLE runtimeDevice,
                                   std::uint64_t initialValue)
    : table_(*kernel.Table()), device_(runtimeDevice)
{
    ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 create{};
    create.Info.Type = ddi::kSyncObjectMonitoredFence;
    create.Info.MonitoredFence.InitialFenceValue = initialValue;
    const ddi::HRESULT hr = ddi::CallbackAt<K::pfnCreateSynchronizationObject2Cb>(table_)(device_, &create);
    if (VANTO::Failed(hr) || create.Info.MonitoredFence.FenceValueCPUVirtualAddress == nullptr) {
        throw std::runtime_error("the kernel refused an application fence: HRESULT " + std::to_string(hr));
    }
    handle_ = create.hSyncObject;
    cpuValue_ = static_cast<const std::uint64_t*>(create.Info.MonitoredFence.FenceValueCPUVirtualAddress);
    gpuAddress_ = create.Info.MonitoredFence.FenceValueGPUVirtualAddress;
}

ApplicationFence::~ApplicationFence()
{
    const ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT destroy{handle_};
    ddi::CallbackAt<K::pfnDestroySynchronizationObjectCb>(table_)(device_, &destroy);
}

std::uint64_t ApplicationFence::CompletedValue() const
{
    return std::atomic_ref<std::uint64_t>(*const_cast<std::uint64_t*>(cpuValue_)).load();
}

ddi::HRESULT ApplicationFence::SignalFromContext(ddi::D3DKMT_HANDLE context, std::uint64_t value)
{
    ddi::D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 signal{};
    signal.ObjectCount = 1;
    signal.ObjectHandleArray = &handle_;
    signal.BroadcastContextCount = 1;
    signal.BroadcastContextArray = &context;
    signal.MonitoredFenceValueArray = &value;
    return ddi::CallbackAt<K::pfnSignalSynchronizationObjectFromGpu2Cb>(table_)(device_, &signal);
}

ddi::HRESULT ApplicationFence::SignalFromHwQueue(ddi::D3DKMT_HANDLE hwQueue, std::uint64_t value)
{
    ddi::D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE signal{};
    signal.HwQueueCount = 1;
    signal.HwQueueArray = &hwQueue;
    signal.ObjectCount = 1;
    signal.ObjectHandleArray = &handle_;
    signal.FenceValueArray = &value;
    return ddi::CallbackAt<K::pfnSubmitSignalSyncObjectsToHwQueueCb>(table_)(device_, &signal);
}

ddi::HRESULT ApplicationFence::WaitFromCpu(std::uint64_t value)
{
    ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{};
    wait.ObjectCount = 1;
    wait.ObjectHandleArray = &handle_;
    wait.FenceValueArray = &value;
    return ddi::CallbackAt<K::pfnWaitForSynchronizationObjectFromCpuCb>(table_)(device_, &wait);
}

}  // namespace platform::runtime
