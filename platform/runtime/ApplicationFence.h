// An application's fence as the runtime keeps it: a monitored fence it creates, signals and waits
// on through its own kernel callbacks (the driver signals only its internal fences). Every call goes
// through the table's entries, so it is recorded like the driver's.
#pragma once

#include "platform/runtime/CallbackTable.h"

#include <cstdint>

namespace platform::runtime {

class ApplicationFence {
public:
    // Throws std::runtime_error when the kernel refuses the fence.
    ApplicationFence(const KernelCallbackTable& kernel, ddi::HANDLE runtimeDevice, std::uint64_t initialValue = 0);
    ~ApplicationFence();
    ApplicationFence(const ApplicationFence&) = delete;
    ApplicationFence& operator=(const ApplicationFence&) = delete;

    ddi::D3DKMT_HANDLE Handle() const { return handle_; }
    std::uint64_t GpuAddress() const { return gpuAddress_; }
    // The value the GPU has signalled, read where the kernel keeps it for the CPU.
    std::uint64_t CompletedValue() const;

    // ID3D12CommandQueue::Signal on a queue submitting through a context, or through a hardware queue.
    ddi::HRESULT SignalFromContext(ddi::D3DKMT_HANDLE context, std::uint64_t value);
    ddi::HRESULT SignalFromHwQueue(ddi::D3DKMT_HANDLE hwQueue, std::uint64_t value);
    // ID3D12Fence::SetEventOnCompletion followed by a wait.
    ddi::HRESULT WaitFromCpu(std::uint64_t value);

private:
    const ddi::D3DDDI_DEVICECALLBACKS& table_;
    ddi::HANDLE device_;
    ddi::D3DKMT_HANDLE handle_ = 0;
    const std::uint64_t* cpuValue_ = nullptr;
    std::uint64_t gpuAddress_ = 0;
};

}  // namespace platform::runtime
