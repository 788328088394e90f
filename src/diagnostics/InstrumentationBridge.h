// The bridge to the maker's instrumentation tool, a member of the adapter. The adapter's constructor
// tries the hook once: only a tool already loaded in the process is opened, and until it accepts the
// driver the bridge stays inactive and none of the tool's entries is called. Every entry is called
// under the fault guard, and the module of an accepted tool is held until the adapter closes, so that
// its entries stay where the bridge found them.
#pragma once

#include "core/Core.h"
#include "diagnostics/GuardedToolEntry.h"
#include "diagnostics/InstrumentationToolInterface.h"
#include "platform/kernel/Module.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

namespace VANTO {

class Adapter;
class Device;
struct KernelNotification;

// A command queue's fence in the bridge's queue map: the tool waits on it for the queue's submissions.
struct InstrumentationQueueFence {
    std::uint32_t handle = 0;                      // the queue's monitored fence; 0 once destroyed
    const volatile std::uint64_t* cpu = nullptr;   // its current value, valid while the entry is mapped
    std::uint64_t value = 1;                       // what the queue's next execution signals
    const Device* device = nullptr;                // the queue's device: its teardown removes the entry
};

class InstrumentationBridge {
public:
    using DeviceHook = GuardedToolEntry<vexal::DeviceEntryFn>;
    using SubmissionHook = GuardedToolEntry<vexal::SubmissionFn>;
    using KernelNotifyHook = GuardedToolEntry<vexal::KernelNotifyFn>;
    using DrawHook = GuardedToolEntry<vexal::DrawDispatchFn>;
    using SubstitutionCallback = GuardedSubstitution;
    using DispatchHook = DrawHook;

    // HookInstrumentationTool: opens the tool when a module "Vexal" is already loaded; every failure
    // (a fault in the open included) leaves the bridge unhooked.
    explicit InstrumentationBridge(const Adapter& adapter);
    // Lets go of the tool's module.
    ~InstrumentationBridge();
    InstrumentationBridge(const InstrumentationBridge&) = delete;
    InstrumentationBridge& operator=(const InstrumentationBridge&) = delete;

    // Hooked: "OpenVexal" answered 0.
    bool Enabled() const { return enabled_; }
    // Tests and benchmarks turn the hook off and on again; the driver never does.
    void SetHooked(bool hooked) { enabled_ = hooked; }
    // 1 when the tool accepted the driver at adapter creation (the compilers are told so).
    std::uint8_t Active() const { return active_; }
    void SetActive(bool active) { active_ = active ? 1 : 0; }
    // What the tool left in the open record; link descriptions carry it while the tool is active.
    std::uint32_t ToolWord() const { return toolWord_; }
    void SetToolWord(std::uint32_t value) { toolWord_ = value; }
    DeviceHook CreateDeviceHook() const { return createDeviceHook_; }
    DeviceHook DestroyDeviceHook() const { return destroyDeviceHook_; }

    std::mutex& Mutex() { return mutex_; }
    // Queue key -> the queue's fence; guarded by Mutex().
    std::map<std::uint64_t, InstrumentationQueueFence>& QueueFences() { return queueFences_; }

    // The tool's 32-bit queue keys stand for the sign-extended 64-bit key.
    static std::uint64_t QueueKey(std::uint32_t toolKey)
    {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(toolKey)));
    }
    // A copy of the key's entry, taken under the mutex; false when the key has none.
    bool FindQueueFence(std::uint64_t key, InstrumentationQueueFence& out);
    // A CPU wait on the key's fence for the value through the device's runtime; false when not hooked,
    // when the key has no entry or when the runtime does not take the wait.
    bool WaitForQueueFence(Device& device, std::uint64_t key, std::uint64_t value);
    // Whether the key's fence has reached the value, read under the mutex (the queue's teardown frees
    // the value's memory); false when not hooked or the key has no entry.
    bool IsQueueFenceReached(std::uint64_t key, std::uint64_t value, bool& reached);

    // What opening the tool sets; tests set the hooks directly.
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
        return kernelNotifyEnable_ != 0 && kernelNotifyRegistration_ != 0 ? kernelNotifyHook_ : KernelNotifyHook{};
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

    // The tool's dispatch hook, in the same table: the device, the kernel hash, the list's identifier
    // and the list's command counter; called under the same two words as the draw hook.
    void SetDispatchHook(DispatchHook dispatch) { dispatchHook_ = dispatch; }
    DispatchHook DispatchHookEntry() const { return dispatchHook_; }

    // CallExecuteHook: nothing unless the bridge is enabled and has the hook; the queue's next fence
    // value is its entry's (1 for a queue without one). A fault in the hook is ignored.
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
    void HookInstrumentationTool(const Adapter& adapter);
    // "OpenVexal" of the held module; true when the tool accepted the driver.
    bool OpenTool(const Adapter& adapter);
    // The accepted tool's entries become the hooks; 2 and 4 only beside an entry 1.
    void TakeToolEntries();

    platform::ModuleHandle module_ = nullptr;   // the driver's own reference to the accepted tool
    bool enabled_ = false;
    std::uint8_t active_ = 0;
    std::uint32_t toolWord_ = 0;
    // The table the tool fills while it opens; read once, when it accepted.
    std::array<void*, vexal::kToolEntryCount> toolEntries_{};
    DeviceHook createDeviceHook_;
    DeviceHook destroyDeviceHook_;
    SubmissionHook submissionHook_;
    KernelNotifyHook kernelNotifyHook_;
    std::uint8_t kernelNotifyEnable_ = 0;
    std::uint32_t kernelNotifyRegistration_ = 0;
    DrawHook drawHook_;
    SubstitutionCallback substitutionCallback_;
    std::uint8_t hookEnable_ = 0;
    std::uint32_t callbackContext_ = 0;
    DispatchHook dispatchHook_;
    std::map<std::uint64_t, InstrumentationQueueFence> queueFences_;
    std::mutex mutex_;
};

}  // namespace VANTO
