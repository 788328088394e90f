#include "diagnostics/InstrumentationBridge.h"

#include "diagnostics/InstrumentationCallbacks.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/SyncArgs.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/StructuredException.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

// The u16 of the adapter record the tool receives beside its platform code.
constexpr std::uint32_t kToolPlatformWord = 540;

struct ToolPlatform {
    std::uint32_t renderCore;
    std::uint32_t code;
};
// Every other render-core family is platform 0.
constexpr ToolPlatform kToolPlatforms[] = {{11, 1}, {12, 2},   {15, 4},   {16, 4},
                                           {17, 5}, {18, 6},   {3077, 5}, {3079, 5}};

std::uint32_t ToolPlatformCode(std::uint32_t renderCore)
{
    for (const ToolPlatform& p : kToolPlatforms) {
        if (p.renderCore == renderCore) {
            return p.code;
        }
    }
    return 0;
}

template <typename Fn>
Fn EntryAs(void* entry)
{
    return reinterpret_cast<Fn>(entry);
}

}  // namespace

InstrumentationBridge::InstrumentationBridge(const Adapter& adapter) { HookInstrumentationTool(adapter); }

InstrumentationBridge::~InstrumentationBridge()
{
    if (module_ != nullptr) {
        platform::FreeModule(module_);
    }
}

// The tool must already be in the process: it is found, never loaded. Found, it gets a reference of
// the driver's own, so that it cannot go away under the entries the bridge keeps.
void InstrumentationBridge::HookInstrumentationTool(const Adapter& adapter)
{
    const platform::ModuleHandle found = platform::GetModuleHandle(vexal::kModuleName);
    if (found == nullptr) {
        return;
    }
    module_ = platform::LoadModule(platform::GetModuleFileName(found));
    if (module_ == nullptr) {
        return;
    }
    if (!OpenTool(adapter)) {
        platform::FreeModule(module_);
        module_ = nullptr;
    }
}

bool InstrumentationBridge::OpenTool(const Adapter& adapter)
{
    const auto open = EntryAs<vexal::OpenFn>(platform::GetProcAddress(module_, vexal::kOpenEntry));
    if (open == nullptr) {
        return false;
    }
    const AdapterRecord& record = adapter.Record();
    vexal::OpenRecord openRecord{ToolPlatformCode(record.U32(RecordField::RenderCoreCode)),
                                 record.U32(kToolPlatformWord) & 0xFFFFu,
                                 vexal::kOpenVersion,
                                 1,
                                 &InstrumentationDriverCallbacks(),
                                 toolEntries_.data(),
                                 0};
    std::uint32_t answer = 1;
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { answer = open(&openRecord); }) || answer != 0) {
        return false;
    }
    toolWord_ = openRecord.toolWord;
    TakeToolEntries();
    return true;
}

void InstrumentationBridge::TakeToolEntries()
{
    using vexal::ToolEntry;
    const auto entry = [this](ToolEntry index) { return toolEntries_[index]; };
    const bool destroyEntry = entry(vexal::kDestroyDevice) != nullptr;
    Enable(EntryAs<vexal::DeviceEntryFn>(entry(vexal::kCreateDevice)),
           EntryAs<vexal::DeviceEntryFn>(entry(vexal::kDestroyDevice)));
    active_ = 1;
    SetSubmissionHook(EntryAs<vexal::SubmissionFn>(entry(vexal::kSubmission)));
    SetKernelNotification(destroyEntry ? EntryAs<vexal::KernelNotifyFn>(entry(vexal::kKernelNotify)) : nullptr, 1, 1);
    const DrawHook drawDispatch = destroyEntry ? EntryAs<vexal::DrawDispatchFn>(entry(vexal::kDrawDispatch)) : nullptr;
    SetDrawHooks(drawDispatch, EntryAs<vexal::SubstitutionFn>(entry(vexal::kKernelSubstitution)), 1, 1);
    SetDispatchHook(drawDispatch);
}

bool InstrumentationBridge::FindQueueFence(std::uint64_t key, InstrumentationQueueFence& out)
{
    std::lock_guard lock(mutex_);
    const auto found = queueFences_.find(key);
    if (found == queueFences_.end()) {
        return false;
    }
    out = found->second;
    return true;
}

// The wait is issued without the mutex: a queue may signal meanwhile.
bool InstrumentationBridge::WaitForQueueFence(Device& device, std::uint64_t key, std::uint64_t value)
{
    InstrumentationQueueFence fence;
    if (!enabled_ || !FindQueueFence(key, fence)) {
        return false;
    }
    const pd::D3DDDI_DEVICECALLBACKS* callbacks = device.KernelCallbacks();
    if (callbacks == nullptr || callbacks->Entries[K::pfnWaitForSynchronizationObjectFromCpuCb] == nullptr) {
        return false;
    }
    const pd::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{1, &fence.handle, &value, nullptr, 0};
    // A wait the runtime refused did not happen: the tool must not take its work for done.
    return Succeeded(
        pd::CallbackAt<K::pfnWaitForSynchronizationObjectFromCpuCb>(*callbacks)(device.RuntimeDeviceHandle(), &wait));
}

bool InstrumentationBridge::IsQueueFenceReached(std::uint64_t key, std::uint64_t value, bool& reached)
{
    if (!enabled_) {
        return false;
    }
    std::lock_guard lock(mutex_);
    const auto found = queueFences_.find(key);
    if (found == queueFences_.end() || found->second.cpu == nullptr) {
        return false;
    }
    reached = *found->second.cpu >= value;
    return true;
}

}  // namespace VANTO
