/*
 * Sends batches to the kernel and orders them with monitored fences, on a hardware queue or on a
 * context, as hardwareQueues_ decides. Internal work opens a segment with AcquireInternalBatch, is
 * recorded into it, and goes out through SubmitInternalBatch, which chains each batch behind the
 * record's previous one on the GPU. Set-up batches are waited for on the CPU instead. Both paths
 * turn a pipeline mode into a context record through modeMap_, and a fence's stored value moves on
 * only after its signal has been queued. Teardown releases kernel objects first, then buffers,
 * then the pools behind them.
 */
#include "commands/CommandQueue.h"

#include "commands/KernelCall.h"
#include "commands/SubmissionPrivateData.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
#include "resources/memory/GpuAllocation.h"

#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

constexpr std::uint32_t kNoFlagPlatform = 19;
// What the batch end takes of a chunk (it writes one dword of them).
constexpr std::uint32_t kBatchEndBytes = 12;
constexpr std::uint32_t kNoFlagLastRevision = 24;

// A variant request for mode 2 or 3 is dropped without an error, so that work runs on contexts[0];
// a request for mode 1 gives variant 1 and contexts[1].
bool VariantOf(std::uint32_t mode, bool requested) { return requested && (mode == 0 || mode == 1); }

}  // namespace

bool CommandQueue::FlagDefault(std::uint32_t mode) const
{
    const AdapterSwitches& switches = device_->GetAdapter().Switches();
    // False only when all three conditions hold: on platform value 19 in mode 1, revision 24 gives
    // false and revision 25 gives true. Every other mode gives true on any platform.
    return !(switches.platformValue == kNoFlagPlatform && switches.revisionValue <= kNoFlagLastRevision && mode == 1);
}

void CommandQueue::SubmitToHwQueue(std::uint64_t gpuAddress, std::uint32_t length, std::uint32_t mode,
                                   std::uint32_t variant)
{
    // The mode indexes modeMap_ with an unchecked operator[], so it has to be tested first. The
    // record index taken from the map is checked later by records_.at.
    RequireArgument(mode < kModeCount);
    const SubmissionPrivateData data = SubmissionPrivateData::Make(FlagDefault(mode));
    SubmitBatch(modeMap_[mode].record, gpuAddress, length, variant, data);
}

void CommandQueue::SubmitBatch(std::uint32_t recordIndex, std::uint64_t gpuAddress, std::uint32_t length,
                               std::uint32_t variant, const SubmissionPrivateData& data,
                               const pd::D3DDDI_SUBMISSIONTAGS& tags)
{
    ContextRecord& record = records_.at(recordIndex);
    // The kernel takes the private data through a pointer to writable memory.
    SubmissionPrivateData copy = data;
    if (hardwareQueues_) {
        pd::D3DDDICB_SUBMITCOMMANDTOHWQUEUE submit{};
        submit.hHwQueue = record.hwQueue;
        // The submission carries the value as it stands, and the increment follows the kernel
        // call. An exception from that call therefore leaves the same value for the next
        // submission.
        submit.HwQueueProgressFenceId = record.progressValue;
        submit.CommandBuffer = gpuAddress;
        submit.CommandLength = length;
        submit.PrivateDriverDataSize = sizeof copy;
        submit.pPrivateDriverData = &copy;
        CallKernel<K::pfnSubmitCommandToHwQueueCb>(kernel_, submit);
        ++record.progressValue;
        return;
    }
    pd::D3DDDICB_SUBMITCOMMAND submit{};
    submit.Commands = gpuAddress;
    submit.CommandLength = length;
    submit.BroadcastContextCount = 1;
    // The variant matters only in this form; the hardware-queue branch above has one queue per
    // record and ignores it.
    submit.BroadcastContext[0] = record.Context(variant);
    submit.pPrivateDriverData = &copy;
    submit.PrivateDriverDataSize = sizeof copy;
    submit.Tags = tags;
    CallKernel<K::pfnSubmitCommandCb>(kernel_, submit);
}

// Queues the signal behind work already submitted to the same record and returns without waiting
// for the GPU to reach it.
void CommandQueue::SignalFenceFromGpu(std::uint32_t recordIndex, std::uint32_t variant, std::uint32_t object,
                                      std::uint64_t value)
{
    const ContextRecord& record = records_.at(recordIndex);
    if (hardwareQueues_) {
        pd::D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE signal{};
        signal.HwQueueCount = 1;
        signal.HwQueueArray = &record.hwQueue;
        signal.ObjectCount = 1;
        signal.ObjectHandleArray = &object;
        signal.FenceValueArray = &value;
        CallKernel<K::pfnSubmitSignalSyncObjectsToHwQueueCb>(kernel_, signal);
        return;
    }
    // Context() returns by value, and the argument block needs an address, so the handle is kept
    // in a local for the length of the call.
    const std::uint32_t context = record.Context(variant);
    pd::D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 signal{};
    signal.ObjectCount = 1;
    signal.ObjectHandleArray = &object;
    signal.BroadcastContextCount = 1;
    signal.BroadcastContextArray = &context;
    signal.MonitoredFenceValueArray = &value;
    CallKernel<K::pfnSignalSynchronizationObjectFromGpu2Cb>(kernel_, signal);
}

void CommandQueue::WaitForFenceOnGpu(std::uint32_t recordIndex, std::uint32_t variant, std::uint32_t object,
                                     std::uint64_t value)
{
    const ContextRecord& record = records_.at(recordIndex);
    if (hardwareQueues_) {
        // The braces fill the fields in declaration order: queue, object count, object handles,
        // fence values.
        pd::D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE wait{record.hwQueue, 1, &object, &value};
        CallKernel<K::pfnSubmitWaitForSyncObjectsToHwQueueCb>(kernel_, wait);
        return;
    }
    pd::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait{};
    wait.hContext = record.Context(variant);
    wait.ObjectCount = 1;
    wait.ObjectHandleArray = &object;
    wait.MonitoredFenceValueArray = &value;
    CallKernel<K::pfnWaitForSynchronizationObjectFromGpuCb>(kernel_, wait);
}

void CommandQueue::AcquireInternalBatch(std::uint32_t mode)
{
    // currentBatch_ is dereferenced untested, so a batch record must have been chosen before this
    // call.
    InternalBatchRecord& record = *currentBatch_;
    // A busy record keeps its bytes: the new work follows what the GPU may still be reading.
    if (!record.Busy()) {
        record.buffer.ResetForReuse();
        // The old segments hold pointers to nodes of the buffer that was just reset, so they are
        // dropped with it.
        record.segments.clear();
    }
    // The segment starts at the buffer's present write position, which in a busy record lies
    // behind the earlier work.
    currentSegment_ = &record.segments.emplace_back(record.buffer, mode, 0);
}

void CommandQueue::SubmitInternalBatch(bool setCurrent, std::uint32_t mode, bool variantRequest)
{
    // With no open segment the call does nothing, and the mode is not even checked; a second
    // submit in a row is therefore harmless.
    if (currentSegment_ == nullptr) {
        return;
    }
    RequireArgument(mode < kModeCount);
    InternalBatchRecord& record = *currentBatch_;
    CommandSegment& segment = *currentSegment_;
    // A batch that recorded nothing still ends in memory the GPU can be sent to.
    const CommandBufferNode* current = record.buffer.Current();
    // CommandSegment::Close returns without writing a batch end when the current node has no
    // memory, so the room is reserved before it is called.
    if (current == nullptr || !current->HasMemory()) {
        record.buffer.Reserve(0, kBatchEndBytes);
    }
    // Closing comes before the length is worked out: it sets endNode and endOffset and can move
    // startNode on to the first chunk with memory.
    segment.Close(true);
    const std::uint32_t variant = VariantOf(mode, variantRequest) ? 1 : 0;
    const std::uint32_t recordIndex = modeMap_[mode].record;

    // The fence belongs to the batch record, not to a context, so the order holds even if the
    // previous batch ran on another engine.
    WaitForFenceOnGpu(recordIndex, variant, record.fence, record.submitted);
    // The segment's own bytes in its first chunk (the rest is reached through the chain): a segment that
    // starts behind earlier work of a busy record does not resubmit that work's length.
    const std::uint32_t end = segment.endNode == segment.startNode ? segment.endOffset
                                                                    : record.buffer.WriteOffset(*segment.startNode);
    // A segment from offset 256 to 320 in one chunk is submitted as 64 bytes at the chunk's
    // address plus 256. If it ran on into another chunk and the first was written up to 4096, the
    // length would be 3840.
    SubmitToHwQueue(segment.startNode->GpuAddress() + segment.startOffset, end - segment.startOffset, mode, variant);
    const std::uint64_t next = record.submitted + 1;
    SignalFenceFromGpu(recordIndex, variant, record.fence, next);
    record.submitted = next;

    currentSegment_ = nullptr;
    if (setCurrent) {
        currentRecord_ = recordIndex;
        currentMode_ = mode;
    }
}

// Writes no batch end of its own, so the caller must have ended the batch. Only the first chunk's
// bytes are submitted; later chunks have to be reached through the chain.
void CommandQueue::SubmitSetupBatchAndWait(const BatchBuffer& batch, std::uint32_t entry, std::uint32_t variant)
{
    RequireArgument(entry < kModeCount);
    const CommandBufferNode* first = batch.First();
    // Leading nodes without memory have no GPU address to submit, so they are skipped; a batch
    // with no memory at all is refused.
    while (first != nullptr && !first->HasMemory()) {
        first = batch.Next(first);
    }
    RequireArgument(first != nullptr);
    const std::uint32_t recordIndex = modeMap_[entry].record;
    lastTarget_ = recordIndex;
    SubmitToHwQueue(first->GpuAddress(), batch.WriteOffset(*first), entry, variant);
    const std::uint64_t next = submissionFence_.value + 1;
    SignalFenceFromGpu(recordIndex, variant, submissionFence_.handle, next);
    // Stored before the wait, which reads the value through its address: from 4, the GPU signals
    // 5, 5 is stored, and the CPU waits for 5.
    submissionFence_.value = next;
    ThrowIfFailed(WaitForSyncObjectFromCpu(kernel_, &submissionFence_.handle, &submissionFence_.value));
}

void CommandQueue::DestroySyncObject(std::uint32_t& handle) noexcept
{
    const auto* table = static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernel_.table);
    // Teardown can meet a zero handle, no callback table or an empty entry on a partly built
    // queue, and each of them makes this a no-op.
    if (handle == 0 || table == nullptr || table->Entries[K::pfnDestroySynchronizationObjectCb] == nullptr) {
        return;
    }
    const pd::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT destroy{handle};
    // The handle is forgotten only when the kernel took it back.
    if (Succeeded(pd::CallbackAt<K::pfnDestroySynchronizationObjectCb>(*table)(kernel_.runtimeDevice, &destroy))) {
        handle = 0;
    }
}

void CommandQueue::Teardown() noexcept
{
    // Lists that outlive the queue no longer wait for its fences.
    if (progress_ != nullptr) {
        progress_->Retire();
    }
    const auto* table = static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernel_.table);
    if (table != nullptr && table->Entries[K::pfnDestroyContextCb] != nullptr) {
        // A context takes its hardware queue with it.
        for (ContextRecord& record : records_) {
            for (std::uint32_t& context : record.contexts) {
                if (context != 0) {
                    const pd::D3DDDICB_DESTROYCONTEXT destroy{context};
                    pd::CallbackAt<K::pfnDestroyContextCb>(*table)(kernel_.runtimeDevice, &destroy);
                    // Zeroed handles make a repeated teardown skip contexts that were already
                    // handed back.
                    context = 0;
                }
            }
            record.hwQueue = 0;
            record.progressFence = 0;
        }
    }
    DestroySyncObject(submissionFence_.handle);
    DestroySyncObject(pageTableFence_.handle);
    {
        // The queue's entry holds its fence for the tool; the device's teardown may have taken it already.
        InstrumentationBridge& bridge = device_->GetAdapter().Instrumentation();
        // The lock is held from the lookup through the erase, so no other holder of this mutex
        // sees an entry whose fence is already destroyed.
        std::lock_guard lock(bridge.Mutex());
        if (auto entry = bridge.QueueFences().find(queueId_); entry != bridge.QueueFences().end()) {
            DestroySyncObject(entry->second.handle);
            bridge.QueueFences().erase(entry);
        }
    }
    // The device's count is lowered only if this queue was added to it, and clearing the flag
    // keeps that to one time.
    if (counted_) {
        device_->CommandQueueCount().fetch_sub(1);
        counted_ = false;
    }
    // Each record's fence goes with it, and its buffer's chunks back to the batch pool before that
    // pool is emptied.
    for (InternalBatchRecord& record : batches_) {
        DestroySyncObject(record.fence);
    }
    // Both pointers lead into batches_, so they are cleared before the list is emptied.
    currentSegment_ = nullptr;
    currentBatch_ = nullptr;
    batches_.clear();
    // The chunk goes back to its pool before that pool is destroyed; likewise scratchRecord_,
    // built over bufferPool_, is released before bufferPool_ goes.
    scratchPool_.ReleaseBufferChunk(scratchChunk_, true);
    scratchPool_.Destroy();
    scratchRecord_.Release();
    bufferPool_.Destroy();
    batchPool_.Destroy();
}

CommandQueue::~CommandQueue() { Teardown(); }

}  // namespace VANTO
