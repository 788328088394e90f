// The kernel-mode driver behind the runtime stand-in's kernel callbacks: allocations with 48-bit GPU
// virtual addresses backed by host memory (so any GPU address can be read back), mapping, locking,
// residency with paging fences, paging queues, contexts, hardware queues, monitored fences and a GPU
// that completes every submission at once (or, when a test asks, only when it says so). Every
// submission is walked by the command-stream reader when it is made: what it ran is kept with it, and
// one that does not end where its first run ends is refused. Each operation takes its callback's
// argument block and answers an HRESULT; Attach() serves them from the runtime's callback tables.
//
// Locks, as a kernel driver takes them: the tables of objects (allocations, mappings, fences, contexts,
// queues) are read under a shared lock that readers on different threads do not contend for, and
// changed under its exclusive side; each context and hardware queue records its submissions under a
// lock of its own, so every one receives its submissions in order while submissions to different ones
// run side by side. Fence values are atomic; CPU waits sleep on a lock of their own.
#pragma once

#include "platform/ddi/CallbackTables.h"
#include "platform/runtime/CallbackTable.h"
#include "platform/runtime/DecodedStream.h"
#include "platform/runtime/GpuAddressSpace.h"
#include "platform/runtime/HostBacking.h"
#include "platform/runtime/SpreadSharedMutex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::runtime {

using ddi::D3DKMT_HANDLE;

// A GPU address that no live allocation (or registered host range) holds.
class GpuAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// HRESULT_FROM_WIN32(WAIT_TIMEOUT): a CPU wait for a value nothing signalled in time.
inline constexpr ddi::HRESULT kWaitTimeout = static_cast<ddi::HRESULT>(0x80070102u);

struct AllocationInfo {
    D3DKMT_HANDLE handle = 0;
    std::uint64_t size = 0;
    std::uint64_t gpuAddress = 0;  // of its first mapping; 0 while unmapped
    void* cpuAddress = nullptr;    // while locked
    std::uint32_t lockCount = 0;
    bool resident = false;
    bool offered = false;          // offered and not reclaimed since
    bool sparse = false;           // too large to lock
    std::uint32_t flags = 0;       // D3DDDI_ALLOCATIONINFO(2)::Flags
    std::uint32_t priority = 0;    // ALLOCATIONINFO2 only
    ddi::HANDLE resource = nullptr;
    std::vector<std::uint8_t> privateData;
};

// One call of the core layer's offer or reclaim callback: the allocations as they were passed.
struct OfferCall {
    std::vector<D3DKMT_HANDLE> allocations;
    std::uint32_t priority = 0;
};
struct ReclaimCall {
    std::vector<D3DKMT_HANDLE> allocations;
    D3DKMT_HANDLE pagingQueue = 0;
};

struct ContextInfo {
    D3DKMT_HANDLE handle = 0;
    ddi::HANDLE creator = nullptr;   // the handle the callback was given: the runtime's device or queue
    std::uint32_t nodeOrdinal = 0;
    std::uint32_t engineAffinity = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> privateData;
};

// The tags a submission reported: its markers (mode 1: the marker entries, value the tag base) or,
// with submission tracking, its chain (mode 3: the 16-byte chain entries as words, value the sequence
// number). Hardware-queue submissions report theirs just before they are submitted.
struct SubmissionTags {
    std::uint32_t mode = 0;   // 0: none
    std::uint32_t value = 0;
    std::uint32_t sequence = 0;   // hardware queues: the sequence number reported
    std::uint32_t tagCount = 0;
    std::vector<std::uint32_t> entries;
};

struct Submission {
    enum class Target { Context, HwQueue };
    Target target = Target::Context;
    D3DKMT_HANDLE handle = 0;  // the (first broadcast) context, or the hardware queue
    std::uint64_t gpuAddress = 0;
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint64_t progressFenceValue = 0;  // hardware queues
    std::vector<std::uint8_t> privateData;
    SubmissionTags tags;
    // What the GPU ran, walked when it was submitted (with its runs of dwords): later changes to the
    // batch's memory do not change it.
    DecodedStream walk;
};

// One escape as the kernel-mode driver received it.
struct EscapeCall {
    ddi::HANDLE handle = nullptr;   // the callback's first argument
    ddi::HANDLE device = nullptr;   // the block's device
    std::vector<std::uint8_t> privateData;
};

struct LiveCounts {
    std::size_t allocations = 0;
    std::size_t pagingQueues = 0;
    std::size_t syncObjects = 0;  // the ones callers created, not the fences queues own
    std::size_t contexts = 0;
    std::size_t hwQueues = 0;
    bool operator==(const LiveCounts&) const = default;
};

// Bytes readable at a GPU address up to the end of what holds it.
struct GpuView {
    const std::uint8_t* host = nullptr;  // null for a sparse allocation: read through ReadGpu
    std::uint64_t bytesToEnd = 0;
    D3DKMT_HANDLE allocation = 0;        // 0 for a registered host range
};

class FakeKernelDriver {
public:
    // The allocation's size from its private driver data; 0 leaves it to the first mapping.
    using SizeRule = std::function<std::uint64_t(const void* privateData, std::uint32_t size)>;

    FakeKernelDriver();
    ~FakeKernelDriver();
    FakeKernelDriver(const FakeKernelDriver&) = delete;
    FakeKernelDriver& operator=(const FakeKernelDriver&) = delete;

    // Serves every position it implements from the two tables; it must outlive every call made
    // through them (declare it after the tables).
    void Attach(KernelCallbackTable& kernel, CoreLayerCallbackTable& coreLayer);

    // ---- Operations, one per callback. ----
    ddi::HRESULT Allocate(ddi::D3DDDICB_ALLOCATE& args, bool info2);
    ddi::HRESULT Deallocate(const ddi::D3DDDICB_DEALLOCATE2& args);
    ddi::HRESULT MapGpuVirtualAddress(ddi::D3DDDI_MAPGPUVIRTUALADDRESS& args);
    // pagingQueue serves when the block's own is 0 (the core-layer form).
    ddi::HRESULT MakeResident(ddi::D3DDDI_MAKERESIDENT& args, D3DKMT_HANDLE pagingQueue = 0);
    ddi::HRESULT Evict(ddi::D3DDDICB_EVICT& args);
    // Offer and reclaim record each call, then answer the next queued answer (else S_OK); a reclaim
    // answered E_PENDING reports its paging queue's next fence value, and every reclaim writes each
    // allocation's result.
    ddi::HRESULT Offer(const ddi::D3DDDICB_OFFERALLOCATIONS& args);
    ddi::HRESULT Reclaim(ddi::D3DDDICB_RECLAIMALLOCATIONS& args, D3DKMT_HANDLE pagingQueue);
    ddi::HRESULT Lock(ddi::D3DDDICB_LOCK2& args);
    ddi::HRESULT Unlock(const ddi::D3DDDICB_UNLOCK2& args);
    ddi::HRESULT UpdateAllocationProperty(ddi::D3DDDI_UPDATEALLOCPROPERTY& args);
    ddi::HRESULT CreatePagingQueue(ddi::D3DDDI_CREATEPAGINGQUEUE& args);
    ddi::HRESULT DestroyPagingQueue(const ddi::D3DDDI_DESTROYPAGINGQUEUE& args);
    ddi::HRESULT CreateSynchronizationObject(ddi::D3DDDICB_CREATESYNCHRONIZATIONOBJECT2& args);
    ddi::HRESULT DestroySynchronizationObject(const ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT& args);
    ddi::HRESULT WaitFromCpu(const ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU& args);
    ddi::HRESULT WaitFromGpu(const ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU& args);
    ddi::HRESULT SignalFromGpu(const ddi::D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2& args);
    ddi::HRESULT CreateContext(ddi::D3DDDICB_CREATECONTEXTVIRTUAL& args, ddi::HANDLE creator = nullptr);
    ddi::HRESULT DestroyContext(const ddi::D3DDDICB_DESTROYCONTEXT& args);
    ddi::HRESULT CreateHwQueue(ddi::D3DDDICB_CREATEHWQUEUE& args);
    ddi::HRESULT SubmitCommand(const ddi::D3DDDICB_SUBMITCOMMAND& args);
    ddi::HRESULT SubmitToHwQueue(const ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE& args);
    ddi::HRESULT WaitOnHwQueue(const ddi::D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE& args);
    ddi::HRESULT SignalOnHwQueue(const ddi::D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE& args);
    // Kept for the queue's next submission with the reported progress value.
    ddi::HRESULT ReportSubmissionTags(const ddi::D3DDDICB_REPORTSUBMISSIONTAGS& args);
    // Escape 102 answers the supported present durations around the desired one (multiples of the
    // present-duration step); other escapes are recorded and answered S_OK.
    ddi::HRESULT Escape(ddi::HANDLE handle, const ddi::D3DDDICB_ESCAPE& args);
    ddi::HRESULT SetDisplayMode(const ddi::D3DDDICB_SETDISPLAYMODE& args);

    // ---- Behaviour a test chooses. ----
    // Mapping / residency answer E_PENDING with their paging-fence value (paging still completes at once).
    void SetMapPending(bool pending);
    void SetResidencyPending(bool pending);
    // Answers of the next offer or reclaim calls, one per call in order; a failure changes nothing.
    void QueueOfferAnswer(ddi::HRESULT answer);
    void QueueReclaimAnswer(ddi::HRESULT answer);
    // The result a reclaim reports for an allocation (default 0, its content kept; 1 discarded).
    void SetReclaimResult(D3DKMT_HANDLE allocation, std::uint32_t result);
    void SetCpuWaitTimeout(std::chrono::milliseconds timeout);
    // Default: the three surface sizes of a layout object (bytes 280, 928 and 1576 of the private data).
    void SetSizeRule(SizeRule rule);
    // The step of the present durations escape 102 reports as supported (100-ns units; 0: none).
    void SetPresentDurationStep(std::uint32_t step);
    // Deferred: what submissions signal (GPU signals, hardware-queue progress values) waits until
    // CompleteGpuWork; turning it off completes what is pending. Paging fences complete at once.
    void SetDeferredCompletion(bool deferred);
    // For benchmarks that time the driver alone: with the walk off, submissions are kept unwalked (an
    // empty decoded stream) and never refused for what their batch holds. Tests keep it on.
    void SetSubmissionWalk(bool walk);
    // Applies the pending signals in the order they were made; returns how many.
    std::size_t CompleteGpuWork();
    std::size_t PendingGpuWork() const;
    // Threads blocked in a CPU wait right now.
    std::uint32_t CpuWaiters() const;

    // ---- Direct access for tests. ----
    D3DKMT_HANDLE CreateAllocation(std::uint64_t size);
    // The handle another device gets for a shared allocation: the same memory, its own handle, destroyed
    // by that handle or the opener's runtime resource. 0 for an unknown or sparse allocation. The
    // shared allocation must outlive it.
    D3DKMT_HANDLE OpenSharedAllocation(D3DKMT_HANDLE allocation, ddi::HANDLE resource);
    // Maps the whole allocation inside [minimum, maximum); throws std::runtime_error when it cannot.
    std::uint64_t MapAllocation(D3DKMT_HANDLE allocation, std::uint64_t minimum = 0, std::uint64_t maximum = 0);
    ddi::HRESULT DestroyAllocation(D3DKMT_HANDLE allocation);
    // CPU memory the reader may resolve (CPU-page mode: a driver page's CPU address is its GPU address).
    void RegisterHostRange(const void* memory, std::size_t size);
    void UnregisterHostRange(const void* memory);

    // Any GPU address of a live allocation, a locked allocation's CPU address or a registered range;
    // throws GpuAccessError for anything else, or a range that runs past its end.
    void ReadGpu(std::uint64_t address, void* out, std::size_t bytes) const;
    std::vector<std::uint8_t> ReadGpu(std::uint64_t address, std::size_t bytes) const;
    void WriteGpu(std::uint64_t address, const void* in, std::size_t bytes);
    std::optional<GpuView> Resolve(std::uint64_t address) const;

    // ---- What happened. ----
    std::optional<AllocationInfo> Allocation(D3DKMT_HANDLE allocation) const;
    std::optional<ContextInfo> Context(D3DKMT_HANDLE context) const;
    std::vector<Submission> Submissions() const;
    // Forgets the submissions recorded so far, and the logs of the contexts and hardware queues that
    // are gone (long runs that do not read them back hold no more than their live targets).
    void ForgetSubmissions();
    // The submissions refused because their batch could not be walked or their length does not end
    // their first run, each with why. Fixtures expect none; a test that provokes them takes them.
    std::vector<std::string> SubmissionErrors() const;
    std::vector<std::string> TakeSubmissionErrors();
    // The errors of drivers destroyed without their errors taken, for the whole process.
    static std::vector<std::string> UnclaimedSubmissionErrors();
    // The submissions to one context or hardware queue, from its `from`-th on.
    std::vector<Submission> SubmissionsTo(D3DKMT_HANDLE target, std::size_t from = 0) const;
    // The live contexts made through callbacks given `creator` (a runtime queue, say), in order.
    std::vector<ContextInfo> ContextsOf(ddi::HANDLE creator) const;
    std::vector<OfferCall> Offers() const;
    std::vector<ReclaimCall> Reclaims() const;
    std::vector<EscapeCall> Escapes() const;
    std::vector<ddi::D3DDDICB_SETDISPLAYMODE> DisplayModes() const;
    std::uint64_t FenceValue(D3DKMT_HANDLE syncObject) const;
    // GPU waits whose value was not yet signalled when they were queued (the GPU never stalls here).
    std::uint32_t UnsatisfiedGpuWaits() const;
    LiveCounts Live() const;
    // The bytes of the live allocations callers made (what their sizes reserve, touched or not).
    std::uint64_t LiveAllocationBytes() const;

private:
    struct AllocationRecord;
    struct Fence;
    struct PagingQueue;
    struct HwQueue;
    struct TargetLog;

    // Handle kinds live in separate number ranges, so a handle of the wrong kind is never found.
    enum HandleKind : unsigned { kAllocationHandle, kPagingQueueHandle, kFenceHandle, kContextHandle, kHwQueueHandle };
    D3DKMT_HANDLE NewHandle(HandleKind kind);
    D3DKMT_HANDLE NewAllocation(std::unique_ptr<HostBacking> backing, bool internal);
    void DestroyAllocationLocked(D3DKMT_HANDLE allocation);
    AllocationRecord* FindAllocation(D3DKMT_HANDLE allocation);
    ddi::HRESULT MapLocked(D3DKMT_HANDLE allocation, std::uint64_t base, std::uint64_t minimum,
                           std::uint64_t maximum, std::uint64_t offsetPages, std::uint64_t sizePages,
                           std::uint64_t& address);
    std::uint64_t NextPagingFenceValue(PagingQueue& queue);

    D3DKMT_HANDLE NewFence(std::uint64_t initial, D3DKMT_HANDLE owner);
    void DestroyFenceLocked(D3DKMT_HANDLE fence);
    Fence* FindFence(D3DKMT_HANDLE fence);
    const Fence* FindFence(D3DKMT_HANDLE fence) const;
    bool FencesKnown(std::uint32_t count, const D3DKMT_HANDLE* fences) const;
    void SetFenceValueLocked(D3DKMT_HANDLE fence, std::uint64_t value);
    // The GPU runs a wait at once (counting it when its value is not reached yet) and a signal at once.
    ddi::HRESULT GpuWaitLocked(bool targetKnown, std::uint32_t count, const D3DKMT_HANDLE* fences,
                               const std::uint64_t* values);
    ddi::HRESULT GpuSignalLocked(bool targetsKnown, std::uint32_t count, const D3DKMT_HANDLE* fences,
                                 const std::uint64_t* values);
    bool AllocationsKnown(std::uint32_t count, const D3DKMT_HANDLE* allocations);
    void DestroyHwQueueLocked(D3DKMT_HANDLE queue);
    // The GPU's write of a fence value: at once, or kept for CompleteGpuWork. Under either side of the
    // tables' lock.
    void SignalLocked(D3DKMT_HANDLE fence, std::uint64_t value);
    // Wakes the CPU waits after fence values changed (or fences went); callable under any lock.
    void NotifyFenceWaiters();
    // The log of a context or hardware queue; the caller holds the tables' lock.
    TargetLog* LogOf(D3DKMT_HANDLE target) const;
    void NewTargetLog(D3DKMT_HANDLE target);
    // Walks a batch about to be submitted (without the lock: the reader takes it); null, with the
    // reason recorded, when the walk fails or the length does not end the batch's first run. With the
    // walk switched off, an empty stream.
    std::optional<DecodedStream> WalkSubmission(std::uint64_t address, std::uint32_t length);
    // At destruction: errors nobody took join the process-wide list.
    void KeepUnclaimedErrors() noexcept;

    struct Resolved {
        const AllocationRecord* allocation = nullptr;  // null: host memory
        std::uint64_t offset = 0;                       // in the allocation
        const std::uint8_t* host = nullptr;             // host memory, when not sparse
        std::uint64_t bytesToEnd = 0;
    };
    std::optional<Resolved> ResolveLocked(std::uint64_t address) const;
    Resolved ResolveRangeLocked(std::uint64_t address, std::size_t bytes) const;

    // The tables; fence values, submissions and the counters below have their own guards.
    mutable SpreadSharedMutex mutex_;
    GpuAddressSpace addressSpace_;
    std::map<D3DKMT_HANDLE, std::unique_ptr<AllocationRecord>> allocations_;
    std::map<D3DKMT_HANDLE, std::unique_ptr<Fence>> fences_;
    std::map<D3DKMT_HANDLE, std::unique_ptr<PagingQueue>> pagingQueues_;
    std::map<D3DKMT_HANDLE, ContextInfo> contexts_;
    std::map<D3DKMT_HANDLE, std::unique_ptr<HwQueue>> hwQueues_;
    std::map<std::uintptr_t, std::size_t> hostRanges_;              // registered: base -> size
    std::map<std::uintptr_t, D3DKMT_HANDLE> lockedRanges_;          // locked allocations by CPU base
    // Kept for every context and hardware queue made, after it goes too (what it ran stays readable).
    std::map<D3DKMT_HANDLE, std::unique_ptr<TargetLog>> targetLogs_;

    mutable std::mutex errorsMutex_;
    std::vector<std::string> submissionErrors_;

    // CPU waits: a waiter sleeps until the generation moves on (NotifyFenceWaiters).
    std::mutex waitMutex_;
    std::condition_variable fenceChanged_;
    std::atomic<std::uint64_t> fenceGeneration_{0};

    // Read by every signal, so on a line that only waiters and deferral write.
    alignas(64) std::atomic<std::uint32_t> cpuWaiters_{0};
    std::atomic<bool> deferred_{false};
    std::atomic<bool> walkSubmissions_{true};
    mutable std::mutex pendingMutex_;
    std::vector<std::pair<D3DKMT_HANDLE, std::uint64_t>> pendingSignals_;   // deferred completion
    std::vector<OfferCall> offers_;
    std::vector<ReclaimCall> reclaims_;
    std::deque<ddi::HRESULT> offerAnswers_;
    std::deque<ddi::HRESULT> reclaimAnswers_;
    std::map<D3DKMT_HANDLE, std::uint32_t> reclaimResults_;
    std::vector<EscapeCall> escapes_;
    std::vector<ddi::D3DDDICB_SETDISPLAYMODE> displayModes_;
    std::uint32_t presentDurationStep_ = 166667;   // one 60 Hz frame
    std::atomic<std::uint32_t> unsatisfiedGpuWaits_{0};
    std::uint32_t nextHandle_[5] = {};
    bool mapPending_ = false;
    bool residencyPending_ = false;
    std::chrono::milliseconds cpuWaitTimeout_{1000};
    SizeRule sizeRule_;
};

}  // namespace platform::runtime
