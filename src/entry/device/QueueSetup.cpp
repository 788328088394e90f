/*
 * Records the commands that bring a new queue's contexts to their starting state, submits them and
 * waits until they have run. The Emit functions each append one group of packets to a batch, and
 * several choose their values by bits of the adapter's setup word. RunQueueSetupBatch puts them
 * together in the queue's internal batch. The other contexts use a short-lived buffer through
 * RunTemporarySetupBatch, which emits only the pipeline switch unless the full programming is
 * asked for.
 */
#include "entry/device/QueueSetup.h"

#include "commands/CommandQueue.h"
#include "commands/Packet.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/SystemRoutineBlock.h"
#include "entry/device/TranslationTableCallbacks.h"
#include "resources/memory/GpuAllocation.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

constexpr std::uint32_t kSetupSettings = RecordField::SetupSettingsWord;
constexpr unsigned kComputePartBit = 4;
constexpr unsigned kStageRegistersBit = 28;
constexpr unsigned kPatternBit = 0;

// The stage registers and the closing pattern.
constexpr std::uint32_t kStageRegister = 0x7014;
constexpr std::uint32_t kStageRegisterValue = 0x10001000;
constexpr std::uint32_t kStageRegister2 = 0x20D8;
constexpr std::uint32_t kStageRegister2Value = 0x00900090;
constexpr std::uint32_t kStageRegister2ValueAlt = 0x00100010;
constexpr std::uint32_t kExtent = 0x3FFF3FFF;
constexpr std::uint32_t kRasterDefaults[2] = {0x54549292, 0x35359292};
constexpr std::uint32_t kPatternRegister = 0x7004;
constexpr std::uint32_t kPatternValue = 0x00100990;
constexpr std::uint32_t kPatternValueAlt = 0x005009D0;
constexpr std::uint32_t kSamplePattern[8] = {0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408,
                                             0xF1BF173D, 0x53D97B95, 0xAE2AE662, 0x008844CC};

constexpr Packet kStagePackets[] = {Packet::StageTablesVertex, Packet::StageTablesHull, Packet::StageTablesDomain,
                                    Packet::StageTablesGeometry, Packet::StageTablesPixel};

constexpr std::uint32_t kLowBits = 0xFFF;
// The largest multiple of 4 KB that fits in 32 bits.
constexpr std::uint64_t kLargestWindowSize = 0xFFFFF000;

std::uint32_t* Dwords(const ReservedSpace& space) { return space.Dwords(); }

// A window's address field (its low 12 bits kept, bits 12-47 of the base, sign-extended) and its size
// word (low 12 bits kept, the size in whole 4 KB), each with bit 0 set. A window larger than the size
// word holds is given the largest size it can name rather than a truncated one.
void SetWindow(std::uint32_t* packet, unsigned addressWord, unsigned sizeWord, const MemoryPool& pool)
{
    // The low 12 bits already in the packet are kept, so the packet must have been encoded before
    // this runs; otherwise leftover memory would show through.
    SetAddressField(packet, addressWord, kLowBits, AddressForm::Canonical, pool.WindowBase());
    packet[addressWord] |= 1;
    // The limit is applied while the size is still 64 bits wide. A 4 GB window, 0x100000000,
    // becomes 0xFFFFF000, where a plain cast would have made it 0.
    const auto size = static_cast<std::uint32_t>(std::min(pool.WindowSize(), kLargestWindowSize));
    // A size that is not whole pages is rounded down: 0x12800 gives 0x12000, and bit 0 makes it
    // 0x12001 when the kept low bits are 0.
    packet[sizeWord] = (packet[sizeWord] & kLowBits) | (size & ~kLowBits) | 1;
}

// The batch-end packet in a temporary buffer, submitted on mode-map entry `entry` and waited for.
void EndSubmitAndWait(CommandQueue& queue, BatchBuffer& buffer, std::uint32_t entry, std::uint32_t variant)
{
    CommandBufferNode* current = buffer.Current();
    // A buffer with no current node, or a node without memory, has no place for an end packet.
    if (current != nullptr && current->HasMemory()) {
        buffer.EmitBatchBufferEnd(*current);
    }
    queue.SubmitSetupBatchAndWait(buffer, entry, variant);
}

}  // namespace

void EmitPipelineSwitchBlock(BatchBuffer& batch, const PipelineSelectBlock& block, const AdapterRecord& record)
{
    *Dwords(batch.Reserve(4)) = block.selectDword;
    // The extra packets go in only for a compute select on an adapter with bit 4 of the setup
    // word. They stand between the select dword and the configuration write.
    if (block.isCompute != 0 && record.Bit(kSetupSettings, kComputePartBit)) {
        std::uint32_t* part = Dwords(batch.Reserve44());
        std::memcpy(part, block.frontEnd, sizeof block.frontEnd);
        // The flush follows directly after the front-end packet. The two together have to fill the
        // 44 reserved bytes, so a change to either array needs another reservation.
        std::memcpy(part + std::size(block.frontEnd), block.frontEndFlush, sizeof block.frontEndFlush);
    }
    std::memcpy(Dwords(batch.Reserve12()), block.configWrite, sizeof block.configWrite);
}

void EmitStageStatePackets(BatchBuffer& batch, const AdapterRecord& record)
{
    // The space for all five packets is reserved at once from the size of the vertex one, which
    // holds only while the five have equal sizes.
    const ReservedSpace space = batch.Reserve(std::size(kStagePackets) * PacketBytes(Packet::StageTablesVertex));
    std::byte* at = space.cpuAddress;
    for (Packet packet : kStagePackets) {
        WritePacket(at, packet);
        at += PacketBytes(packet);
    }
    // With bit 28 clear both registers are written; with it set only the second is, and with its
    // other value.
    if (!record.Bit(kSetupSettings, kStageRegistersBit)) {
        EmitRegisterWrite(batch, kStageRegister, kStageRegisterValue);
        EmitRegisterWrite(batch, kStageRegister2, kStageRegister2Value);
    } else {
        EmitRegisterWrite(batch, kStageRegister2, kStageRegister2ValueAlt);
    }
}

void EmitExtentPacket(BatchBuffer& batch)
{
    WritePacket(batch.Reserve16().cpuAddress, Packet::DrawingExtent)[2] = kExtent;
}

// Copies the routine's prepared packets into the batch. Only the copy of the scratch packet is
// changed, so the templates in the routine block can serve other queues and contexts.
void EmitSystemRoutineCommands(BatchBuffer& batch, const SystemRoutineBlock& routine, std::uint64_t scratchAddress)
{
    constexpr std::uint32_t kFlushWords = 6;
    constexpr std::uint32_t kRoutineWords = 3;
    std::uint32_t* block = Dwords(batch.Reserve(4 * (kFlushWords + kRoutineWords)));
    std::memcpy(block, routine.FlushTemplate(), 4 * kFlushWords);
    std::memcpy(block + kFlushWords, routine.RoutineAddressTemplate(), 4 * kRoutineWords);
    std::uint32_t* scratch = Dwords(batch.Reserve12());
    std::memcpy(scratch, routine.ScratchAddressTemplate(), 12);
    // The address is put in from dword 1 on, and the low 12 bits of the template stay in place.
    SetAddressField(scratch, 1, kLowBits, AddressForm::Canonical, scratchAddress);
}

void EmitPatternPackets(BatchBuffer& batch, const AdapterRecord& record)
{
    EmitRegisterWrite(batch, kPatternRegister, record.Bit(kSetupSettings, kPatternBit) ? kPatternValueAlt : kPatternValue);
    std::uint32_t* pattern = WritePacket(batch.Reserve(PacketBytes(Packet::SamplePattern)).cpuAddress, Packet::SamplePattern);
    // Dword 0 keeps the header that WritePacket wrote, and the eight pattern dwords follow it.
    std::memcpy(pattern + 1, kSamplePattern, sizeof kSamplePattern);
}

void EmitStateBaseAddressWindows(BatchBuffer& batch, Device& device)
{
    DeviceMemoryContext& memory = device.Memory();
    void* client = &device.Callbacks();
    // The pools are made just to learn the base and size of their windows. No chunk is taken from
    // them here, and they go away when the function returns.
    ChunkPool pool1(&memory, PoolWindow::StateRange, true, client);
    ChunkPool pool2(&memory, PoolWindow::FirstRange, false, client);
    ChunkPool pool3(&memory, PoolWindow::FirstRange, true, client);
    ChunkPool pool4(&memory, PoolWindow::StateRange, true, client);

    std::uint32_t* packet = Dwords(batch.Reserve76());
    // The encoding comes first because the steps after it change single fields and keep the other
    // bits.
    EncodeStateBaseAddress(packet, device.GetAdapter().Switches().hardwareDescription.data());
    // The pool numbers do not follow the packet order: the address words 1, 6, 8 and 10 take pools
    // 2, 1, 4 and 3, with their sizes in words 12 to 15.
    SetWindow(packet, 1, 12, pool2);
    SetWindow(packet, 6, 13, pool1);
    SetWindow(packet, 8, 14, pool4);
    SetWindow(packet, 10, 15, pool3);
    packet[16] |= 1;
    SetStateBaseDword16Address(packet, 0);
    // Dword 18 is the last of the 19 that the 76 bytes hold. Its size bits are cleared to go with
    // the zero address set just before, and the low 12 bits stay.
    packet[18] &= kLowBits;
}

// Sets up the queue's first context. Compute is selected and then 3D, so the pipeline is left on
// 3D for what follows, unless skip3D is set and it stays on compute.
void CommandQueue::RunQueueSetupBatch(bool skip3D, bool submitArgument)
{
    AcquireInternalBatch(0);
    BatchBuffer& batch = *InternalBatch();
    const AdapterRecord& record = device_->GetAdapter().Record();

    PipelineSelectBlock select;
    BuildPipelineSelectBlock(select, HardwarePipeline::Compute, *device_);
    EmitPipelineSwitchBlock(batch, select, record);
    if (!skip3D) {
        BuildPipelineSelectBlock(select, HardwarePipeline::ThreeD, *device_);
        EmitPipelineSwitchBlock(batch, select, record);
        EmitStageStatePackets(batch, record);
        EmitExtentPacket(batch);
        std::memcpy(WritePacket(batch.Reserve12().cpuAddress, Packet::RasterDefaults) + 1, kRasterDefaults,
                    sizeof kRasterDefaults);
        WritePacket(batch.Reserve8().cpuAddress, Packet::DepthDefaults);
    }
    EmitStateBaseAddressWindows(batch, *device_);
    EmitSystemRoutineCommands(batch, device_->SystemRoutine(), scratchChunk_.gpuAddress);
    if (!skip3D) {
        EmitPatternPackets(batch, record);
    }
    RunQueueTranslationTableSetup(*device_, *this);

    // The reference is taken before the submit, so the wait below uses this batch's fence and
    // value even if currentBatch_ has moved on.
    InternalBatchRecord& submitted = *currentBatch_;
    // The second argument is the mode-map entry: 0 normally and 1 for a queue without 3D.
    SubmitInternalBatch(true, skip3D ? 1 : 0, submitArgument);
    ThrowIfFailed(WaitForSyncObjectFromCpu(kernel_, &submitted.fence, &submitted.submitted));
}

void CommandQueue::RunTemporarySetupBatch(HardwarePipeline pipeline, std::uint32_t entry, std::uint32_t variant,
                                          bool programmed)
{
    ChunkPool pool(&device_->Memory(), PoolWindow::None, false, &device_->Callbacks(), 1, 0);
    {
        // The buffer has its own scope because its memory comes from the pool: it must be gone
        // before pool.Destroy(). The wait inside EndSubmitAndWait ensures that the GPU has
        // finished with that memory first.
        BatchBuffer buffer;
        buffer.AttachPrealloc(ChunkSource(pool, ChunkFlavour::InternalBuffer), 4096, 1, 0, optionByte_);
        PipelineSelectBlock select;
        BuildPipelineSelectBlock(select, pipeline, *device_);
        EmitPipelineSwitchBlock(buffer, select, device_->GetAdapter().Record());
        if (programmed) {
            EmitStateBaseAddressWindows(buffer, *device_);
            EmitSystemRoutineCommands(buffer, device_->SystemRoutine(), scratchChunk_.gpuAddress);
        }
        EndSubmitAndWait(*this, buffer, entry, variant);
    }
    pool.Destroy();
}

void CommandQueue::RunComputeContextSetup(bool submitArgument)
{
    RunTemporarySetupBatch(HardwarePipeline::Compute, 1, submitArgument ? 1 : 0, true);
}

// Entry 2 gets only the 3D pipeline switch; the base addresses and routine commands are left out.
void CommandQueue::RunThirdContextSelect() { RunTemporarySetupBatch(HardwarePipeline::ThreeD, 2, 0, false); }

}  // namespace VANTO
