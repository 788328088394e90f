// Monitored fences, CPU and GPU waits and signals, contexts and hardware queues of the fake kernel
// driver. Its GPU completes every submission at once, or in deferred completion when a test says so; a
// GPU wait never stalls, it only counts when the value it waits for has not been signalled yet.
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"
#include "platform/runtime/FakeKernelRecords.h"

#include <algorithm>
#include <atomic>
#include <shared_mutex>

namespace platform::runtime {

using VANTO::E_INVALIDARG;
using VANTO::S_OK;
using fake_kernel::AllLive;
using fake_kernel::CopyOf;

namespace {

// One page of 64-bit words, 4096 / 8 = 512. NewFence hands this array to a HostBacking as
// kPageSize bytes, so a shorter array would let accesses through the backing run past its end.
constexpr std::uint32_t kFencePageWords = HostBacking::kPageSize / sizeof(std::uint64_t);

// Fence values are read by other threads without the driver's lock (the driver polls them): every
// access is a whole 64-bit atomic, never two halves.
std::uint64_t LoadValue(const std::unique_ptr<std::uint64_t[]>& memory)
{
    return std::atomic_ref<std::uint64_t>(memory[0]).load();
}

void StoreValue(const std::unique_ptr<std::uint64_t[]>& memory, std::uint64_t value)
{
    // The default sequentially consistent order matters here: a signaller stores the value and
    // then reads cpuWaiters_, while a waiter raises cpuWaiters_ and then reads the value. With
    // weaker orders both could miss each other and the waiter would sleep through the signal.
    std::atomic_ref<std::uint64_t>(memory[0]).store(value);
}

}  // namespace

// Needs mutex_ held exclusively, since it adds to the tables. An owner of 0 marks a fence that
// DestroySynchronizationObject may remove; any other owner is the hardware queue whose progress
// fence this is.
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
    // Copied out first, because `fence` is null once it has been moved into the table.
    const D3DKMT_HANDLE handle = fence->handle;
    fences_[handle] = std::move(fence);
    return handle;
}

void FakeKernelDriver::DestroyFenceLocked(D3DKMT_HANDLE fence)
{
    auto it = fences_.find(fence);
    if (it != fences_.end()) {
        // The page's backing points into the fence's own memory without owning it, so the
        // allocation has to go before the erase frees that memory.
        DestroyAllocationLocked(it->second->page);
        fences_.erase(it);
    }
}

// The pointer is good only while mutex_ is held; an exclusive holder may destroy the fence as soon
// as it is released.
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

// An empty list or a null array counts as unknown, so callers that passed this check may index the
// array. The same handle may appear more than once.
bool FakeKernelDriver::FencesKnown(std::uint32_t count, const D3DKMT_HANDLE* fences) const
{
    return count != 0 && fences != nullptr &&
           std::all_of(fences, fences + count, [&](D3DKMT_HANDLE h) { return FindFence(h) != nullptr; });
}

// A shared lock is enough, because the table itself does not change and the value is one atomic
// word. The value is stored as given, without comparing it to the current one, and an unknown
// handle is ignored.
void FakeKernelDriver::SetFenceValueLocked(D3DKMT_HANDLE fence, std::uint64_t value)
{
    if (Fence* f = FindFence(fence)) {
        StoreValue(f->memory, value);
    }
}

void FakeKernelDriver::NotifyFenceWaiters()
{
    // The change is made before the waiters are counted, and a waiter is counted before it looks at
    // the fences: a waiter either sees the change or is seen here. Without waiters nothing shared is
    // written, so signals on different queues do not contend.
    if (cpuWaiters_.load() != 0) {
        fenceGeneration_.fetch_add(1);
        // A waiter holds waitMutex_ from testing the generation until it sleeps. Taking the mutex
        // here keeps the notification from falling into that gap, where nobody would hear it.
        std::lock_guard lock(waitMutex_);
        fenceChanged_.notify_all();
    }
}

// Called with mutex_ held shared. The first look at deferred_ is made without pendingMutex_, so
// signals that complete at once never take that lock.
void FakeKernelDriver::SignalLocked(D3DKMT_HANDLE fence, std::uint64_t value)
{
    if (deferred_.load()) {
        std::lock_guard lock(pendingMutex_);
        // Deferral may have ended since it was read; what ended it completed what was pending then.
        if (deferred_.load()) {
            // The handle is queued, not a pointer, because the fence may be destroyed before the
            // work completes.
            pendingSignals_.emplace_back(fence, value);
            return;
        }
    }
    SetFenceValueLocked(fence, value);
    NotifyFenceWaiters();
}

void FakeKernelDriver::SetDeferredCompletion(bool deferred)
{
    {
        // The flag changes under the mutex that guards the queue. A racing signal is therefore
        // either queued before the flag clears, and completed by the call below, or sees the
        // cleared flag and is applied directly.
        std::lock_guard lock(pendingMutex_);
        deferred_.store(deferred);
    }
    if (!deferred) {
        // Made after the block above has released pendingMutex_, which CompleteGpuWork locks
        // itself.
        CompleteGpuWork();
    }
}

std::size_t FakeKernelDriver::CompleteGpuWork()
{
    std::size_t count = 0;
    {
        std::shared_lock lock(mutex_);
        // Locked after mutex_, the same order as a signal that reaches SignalLocked; the reverse
        // order could deadlock with one.
        std::lock_guard pending(pendingMutex_);
        count = pendingSignals_.size();
        // A fence destroyed meanwhile is skipped.
        for (const auto& [fence, value] : pendingSignals_) {
            // Signals are applied in the order they were queued, so 5 and then 7 on one fence
            // leaves 7. The returned count also includes those whose fence is gone.
            SetFenceValueLocked(fence, value);
        }
        pendingSignals_.clear();
    }
    // Sent once for the whole batch and after both locks are released, so woken waiters can read
    // the fences straight away.
    NotifyFenceWaiters();
    return count;
}

std::size_t FakeKernelDriver::PendingGpuWork() const
{
    std::lock_guard lock(pendingMutex_);
    return pendingSignals_.size();
}

std::uint32_t FakeKernelDriver::CpuWaiters() const { return cpuWaiters_.load(); }

ddi::HRESULT FakeKernelDriver::CreateSynchronizationObject(ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2& args)
{
    if (args.Info.Type != ddi::kSyncObjectMonitoredFence) {
        return E_INVALIDARG;  // monitored fences are the only kind this driver creates
    }
    std::lock_guard lock(mutex_);
    args.hSyncObject = NewFence(args.Info.MonitoredFence.InitialFenceValue, 0);
    const Fence& fence = *FindFence(args.hSyncObject);
    // This is the very word StoreValue writes, so the caller can poll it without a call. It stays
    // valid until the fence is destroyed.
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
    // Threads waiting on this fence have to look again: FencesKnown now fails for them and their
    // WaitFromCpu returns E_INVALIDARG instead of sleeping until the timeout.
    NotifyFenceWaiters();
    return S_OK;
}

// Blocks until the fences reach their values, a fence disappears or the timeout passes. It looks
// once without registering, and only a caller that really has to wait is counted in cpuWaiters_
// and enters the loop.
ddi::HRESULT FakeKernelDriver::WaitFromCpu(const ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU& args)
{
    if (args.FenceValueArray == nullptr) {
        return E_INVALIDARG;
    }
    // Bit 0 of the flags asks for any one fence; without it all of them must be reached.
    const bool any = (args.Flags & 1) != 0;
    // Reached, or a fence went (a destroyed fence ends the wait); read under the tables' shared lock.
    enum class State { Unknown, Waiting, Done };
    auto state = [&] {
        std::shared_lock lock(mutex_);
        if (!FencesKnown(args.ObjectCount, args.ObjectHandleArray)) {
            return std::pair{State::Unknown, cpuWaitTimeout_};
        }
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < args.ObjectCount; ++i) {
            const Fence* f = FindFence(args.ObjectHandleArray[i]);
            // Each entry counts by itself. Fences at 5 and 3 with targets 5 and 4 give a count of
            // 1: done when any will do, still waiting when all are needed.
            count += f == nullptr || LoadValue(f->memory) >= args.FenceValueArray[i] ? 1 : 0;
        }
        const bool done = any ? count != 0 : count == args.ObjectCount;
        return std::pair{done ? State::Done : State::Waiting, cpuWaitTimeout_};
    };
    auto [first, timeout] = state();
    if (first != State::Waiting) {
        return first == State::Done ? S_OK : E_INVALIDARG;
    }
    // Counted first (NotifyFenceWaiters); the generation is read before each look at the fences, so a
    // change after the look wakes the wait.
    cpuWaiters_.fetch_add(1);
    // One deadline for the whole call, so wake-ups caused by other fences do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    State now = State::Waiting;
    for (;;) {
        const std::uint64_t generation = fenceGeneration_.load();
        now = state().first;
        if (now != State::Waiting) {
            break;
        }
        // Held only around the sleep and released before state() locks mutex_ again.
        // DestroySynchronizationObject takes mutex_ first and waitMutex_ second, so keeping this
        // one across state() could deadlock.
        std::unique_lock lock(waitMutex_);
        // False means the deadline passed with the generation unchanged; `now` is then still
        // Waiting and the call reports a timeout.
        if (!fenceChanged_.wait_until(lock, deadline, [&] { return fenceGeneration_.load() != generation; })) {
            break;
        }
    }
    cpuWaiters_.fetch_sub(1);
    if (now == State::Waiting) {
        return kWaitTimeout;
    }
    return now == State::Done ? S_OK : E_INVALIDARG;
}

// Everything is checked before anything is counted, so a rejected call leaves the counter alone.
// Fences at 5 and 3 awaited for 5 and 4 add one, and the call still succeeds.
ddi::HRESULT FakeKernelDriver::GpuWaitLocked(bool targetKnown, std::uint32_t count, const D3DKMT_HANDLE* fences,
                                             const std::uint64_t* values)
{
    if (!targetKnown || values == nullptr || !FencesKnown(count, fences)) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (LoadValue(FindFence(fences[i])->memory) < values[i]) {
            // Relaxed order is enough, since no other data is published through this counter.
            unsatisfiedGpuWaits_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return S_OK;
}

// All handles are checked before the first signal, so a bad one in the list means that no fence
// changes.
ddi::HRESULT FakeKernelDriver::GpuSignalLocked(bool targetsKnown, std::uint32_t count, const D3DKMT_HANDLE* fences,
                                               const std::uint64_t* values)
{
    if (!targetsKnown || values == nullptr || !FencesKnown(count, fences)) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        SignalLocked(fences[i], values[i]);
    }
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::WaitFromGpu(const ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU& args)
{
    std::shared_lock lock(mutex_);
    return GpuWaitLocked(contexts_.count(args.hContext) != 0, args.ObjectCount, args.ObjectHandleArray,
                         args.MonitoredFenceValueArray);
}

ddi::HRESULT FakeKernelDriver::SignalFromGpu(const ddi::D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2& args)
{
    // Shared, so signals from several threads can run side by side: values are atomic and the
    // deferred queue has its own mutex.
    std::shared_lock lock(mutex_);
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
    NewTargetLog(context.handle);
    contexts_[context.handle] = std::move(context);
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::DestroyContext(const ddi::D3DDDICB_DESTROYCONTEXT& args)
{
    std::lock_guard lock(mutex_);
    if (contexts_.erase(args.hContext) == 0) {
        return E_INVALIDARG;
    }
    // Handles are gathered first because DestroyHwQueueLocked erases from hwQueues_, which would
    // invalidate the iterator of a loop running over it.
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
    // Starts at 0 and carries the queue as owner, so DestroySynchronizationObject refuses it and
    // only DestroyHwQueueLocked removes it.
    queue->fence = NewFence(0, queue->handle);
    const Fence& fence = *FindFence(queue->fence);
    args.hHwQueue = queue->handle;
    args.hHwQueueProgressFence = fence.handle;
    args.HwQueueProgressFenceCPUVirtualAddress = fence.memory.get();
    args.HwQueueProgressFenceGPUVirtualAddress = fence.gpuAddress;
    NewTargetLog(queue->handle);
    // std::move is only a cast; the pointer is taken inside the assignment, after queue->handle
    // has been read for the key.
    hwQueues_[queue->handle] = std::move(queue);
    return S_OK;
}

void FakeKernelDriver::DestroyHwQueueLocked(D3DKMT_HANDLE queue)
{
    auto it = hwQueues_.find(queue);
    if (it != hwQueues_.end()) {
        // The fence handle is read from the queue's record, so this comes before the erase.
        DestroyFenceLocked(it->second->fence);
        hwQueues_.erase(it);
    }
}

ddi::HRESULT FakeKernelDriver::WaitOnHwQueue(const ddi::D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE& args)
{
    std::shared_lock lock(mutex_);
    return GpuWaitLocked(hwQueues_.count(args.hHwQueue) != 0, args.ObjectCount, args.ObjectHandleArray,
                         args.FenceValueArray);
}

ddi::HRESULT FakeKernelDriver::SignalOnHwQueue(const ddi::D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE& args)
{
    std::shared_lock lock(mutex_);
    return GpuSignalLocked(AllLive(hwQueues_, args.HwQueueCount, args.HwQueueArray), args.ObjectCount,
                           args.ObjectHandleArray, args.FenceValueArray);
}

// Returns a copy, which stays usable after the lock is released and the context destroyed.
std::optional<ContextInfo> FakeKernelDriver::Context(D3DKMT_HANDLE context) const
{
    std::shared_lock lock(mutex_);
    auto it = contexts_.find(context);
    return it == contexts_.end() ? std::nullopt : std::optional<ContextInfo>(it->second);
}

std::vector<ContextInfo> FakeKernelDriver::ContextsOf(ddi::HANDLE creator) const
{
    std::shared_lock lock(mutex_);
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
    std::shared_lock lock(mutex_);
    const Fence* fence = FindFence(syncObject);
    if (fence == nullptr) {
        // Throws because no return value could stand for a missing fence: 0 is an ordinary value,
        // the one progress fences start with.
        throw std::out_of_range("no live synchronisation object with that handle");
    }
    return LoadValue(fence->memory);
}

std::uint32_t FakeKernelDriver::UnsatisfiedGpuWaits() const { return unsatisfiedGpuWaits_.load(); }

}  // namespace platform::runtime
