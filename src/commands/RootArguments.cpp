/*
 * Keeps a command list's root arguments in CPU-written blocks and programs its descriptor heaps. A
 * root write takes three steps: Locate checks it against the bound root signature and yields a
 * byte offset, WritableBlock yields a block that may be changed and marks it dirty, and the value
 * is copied in at that offset. Binding a different root signature or clearing the arguments swaps
 * in a zeroed block instead of wiping the current one. RootArgumentState and the dirty and in-use
 * flags of RecordingState are shared by these paths. Descriptor heaps bypass the blocks:
 * SetDescriptorHeaps emits its flushes and packet directly and remembers the heaps by type.
 */
#include "commands/RootArguments.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "resources/views/DescriptorHeap.h"

#include <cstring>
#include <iterator>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

// Used for fresh blocks and for copies of a graphics block alike, so a block keeps its alignment
// when it is replaced.
constexpr std::uint32_t kRootBlockAlignment = 32;
// Must match the 32-bit value that StoreRootDescriptorTable copies, since Locate checks only this
// many bytes for a table.
constexpr std::uint32_t kTableValueBytes = 4;
constexpr std::uint32_t kBufferViewBytes = 8;

// The flushes around a change of descriptor heaps, and where DW18 keeps the resource heap's size.
constexpr std::uint32_t kComputeHeapChangeFlush = 0x00101000;   // before, with a compute pipeline bound
constexpr std::uint32_t kHeapChangeFlush = 0x00000404;
// The same bits as kHeapChangeFlush plus 0x00100000.
constexpr std::uint32_t kComputeModesHeapChangeFlush = 0x00100404;
constexpr std::uint32_t kResourceHeapSizeShift = 12;

// The root-remap key codes: 1 the root signature; v + 1 the pipeline's program for visibility v.
constexpr std::uint32_t kRootSignatureKey = 1;
// Visibility 1 vertex, 2 hull, 3 domain, 4 geometry, 5 pixel.
constexpr ShaderStage kVisibilityStages[] = {ShaderStage::Vertex, ShaderStage::Hull, ShaderStage::Domain,
                                             ShaderStage::Geometry, ShaderStage::Pixel};

enum class Kind : std::uint8_t { Graphics, Compute };

// Returns a reference to the pointer itself, so that SetRootSignature can replace the binding
// through it.
RootSignature*& BoundRootSignature(List& list, Kind kind)
{
    RootArgumentState& root = list.RootArguments();
    return kind == Kind::Graphics ? root.graphicsRootSignature : root.computeRootSignature;
}

// The bytes a parameter owns in the block: 4 per constant, 4 for a table, 8 for a buffer view.
std::uint64_t ParameterBytes(const RootSignature::Parameter& parameter)
{
    // The 64-bit factor keeps a huge constant count from wrapping to a small size: 0x40000001
    // values give 0x100000004 bytes, not 4.
    switch (parameter.ParameterType) {
    case pd::RootParameterType::Constants:
        return 4ull * parameter.Constants.Num32BitValues;
    case pd::RootParameterType::DescriptorTable:
        return kTableValueBytes;
    default:
        return kBufferViewBytes;
    }
}

// What a root-argument call writes, and whether a parameter holds it: constants go only to a constants
// parameter, a table only to a table, a buffer view only to a root view (constant buffer, shader
// resource or unordered access), so that no call overwrites another kind's value.
enum class Argument : std::uint8_t { Constants, Table, View };
bool Holds(const RootSignature::Parameter& parameter, Argument argument)
{
    switch (argument) {
    case Argument::Constants:
        return parameter.ParameterType == pd::RootParameterType::Constants;
    case Argument::Table:
        return parameter.ParameterType == pd::RootParameterType::DescriptorTable;
    case Argument::View:
        // Relies on the root view types being consecutive, with Cbv first and Uav last.
        return parameter.ParameterType >= pd::RootParameterType::Cbv &&
               parameter.ParameterType <= pd::RootParameterType::Uav;
    }
    return false;
}

// The block offset of bytes [first, first + bytes) of parameter index: refused unless a root signature
// of the kind is bound, the index names one of its parameters, that parameter holds the argument and
// the bytes lie within the parameter's and the block's.
struct Destination {
    RootSignature& rootSignature;
    // Counted from the start of the block, so it already includes the parameter's own offset.
    std::uint32_t offset;
};
Destination Locate(List& list, Kind kind, std::uint32_t index, Argument argument, std::uint64_t first,
                   std::uint64_t bytes)
{
    RootSignature* rootSignature = BoundRootSignature(list, kind);
    // The order matters: the null test guards the size tests, and those guard the element handed
    // to Holds.
    if (rootSignature == nullptr || index >= rootSignature->Parameters().size() ||
        index >= rootSignature->ParameterOffsets().size() || !Holds(rootSignature->Parameters()[index], argument)) {
        Throw(E_INVALIDARG);
    }
    const std::uint64_t offset = rootSignature->ParameterOffsets()[index] + first;
    // All sums are 64-bit, so large arguments cannot wrap past the limits. For a parameter of 4
    // constants (16 bytes), writing 2 values from destOffset 3 gives first = 12 and bytes = 8; 20
    // exceeds 16 and the write is refused, even if the block itself is larger.
    if (first + bytes > ParameterBytes(rootSignature->Parameters()[index]) ||
        offset + bytes > rootSignature->ArgumentBlockSize()) {
        Throw(E_INVALIDARG);
    }
    return {*rootSignature, static_cast<std::uint32_t>(offset)};
}

// The block a write of the kind goes to: graphics through a copy when written packets point at it,
// compute after marking it dirty.
ReservedSpace WritableBlock(List& list, Kind kind, RootSignature& rootSignature)
{
    if (kind == Kind::Graphics) {
        const ReservedSpace block = GetWritableGraphicsRootArguments(list, rootSignature);
        // Set here as well because GetWritableGraphicsRootArguments leaves the flag alone when it
        // returns the current block without a copy.
        list.State().constantsDirty = 1;
        return block;
    }
    list.State().computeRootArgumentsDirty = 1;
    if (!list.RootArguments().computeBlock) {
        ResetComputeRootArguments(list, rootSignature);
    }
    return *list.RootArguments().computeBlock;
}

// Shared by the single-constant and multi-constant calls of both kinds. destOffset and count are
// in 32-bit values and are scaled to bytes for Locate.
void WriteArguments(List& list, Kind kind, std::uint32_t index, std::uint32_t destOffset, std::uint32_t count,
                    const void* values)
{
    list.RequireRecording();
    const Destination to = Locate(list, kind, index, Argument::Constants, 4ull * destOffset, 4ull * count);
    const ReservedSpace block = WritableBlock(list, kind, to.rootSignature);
    if (values == nullptr) {
        Throw(E_INVALIDARG);
    }
    // A count of 0 passes Locate when destOffset is at most the parameter's constant count;
    // nothing is copied, but the block is already marked dirty. For other counts 4u * count cannot
    // wrap, because Locate has bounded the same product in 64 bits.
    if (count != 0) {
        std::memcpy(block.cpuAddress + to.offset, values, 4u * count);
    }
}

void WriteBufferView(List& list, Kind kind, std::uint32_t index, std::uint64_t location)
{
    list.RequireRecording();
    const Destination to = Locate(list, kind, index, Argument::View, 0, kBufferViewBytes);
    const ReservedSpace block = WritableBlock(list, kind, to.rootSignature);
    // The full 8 bytes are stored. ResolveTrackedLocation later reads them back as two dwords and
    // keeps only the low 48 bits.
    const std::uint64_t canonical = CanonicalAddress(location);
    std::memcpy(block.cpuAddress + to.offset, &canonical, sizeof canonical);
}

// A graphics table's base descriptor, kept for the pipelines bound later under the root signature's
// key and the key of the bound pipeline's program for the parameter's visibility.
void RecordForRootRemap(List& list, const RootSignature& rootSignature, std::uint32_t index, std::uint64_t base)
{
    // Entries are overwritten, so the last base set for a parameter under a key is the one kept.
    // The full 64-bit base is recorded here, while the argument block receives only the compiler's
    // 32-bit value.
    auto& entry = list.RootArguments().rootRemap[index];
    entry[RootSignatureRemapKey(rootSignature)] = base;
    if (const auto key = ProgramRemapKey(rootSignature, index, list.Binding().graphics)) {
        entry[*key] = base;
    }
}

void SetTable(List& list, Kind kind, std::uint32_t index, pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE base)
{
    list.RequireRecording();
    const Destination to = Locate(list, kind, index, Argument::Table, 0, kTableValueBytes);
    const ReservedSpace block = WritableBlock(list, kind, to.rootSignature);
    // The result is not needed: for a table without ranges the slot keeps its old content, and the
    // base is still recorded for remapping below.
    StoreRootDescriptorTable(to.rootSignature, index, block, base);
    if (kind == Kind::Graphics && list.GetAdapter().Switches().rootRemap) {
        RecordForRootRemap(list, to.rootSignature, index, base.ptr);
    }
}

void SetRootSignature(List& list, Kind kind, pd::D3D12DDI_HROOTSIGNATURE handle)
{
    list.RequireRecording();
    RootSignature& rootSignature = GetExistingObject(handle);
    RootSignature*& bound = BoundRootSignature(list, kind);
    // Rebinding the same root signature must not reach the reset, which would discard the
    // arguments written so far.
    if (bound == &rootSignature) {
        return;
    }
    bound = &rootSignature;
    if (kind == Kind::Graphics) {
        ResetGraphicsRootArguments(list, rootSignature);
    } else {
        ResetComputeRootArguments(list, rootSignature);
    }
}

// Zeroing makes parameters that are never set read as 0 rather than as leftovers in the buffer. A
// root signature without arguments still gets a block, of 0 bytes, so the optional that holds it
// becomes engaged.
ReservedSpace TakeZeroedBlock(StateBuffer& buffer, std::uint32_t bytes)
{
    const ReservedSpace block = buffer.ReserveAligned(bytes, kRootBlockAlignment);
    if (bytes != 0) {
        std::memset(block.cpuAddress, 0, bytes);
    }
    return block;
}

// Order does not matter: after heaps A, B a call with B, A counts as a repeat. Only two handles
// are remembered, so a list naming a third distinct heap never matches and is programmed again
// each time.
bool RemembersAll(const RootArgumentState& root, std::uint32_t count, const pd::D3D12DDI_HDESCRIPTORHEAP* heaps)
{
    if (count != root.heapMemoCount) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (heaps[i].pDrvPrivate != root.heapMemo[0].pDrvPrivate &&
            heaps[i].pDrvPrivate != root.heapMemo[1].pDrvPrivate) {
            return false;
        }
    }
    return true;
}

}  // namespace

RootRemapKey RootSignatureRemapKey(const RootSignature& rootSignature)
{
    // Keyed by hash, not by address, so root signatures with equal hashes share their recorded
    // table values.
    return {kRootSignatureKey, rootSignature.Hash()};
}

std::optional<RootRemapKey> ProgramRemapKey(const RootSignature& rootSignature, std::uint32_t index,
                                            const PipelineState* pipeline)
{
    const std::uint32_t visibility = rootSignature.Parameters().at(index).ShaderVisibility;
    // Visibility 0 names no single stage and yields no key, as does any value above 5. Visibility
    // 5 reads kVisibilityStages[4], the pixel stage, and gives key code 6; code 1 therefore stays
    // free for the root signature's key.
    if (pipeline == nullptr || !pipeline->IsGraphics() || visibility < 1 || visibility > std::size(kVisibilityStages)) {
        return std::nullopt;
    }
    const GraphicsStage& stage = pipeline->stages[static_cast<unsigned>(kVisibilityStages[visibility - 1])];
    if (stage.programIdentifier == 0) {
        return std::nullopt;
    }
    return RootRemapKey{visibility + 1, stage.programIdentifier};
}

// Copy on write. The argument block must have been made for this root signature, because its size
// decides how much is copied; SetRootSignature keeps that true by replacing the block whenever the
// binding changes.
ReservedSpace GetWritableGraphicsRootArguments(List& list, const RootSignature& rootSignature)
{
    RootArgumentState& root = list.RootArguments();
    RecordingState& state = list.State();
    if (!root.graphicsBlock) {
        ResetGraphicsRootArguments(list, rootSignature);
    } else if (state.rootArgumentsInUse != 0) {
        const std::uint32_t bytes = rootSignature.ArgumentBlockSize();
        const ReservedSpace copy = list.BindingStateBuffer().ReserveAligned(bytes, kRootBlockAlignment);
        if (bytes != 0) {
            std::memcpy(copy.cpuAddress, root.graphicsBlock->cpuAddress, bytes);
        }
        // The old block is left as it was for the packets that point at it. Clearing
        // rootArgumentsInUse lets further writes go straight into the copy until the flag is set
        // again.
        root.graphicsBlock = copy;
        state.constantsDirty = 1;
        state.rootArgumentsInUse = 0;
    }
    return *root.graphicsBlock;
}

void ResetGraphicsRootArguments(List& list, const RootSignature& rootSignature)
{
    list.RootArguments().graphicsBlock = TakeZeroedBlock(list.BindingStateBuffer(), rootSignature.ArgumentBlockSize());
    list.State().constantsDirty = 1;
    // No packet points at the new block yet, so the next write needs no copy.
    list.State().rootArgumentsInUse = 0;
}

void ResetComputeRootArguments(List& list, const RootSignature& rootSignature)
{
    list.RootArguments().computeBlock = TakeZeroedBlock(list.RootArgumentBuffer(), rootSignature.ArgumentBlockSize());
    list.State().computeRootArgumentsDirty = 1;
}

// Does not mark the block dirty, so callers must obtain it through a path that does, as SetTable
// does with WritableBlock.
bool StoreRootDescriptorTable(RootSignature& rootSignature, std::uint32_t index, const ReservedSpace& block,
                              pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE base)
{
    const RootSignature::Parameter& parameter = rootSignature.Parameters().at(index);
    if (parameter.ParameterType != pd::RootParameterType::DescriptorTable ||
        parameter.DescriptorTable.NumDescriptorRanges == 0 || parameter.DescriptorTable.pDescriptorRanges == nullptr) {
        return false;
    }
    // The first range stands for the whole table. D3D12 does not allow samplers to share a table
    // with other range types, so one conversion record suffices.
    const std::uint32_t rangeType = parameter.DescriptorTable.pDescriptorRanges[0].RangeType;
    void* record = nullptr;
    if (rangeType == pd::DescriptorRangeType::Sampler) {
        record = rootSignature.SamplerConversionRecord();
    } else if (rangeType <= pd::DescriptorRangeType::Cbv) {
        record = rootSignature.CbvSrvUavConversionRecord();
    } else {
        return false;
    }
    ShaderCompiler<AdapterTraits_Ryl9>* compiler = rootSignature.GetDevice().GetAdapter().Compiler();
    if (compiler == nullptr) {
        Throw(E_FAIL);
    }
    // Only the low 32 bits of the base descriptor handle go to the compiler.
    const auto low = static_cast<std::uint32_t>(base.ptr);
    const std::uint32_t value = compiler->CallSlot43(&low, record);
    std::memcpy(block.cpuAddress + rootSignature.ParameterOffsets()[index], &value, sizeof value);
    return true;
}

void DdiSetComputeRootSignature(List& list, pd::D3D12DDI_HROOTSIGNATURE rootSignature)
{
    SetRootSignature(list, Kind::Compute, rootSignature);
}

void DdiSetGraphicsRootSignature(List& list, pd::D3D12DDI_HROOTSIGNATURE rootSignature)
{
    SetRootSignature(list, Kind::Graphics, rootSignature);
}

void DdiSetComputeRootDescriptorTable(List& list, std::uint32_t index, pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE base)
{
    SetTable(list, Kind::Compute, index, base);
}

void DdiSetGraphicsRootDescriptorTable(List& list, std::uint32_t index, pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE base)
{
    SetTable(list, Kind::Graphics, index, base);
}

void DdiSetComputeRoot32BitConstant(List& list, std::uint32_t index, std::uint32_t value, std::uint32_t destOffset)
{
    WriteArguments(list, Kind::Compute, index, destOffset, 1, &value);
}

void DdiSetGraphicsRoot32BitConstant(List& list, std::uint32_t index, std::uint32_t value, std::uint32_t destOffset)
{
    WriteArguments(list, Kind::Graphics, index, destOffset, 1, &value);
}

void DdiSetComputeRoot32BitConstants(List& list, std::uint32_t index, std::uint32_t count, const void* values,
                                     std::uint32_t destOffset)
{
    WriteArguments(list, Kind::Compute, index, destOffset, count, values);
}

void DdiSetGraphicsRoot32BitConstants(List& list, std::uint32_t index, std::uint32_t count, const void* values,
                                      std::uint32_t destOffset)
{
    WriteArguments(list, Kind::Graphics, index, destOffset, count, values);
}

void DdiSetComputeRootBufferView(List& list, std::uint32_t index, std::uint64_t location)
{
    WriteBufferView(list, Kind::Compute, index, location);
}

void DdiSetGraphicsRootBufferView(List& list, std::uint32_t index, std::uint64_t location)
{
    WriteBufferView(list, Kind::Graphics, index, location);
}

// The root signatures stay bound. Taking new blocks instead of zeroing in place preserves the
// values that earlier packets still refer to.
void DdiClearRootArguments(List& list)
{
    list.RequireRecording();
    RootArgumentState& root = list.RootArguments();
    if (root.graphicsRootSignature != nullptr) {
        ResetGraphicsRootArguments(list, *root.graphicsRootSignature);
    }
    if (root.computeRootSignature != nullptr) {
        ResetComputeRootArguments(list, *root.computeRootSignature);
    }
}

void DdiSetDescriptorHeaps(List& list, std::uint32_t count, const pd::D3D12DDI_HDESCRIPTORHEAP* heaps)
{
    list.RequireRecording();
    SetDescriptorHeaps(list, count, heaps);
}

void SetDescriptorHeaps(List& list, std::uint32_t count, const pd::D3D12DDI_HDESCRIPTORHEAP* heaps)
{
    RootArgumentState& root = list.RootArguments();
    // Forgetting the memo makes the next call with heaps emit its packet even if they are the same
    // ones. The bound heaps stay recorded and no packet is written.
    if (count == 0) {
        root.heapMemoCount = 0;
        root.heapMemo = {};
        return;
    }
    if (heaps == nullptr) {
        Throw(E_INVALIDARG);
    }
    if (RemembersAll(root, count, heaps)) {
        return;
    }
    root.boundHeaps = {};
    // The mode is settled before the command buffer is fetched and before the mode is read again
    // to choose the closing flush.
    if (list.CurrentMode() == PipelineMode::None) {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
    }
    const Adapter& adapter = list.GetAdapter();
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    const PipelineState* bound = list.State().boundPipelineState;
    if (adapter.Setting(13, 5) && bound != nullptr && !bound->IsGraphics()) {
        EmitFlush(buffer, kComputeHeapChangeFlush);
    }
    const ReservedSpace packet = buffer.Reserve76();
    std::uint32_t* dw = packet.Dwords();
    // The whole packet is encoded first; each heap then patches its own fields into it.
    EncodeStateBaseAddress(dw, adapter.Switches().hardwareDescription.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        DescriptorHeap* heap = heaps[i].pDrvPrivate != nullptr ? ddi::ObjectInHandle(heaps[i]) : nullptr;
        // Null handles and unknown types are skipped; the type test also keeps the index into
        // boundHeaps in range. If two heaps share a type, the later one wins.
        if (heap == nullptr || heap->Type() >= kDescriptorHeapTypes) {
            continue;
        }
        root.boundHeaps[heap->Type()] = heap;
        ApplyDescriptorHeapToStateBaseAddress(*heap, dw);
    }
    const PipelineMode mode = list.CurrentMode();
    const bool computeModes = mode == PipelineMode::Compute || mode == PipelineMode::MetaCommand;
    EmitFlush(buffer, computeModes && adapter.Setting(38, 13) ? kComputeModesHeapChangeFlush : kHeapChangeFlush);
    list.StateBaseAddressLocation() = packet;
    // The memo is written last, after the packet and flush it vouches for. A missing second heap
    // is stored as a null handle.
    root.heapMemoCount = count;
    root.heapMemo = {heaps[0], count > 1 ? heaps[1] : pd::D3D12DDI_HDESCRIPTORHEAP{nullptr}};
}

void ApplyDescriptorHeapToStateBaseAddress(const DescriptorHeap& heap, std::uint32_t* packet)
{
    if (heap.Type() != 0) {
        return;
    }
    SetStateBaseDword16Address(packet, heap.BlockGpuAddress());
    const std::uint32_t size = heap.BlockSize();
    // The field holds the number of 64-byte units minus one, above the 12 low bits that are
    // preserved. A 65536-byte heap has 1024 units, so 1023 << 12 = 0x3FF000 is stored.
    const std::uint32_t units = size != 0 ? (size / 64 - 1) << kResourceHeapSizeShift : 0;
    packet[18] = (packet[18] & 0xFFFu) | units;
    // Set after the address, so that writing DW16 cannot clear it again.
    packet[16] |= 1u;
}

std::uint64_t BoundResourceHeapBase(List& list)
{
    const DescriptorHeap* heap = list.RootArguments().boundHeaps[0];
    return heap != nullptr ? heap->BlockGpuAddress() : 0;
}

}  // namespace VANTO
