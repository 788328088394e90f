// The general path of indirect execution: the signature's kernel runs over all MaxCommandCount records
// at once and writes one command per record into a fresh generated-command area, every slot of which
// starts with a batch end, so slots past the count end the batch; the list jumps into the area as a
// second-level batch.
#include "commands/IndirectExecution.h"

#include "commands/CommandList.h"
#include "commands/CommandSignature.h"
#include "commands/ComputeKernelLaunch.h"
#include "commands/DrawStateFlush.h"
#include "commands/Draws.h"
#include "commands/DynamicState.h"
#include "commands/PacketAddress.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/RootArguments.h"
#include "commands/StageConstants.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "resources/Resource.h"

#include <cstring>
#include <limits>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// Written at the start of each command slot and into the tail behind the area, so a jump into the
// area stops at the first slot the kernel left alone, or at the tail when it filled them all.
constexpr std::uint32_t kBatchEnd = 0x05000000;
constexpr std::uint32_t kLow6 = 0x3F;
// Reaches the kernel as 0xFFFFFFFE, since the constants are unsigned. It differs from 0, which can
// be a real entry.
constexpr std::int32_t kNoRootDescriptor = -2;
constexpr unsigned kConstantsParameter = 6;
constexpr unsigned kRaysConstant = 75;
// Registers the kernel launch would change, saved into scratch registers around it.
constexpr std::uint32_t kSavedRegisters[2][2] = {{0x2290, 0x2618}, {0x2294, 0x261C}};
constexpr std::uint32_t kLaunchFlush = 0x00100000;
constexpr std::uint32_t kAfterLaunchFlushes[2] = {0x00100000, 0x00100020};
// Stages in the order of the kernel's constants, and the stage-mask bits they stand for.
constexpr ShaderStage kConstantStages[5] = {ShaderStage::Vertex, ShaderStage::Hull, ShaderStage::Domain,
                                            ShaderStage::Geometry, ShaderStage::Pixel};
constexpr std::uint32_t kPixelAndVertex = 0x3;
constexpr std::uint32_t kNotTheTwoStageSlot = 0x601C;

// Rounds up to a multiple of unit, which must not be 0: Align(100, 64) is 163 / 64 * 64 = 128. The
// sum is 32 bits wide and wraps for values near the top of the range.
constexpr std::uint32_t Align(std::uint32_t value, std::uint32_t unit) { return (value + unit - 1) / unit * unit; }
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint32_t>::max();

// Without a resource the result is 0 whatever the offset. FillCommandKernelConstants relies on
// that to tell a call without a count buffer from one whose count lies at an offset.
std::uint64_t ResourceAddress(const Resource* resource, std::uint64_t offset)
{
    return resource != nullptr ? resource->GpuAddress() + offset : 0;
}

// The list keeps one bound pipeline for both kinds, so at most one of BoundCompute and
// BoundGraphics returns non-null at a time, and callers must handle null.
PipelineState* BoundCompute(List& list)
{
    PipelineState* p = list.State().boundPipelineState;
    return p != nullptr && !p->IsGraphics() ? p : nullptr;
}

PipelineState* BoundGraphics(List& list)
{
    PipelineState* p = list.State().boundPipelineState;
    return p != nullptr && p->IsGraphics() ? p : nullptr;
}

// Bytes of per-command data a call takes for each record.
std::uint32_t PerCommandStride(List& list, const CommandSignature& signature)
{
    // A dispatch's data is padded to 64 bytes for each record, so 100 bytes take 128. With no
    // compute pipeline bound the stride is 0 and RecordIndirectCall allocates no per-command
    // space.
    if (signature.Dispatch()) {
        const PipelineState* p = BoundCompute(list);
        return p != nullptr ? Align(p->dispatchDataSize, 64) : 0;
    }
    return signature.Mesh() || signature.Rays() ? 0 : signature.RootArgumentSize();
}

// Writes the low dword first, and as two dwords because the target may be only 4-byte aligned, as
// c + 11 is.
void Store64(std::uint32_t* at, std::uint64_t value)
{
    const std::uint64_t canonical = CanonicalAddress(value);
    at[0] = static_cast<std::uint32_t>(canonical);
    at[1] = static_cast<std::uint32_t>(canonical >> 32);
}

// The draw-only constants 6-56: each stage's constant block and first root constant buffer.
void FillDrawConstants(List& list, const CommandSignature& signature, unsigned slot, std::uint32_t* c)
{
    const PipelineState* pipeline = BoundGraphics(list);
    const RecordingState& state = list.State();
    const auto& rootBlock = list.RootArguments().graphicsBlock;
    for (unsigned i = 0; i < 5; ++i) {
        const auto stage = static_cast<unsigned>(kConstantStages[i]);
        const StageConstantRecord& record = list.StageConstants().stages[stage];
        c[6 + i] = record.rows;
        if (record.rows != 0 && record.block) {
            Store64(c + 11 + 2 * i, record.block->gpuAddress);
        }
        const RootConstantBufferEntry entry =
            pipeline != nullptr ? pipeline->stages[stage].rootConstantBuffers[0] : RootConstantBufferEntry{};
        if (entry.length != 0) {
            // An entry that the signature does not change gives kNoRootDescriptor here; a stage
            // without a root constant buffer keeps 0. The length at 26 + i tells the two apart.
            c[21 + i] = static_cast<std::uint32_t>(FindRootDescriptorEntry(signature, entry.rootOffset, slot));
            c[26 + i] = entry.length;
            c[31 + i] = entry.addend;
            if (rootBlock && rootBlock->cpuAddress != nullptr) {
                // The descriptor's present value, taken from the root block at the same byte
                // offset that served as key for the lookup above.
                std::memcpy(c + 36 + 2 * i, rootBlock->cpuAddress + entry.rootOffset, 8);
            }
        }
        if ((state.stageMask & (1u << stage)) != 0) {
            // Counted in 32-byte units in the upper half: 96 bytes of root arguments give 3 << 16
            // = 0x30000. A remainder below 32 bytes is dropped.
            c[46 + i] = (signature.RootArgumentSize() / 32) << 16;
        }
        if (record.rows != 0 || entry.length != 0) {
            // Both lengths share one dword: 4 rows and a buffer length of 2 give 0x00020004.
            c[51 + i] = (record.rows & 0xFFFF) | (entry.length << 16);
        }
    }
    const auto& pixelTable = list.StageConstants().pixelBindingTablePointer;
    if (list.GetAdapter().Switches().bindingTableRefresh && pixelTable && pixelTable->cpuAddress != nullptr) {
        c[56] = pixelTable->Dwords()[1];
    }
}

void FillDispatchConstants(List& list, std::uint32_t* c)
{
    const PipelineState* p = BoundCompute(list);
    if (p == nullptr) {
        return;
    }
    const RootSignature* root = list.RootArguments().computeRootSignature;
    const std::uint32_t rootSize = root != nullptr ? Align(root->ArgumentBlockSize(), 32) : 0;
    const std::uint32_t crossSize = p->crossThreadBlocks * 32;
    // The exact size, whereas constant 4 carries the stride padded to 64 bytes.
    c[58] = p->dispatchDataSize;
    // How the kernel's data is laid out: root arguments, cross-thread block, per-thread tail.
    c[59] = rootSize;
    c[60] = crossSize;
    // The comparison keeps the unsigned subtraction from wrapping. With 40 bytes of root arguments
    // (64 aligned) and 2 cross-thread blocks (64), a size of 192 leaves a tail of 64, and a size
    // of 100 leaves 0.
    c[61] = p->dispatchDataSize > rootSize + crossSize ? p->dispatchDataSize - rootSize - crossSize : 0;
}

}  // namespace

void WriteViewInstanceConstants(List& list, const PipelineState& pipeline, std::uint32_t view)
{
    const StageConstantLayout& layout = pipeline.stages[static_cast<unsigned>(ShaderStage::Vertex)].constantLayout;
    // A vertex shader that does not use these constants has no place for them, so nothing is
    // written.
    if (layout.stage.present == 0) {
        return;
    }
    const StageConstantRecord& record = list.StageConstants().stages[static_cast<unsigned>(ShaderStage::Vertex)];
    const std::uint32_t values[3] = {1, view, 0};
    for (unsigned k = 0; k < 3; ++k) {
        WriteStageConstant(record, layout, layout.stage, k, values[k]);
    }
}

// The order matters: the update comes first because WriteViewInstanceConstants then looks up the
// vertex record afresh and puts the view into it, and the emission comes last so that it covers
// both.
void RenewViewInstanceConstants(List& list, const PipelineState& pipeline, std::uint32_t view)
{
    const GraphicsStage& vertex = pipeline.stages[static_cast<unsigned>(ShaderStage::Vertex)];
    UpdateVertexStageConstants(list, vertex.constantLayout, vertex.constantData, 0, 0,
                               StageDataValue(vertex.constantData, kStageValueOffset), pipeline.extraConstant);
    WriteViewInstanceConstants(list, pipeline, view);
    EmitStageConstantsWhenDirty(list, pipeline);
}

// Must hold before RecordIndirectCall runs, which computes the same products in 32 bits. It takes
// the largest command of all slots instead of asking ChooseKernelSlot, because that function
// changes the recording state.
bool GeneralCallFits(List& list, const CommandSignature& signature, std::uint32_t maxCommandCount)
{
    std::uint64_t command = 0;
    for (unsigned slot = 0; slot < CommandSignature::kSlots; ++slot) {
        command = std::max<std::uint64_t>(command, signature.Slot(slot).commandSize);
    }
    // Computed in 64 bits: 64-byte commands times 2^26 records is 2^32, which is refused here but
    // would wrap to 0 in 32 bits. The bound is tested first below, so the cast to 32 bits loses
    // nothing.
    const std::uint64_t area = command * maxCommandCount + 4 + 4;
    const std::uint64_t perCommand = std::uint64_t{PerCommandStride(list, signature)} * maxCommandCount;
    return area <= kUnbounded && GrowthRules::kGeneratedCommandBuffer.NewSize(static_cast<std::uint32_t>(area), 0) != 0 &&
           perCommand + 64 <= kUnbounded;
}

void ExecuteIndirectGeneral(List& list, const CommandSignature& signature, const IndirectArguments& call)
{
    // A dispatch has no views, so it goes straight to a single recording, as does a draw whose
    // pipeline does not use view instancing.
    PipelineState* pipeline = signature.Dispatch() ? nullptr : BoundGraphics(list);
    if (pipeline == nullptr || !UsesViewInstancing(*pipeline)) {
        RecordIndirectCall(list, signature, call);
        return;
    }
    std::uint32_t packed = 0;
    // The view numbers are packed two bits each, lowest first: with 3 views, 0x24 yields views 0,
    // 1 and 2. Each view gets a recording of its own, with its own generated area and kernel
    // launch.
    const std::uint32_t views = GetActiveViewCount(list, *pipeline, &packed);
    if (!signature.Mesh()) {
        WriteViewInstanceConstants(list, *pipeline, packed & 3);
    }
    RecordIndirectCall(list, signature, call);
    for (std::uint32_t k = 1; k < views; ++k) {
        if (!signature.Mesh()) {
            RenewViewInstanceConstants(list, *pipeline, (packed >> (2 * k)) & 3);
        }
        RecordIndirectCall(list, signature, call);
    }
}

// Call this once per recording: for draws with root arguments it also moves stageMask into
// previousStageMask, so a second call can answer differently.
unsigned ChooseKernelSlot(List& list, const CommandSignature& signature)
{
    if (signature.Dispatch()) {
        const PipelineState* p = BoundCompute(list);
        return p != nullptr && p->swapXY != 0 ? 1 : 0;
    }
    if (signature.Rays() || !signature.HasRootArguments()) {
        return 0;
    }
    RecordingState& state = list.State();
    // The stages of the previous call count too. With stageMask 0x3 and previous mask 0x4000 the
    // union 0x4003 hits the excluded bits and gives slot 0; the next call sees 0x3 alone and gives
    // slot 2. After ReplayGraphicsPipelineState, which sets all bits, the first call therefore
    // gets slot 0.
    const std::uint32_t m = state.stageMask | state.previousStageMask;
    state.previousStageMask = state.stageMask;
    return (m & kPixelAndVertex) == kPixelAndVertex && (m & kNotTheTwoStageSlot) == 0 ? 2 : 0;
}

void RecordIndirectCall(List& list, const CommandSignature& signature, const IndirectArguments& call)
{
    if (signature.Mesh() || signature.Rays()) {
        return;   // no kernel generates their commands
    }
    const unsigned slot = ChooseKernelSlot(list, signature);
    const CommandKernelSlot& kernel = signature.Slot(slot);
    IndirectCallRecord record;
    record.argumentAddress = ResourceAddress(call.arguments, call.argumentOffset);
    record.countAddress = ResourceAddress(call.count, call.countOffset);
    if (signature.Dispatch()) {
        record.rootAddress = list.State().compute.dispatchDataAddress;
    } else if (const auto& block = list.RootArguments().graphicsBlock) {
        record.rootAddress = block->gpuAddress;
    }
    // Fills in the generated address and jump target, which the jump and the kernel parameters
    // below both read.
    ReserveGeneratedCommands(list, signature, call.maxCommandCount, slot, record);
    const std::uint32_t perCommand = PerCommandStride(list, signature) * call.maxCommandCount;
    if (perCommand != 0) {
        record.perCommandAddress = signature.Dispatch()
                                       ? AllocateDynamicStateSpace(list.DynamicStateBuffer(), perCommand).gpuAddress
                                       : AllocateConstantSpace(list, perCommand).gpuAddress;
    }
    // Allocated before the launch, which needs the GPU address for the walker. The contents can
    // follow at the end because the GPU reads them only when the recorded list executes.
    const ReservedSpace parameters = AllocateDynamicStateSpace(list.DynamicStateBuffer(), kernel.parameterSize);
    LaunchCommandKernel(list, signature, call.maxCommandCount, slot, parameters);
    // Recorded after the launch and before the jump, so that the pending packets are in effect
    // when the generated commands run.
    if (list.FixedFunction().deferredPacketsPending != 0) {
        FlushDeferredPackets(list);
    }
    JumpToGeneratedCommands(list, signature, record);
    FillCommandKernelParameters(list, signature, parameters, slot, record, call.maxCommandCount);
}

void ReserveGeneratedCommands(List& list, const CommandSignature& signature, std::uint32_t maxCommandCount,
                              unsigned slot, IndirectCallRecord& record)
{
    const std::uint32_t command = signature.Slot(slot).commandSize;
    const std::uint32_t size = command * maxCommandCount;   // bounded by GeneralCallFits
    const GeneratedCommandBuffer::Area area = list.GeneratedCommands().ReserveArea(size, 4);
    if (std::byte* cpu = area.area.cpuAddress) {
        // Clears old contents of the chunk before the batch ends go in. With 4 slots and a count
        // of 2, the jump runs slots 0 and 1 and stops at the start of slot 2.
        std::memset(cpu, 0, size);
        for (std::uint32_t i = 0; i < maxCommandCount; ++i) {
            std::memcpy(cpu + i * command, &kBatchEnd, 4);
        }
    }
    // Needed when the kernel fills every slot, since then no batch end is left inside the area.
    if (area.tail.cpuAddress != nullptr) {
        *area.tail.Dwords() = kBatchEnd;
    }
    record.generatedAddress = area.area.gpuAddress;
    record.jumpTarget = area.area.gpuAddress;
}

void LaunchCommandKernel(List& list, const CommandSignature& signature, std::uint32_t maxCommandCount, unsigned slot,
                         const ReservedSpace& parameters)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    // Read once, because the switch to compute below is undone before returning: the list's own
    // mode is left as it was, and both branches must agree.
    const bool threeD = list.CurrentMode() == PipelineMode::ThreeD;
    for (const auto& saved : kSavedRegisters) {
        EmitRegisterCopy(buffer, saved[0], saved[1]);
    }
    if (threeD) {
        EmitPipelineSelectBlock(signature.ComputeSelectBlock(), list, buffer, false, false);
    }
    EmitConditionalCacheFlush(list.GetDevice(), buffer);
    const CommandKernelSlot& kernel = signature.Slot(slot);
    // Rounds up so that the last records get a group: 100 records at 16 per group take 115 / 16 =
    // 7 groups. It uses the maximum, as the real count may be known only to the GPU.
    const std::uint32_t groups = (maxCommandCount + signature.CommandsPerGroup() - 1) / signature.CommandsPerGroup();
    EmitPreparedKernelDispatch(kernel.dispatch, list, buffer, parameters.gpuAddress, groups, kernel.inY);
    if (threeD) {
        if (const PipelineState* graphics = BoundGraphics(list)) {
            EmitPipelineSelectBlock(graphics->selectBlock, list, buffer, false, false);
        } else {
            EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, list, buffer, false);
        }
    }
    for (const auto& saved : kSavedRegisters) {
        EmitRegisterCopy(buffer, saved[1], saved[0]);
    }
    // These stand between the kernel's writes and the jump that reads them as commands.
    for (const std::uint32_t flags : kAfterLaunchFlushes) {
        EmitFlush(buffer, flags);
    }
}

void EmitPreparedKernelDispatch(const PreparedKernelDispatch& state, List& list, CommandBuffer& buffer,
                                std::uint64_t dataAddress, std::uint32_t groups, bool inY)
{
    EmitFlush(buffer, kLaunchFlush);
    buffer.ReserveAndCopy(state.packets.frontEndState, sizeof state.packets.frontEndState);
    buffer.ReserveAndCopy8(state.packets.stateFlush);
    buffer.ReserveAndCopy(state.packets.descriptorLoad, sizeof state.packets.descriptorLoad);
    const ReservedSpace walker = EmitComputeWalker(list.GetAdapter(), buffer, state.packets.walker);
    RecordingState& recording = list.State();
    // The walker is copied from the prepared packets and then patched in place, so the shared
    // prepared state stays unchanged.
    recording.lastWalker = walker;
    if (std::uint32_t* dw = walker.Dwords()) {
        dw[inY ? 10 : 7] = groups;
        // Keeps the low six bits of the prepared dword and takes the rest from the address, which
        // must therefore be 64-byte aligned. Only its low 32 bits are used: 0x123456780 over a
        // dword of 5 gives 0x23456785.
        dw[3] = (dw[3] & kLow6) | (static_cast<std::uint32_t>(dataAddress) & ~kLow6);
    }
    // The kernel's front-end state replaced the list's: the next kernel of the list writes its own.
    recording.frontEndStateInvalid = 1;
    recording.interfaceDescriptorDue = 1;
}

void JumpToGeneratedCommands(List& list, const CommandSignature& signature, const IndirectCallRecord& record)
{
    if (signature.Dispatch()) {
        list.SwitchPipelineMode(PipelineMode::Compute);
        if (PipelineState* p = BoundCompute(list)) {
            CommandBuffer& buffer = list.CurrentCommandBuffer();
            EmitPipelineSelectBlock(p->selectBlock, list, buffer, false, false);
            // The kernel launch loaded its own descriptor and set this flag, so the dispatch
            // pipeline's descriptor has to return before the generated walkers run. After a draw
            // the flag stays set for a later dispatch.
            if (list.State().interfaceDescriptorDue != 0) {
                EmitComputeInterfaceDescriptor(p->dispatchState, list, buffer);
                list.State().interfaceDescriptorDue = 0;
            }
        }
    }
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    const ReservedSpace jump = buffer.Reserve12();
    if (std::uint32_t* dw = jump.Dwords()) {
        std::memcpy(dw, signature.BatchStart().data(), 12);
        SetBatchStartAddress(dw, record.jumpTarget);
    }
    if (!signature.Dispatch()) {
        // Space directly behind the jump, zeroed so that no stale bytes are left in the command
        // stream; primitiveLocation then refers to this call and not to an earlier draw.
        const ReservedSpace primitive = buffer.Reserve(28);
        if (primitive.cpuAddress != nullptr) {
            std::memset(primitive.cpuAddress, 0, 28);
        }
        list.State().primitiveLocation = primitive;
    }
}

void FillCommandKernelParameters(List& list, const CommandSignature& signature, const ReservedSpace& parameters,
                                 unsigned slot, const IndirectCallRecord& record, std::uint32_t maxCommandCount)
{
    const CommandKernelSlot& kernel = signature.Slot(slot);
    std::byte* block = parameters.cpuAddress;
    if (block == nullptr) {
        return;
    }
    const std::uint32_t size = kernel.parameterSize;
    const std::uint32_t rootSize = signature.KernelRootSize();
    std::memset(block, 0, size);
    // Subtracts instead of adding, so a huge offset cannot wrap: in a block of 256 bytes, offset
    // 252 leaves 4 and refuses an 8-byte value. A parameter that does not fit is left out.
    auto fits = [size](std::uint32_t offset, std::uint32_t bytes) { return offset <= size && size - offset >= bytes; };
    // The order is the kernel's parameter order: entry i goes to parameter i + 1, and the
    // constants follow as parameter 6.
    const std::uint64_t addresses[5] = {record.argumentAddress, record.countAddress, record.rootAddress,
                                        record.generatedAddress, record.perCommandAddress};
    for (unsigned i = 0; i < 5; ++i) {
        const std::uint32_t offset = signature.KernelParameterOffset(i + 1);
        if (fits(offset, 8)) {
            std::uint32_t words[2];
            Store64(words, addresses[i]);
            std::memcpy(block + offset, words, 8);
        }
    }
    std::uint32_t c[kCommandKernelConstants] = {};
    FillCommandKernelConstants(list, signature, slot, record, maxCommandCount, c);
    const std::uint32_t constants = signature.KernelParameterOffset(kConstantsParameter);
    if (fits(constants, sizeof c)) {
        std::memcpy(block + constants, c, sizeof c);
    }
    // The template data starts at the next 32-byte boundary after the root arguments, so a root
    // size of 344 puts it at 352.
    const std::uint32_t at = Align(rootSize, 32);
    if (!kernel.templateData.empty() && fits(at, static_cast<std::uint32_t>(kernel.templateData.size()))) {
        std::memcpy(block + at, kernel.templateData.data(), kernel.templateData.size());
    }
}

// Expects c to be zeroed, since it and its helpers set only the entries that apply to the call.
void FillCommandKernelConstants(List& list, const CommandSignature& signature, unsigned slot,
                                const IndirectCallRecord& record, std::uint32_t maxCommandCount,
                                std::uint32_t (&c)[kCommandKernelConstants])
{
    c[0] = record.countAddress != 0 ? 1 : 0;
    c[1] = maxCommandCount;
    if (!signature.Rays()) {
        Store64(c + 2, record.perCommandAddress);
    }
    c[4] = signature.Dispatch() ? PerCommandStride(list, signature) : 0;
    c[5] = 1;
    if (signature.Dispatch()) {
        FillDispatchConstants(list, c);
    } else {
        FillDrawConstants(list, signature, slot, c);
    }
    c[kRaysConstant] = signature.Rays() ? 1 : 0;
}

// The key is the byte offset within the root arguments. The slot matters because each kernel slot
// has its own map.
std::int32_t FindRootDescriptorEntry(const CommandSignature& signature, std::uint32_t rootOffset, unsigned slot)
{
    const auto& map = signature.Slot(slot).rootDescriptors;
    const auto found = map.find(rootOffset);
    return found != map.end() ? static_cast<std::int32_t>(found->second) : kNoRootDescriptor;
}

}  // namespace VANTO
