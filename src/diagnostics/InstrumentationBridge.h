// The bridge to the maker's instrumentation tool, a member of the adapter. It opens the tool only when
// the tool is already loaded in the process; until that code exists the bridge stays inactive.
#pragma once

#include "core/Core.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace VANTO {

class Adapter;
class Device;
struct KernelNotification;

// A command queue's fence in the bridge's queue map: the tool waits on it for the queue's submissions.
struct InstrumentationQueueFence {
    std::uint32_t handle = 0;
    const volatile std::uint64_t* cpu = nullptr;
    std::uint64_t value = 1;
};

class InstrumentationBridge {
public:
    using DeviceHook = void (*)(Device& device);
    // The tool's submission hook: the device, the submitted lists' identifiers, the queue key, their
    // count, the key's low word and the queue's next fence value.
    using SubmissionHook = void (*)(Device* device, const std::uint64_t* lists, std::uint64_t queueKey,
                                    std::uint32_t count, std::uint32_t keyLow, std::uint64_t nextFenceValue);
    // The tool's notification operation: receives one record per placed kernel (KernelNotification.h).
    // Register-passing: the device in ECX, the record in EDX; its result is not used.
    using KernelNotifyHook = void(VANTO_FASTCALL*)(Device* device, const KernelNotification* record);
    // The tool's draw hook: the device, then the pipeline's identifier, the list's identifier and the
    // draw index.
    using DrawHook = void(VANTO_FASTCALL*)(Device* device, std::uint64_t pipelineId, std::uint64_t listId,
                                           std::uint64_t drawIndex);
    // The tool's kernel substitution: the device, the answer (left at 0xFFFFFFFF when the tool keeps the
    // kernel), the 64-bit value, the kernel hash, a 64-bit zero and four 32-bit values; the replacement
    // kernel's offset goes into the answer.
    using SubstitutionCallback = void(VANTO_FASTCALL*)(Device* device, std::uint32_t* answer, std::uint64_t value,
                                                       std::uint64_t kernelHash, std::uint64_t zero, std::uint32_t a,
                                                       std::uint32_t b, std::uint32_t c, std::uint32_t d);

    explicit InstrumentationBridge(const Adapter&) {}

    bool Enabled() const { return enabled_; }
    // 1 when the tool accepted the driver at adapter creation (the compilers are told so); 0 until
    // opening the tool's interface sets it.
    std::uint8_t Active() const { return active_; }
    void SetActive(bool active) { active_ = active ? 1 : 0; }
    // The word link descriptions carry while the tool is active; 0 until opening the tool sets it.
    std::uint32_t LinkValue() const { return linkValue_; }
    void SetLinkValue(std::uint32_t value) { linkValue_ = value; }
    DeviceHook CreateDeviceHook() const { return createDeviceHook_; }
    DeviceHook DestroyDeviceHook() const { return destroyDeviceHook_; }

    // The tool's synchronisation objects, which device teardown destroys; guarded by Mutex().
    std::vector<std::uint32_t>& SyncObjects() { return syncObjects_; }
    std::mutex& Mutex() { return mutex_; }
    // Queue id -> the queue's fence; guarded by Mutex().
    std::map<std::uint64_t, InstrumentationQueueFence>& QueueFences() { return queueFences_; }

    // What opening the tool sets.
    void Enable(DeviceHook createDevice, DeviceHook destroyDevice)
    {
        enabled_ = true;
        createDeviceHook_ = createDevice;
        destroyDeviceHook_ = destroyDevice;
    }
    void SetSubmissionHook(SubmissionHook hook) { submissionHook_ = hook; }
    // The notification operation and its two enable words (the enable byte and the registration word),
    // both 0 until the tool registers for kernel announcements.
    void SetKernelNotification(KernelNotifyHook hook, std::uint8_t enable, std::uint32_t registration)
    {
        kernelNotifyHook_ = hook;
        kernelNotifyEnable_ = enable;
        kernelNotifyRegistration_ = registration;
    }
    // The operation kernel announcements go to, or null while it is not registered and enabled.
    KernelNotifyHook KernelNotifyOperation() const
    {
        return kernelNotifyEnable_ != 0 && kernelNotifyRegistration_ != 0 ? kernelNotifyHook_ : nullptr;
    }

    // The draw hook and the substitution callback with the hook table's enable byte and callback
    // context word; the draw path calls them only while both words are non-zero (the tool sets them).
    void SetDrawHooks(DrawHook draw, SubstitutionCallback substitution, std::uint8_t enable, std::uint32_t context)
    {
        drawHook_ = draw;
        substitutionCallback_ = substitution;
        hookEnable_ = enable;
        callbackContext_ = context;
    }
    std::uint8_t HookEnable() const { return hookEnable_; }
    std::uint32_t CallbackContext() const { return callbackContext_; }
    DrawHook DrawHookEntry() const { return drawHook_; }
    SubstitutionCallback SubstitutionEntry() const { return substitutionCallback_; }

    // CallExecuteHook: nothing unless the bridge is enabled and has the hook; the queue's next fence
    // value is its entry's (1 for a queue without one).
    void CallExecuteHook(Device& device, std::uint64_t queueKey, const std::uint64_t* lists, std::uint32_t count)
    {
        if (!enabled_ || submissionHook_ == nullptr) {
            return;
        }
        std::uint64_t next = 1;
        {
            std::lock_guard lock(mutex_);
            if (auto found = queueFences_.find(queueKey); found != queueFences_.end()) {
                next = found->second.value;
            }
        }
        submissionHook_(&device, lists, queueKey, count, static_cast<std::uint32_t>(queueKey), next);
    }

private:
    bool enabled_ = false;
    std::uint8_t active_ = 0;
    std::uint32_t linkValue_ = 0;
    DeviceHook createDeviceHook_ = nullptr;
    DeviceHook destroyDeviceHook_ = nullptr;
    SubmissionHook submissionHook_ = nullptr;
    KernelNotifyHook kernelNotifyHook_ = nullptr;
    std::uint8_t kernelNotifyEnable_ = 0;
    std::uint32_t kernelNotifyRegistration_ = 0;
    DrawHook drawHook_ = nullptr;
    SubstitutionCallback substitutionCallback_ = nullptr;
    std::uint8_t hookEnable_ = 0;
    std::uint32_t callbackContext_ = 0;
    std::vector<std::uint32_t> syncObjects_;
    std::map<std::uint64_t, InstrumentationQueueFence> queueFences_;
    std::mutex mutex_;
};

}  // namespace VANTO
