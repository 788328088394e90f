// Monitored fences, CPU and GPU waits and signals, contexts, hardware queues and submissions of the
// fake kernel driver. Its GPU completes every submission at once; a GPU wait never stalls, it only
// counts when the value it waits for has not been signalled yet.
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"
#include "platform/runtime/FakeKernelRecords.h"

#include <algorithm>
#include <atomic>

namespace platform::runtime {

using VANTO::E_INVALIDARG;
using VANTO::S_OK;

namespace {

constexpr std::uint32_t kFencePageWords = HostBacking::kPageSize / sizeof(std::uint64_t);

std::vector<std::uint8_t> CopyOf(const void* data, std::uint32_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return p != nullptr ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>{};
}

// Fence values are read by other threads without the driver's lock (the driver polls them): every
// access is a whole 64-bit atomic, never two halves.
std::uint64_t LoadValue(const std::unique_ptr<std::uint64_t[]>& memory)
{
    return std::atomic_ref<std::uint64_t>(memory[0]).load();
}

void StoreValue(const std::unique_ptr<std::uint64_t[]>& memory, std::uint64_t value)
{
    std::atomic_ref<std::uint64_t>(memory[0]).store(value);
}

// Whether a non-empty handle list names only live objects of one kind.
template <typename Map>
bool AllLive(const Map& objects, std::uint32_t count, const D3DKMT_HANDLE* handles)
{
    return count != 0 && handles != nullptr &&
           std::all_of(handles, handles + count, [&](D3DKMT_HANDLE h) { return objects.count(h) != 0; });
}

// Words of a driver array the tags point at; none for a null pointer.
std::vector<std::uint32_t> WordsAt(const void* data, std::uint32_t count)
{
    const auto* p = static_cast<const std::uint32_t*>(data);
    return p != nullptr ? std::vector<std::uint32_t>(p, p + count) : std::vector<std::uint32_t>{};
}

// Mode 3 lists 16-byte chain entries, mode 1 the 32-bit marker entries.
constexpr std::uint32_t kChainEntryWords = 4;
constexpr std::uint32_t kTrackedMode = 3;

SubmissionTags TagsOf(const ddi::D3DDDI_SUBMISSIONTAGS& tags)
{
    SubmissionTags out;
    out.mode = tags.Mode;
    out.value = tags.Value;
    out.tagCount = tags.AllocationCount;
    const std::uint32_t words = tags.Mode == kTrackedMode ? kChainEntryWords * tags.EntryCount : tags.EntryCount;
    out.entries = WordsAt(tags.pEntries, words);
    return out;
}

}  // namespace

D3DKMT_HANDLE FakeKernelDriver::NewFence(std::uint64_t initial, D3DKMT_HANDLE owner)
{
    auto fence = std::make_unique<Fence>();
    fence->handle = NewHandle(kFenceHandle);
    fence->owner = owner;
    fence->memory = std::make_unique<std::uint64_t[]>(kFencePageWords);
    StoreValue(fence->memory, initial);
    // The value page is mapped too, so GPU writes of the fence resolve like any other memory.
    fence->page = NewAllocation(std::make_unique<HostBacking>(fence->memory.get(), HostBacking::kPageSize), true);
    MapLocked(fence->page, 0, 0, 0, 0, 1, fence->gpuAddress);
    const D3DKMT_HANDLE handle = fence->handle;
    fences_[handle] = std::move(fence);
    return handle;
}

void FakeKernelDriver::DestroyFenceLocked(D3DKMT_HANDLE fence)
{
    auto it = fences_.find(fence);
    if (it != fences_.end()) {
        DestroyAllocationLocked(it->second->page);
        fences_.erase(it);
    }
}

FakeKernelDriver::Fence* FakeKernelDriver::FindFence(D3DKMT_HANDLE fence)
{
    auto it = fences_.find(fence);
    return it == fences_.end() ? nullptr : it->second.get();
}

const FakeKernelDriver::Fence* FakeKernelDriver::FindFence(D3DKMT_HANDLE fence) const
{
    auto it = fences_.find(fence);
    return it == fences_.end() ? nullptr : it->second.get();
}

bool FakeKernelDriver::FencesKnown(std::uint32_t count, const D3DKMT_HANDLE* fences) const
{
    return count != 0 && fences != nullptr &&
           std::all_of(fences, fences + count, [&](D3DKMT_HANDLE h) { return FindFence(h) != nullptr; });
}

void FakeKernelDriver::SetFenceValueLocked(D3DKMT_HANDLE fence, std::uint64_t value)
{
    if (Fence* f = FindFence(fence)) {
        StoreValue(f->memory, value);
    }
}

ddi::HRESULT FakeKernelDriver::CreateSynchronizationObject(ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2& args)
{
    if (args.Info.Type != ddi::kSyncObjectMonitoredFence) {
        return E_INVALIDARG;  // monitored fences are the only kind this driver creates
    }
    std::lock_guard lock(mutex_);
    args.hSyncObject = NewFence(args.Info.MonitoredFence.InitialFenceValue, 0);
    const Fence& fence = *FindFence(args.hSyncObject);
    args.Info.MonitoredFence.FenceValueCPUVirtualAddress = fence.memory.get();
    args.Info.MonitoredFence.FenceValueGPUVirtualAddress = fence.gpuAddress;
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::DestroySynchronizationObject(const ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT& args)
{
    std::lock_guard lock(mutex_);
    const Fence* fence = FindFence(args.hSyncObject);
    if (fence == nullptr || fence->owner != 0) {
        return E_INVALIDARG;  // a queue's own fence goes with its queue
    }
    DestroyFenceLocked(args.hSyncObject);
    fenceChanged_.notify_all();
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::WaitFromCpu(const ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU& args)
{
    if (args.FenceValueArray == nullptr) {
        return E_INVALIDARG;
    }
    std::unique_lock lock(mutex_);
    if (!FencesKnown(args.ObjectCount, args.ObjectHandleArray)) {
        return E_INVALIDARG;
    }
    const bool any = (args.Flags & 1) != 0;
    auto reached = [&](std::uint32_t i) {
        const Fence* f = FindFence(args.ObjectHandleArray[i]);
        return f == nullptr || LoadValue(f->memory) >= args.FenceValueArray[i];  // a destroyed fence ends the wait
    };
    auto done = [&] {
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < args.ObjectCount; ++i) {
            count += reached(i) ? 1 : 0;
        }
        return any ? count != 0 : count == args.ObjectCount;
    };
    if (!fenceChanged_.wait_for(lock, cpuWaitTimeout_, done)) {
        return kWaitTimeout;
    }
    return FencesKnown(args.ObjectCount, args.ObjectHandleArray) ? S_OK : E_INVALIDARG;
}

ddi::HRESULT FakeKernelDriver::GpuWaitLocked(bool targetKnown, std::uint32_t count, const D3DKMT_HANDLE* fences,
                                             const std::uint64_t* values)
{
    if (!targetKnown || values == nullptr || !FencesKnown(count, fences)) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (LoadValue(FindFence(fences[i])->memory) < values[i]) {
            ++unsatisfiedGpuWaits_;
        }
    }
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::GpuSignalLocked(bool targetsKnown, std::uint32_t count, const D3DKMT_HANDLE* fences,
                                               const std::uint64_t* values)
{
    if (!targetsKnown || values == nullptr || !FencesKnown(count, fences)) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        SetFenceValueLocked(fences[i], values[i]);
    }
    fenceChanged_.notify_all();
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::WaitFromGpu(const ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU& args)
{
    std::lock_guard lock(mutex_);
    return GpuWaitLocked(contexts_.count(args.hContext) != 0, args.ObjectCount, args.ObjectHandleArray,
                         args.MonitoredFenceValueArray);
}

ddi::HRESULT FakeKernelDriver::SignalFromGpu(const ddi::D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2& args)
{
    std::lock_guard lock(mutex_);
    return GpuSignalLocked(AllLive(contexts_, args.BroadcastContextCount, args.BroadcastContextArray),
                           args.ObjectCount, args.ObjectHandleArray, args.MonitoredFenceValueArray);
}

ddi::HRESULT FakeKernelDriver::CreateContext(ddi::D3DDDICB_CREATECONTEXTVIRTUAL& args, ddi::HANDLE creator)
{
    std::lock_guard lock(mutex_);
    ContextInfo context;
    context.handle = NewHandle(kContextHandle);
    context.creator = creator;
    context.nodeOrdinal = args.NodeOrdinal;
    context.engineAffinity = args.EngineAffinity;
    context.flags = args.Flags;
    context.privateData = CopyOf(args.pPrivateDriverData, args.PrivateDriverDataSize);
    args.hContext = context.handle;
    contexts_[context.handle] = std::move(context);
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::DestroyContext(const ddi::D3DDDICB_DESTROYCONTEXT& args)
{
    std::lock_guard lock(mutex_);
    if (contexts_.erase(args.hContext) == 0) {
        return E_INVALIDARG;
    }
    std::vector<D3DKMT_HANDLE> queues;
    for (const auto& [handle, queue] : hwQueues_) {
        if (queue->context == args.hContext) {
            queues.push_back(handle);
        }
    }
    for (D3DKMT_HANDLE q : queues) {
        DestroyHwQueueLocked(q);
    }
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::CreateHwQueue(ddi::D3DDDICB_CREATEHWQUEUE& args)
{
    std::lock_guard lock(mutex_);
    if (contexts_.count(args.hHwContext) == 0) {
        return E_INVALIDARG;
    }
    auto queue = std::make_unique<HwQueue>();
    queue->handle = NewHandle(kHwQueueHandle);
    queue->context = args.hHwContext;
    queue->fence = NewFence(0, queue->handle);
    const Fence& fence = *FindFence(queue->fence);
    args.hHwQueue = queue->handle;
    args.hHwQueueProgressFence = fence.handle;
    args.HwQueueProgressFenceCPUVirtualAddress = fence.memory.get();
    args.HwQueueProgressFenceGPUVirtualAddress = fence.gpuAddress;
    hwQueues_[queue->handle] = std::move(queue);
    return S_OK;
}

void FakeKernelDriver::DestroyHwQueueLocked(D3DKMT_HANDLE queue)
{
    auto it = hwQueues_.find(queue);
    if (it != hwQueues_.end()) {
        DestroyFenceLocked(it->second->fence);
        hwQueues_.erase(it);
    }
}

ddi::HRESULT FakeKernelDriver::SubmitCommand(const ddi::D3DDDICB_SUBMITCOMMAND& args)
{
    std::lock_guard lock(mutex_);
    if (args.BroadcastContextCount > ddi::kMaxBroadcastContexts ||
        !AllLive(contexts_, args.BroadcastContextCount, args.BroadcastContext) || !ResolveLocked(args.Commands)) {
        return E_INVALIDARG;
    }
    submissionsByTarget_[args.BroadcastContext[0]].push_back(submissions_.size());
    submissions_.push_back({Submission::Target::Context, args.BroadcastContext[0], args.Commands, args.CommandLength,
                            args.Flags, 0, CopyOf(args.pPrivateDriverData, args.PrivateDriverDataSize),
                            TagsOf(args.Tags)});
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::SubmitToHwQueue(const ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE& args)
{
    std::lock_guard lock(mutex_);
    auto queue = hwQueues_.find(args.hHwQueue);
    if (queue == hwQueues_.end() || !ResolveLocked(args.CommandBuffer)) {
        return E_INVALIDARG;
    }
    SubmissionTags tags;
    if (auto reported = reportedTags_.find(args.hHwQueue); reported != reportedTags_.end()) {
        if (reported->second.first == args.HwQueueProgressFenceId) {
            tags = std::move(reported->second.second);
        }
        reportedTags_.erase(reported);
    }
    submissionsByTarget_[args.hHwQueue].push_back(submissions_.size());
    submissions_.push_back({Submission::Target::HwQueue, args.hHwQueue, args.CommandBuffer, args.CommandLength,
                            args.Flags, args.HwQueueProgressFenceId,
                            CopyOf(args.pPrivateDriverData, args.PrivateDriverDataSize), std::move(tags)});
    // Done as soon as submitted: the progress fence reaches the submission's value.
    SetFenceValueLocked(queue->second->fence, args.HwQueueProgressFenceId);
    fenceChanged_.notify_all();
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::WaitOnHwQueue(const ddi::D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE& args)
{
    std::lock_guard lock(mutex_);
    return GpuWaitLocked(hwQueues_.count(args.hHwQueue) != 0, args.ObjectCount, args.ObjectHandleArray,
                         args.FenceValueArray);
}

ddi::HRESULT FakeKernelDriver::SignalOnHwQueue(const ddi::D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE& args)
{
    std::lock_guard lock(mutex_);
    return GpuSignalLocked(AllLive(hwQueues_, args.HwQueueCount, args.HwQueueArray), args.ObjectCount,
                           args.ObjectHandleArray, args.FenceValueArray);
}

ddi::HRESULT FakeKernelDriver::ReportSubmissionTags(const ddi::D3DDDICB_REPORTSUBMISSIONTAGS& args)
{
    std::lock_guard lock(mutex_);
    if (hwQueues_.count(args.hHwQueue) == 0) {
        return E_INVALIDARG;
    }
    SubmissionTags tags;
    tags.mode = args.Mode;
    tags.sequence = args.SequenceNumber;
    tags.tagCount = args.TagCount;
    if (args.Mode == kTrackedMode) {
        tags.entries = WordsAt(args.pEntries, kChainEntryWords * args.EntryCountOrTagBase);
    } else {
        tags.value = args.EntryCountOrTagBase;
        tags.entries = WordsAt(args.pEntries, args.MarkerCount);
    }
    reportedTags_[args.hHwQueue] = {args.HwQueueProgressFenceId, std::move(tags)};
    return S_OK;
}

std::optional<ContextInfo> FakeKernelDriver::Context(D3DKMT_HANDLE context) const
{
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(context);
    return it == contexts_.end() ? std::nullopt : std::optional<ContextInfo>(it->second);
}

std::vector<Submission> FakeKernelDriver::Submissions() const
{
    std::lock_guard lock(mutex_);
    return submissions_;
}

void FakeKernelDriver::ForgetSubmissions()
{
    std::lock_guard lock(mutex_);
    submissions_.clear();
    submissionsByTarget_.clear();
}

std::vector<Submission> FakeKernelDriver::SubmissionsTo(D3DKMT_HANDLE target, std::size_t from) const
{
    std::lock_guard lock(mutex_);
    std::vector<Submission> out;
    if (auto found = submissionsByTarget_.find(target); found != submissionsByTarget_.end()) {
        for (std::size_t i = from; i < found->second.size(); ++i) {
            out.push_back(submissions_[found->second[i]]);
        }
    }
    return out;
}

std::vector<ContextInfo> FakeKernelDriver::ContextsOf(ddi::HANDLE creator) const
{
    std::lock_guard lock(mutex_);
    std::vector<ContextInfo> out;
    for (const auto& [handle, context] : contexts_) {
        if (context.creator == creator) {
            out.push_back(context);
        }
    }
    return out;
}

std::uint64_t FakeKernelDriver::FenceValue(D3DKMT_HANDLE syncObject) const
{
    std::lock_guard lock(mutex_);
    const Fence* fence = FindFence(syncObject);
    if (fence == nullptr) {
        throw std::out_of_range("no live synchronisation object with that handle");
    }
    return LoadValue(fence->memory);
}

std::uint32_t FakeKernelDriver::UnsatisfiedGpuWaits() const
{
    std::lock_guard lock(mutex_);
    return unsatisfiedGpuWaits_;
}

}  // namespace platform::runtime
