// Direct compute dispatch: the dispatch data block a kernel reads (root arguments, implicit arguments,
// the kernel's per-thread data), reused while nothing it holds changed, and the patched walker.
#include "commands/ComputeDispatch.h"

#include "commands/CommandList.h"
#include "commands/ComputeKernelLaunch.h"
#include "commands/DynamicState.h"
#include "commands/PacketAddress.h"
#include "commands/PendingTransitions.h"
#include "commands/PipelineBinding.h"
#include "commands/PipelineVariants.h"
#include "commands/RootArguments.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// QueryInstrumentationKernel presets its answer to this value, so a tool call that leaves the
// answer alone counts as no substitution.
constexpr std::uint32_t kNoSubstitute = 0xFFFFFFFF;
constexpr std::uint32_t kWalkerIndirectBit = 1u << 10;
constexpr std::uint32_t kWalkerDirectBit = 1u << 8;
constexpr std::uint32_t kDispatchDataLengthMask = 0x1FFC0;
constexpr std::uint32_t kLow6 = 0x3F;

// Works for any nonzero unit, power of two or not: 70 in units of 32 gives 96, and 0 stays 0.
std::uint32_t RoundUp(std::uint32_t value, std::uint32_t unit) { return (value + unit - 1) / unit * unit; }

// The byte offset an implicit argument is stored at (8-byte entries, the offset first), when the
// argument fits the cross-thread block.
std::optional<std::uint32_t> ImplicitOffset(const PipelineState& p, const PipelineState::ImplicitArgument& argument,
                                            std::uint32_t bytes, std::uint32_t crossSize)
{
    // The index counts pairs of elements, so argument 3 has its offset in element 6; an index past
    // the end of the table counts as an absent argument.
    const std::size_t at = 2 * static_cast<std::size_t>(argument.index);
    if (argument.flag == 0 || at >= p.implicitArgumentOffsets.size()) {
        return std::nullopt;
    }
    const std::uint32_t offset = p.implicitArgumentOffsets[at];
    // Subtracting after the first test keeps a huge offset from wrapping round. With a 32-byte
    // block and an 8-byte argument, offset 24 fits, while 28 leaves 4 bytes and is refused.
    if (offset > crossSize || crossSize - offset < bytes) {
        return std::nullopt;
    }
    return offset;
}

// Copies bytes instead of storing through a 64-bit pointer, because nothing here guarantees that
// an implicit argument's offset is a multiple of 8.
void Store64(std::byte* at, std::uint64_t value) { std::memcpy(at, &value, sizeof value); }

bool HooksEnabled(const InstrumentationBridge& bridge)
{
    return bridge.HookEnable() != 0 && bridge.CallbackContext() != 0;
}

// The bound pipeline state when a dispatch can use it.
PipelineState* DispatchablePipeline(List& list)
{
    PipelineState* p = list.State().boundPipelineState;
    if (p == nullptr || p->IsGraphics() || p->noDispatch != 0) {
        return nullptr;
    }
    return p;
}

// The variant a dispatch runs; a variant other than the bound state is bound first (which writes its
// interface descriptor).
PipelineState& ResolveComputeVariant(List& list, PipelineState& p)
{
    PipelineState& variant = SelectPipelineVariant(list, p);
    if (&variant != &p) {
        SetPipelineState(list, variant);
    }
    return variant;
}

}  // namespace

void DdiDispatch(List& list, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    list.RequireRecording();
    if (!list.Pending().Empty()) {
        FlushPendingTransitions(list);
    }
    PipelineState* bound = DispatchablePipeline(list);
    if (bound == nullptr || x == 0 || y == 0 || z == 0) {
        return;
    }
    // From here on p is the variant that runs. Both the data block and the walker must come from
    // it, since sizes, implicit offsets and the prepared walker belong to each pipeline state.
    PipelineState& p = SelectsItself(*bound) ? *bound : ResolveComputeVariant(list, *bound);
    // Taken after the early return, so a dispatch that records no walker uses up no command index.
    list.TakeCommandIndex();
    list.SwitchPipelineMode(PipelineMode::Compute);
    // Must precede EmitComputeDispatch, which puts the data address left in the list's compute
    // state, and the size this call may raise in p, into the walker.
    PrepareComputeDispatchData(list, list.RootArguments().computeRootSignature, p);
    EmitComputeDispatch(list, p, x, y, z);
}

void PrepareComputeDispatchData(List& list, const RootSignature* rootSignature, PipelineState& p)
{
    RecordingState& state = list.State();
    ComputeKernelState& kernel = state.compute;
    const std::uint32_t crossSize = p.crossThreadBlocks * 32;
    // Nothing may have marked the arguments changed before a recording's first dispatch; it still needs
    // its data.
    if (state.computeRootArgumentsDirty == 0 && kernel.dispatchDataAddress != 0) {
        // With the root arguments unchanged, the heap address is the one value left to check. A
        // kernel that doesn't take it, or a last block without cross-thread data, lets the old
        // block stand.
        if (p.heapArgument.flag == 0 || kernel.lastCrossThreadData == nullptr) {
            return;
        }
        // The address is read back from the last block and compared with the heap bound now, so
        // rebinding the same heap causes no new block. An argument that doesn't fit was not
        // stored, so a heap change can't make the block stale.
        const std::uint64_t heap = CanonicalAddress(BoundResourceHeapBase(list));
        const auto offset = ImplicitOffset(p, p.heapArgument, 8, crossSize);
        std::uint64_t stored = 0;
        if (offset) {
            std::memcpy(&stored, kernel.lastCrossThreadData + *offset, sizeof stored);
        }
        if (!offset || stored == heap) {
            return;
        }
        state.computeRootArgumentsDirty = 1;
    }
    if (p.bindingTableFlag != 0) {
        // The kernel's binding table is built with its arguments; the size follows the kernel's data.
        p.dispatchDataSize = std::max(p.dispatchDataSize, p.kernelInfoDataSize);
    }
    const std::uint32_t rootSize = rootSignature != nullptr ? RoundUp(rootSignature->ArgumentBlockSize(), 32) : 0;
    // A size below the two leading blocks leaves no per-thread tail rather than running past the block.
    const std::uint32_t total = std::max(p.dispatchDataSize, rootSize + crossSize);
    // The block holds root arguments, cross-thread data and per-thread tail, in that order. For
    // example, 40 argument bytes give rootSize 64, two cross-thread blocks give crossSize 64, and
    // a dispatchDataSize of 200 leaves a tail of 72 in a 256-byte reservation.
    const std::uint32_t tailSize = total - rootSize - crossSize;
    // Changed data goes into a new reservation and not over the last block, because walkers
    // recorded earlier still point at that one and read it when the list executes.
    const ReservedSpace block = AllocateDynamicStateSpace(list.DynamicStateBuffer(), RoundUp(total, 64));
    std::byte* data = block.cpuAddress;

    if (rootSize != 0) {
        // Cleared first, so the padding up to 32 bytes, or the whole area when no argument block
        // exists, reads as zero.
        std::memset(data, 0, rootSize);
        const auto& source = list.RootArguments().computeBlock;
        if (source && source->cpuAddress != nullptr) {
            std::memcpy(data, source->cpuAddress, std::min(rootSignature->ArgumentBlockSize(), rootSize));
        }
    }
    std::byte* cross = data + rootSize;
    if (crossSize != 0) {
        std::memset(cross, 0, crossSize);
        if (const auto at = ImplicitOffset(p, p.pipelineAddressArgument, 8, crossSize)) {
            Store64(cross + *at, CanonicalAddress(p.pipelineAddress));
        }
        if (const auto at = ImplicitOffset(p, p.samplerArgument, 4, crossSize)) {
            // A single 4-byte value is stored: the first static sampler's, or 0 without a root
            // signature or static samplers.
            const std::uint32_t sampler = rootSignature != nullptr && !rootSignature->StaticSamplerValues().empty()
                                              ? rootSignature->StaticSamplerValues().front()
                                              : 0;
            std::memcpy(cross + *at, &sampler, sizeof sampler);
        }
        if (const auto at = ImplicitOffset(p, p.heapArgument, 8, crossSize)) {
            Store64(cross + *at, CanonicalAddress(BoundResourceHeapBase(list)));
        }
        // The next call reads the stored heap address through this pointer, so the block must stay
        // readable by the CPU while the list records.
        kernel.lastCrossThreadData = cross;
    } else {
        kernel.lastCrossThreadData = nullptr;
    }
    if (tailSize != 0) {
        std::byte* tail = cross + crossSize;
        // The tail may be longer than the pipeline's per-thread data: with 72 bytes of tail and 64
        // given, the last 8 are zeroed, so the kernel doesn't read leftovers from the buffer.
        const std::uint32_t given = std::min<std::uint32_t>(tailSize, static_cast<std::uint32_t>(p.perThreadData.size()));
        if (given != 0) {
            std::memcpy(tail, p.perThreadData.data(), given);
        }
        std::memset(tail + given, 0, tailSize - given);
    }
    // A nonzero address also tells the next call that a block exists to be reused.
    kernel.dispatchDataAddress = CanonicalAddress(block.gpuAddress);
    state.computeRootArgumentsDirty = 0;
}

void EmitComputeDispatch(List& list, PipelineState& p, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    Device& device = list.GetDevice();
    const Adapter& adapter = list.GetAdapter();
    const InstrumentationBridge& bridge = adapter.Instrumentation();
    if (HooksEnabled(bridge)) {
        const std::uint64_t listId = list.ListIdentifier();
        const std::uint64_t counter = list.CommandCounter();
        // This hook is only told of the dispatch; replacing the kernel is a separate entry, asked
        // next, and either may be absent.
        if (const auto hook = bridge.DispatchHookEntry()) {
            hook(&device, p.kernelHash, listId, counter);
        }
        std::uint32_t replacement = 0;
        if (QueryInstrumentationKernel(bridge, device, p.kernelHash, static_cast<std::uint32_t>(listId),
                                       static_cast<std::uint32_t>(listId >> 32), static_cast<std::uint32_t>(counter),
                                       static_cast<std::uint32_t>(counter >> 32), replacement)) {
            // Patches the descriptor in the list's block, not the pipeline's own copy. The
            // replacement supplies bits 31:6 and the low six bits stay; without a descriptor block
            // the replacement is dropped.
            if (std::uint32_t* entry = CurrentInterfaceDescriptor(list)) {
                entry[0] = (entry[0] & kLow6) | (replacement & ~kLow6);
            }
        }
    }
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    // The prepared walker is copied first and the copy patched in place, so the pipeline's packet
    // can serve further dispatches with other counts.
    const ReservedSpace walker = EmitComputeWalker(adapter, buffer, p.walker.data());
    const ComputeKernelState& kernel = list.State().compute;
    std::uint32_t* dw = walker.Dwords();
    dw[0] = (dw[0] & ~kWalkerIndirectBit) | kWalkerDirectBit;
    // Picks the entry within the current descriptor block; the index stays below 16, so it fits
    // the six bits.
    dw[1] = (dw[1] & ~kLow6) | (kernel.descriptorIndex & kLow6);
    // The length is rounded up to 64 bytes, as the reservation was: 200 + 63 = 263, masked to 256.
    dw[2] = (dw[2] & ~0x1FFFFu) | ((p.dispatchDataSize + 63) & kDispatchDataLengthMask);
    // The low six bits belong to other fields of the packet, so the data block has to start on a
    // 64-byte boundary.
    dw[3] = (dw[3] & kLow6) | (static_cast<std::uint32_t>(kernel.dispatchDataAddress) & ~kLow6);
    // With swapXY set, counts of 8, 2, 1 put 2 in DW7 and 8 in DW10; z is unaffected.
    dw[7] = p.swapXY != 0 ? y : x;
    dw[10] = p.swapXY != 0 ? x : y;
    dw[12] = z;
    Keep(list.State().lastWalker, walker);
    EmitPostWalkerStateFlush(adapter, buffer, p.interfaceDescriptor.data());
}

bool QueryInstrumentationKernel(const InstrumentationBridge& bridge, Device& device, std::uint64_t kernelHash,
                                std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                std::uint32_t& replacement)
{
    // Set before any test, so the caller finds a defined value even when the answer is false.
    replacement = kNoSubstitute;
    const auto substitute = bridge.SubstitutionEntry();
    if (!HooksEnabled(bridge) || substitute == nullptr) {
        return false;
    }
    // The third argument is the hash moved up by four bits with 8 in the low digit: 0x12 becomes
    // 0x128. The top four bits of the hash are lost there, but the plain hash follows it.
    substitute(&device, &replacement, kernelHash * 16 + 8, kernelHash, 0, a, b, c, d);
    return replacement != kNoSubstitute;
}

}  // namespace VANTO
