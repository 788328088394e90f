// The command queue: the driver object behind a runtime command-queue handle. It owns the hardware
// contexts (or hardware queues) its work runs on, the mode map that says which context runs each
// pipeline mode, the queue's own fences, and the internal batches through which it submits its
// start-up state and page-table work, each guarded by a monitored fence. The runtime does not call one
// queue from two threads at once; the queue takes no lock of its own.
//
// Construction (entry/device/CommandQueueConstruction.cpp) makes the contexts, fences, pools and
// internal batch records and runs the set-up batches, waiting until the GPU has run them; a queue is
// usable when its create returns. Destruction gives every kernel object and chunk back.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/InternalBatch.h"
#include "commands/ListChain.h"
#include "commands/PipelineSelectBlock.h"
#include "commands/SubmissionPrivateData.h"
#include "commands/SubmissionProgress.h"
#include "platform/ddi/ContextArgs.h"
#include "platform/ddi/DdiHandles.h"
#include "resources/memory/BufferChunk.h"
#include "resources/memory/ChunkBuffer.h"
#include "resources/memory/ChunkPool.h"
#include "resources/memory/DeviceMemoryContext.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace VANTO {

class Device;
struct CommandSegment;

// Which context record runs a pipeline mode, and its context group: modes of equal groups run on the
// same hardware context.
struct ModeMapEntry {
    std::uint32_t record = 0;
    std::uint32_t group = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(ModeMapEntry) == 12);

// One engine of the queue: its contexts (the primary, then the variant of pipeline modes 0 and 1),
// with hardware queues its hardware queue and that queue's progress fence, the value its next
// submission carries, and the context area whose address the kernel driver receives.
struct ContextRecord {
    std::uint32_t contexts[2] = {};
    std::uint32_t hwQueue = 0;
    std::uint32_t progressFence = 0;
    const volatile std::uint64_t* progressFenceCpu = nullptr;
    std::uint64_t progressFenceGpu = 0;
    std::uint64_t progressValue = 0;
    std::uint32_t nodeOrdinal = 0;
    std::uint32_t contextCount = 0;
    std::uint32_t contextArea[4] = {};

    std::uint32_t Context(std::uint32_t variant) const { return contexts[variant != 0 ? 1 : 0]; }
};

// A fence of the queue's own: the synchronisation object, its CPU-visible value and the value last used.
struct QueueFence {
    std::uint32_t handle = 0;
    const volatile std::uint64_t* cpu = nullptr;
    alignas(8) std::uint64_t value = 0;   // aligned for the atomic updates of the page-table fence
};

class alignas(16) CommandQueue {
public:
    static constexpr unsigned kModeCount = 4;
    static constexpr unsigned kRecordCount = 3;
    static constexpr unsigned kInternalBatchCount = 3;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // The engines of the three records, in order.
    static constexpr std::uint32_t kNodeOrdinals[kRecordCount] = {0, 5, 2};
    // Usage code of the scratch pool.
    static constexpr std::uint32_t kScratchUsage = 82;

    // The construction: contexts, fences, pools, internal batches, set-up batches run and waited for.
    // Throws VANTO::Exception (a callback's own HRESULT, or E_OUTOFMEMORY); whatever was made is given
    // back before the exception leaves.
    CommandQueue(Device& device, void* runtimeQueue, std::uint32_t queueFlags, std::uint32_t thirdField,
                 void* handleMemory);
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    Device& GetDevice() const { return *device_; }
    void* HandleMemory() const { return handleMemory_; }

    // ---- Internal batches ----
    // Makes a new segment (its value the pipeline mode) in the current record's command buffer the
    // current one; an idle record is emptied first, a busy one keeps what the GPU may still read.
    void AcquireInternalBatch(std::uint32_t mode);
    // Closes the current segment with a batch end and submits it in mode m: after the record's previous
    // submission, signalling the record's fence with the next value. Nothing without a current segment.
    void SubmitInternalBatch(bool setCurrent, std::uint32_t mode, bool variantRequest);
    // The internal batch that the acquisition opened a segment in: page-table work and set-up commands
    // are recorded into it until it is submitted. Null while no segment is open.
    BatchBuffer* InternalBatch() const { return currentSegment_ != nullptr ? &currentBatch_->buffer : nullptr; }
    InternalBatchRecord& CurrentBatchRecord() { return *currentBatch_; }
    const std::list<InternalBatchRecord>& BatchRecords() const { return batches_; }

    // ---- Submission, in the queue's mode (hardware queues or contexts) ----
    // One batch on the record of mode m's mode-map entry, with a 184-byte private data block.
    void SubmitToHwQueue(std::uint64_t gpuAddress, std::uint32_t length, std::uint32_t mode, std::uint32_t variant);
    // One batch on record r with the private data given (flag bit 0 of a context submission clear);
    // the context form carries the submission tags, which hardware queues report before.
    void SubmitBatch(std::uint32_t record, std::uint64_t gpuAddress, std::uint32_t length, std::uint32_t variant,
                     const SubmissionPrivateData& data, const platform::ddi::D3DDDI_SUBMISSIONTAGS& tags = {});
    void SignalFenceFromGpu(std::uint32_t record, std::uint32_t variant, std::uint32_t object, std::uint64_t value);
    void WaitForFenceOnGpu(std::uint32_t record, std::uint32_t variant, std::uint32_t object, std::uint64_t value);
    // Submits a batch on mode-map entry `entry`, signals the submission fence with its next value and
    // waits for it on the CPU.
    void SubmitSetupBatchAndWait(const BatchBuffer& batch, std::uint32_t entry, std::uint32_t variant);

    // ---- Command lists (commands/QueueSubmission.cpp, commands/QueueSubmissionTags.cpp) ----
    // The lists' segments in order, each submitted unless the GPU reaches it through a link from the
    // segment or list before it; a bundle among them is E_INVALIDARG once the lists before it are in.
    void ExecuteCommandLists(std::uint32_t count, const platform::ddi::D3D12DDI_HCOMMANDLIST* lists);
    // Links each list to the next where the GPU can run on from one into the other, and each segment
    // to the next where no submission of its own starts it (elsewhere a batch end); returns the index
    // of the first list of the chain. A list whose ends change while its last submission may still
    // run is waited for on the CPU first.
    std::uint32_t PrepareListChain(const std::vector<CommandListRyl9*>& lists);
    void PatchListChainBlocks(CommandListRyl9& list, std::uint32_t index, const ListChainInfo& chain);
    // startsSubmission: the list's first segment is submitted, not reached through a link.
    void SubmitCommandList(CommandListRyl9& list, bool startsSubmission, std::uint64_t dependency);
    // One segment on record r in mode m; `cursor` is the list's timing record the tags come from.
    void SubmitSegment(const CommandSegment& segment, CommandListRyl9& list, std::uint32_t record, std::uint32_t mode,
                       std::uint32_t variant, std::size_t& cursor, bool flagOff);
    void ReportSubmissionTags(CommandListRyl9& list, std::uint32_t record, std::size_t& cursor);
    platform::ddi::D3DDDI_SUBMISSIONTAGS FillSubmissionTags(CommandListRyl9& list, std::size_t& cursor);
    // The private data of a list's segment in mode m.
    SubmissionPrivateData ListPrivateData(const CommandListRyl9& list, std::uint32_t mode, bool flagOff) const;
    ListChainTables& Chain() { return chain_; }
    // The metrics library's configuration for the queue's submissions; 0 for none.
    std::uint32_t MetricsConfiguration() const { return metricsConfiguration_; }
    void SetMetricsConfiguration(std::uint32_t configuration) { metricsConfiguration_ = configuration; }

    // ---- What construction and submission set and read ----
    const CallbackReference& Kernel() const { return kernel_; }
    bool HardwareQueues() const { return hardwareQueues_; }
    std::array<ModeMapEntry, kModeCount>& ModeMap() { return modeMap_; }
    std::array<ContextRecord, kRecordCount>& Records() { return records_; }
    std::uint32_t CurrentRecord() const { return currentRecord_; }
    std::uint32_t CurrentMode() const { return currentMode_; }
    QueueFence& SubmissionFence() { return submissionFence_; }
    QueueFence& PageTableFence() { return pageTableFence_; }
    std::uint64_t QueueId() const { return queueId_; }
    std::uint32_t QueueFlags() const { return queueFlags_; }
    std::uint32_t ThirdField() const { return thirdField_; }
    bool MetaCommands() const { return metaCommands_; }
    // The value a command-queue request parks for the queue; 255 marks its list submissions.
    std::uint32_t SubmissionFlagSelector() const { return submissionFlagSelector_; }
    void SetSubmissionFlagSelector(std::uint32_t value) { submissionFlagSelector_ = value; }
    std::uint32_t SubmissionSequence() const { return submissionSequence_; }
    const BufferChunk& ScratchChunk() const { return scratchChunk_; }
    const ChunkBuffer& ScratchRecord() const { return scratchRecord_; }
    std::uint8_t OptionByte() const { return optionByte_; }
    ChunkPool& BatchPool() { return batchPool_; }

    // ---- Set-up batches (entry/device/QueueSetup.cpp) ----
    // The set-up batch on the queue's main context: GPGPU select, the 3D defaults unless skipped, base
    // addresses, scratch programming; submitted and waited for.
    void RunQueueSetupBatch(bool skip3D, bool submitArgument);
    // The compute set-up of a separate second context, in a temporary buffer.
    void RunComputeContextSetup(bool submitArgument);
    // The 3D pipeline select of a separate third context, in a temporary buffer.
    void RunThirdContextSelect();

private:
    // A set-up batch in a temporary pool and buffer of 4096 bytes: the pipeline select and, when
    // programmed, the base addresses and scratch programming; submitted on mode-map entry `entry` and
    // waited for.
    void RunTemporarySetupBatch(HardwarePipeline pipeline, std::uint32_t entry, std::uint32_t variant, bool programmed);
    void Construct();
    void CreateContexts();
    void CreateFences();
    void CreateScratchBuffer();
    void AppendInternalBatchRecords();
    // Every kernel object, chunk and pool the queue holds goes back; safe on a partly built queue.
    void Teardown() noexcept;
    void DestroySyncObject(std::uint32_t& handle) noexcept;
    // The private data of a submission in mode m.
    bool FlagDefault(std::uint32_t mode) const;
    // The mode map entry of a segment's mode: metacommand work (mode 4) runs where compute runs.
    const ModeMapEntry& EntryOfMode(std::uint32_t mode) const;
    bool NeedsOwnSubmission(std::uint32_t mode) const;
    // Whether the GPU runs on from work in mode `from` into work in mode `to` without a submission:
    // one context group, and both or neither in mode 3.
    bool RunsOnInto(std::uint32_t from, std::uint32_t to) const;
    // Ends a segment with a link to `next`, or a batch end without one; only when that changes it,
    // and then after the list's last submission is done.
    void EndSegment(CommandListRyl9& list, const CommandSegment& segment, const CommandSegment* next);
    // Every list of the call takes the call's last submission as its own (the queue runs its work in
    // order); in context mode the queue's fence is signalled behind the call to mark it.
    void MarkSubmitted(const std::vector<CommandListRyl9*>& lists);
    const std::shared_ptr<QueueProgress>& Progress();
    void SwitchContext(std::uint32_t record, std::uint32_t variant);
    void ActivateMetricsConfiguration();
    void SignalInstrumentationFence();

    // The mode map and the engines. Mode 3 runs on the third record.
    std::array<ModeMapEntry, kModeCount> modeMap_{};
    std::array<ContextRecord, kRecordCount> records_{};
    std::uint32_t currentRecord_ = kNone;
    std::uint32_t currentMode_ = kNone;
    // The fence the set-up batches and context switches signal (value = submissions made on it), and
    // the page-table fence (starting at 1).
    QueueFence submissionFence_;
    QueueFence pageTableFence_{0, nullptr, 1};
    bool metaCommands_ = false;

    // The callbacks record: every pool and helper of the queue works through it.
    Device* device_;
    CallbackReference kernel_;
    const void* coreLayer_ = nullptr;
    void* runtimeQueue_ = nullptr;   // read during construction only
    bool hardwareQueues_ = false;

    // Every command buffer of the queue copies the option byte into its nodes.
    std::uint8_t optionByte_ = 0;
    ChunkPool batchPool_;
    ChunkPool bufferPool_;

    std::list<InternalBatchRecord> batches_;
    InternalBatchRecord* currentBatch_ = nullptr;
    CommandSegment* currentSegment_ = nullptr;   // in the current record's segment list

    ChunkBuffer scratchRecord_;   // built empty over the buffer pool
    ChunkPool scratchPool_;
    BufferChunk scratchChunk_;    // zero unless the scratch buffer is made

    std::uint32_t queueFlags_;
    std::uint32_t thirdField_;
    bool skip3D_ = false;
    std::uint64_t queueId_ = 0;
    std::uint32_t lastTarget_ = kNone;   // the record the last set-up batch ran on

    std::uint32_t submissionFlagSelector_ = 0;
    std::uint32_t submissionSequence_ = 0;
    ListChainTables chain_;
    std::uint64_t executionCalls_ = 0;   // numbers each ExecuteCommandLists, for the lists' stamps
    // What the lists it ran wait for before their ends are rewritten; made at the first execution.
    std::shared_ptr<QueueProgress> progress_;
    SubmissionMark lastSubmission_;      // hardware queues: the newest list submission's progress value
    bool submittedInCall_ = false;
    std::uint32_t lastVariant_ = 0;      // the context of the newest list submission
    std::uint32_t metricsConfiguration_ = 0;
    bool counted_ = false;   // the device's queue count holds this queue

    void* handleMemory_;   // last: the back pointer
};

// CreateCommandQueueObject: the queue built in its handle memory by the device-child protocol
// (entry/device/ChildObject.h); a null handle memory is E_INVALIDARG, no memory for it E_OUTOFMEMORY.
// When the construction throws, the queue is released and word 0 is cleared before the exception
// leaves.
CommandQueue* CreateCommandQueueObject(Device& device, std::uint32_t queueFlags, void* handleMemory,
                                       void* runtimeQueue, std::uint32_t thirdField);
// The queue's teardown and release; word 0 of its handle memory is cleared.
void DestroyCommandQueueObject(CommandQueue* queue) noexcept;

}  // namespace VANTO
