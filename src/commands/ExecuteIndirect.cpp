// ExecuteIndirect: the entry's checks and state preparation, the path choice, and the unrolled path,
// which loads each record's parameters into the draw or dispatch registers and writes one indirect
// draw or dispatch per record.
#include "commands/IndirectExecution.h"

#include "commands/CommandList.h"
#include "commands/CommandSignature.h"
#include "commands/ComputeDispatch.h"
#include "commands/ComputeKernelLaunch.h"
#include "commands/DrawInstrumentation.h"
#include "commands/DrawStateFlush.h"
#include "commands/Draws.h"
#include "commands/PacketAddress.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/PipelineBinding.h"
#include "commands/PipelineVariants.h"
#include "commands/ResourceRanges.h"
#include "commands/RootArguments.h"
#include "commands/StageConstants.h"
#include "core/Exception.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "resources/Resource.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

// An exclusive limit: at most 11 records are unrolled.
constexpr std::uint32_t kUnrolledLimit = 12;
constexpr std::uint32_t kDispatchRegisters[3] = {0x2500, 0x2504, 0x2508};
constexpr std::uint32_t kDrawVertexCount = 0x2434;
constexpr std::uint32_t kDrawInstanceCount = 0x2438;
constexpr std::uint32_t kDrawStartVertex = 0x2430;
constexpr std::uint32_t kDrawBaseVertex = 0x2440;
constexpr std::uint32_t kDrawStartInstance = 0x243C;
constexpr std::uint32_t kPredicateInput = 0x2418;
constexpr std::uint32_t kPredicateSave = 0x2630;
constexpr std::uint32_t kPredicateEnable = 0x00800000;
// Bits 8 and 10: the walker takes its group counts from the dispatch registers.
constexpr std::uint32_t kIndirectWalker = 0x500;
constexpr std::uint32_t kIndirectPrimitive = 0x7B000505;
constexpr std::uint32_t kBarePrimitive = 0x7B000005;
constexpr std::uint32_t kIndexedAccess = 0x100;
// Serves as the mask of a 6-bit field and, inverted, to round an address down to 64 bytes.
constexpr std::uint32_t kLow6 = 0x3F;
// Seven dwords, the same packet size that WritePrimitive fills for a direct draw.
constexpr std::uint32_t kPrimitiveBytes = 28;
constexpr std::uint32_t kDrawCommandRoom = 512;
constexpr std::uint64_t kCountBytes = 4;
// What the unrolled path's register loads read from the start of a record.
constexpr std::uint64_t kDispatchLoadBytes = 12;
// Four dword loads, at offsets 0, 4, 8 and 12.
constexpr std::uint64_t kDrawLoadBytes = 16;
// The base vertex adds a fifth load, which moves the start instance to offset 16.
constexpr std::uint64_t kIndexedDrawLoadBytes = 20;

bool HooksEnabled(const InstrumentationBridge& bridge)
{
    // Both the enable value and the callback context must be nonzero.
    return bridge.HookEnable() != 0 && bridge.CallbackContext() != 0;
}

// The bytes of each record the GPU reads: the signature's record, and on the unrolled path at least what
// the register loads take from its start (a record without arguments is still loaded from).
std::uint64_t RecordBytesRead(const CommandSignature& signature, const IndirectArguments& call)
{
    if (!TakesUnrolledPath(signature, call)) {
        return signature.RecordBytes();
    }
    const std::uint64_t loads = signature.Dispatch()      ? kDispatchLoadBytes
                                : signature.IndexedDraw() ? kIndexedDrawLoadBytes
                                                          : kDrawLoadBytes;
    // A signature record of 4 bytes on the unrolled draw path still counts as 16, since the loads
    // read that far.
    return std::max(signature.RecordBytes(), loads);
}

// Every record inside the argument buffer: from the offset, (count - 1) strides and then the last record
// whole (the stride holds a record, so the last one needs no padding behind it). No records still need
// the offset inside the buffer.
void RequireRecordsInside(const CommandSignature& signature, const IndirectArguments& call)
{
    const Resource& buffer = *call.arguments;
    // Handled apart because count - 1 would wrap to 0xFFFFFFFF below.
    if (call.maxCommandCount == 0) {
        RequireBufferRange(buffer, call.argumentOffset, 0);
        return;
    }
    // Widened before the multiplication so that it runs in 64 bits. With 3 records, a stride of 32
    // and offset 64, strides is 64: the first check covers bytes 64 to 127 and the second starts
    // at 128.
    const std::uint64_t strides = std::uint64_t{call.maxCommandCount - 1} * signature.ByteStride();
    // Checking this range first means the sum in the next check cannot wrap past the buffer.
    RequireBufferRange(buffer, call.argumentOffset, strides);
    RequireBufferRange(buffer, call.argumentOffset + strides, RecordBytesRead(signature, call));
}

std::uint64_t RecordAddress(const IndirectArguments& call, const CommandSignature& signature, std::uint32_t i)
{
    return call.arguments->GpuAddress() + call.argumentOffset + std::uint64_t{i} * signature.ByteStride();
}

// The pipeline a dispatch signature's commands run with; null when nothing may be recorded.
PipelineState* PrepareIndirectDispatch(List& list, const CommandSignature& signature, PipelineState* p)
{
    if (p == nullptr || p->IsGraphics() || p->noDispatch != 0) {
        return nullptr;
    }
    if (signature.Simple()) {
        PipelineState& variant = SelectPipelineVariant(list, *p);
        // The variant has to be bound, not just used here, because ExecuteIndirectCommands and the
        // unrolled emitter read the pipeline from the list again.
        if (&variant != p) {
            SetPipelineState(list, variant);
        }
        p = &variant;
    }
    PrepareComputeDispatchData(list, list.RootArguments().computeRootSignature, *p);
    return p;
}

// The draw sequence's stage flush, stream-output buffers and traits workaround; false when nothing
// may be recorded.
bool PrepareIndirectDraw(List& list, const CommandSignature& signature, PipelineState* p, const IndirectArguments& call)
{
    // Mesh and ray signatures need nothing from this sequence, not even a bound graphics pipeline.
    if (signature.Mesh() || signature.Rays()) {
        return true;
    }
    if (p == nullptr || !p->IsGraphics()) {
        return false;
    }
    // RepeatPrimitivePerViewInstance relies on this: the first primitive is already written when
    // it runs, so with no active view one draw would still go out. The null argument asks for the
    // count alone.
    if (UsesViewInstancing(*p) && GetActiveViewCount(list, *p, nullptr) == 0) {
        return false;
    }
    PipelineState& pipeline = signature.Simple() ? SelectDrawPipeline(list, *p) : *p;
    // Done before the stage flush, so that the flush comes after the change to the root arguments.
    StoreIndirectArgumentAddress(list, signature, call);
    FlushGraphicsStageState(list, pipeline);
    if (list.FixedFunction().streamOutputMask != 0) {
        EmitStreamOutputBuffers(list);
    }
    const RecordingState& state = list.State();
    // Needed only when the traits changed since they were last recorded and the adapter has the
    // switch on.
    if (state.pipelineTraits != state.lastPipelineTraits && list.GetAdapter().Switches().workaround) {
        ApplyTraitsWorkaround(list);
    }
    return true;
}

}  // namespace

void DdiExecuteIndirect(List& list, pd::D3D12DDI_HCOMMANDSIGNATURE signatureHandle, std::uint32_t maxCommandCount,
                        pd::D3D12DDI_HRESOURCE arguments, std::uint64_t argumentOffset, pd::D3D12DDI_HRESOURCE count,
                        std::uint64_t countOffset)
{
    const CommandSignature& signature = GetExistingObject(signatureHandle);
    // The count buffer is optional, and a null one means exactly maxCommandCount records run.
    IndirectArguments call{&GetExistingObject(arguments), argumentOffset, GetOptionalObject(count), countOffset,
                           maxCommandCount};
    list.RequireRecording();
    // The GPU reads every record and the count inside their buffers: a range past one (or one that would
    // wrap the address) is refused before anything is written.
    RequireRecordsInside(signature, call);
    if (call.count != nullptr) {
        RequireBufferRange(*call.count, countOffset, kCountBytes);
    }
    // A call with no commands still has its ranges checked, but returns before any transition is
    // flushed.
    if (maxCommandCount == 0) {
        return;
    }
    // An area that cannot be held is refused before anything is written.
    if (!TakesUnrolledPath(signature, call) && !GeneralCallFits(list, signature, maxCommandCount)) {
        Throw(E_OUTOFMEMORY);
    }
    FlushPendingTransitions(list);
    // Only a simple dispatch runs in compute mode. A dispatch signature that is not simple goes
    // through 3D mode, so it also needs the clobbered state replayed.
    if (signature.Simple() && signature.Dispatch()) {
        list.SwitchPipelineMode(PipelineMode::Compute);
    } else {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        ReplayClobberedState(list);
    }
    PipelineState* bound = list.State().boundPipelineState;
    // Binding the companion replaces both preparation steps below: control goes straight to
    // ExecuteIndirectCommands.
    if (!signature.Simple() && bound != nullptr && bound->companion != nullptr) {
        SetPipelineState(list, *bound->companion);
    } else if (signature.Dispatch()) {
        if (PrepareIndirectDispatch(list, signature, bound) == nullptr) {
            // The flushed transitions and the mode switch stay on the list, but no command index
            // is taken.
            return;
        }
    } else if (!PrepareIndirectDraw(list, signature, bound, call)) {
        return;
    }
    ExecuteIndirectCommands(list, signature, call);
}

bool TakesUnrolledPath(const CommandSignature& signature, const IndirectArguments& call)
{
    // The unrolled path never reads a count buffer, so having one forces the general path, as do
    // 12 or more records. The range check, the area check and the final choice all call this
    // function, so they must get the same answer for one call.
    return signature.Simple() && call.maxCommandCount < kUnrolledLimit && call.count == nullptr;
}

void ExecuteIndirectCommands(List& list, const CommandSignature& signature, const IndirectArguments& call)
{
    // Taken ahead of the hook test, so it does not depend on whether hooks are enabled.
    const std::uint64_t index = list.TakeCommandIndex();
    const InstrumentationBridge& bridge = list.GetAdapter().Instrumentation();
    // Read again here, since preparation may have bound a variant or the companion.
    if (PipelineState* p = list.State().boundPipelineState; p != nullptr && HooksEnabled(bridge)) {
        Device& device = list.GetDevice();
        if (!p->IsGraphics()) {
            // The hook entry is optional; the kernel query below runs with or without it.
            if (const auto hook = bridge.DispatchHookEntry()) {
                hook(&device, p->kernelHash, list.ListIdentifier(), list.CommandCounter());
            }
            const std::uint64_t id = list.ListIdentifier();
            std::uint32_t unused = 0;
            // The 64-bit list identifier and command index are passed as low and high halves:
            // 0x100000002 becomes 2 and 1. The value returned through the last argument is
            // ignored.
            QueryInstrumentationKernel(bridge, device, p->kernelHash, static_cast<std::uint32_t>(id),
                                       static_cast<std::uint32_t>(id >> 32), static_cast<std::uint32_t>(index),
                                       static_cast<std::uint32_t>(index >> 32), unused);
        } else {
            EmitInstrumentedShaderPackets(bridge, device, list, *p, index);
        }
    }
    if (!TakesUnrolledPath(signature, call)) {
        ExecuteIndirectGeneral(list, signature, call);
    } else if (signature.Dispatch()) {
        EmitUnrolledIndirectDispatch(list, signature, call);
    } else {
        EmitUnrolledIndirectDraw(list, signature, call);
    }
}

void EmitUnrolledIndirectDispatch(List& list, const CommandSignature& signature, const IndirectArguments& call)
{
    PipelineState* p = list.State().boundPipelineState;
    if (p == nullptr || p->IsGraphics()) {
        return;
    }
    const Adapter& adapter = list.GetAdapter();
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::Compute);
    // When the pipeline swaps X and Y, the first two loads trade source addresses. A record of {8,
    // 4, 1} then puts 4 in the first register and 8 in the second, while Z is unaffected.
    const bool swap = p->swapXY != 0;
    for (std::uint32_t i = 0; i < call.maxCommandCount; ++i) {
        const std::uint64_t a = RecordAddress(call, signature, i);
        // The last argument is true on each load that another one follows and false on the
        // record's final load. Keep this pattern if loads are added or reordered.
        EmitRegisterLoad(buffer, kDispatchRegisters[0], swap ? a + 4 : a, true);
        EmitRegisterLoad(buffer, kDispatchRegisters[1], swap ? a : a + 4, true);
        EmitRegisterLoad(buffer, kDispatchRegisters[2], a + 8, false);
        // The walker starts from the pipeline's stored packet; the fields that depend on the list
        // are patched in below.
        const ReservedSpace walker = EmitComputeWalker(adapter, buffer, p->walker.data());
        const ComputeKernelState& kernel = list.State().compute;
        if (std::uint32_t* dw = walker.Dwords()) {
            dw[0] |= kIndirectWalker;
            // Replaces the low 17 bits with the data size and keeps the upper 15 from the stored
            // packet.
            dw[2] = (dw[2] & ~0x1FFFFu) | (p->kernelInfoDataSize & 0x1FFFF);
            dw[1] = (dw[1] & ~kLow6) | (kernel.descriptorIndex & kLow6);
            // The address supplies bits 31 to 6 and the packet keeps its own low six: 0x12345678
            // contributes 0x12345640.
            dw[3] = (dw[3] & kLow6) | (static_cast<std::uint32_t>(kernel.dispatchDataAddress) & ~kLow6);
        }
        // Overwritten on each pass, so after the loop it names the last record's walker.
        list.State().lastWalker = walker;
        EmitPostWalkerStateFlush(adapter, buffer, p->interfaceDescriptor.data());
    }
}

void EmitUnrolledIndirectDraw(List& list, const CommandSignature& signature, const IndirectArguments& call)
{
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    PipelineState* p = list.State().boundPipelineState;
    const bool indexed = signature.IndexedDraw();
    // Saves the predicate register, which is put back after the loop so that later commands find
    // it as it was.
    EmitRegisterCopy(buffer, kPredicateInput, kPredicateSave);
    for (std::uint32_t i = 0; i < call.maxCommandCount; ++i) {
        // The command's packets stay together in one chunk.
        buffer.Reserve(0, kDrawCommandRoom);
        const std::uint64_t a = RecordAddress(call, signature, i);
        EmitRegisterLoad(buffer, kDrawVertexCount, a, true);
        EmitRegisterLoad(buffer, kDrawInstanceCount, a + 4, true);
        EmitRegisterLoad(buffer, kDrawStartVertex, a + 8, true);
        if (indexed) {
            EmitRegisterLoad(buffer, kDrawBaseVertex, a + 12, true);
        }
        // A plain draw record has no base vertex, so its start instance sits directly after the
        // start vertex.
        EmitRegisterLoad(buffer, kDrawStartInstance, a + (indexed ? 16 : 12), false);
        const ReservedSpace primitive = buffer.Reserve(kPrimitiveBytes);
        if (std::uint32_t* dw = primitive.Dwords()) {
            // Clears the count and start fields, since an indirect primitive takes those
            // parameters from the registers loaded above.
            std::memset(dw, 0, kPrimitiveBytes);
            dw[0] = kIndirectPrimitive;
            dw[1] = indexed ? kIndexedAccess : 0;
        }
        list.State().primitiveLocation = primitive;
        // Runs after the primitive is written, because its packet is the source for the copies
        // made for further views.
        if (p != nullptr && p->IsGraphics() && UsesViewInstancing(*p)) {
            RepeatPrimitivePerViewInstance(list, *p, &primitive);
        }
        *buffer.Reserve4().Dwords() = kPredicateEnable;
    }
    EmitRegisterCopy(buffer, kPredicateSave, kPredicateInput);
}

void RepeatPrimitivePerViewInstance(List& list, PipelineState& pipeline, const ReservedSpace* primitive)
{
    std::uint32_t packed = 0;
    const std::uint32_t views = GetActiveViewCount(list, pipeline, &packed);
    // The lowest two bits are the first active view's index, which belongs to the primitive the
    // caller has already written.
    WriteViewInstanceConstants(list, pipeline, packed & 3);
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    // Starts at 1 because the first view has its primitive. With packed 13 and two views, the
    // first uses 13 & 3 = 1 and the only copy uses (13 >> 2) & 3 = 3.
    for (std::uint32_t k = 1; k < views; ++k) {
        // Each further view gets its constants renewed before its copy of the primitive is
        // written.
        RenewViewInstanceConstants(list, pipeline, (packed >> (2 * k)) & 3);
        const ReservedSpace copy = buffer.Reserve(kPrimitiveBytes);
        if (std::uint32_t* dw = copy.Dwords()) {
            if (primitive != nullptr && primitive->cpuAddress != nullptr) {
                std::memcpy(dw, primitive->cpuAddress, kPrimitiveBytes);
            } else {
                // Without a packet to copy, a zeroed one is written whose header lacks bits 8 and
                // 10 of the indirect form.
                std::memset(dw, 0, kPrimitiveBytes);
                dw[0] = kBarePrimitive;
            }
        }
        // Ends up naming the last view's copy rather than the caller's primitive.
        list.State().primitiveLocation = copy;
    }
}

void StoreIndirectArgumentAddress(List& list, const CommandSignature& signature, const IndirectArguments& call)
{
    const PipelineState* p = list.State().boundPipelineState;
    RootSignature* root = list.RootArguments().graphicsRootSignature;
    if (p == nullptr || p->wantsArgumentAddress == 0 || root == nullptr) {
        return;
    }
    // The address of the first record, stored once per call and not per record. Signatures without
    // a leading draw store zero, so no address from an earlier call remains in the slot.
    const std::uint64_t value =
        signature.LeadingDraw() ? call.arguments->GpuAddress() + call.argumentOffset : std::uint64_t{0};
    const auto& offsets = root->ParameterOffsets();
    const std::uint32_t index = p->argumentAddressRootParameter;
    // The order matters: the index is checked before it is used, and the offset before the
    // unsigned subtraction, which could otherwise wrap. In a 64-byte block, offset 56 leaves
    // exactly 8 bytes and passes, while offset 60 leaves 4 and returns.
    if (index >= offsets.size() || offsets[index] > root->ArgumentBlockSize() ||
        root->ArgumentBlockSize() - offsets[index] < 8) {
        return;   // the root signature has no room for it
    }
    const ReservedSpace block = GetWritableGraphicsRootArguments(list, *root);
    if (block.cpuAddress != nullptr) {
        const std::uint64_t canonical = CanonicalAddress(value);
        // Copied bytewise, so the parameter's offset need not be 8-byte aligned.
        std::memcpy(block.cpuAddress + offsets[index], &canonical, 8);
    }
}

}  // namespace VANTO
