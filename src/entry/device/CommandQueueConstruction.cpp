// Command-queue construction: what a queue owns when its create returns, in the order it is made.
#include "commands/CommandQueue.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "entry/device/QueueContexts.h"
#include "entry/device/SystemRoutineBlock.h"

#include <cstring>
#include <mutex>

namespace VANTO {

namespace {

constexpr unsigned kHardwareQueueBit = 21;
// 64 bits wide so that the megabyte product below is computed without wrapping at 32 bits.
constexpr std::uint64_t kMegabyte = 1u << 20;

}  // namespace

CommandQueue::CommandQueue(Device& device, void* runtimeQueue, std::uint32_t queueFlags, std::uint32_t thirdField,
                           void* handleMemory)
    : device_(&device),
      kernel_(device.Callbacks().kernel),
      coreLayer_(device.CoreCallbacks()),
      runtimeQueue_(runtimeQueue),
      hardwareQueues_(device.GetAdapter().Record().Bit(RecordField::QueueWord, kHardwareQueueBit)),
      batchPool_(&device.Memory(), PoolWindow::None, true, &device.Callbacks(), 1, 0),
      bufferPool_(&device.Memory(), PoolWindow::None, false, &device.Callbacks(), 1, 0),
      scratchPool_(&device.Memory(), PoolWindow::None, false, &device.Callbacks(), kScratchUsage, 0),
      queueFlags_(queueFlags),
      thirdField_(thirdField),
      handleMemory_(handleMemory)
{
    try {
        Construct();
    } catch (...) {
        // C++ runs no destructor for an object whose constructor throws, so whatever Construct had
        // made by then is released here. Teardown can therefore meet a queue stopped at any step
        // of Construct.
        Teardown();
        throw;
    }
}

// The order matters: the records are filled in before the context creation receives the queue, and
// the fences and batch records exist before the setup batches run.
void CommandQueue::Construct()
{
    // Mode 3 runs on the third record; the first record has the queue's one context.
    modeMap_[3].record = 2;
    for (unsigned i = 0; i < kRecordCount; ++i) {
        records_[i].nodeOrdinal = kNodeOrdinals[i];
    }
    records_[0].contextCount = 1;
    metaCommands_ = device_->GetAdapter().MetaCommandCapsQueried();
    submissionSequence_ = device_->GetAdapter().Switches().submissionTracking ? 1 : 0;

    scratchRecord_ = ChunkBuffer(bufferPool_, ChunkFlavour::InternalBuffer, 0);
    // Assigned before CreateFences, which uses it as the key for the instrumentation fence.
    queueId_ = NextQueueSerial();

    if (hardwareQueues_) {
        CreateQueueContextsWithHwQueues(*device_, *this, runtimeQueue_);
    } else {
        CreateQueueContexts(*device_, *this, runtimeQueue_);
    }
    CreateScratchBuffer();
    CreateFences();
    device_->CommandQueueCount().fetch_add(1);
    // Set right after the increment, so the flag tells whether this queue is in the device's count
    // even when a later step throws.
    counted_ = true;
    AppendInternalBatchRecords();
    // Taken only after the append loop has finished, so the pointer is not exposed to the
    // container growing; front() needs at least one record.
    currentBatch_ = &batches_.front();

    RunQueueSetupBatch(skip3D_, false);
    // Modes 1 and 2 get a setup of their own only where their group differs from that of mode 0.
    // If all three share one group, the queue setup batch above is the only one run.
    if (modeMap_[1].group != modeMap_[0].group) {
        RunComputeContextSetup(false);
    }
    if (modeMap_[2].group != modeMap_[0].group) {
        RunThirdContextSelect();
    }
}

void CommandQueue::CreateScratchBuffer()
{
    const AdapterRecord& record = device_->GetAdapter().Record();
    if (!SystemRoutineBlock::Wanted(record)) {
        return;
    }
    const std::uint64_t bytes = record.U32(RecordField::QueueScratchMegabytes) * kMegabyte;
    // The pool takes a 32-bit size: 4095 megabytes is 4293918720 bytes and passes, while 4096
    // megabytes is 4294967296 and is refused instead of being cut down to 0.
    if (bytes > 0xFFFFFFFFu) {
        Throw(E_OUTOFMEMORY);
    }
    scratchChunk_ = scratchPool_.CreateInternalBuffer(static_cast<std::uint32_t>(bytes));
    // The buffer is cleared through its CPU address, so a chunk without one is left as it came.
    if (scratchChunk_.cpuAddress != 0) {
        std::memset(scratchChunk_.Cpu(), 0, scratchChunk_.size);
    }
}

void CommandQueue::CreateFences()
{
    submissionFence_ = CreateQueueMonitoredFence(kernel_);
    const QueueFence pageTable = CreateQueueMonitoredFence(kernel_);
    pageTableFence_.handle = pageTable.handle;
    pageTableFence_.cpu = pageTable.cpu;

    InstrumentationBridge& bridge = device_->GetAdapter().Instrumentation();
    if (bridge.Enabled()) {
        // Held across both the fence's creation and its entry in the bridge's table, which is
        // reached through the bridge shared by the adapter's queues.
        std::lock_guard lock(bridge.Mutex());
        const QueueFence fence = CreateQueueMonitoredFence(kernel_);
        bridge.QueueFences()[queueId_] = {fence.handle, fence.cpu, 1, device_};
    }
}

void CommandQueue::AppendInternalBatchRecords()
{
    for (unsigned i = 0; i < kInternalBatchCount; ++i) {
        // The record joins batches_ before its buffer and fence are made, so a throw part-way
        // leaves it where Teardown can reach it.
        InternalBatchRecord& record = batches_.emplace_back();
        record.buffer.AttachPrealloc(ChunkSource(batchPool_, ChunkFlavour::InternalBuffer), 0, 0, 0, optionByte_);
        const QueueFence fence = CreateQueueMonitoredFence(kernel_);
        record.fence = fence.handle;
        record.completed = fence.cpu;
    }
}

CommandQueue* CreateCommandQueueObject(Device& device, std::uint32_t queueFlags, void* handleMemory,
                                       void* runtimeQueue, std::uint32_t thirdField)
{
    return &CreateInHandle<CommandQueue>(handleMemory, device, runtimeQueue, queueFlags, thirdField, handleMemory);
}

void DestroyCommandQueueObject(CommandQueue* queue) noexcept
{
    // A null queue is ignored. Otherwise the queue itself supplies the handle memory it was
    // created in, which the destroy helper works from.
    if (queue != nullptr) {
        DestroyInHandle<CommandQueue>(queue->HandleMemory());
    }
}

}  // namespace VANTO
