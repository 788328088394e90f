/*
 * Records hierarchical-depth operations and auxiliary surface resolves into the list's Blit mode
 * buffer. Both kinds fill a request from the resource's layouts, addresses and clear value and
 * hand it to InvokeBlit. A resolve can also be predicated on state words in the clear-colour
 * buffer: the predicate is set before the blit, the words are reset after it, and the
 * application's predicate is then restored. Those steps share the predicate registers, so their
 * order must hold.
 */
#include "commands/AuxSurfaceOperations.h"

#include "blit/Blit.h"
#include "commands/BlitInvocation.h"
#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/ResourceSurfaceFacts.h"
#include "resources/ResourceInfo.h"
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/SurfaceFormatTable.h"

#include <bit>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kHizLeadWord = 0;
constexpr std::uint32_t kAuxLeadWord = 1;
constexpr std::uint32_t kAuxRasterMode = 5;
constexpr std::uint32_t kKernelDispatchWidth = 2;
// The layout's flag that adds 4 to the hierarchical-depth operation.
constexpr std::uint32_t kHizOperationFlag = 1u << 30;
constexpr std::uint32_t kHizOperationExtra = 0x4;

constexpr std::uint32_t kHizStateDirty = 0x02;
constexpr std::uint32_t kAuxStateDirty = 0x7D;

// Clear-colour buffer words: the two state words and the scratch pair their combination goes to.
constexpr std::uint32_t kStateWord0 = 0;
constexpr std::uint32_t kStateWord1 = 1;
constexpr std::uint32_t kCombinedWord = 12;
constexpr std::uint32_t kCombinedWordHigh = 13;

// General-purpose registers 0 to 2 (low and high halves) and 4, and the predicate registers.
constexpr std::uint32_t kGpr0 = 0x2600;
constexpr std::uint32_t kGpr0High = 0x2604;
constexpr std::uint32_t kGpr1 = 0x2608;
constexpr std::uint32_t kGpr1High = 0x260C;
constexpr std::uint32_t kGpr2 = 0x2610;
constexpr std::uint32_t kGpr2High = 0x2614;
constexpr std::uint32_t kSavedPredicate = 0x2620;
constexpr std::uint32_t kPredicateSource0 = 0x2400;
constexpr std::uint32_t kPredicateSource0High = 0x2404;
constexpr std::uint32_t kPredicateSource1 = 0x2408;
constexpr std::uint32_t kPredicateSource1High = 0x240C;
constexpr std::uint32_t kPredicateResult = 0x2418;
// GPR2 := GPR0 OR GPR1.
constexpr std::uint32_t kCombineStateWords[4] = {0x08008001, 0x08008400, 0x10300000, 0x18000831};

// Words are 32 bits, so word 12 lies 48 bytes into the buffer.
std::uint64_t WordAddress(std::uint64_t clearColorBuffer, std::uint32_t word) { return clearColorBuffer + 4 * word; }

// The predicate on one clear-colour word: the application's predicate result is saved first.
void PredicateOnWord(List& list, CommandBuffer& buffer, std::uint64_t wordAddress, Packet predicate)
{
    // Saved before the predicate packet below replaces the result. The save register is apart from
    // registers 0 to 2, so combining the words does not disturb it.
    if (list.State().predicationActive != 0) {
        EmitRegisterCopy(buffer, kPredicateResult, kSavedPredicate);
    }
    EmitRegisterLoad(buffer, kPredicateSource0, wordAddress);
    // The word fills just the low half of source 0; clearing the high half and all of source 1
    // makes the test a comparison of that word with zero.
    EmitRegisterWrite(buffer, kPredicateSource0High, 0);
    EmitRegisterWrite(buffer, kPredicateSource1, 0);
    EmitRegisterWrite(buffer, kPredicateSource1High, 0);
    WritePacket(buffer.Reserve(PacketBytes(predicate)).cpuAddress, predicate);
}

// Words 0 and 1 combined into words 12 and 13, the predicate on word 12.
void PredicateOnClearColorWords(List& list, CommandBuffer& buffer, std::uint64_t clear)
{
    // The high halves are zeroed because registers 0 and 1 are combined whole, and leftovers there
    // would reach word 13.
    EmitRegisterLoad(buffer, kGpr0, WordAddress(clear, kStateWord0));
    EmitRegisterWrite(buffer, kGpr0High, 0);
    EmitRegisterLoad(buffer, kGpr1, WordAddress(clear, kStateWord1));
    EmitRegisterWrite(buffer, kGpr1High, 0);
    std::uint32_t* math = EmitPacket(buffer, Packet::Math);
    for (unsigned i = 0; i < 4; ++i) {
        // Slot 0 holds the packet's header, so the operation words start at slot 1.
        math[1 + i] = kCombineStateWords[i];
    }
    EmitRegisterStore(buffer, kGpr2, WordAddress(clear, kCombinedWord));
    EmitRegisterStore(buffer, kGpr2High, WordAddress(clear, kCombinedWordHigh));
    PredicateOnWord(list, buffer, WordAddress(clear, kCombinedWord), Packet::PredicateEqualZero);
}

// Tests word 0 for a full resolve, word 1 for a partial one and their combination when both are
// asked for. The caller makes sure at least one flag is set, so the last branch means partial
// alone.
void PredicateOnClearColor(List& list, CommandBuffer& buffer, std::uint64_t clear, bool partial, bool full)
{
    if (full && partial) {
        PredicateOnClearColorWords(list, buffer, clear);
    } else if (full) {
        PredicateOnWord(list, buffer, WordAddress(clear, kStateWord0), Packet::PredicateNotEqualZero);
    } else {
        PredicateOnWord(list, buffer, WordAddress(clear, kStateWord1), Packet::PredicateEqualZero);
    }
}

// The application's predicate result back, or everything runs again.
void EndPredicate(List& list, CommandBuffer& buffer)
{
    // Must test the same condition as the save in PredicateOnWord, or a register that was never
    // saved would be restored.
    if (list.State().predicationActive != 0) {
        EmitRegisterCopy(buffer, kSavedPredicate, kPredicateResult);
    } else {
        EmitRegisterWrite(buffer, kPredicateResult, 1);
    }
}

// One subresource's mip and slice as the request's region (the index wraps into the resource), or no
// region for all of them.
template <typename Request>
void SetSubresourceRegion(Request& op, const Resource& resource, std::uint32_t subresource)
{
    if (subresource == kAllSubresources) {
        return;
    }
    const std::uint32_t mips = MipLevels(resource);
    // Mips vary fastest. With 4 mips and 3 slices, index 6 is mip 2 of slice 1, and index 14 wraps
    // to 2, which is mip 2 of slice 0.
    const std::uint32_t inRange = subresource % (ArraySize(resource) * mips);
    op.hasRange = 1;
    op.firstMip = inRange % mips;
    op.mipCount = 1;
    op.firstSlice = inRange / mips;
    op.sliceCount = 1;
}

}  // namespace

// Recorded as a GPU write, so it takes effect in order with the commands around it and not at the
// time of the call.
void WriteClearColorBufferDword(CommandListRyl9& list, std::uint64_t address, std::uint32_t value)
{
    EmitMemoryDwordWrite(list.ModeBuffer(PipelineMode::Blit), address, value);
}

// Sorts by DXGI number: the 32-bit float depth families, with or without stencil, give 1, the
// 24-bit family gives 3, and everything else, D16 included, gives 5.
std::uint32_t DepthFormatClass(std::uint32_t dxgiFormat)
{
    if ((dxgiFormat >= 19 && dxgiFormat <= 22) || (dxgiFormat >= 39 && dxgiFormat <= 41)) {
        return 1;
    }
    return dxgiFormat >= 44 && dxgiFormat <= 47 ? 3 : 5;
}

// Fills the request and returns what InvokeBlit returns. The last parameter is ignored, and a
// resource without a hierarchical-depth plane leaves the hiz fields at their defaults.
std::uint32_t List::ApplyHizOp(Resource& resource, std::uint32_t subresource, std::uint32_t operation, std::uint32_t)
{
    SwitchPipelineMode(PipelineMode::Blit);
    HizOpDescription op;
    SetBlitHead(op, *this, kHizLeadWord, InstructionHeapBase::Zero);
    if (const SurfaceRecord* hiz = HierarchicalDepthPlane(resource)) {
        op.hizLayout = hiz->chunk.layout;
        op.hizAddress = hiz->chunk.gpuAddress;
    }
    op.depthLayout = resource.MainLayout();
    op.depthAddress = resource.GpuAddress();
    op.operation = operation;
    if (op.depthLayout != nullptr && (op.depthLayout->Flags(0) & kHizOperationFlag) != 0) {
        op.operation |= kHizOperationExtra;
    }
    // Passed as the float's raw bits, so a depth of 1.0 becomes 0x3F800000.
    op.clearDepth = std::bit_cast<std::uint32_t>(resource.ClearValue().DepthStencil.Depth);
    op.depthFormat = DepthFormatClass(resource.Description().format);
    SetSubresourceRegion(op, resource, subresource);
    return InvokeBlit(*this, op, ListBlitPairs().hizOp, {.stateDirty = kHizStateDirty});
}

void List::ResolveAuxSurface(Resource& resource, std::uint32_t subresource, bool partial, bool full, bool discard)
{
    SwitchPipelineMode(PipelineMode::Blit);
    CommandBuffer& buffer = ModeBuffer(PipelineMode::Blit);
    EmitScratchWriteFlush(*device_, buffer);
    const std::uint64_t clear = ClearColorBuffer(resource);
    // Without a clear-colour buffer there is no word to test or reset, so the resolve runs without
    // a predicate of its own.
    const bool predicated = clear != 0 && (partial || full);
    if (predicated) {
        PredicateOnClearColor(*this, buffer, clear, partial, full);
    }

    AuxResolveDescription op;
    SetBlitHead(op, *this, kAuxLeadWord, InstructionHeapBase::Zero);
    op.rasterModeIndex = kAuxRasterMode;
    op.layout = resource.MainLayout();
    op.address = resource.GpuAddress();
    const DxgiFormat dxgi = resource.Description().format;
    // The request stores a pointer to this local, so it must stay alive until InvokeBlit returns.
    const FormatDescriptor format = FormatDescriptor::Of(GetFormatInfo(dxgi));
    op.format = &format;
    if (const SurfaceRecord* aux = CompressionPlane(resource)) {
        op.auxLayout = aux->chunk.layout;
        op.auxAddress = aux->chunk.gpuAddress;
    }
    op.auxMode = AuxSurfaceMode(resource);
    op.clearColorAddress = clear;
    SetSubresourceRegion(op, resource, subresource);
    // SetSubresourceRegion sets no region for all subresources, so this case can narrow it
    // afterwards: with 10 mips and 6 slices the range is 1 mip by 6 slices, not 60 subresources.
    const bool severalMips = op.layout != nullptr && op.layout->HighestMip() > 0;
    if (subresource == kAllSubresources && severalMips && full && !partial && clear != 0) {
        // Only the first mip of every slice.
        op.hasRange = 1;
        op.mipCount = 1;
        op.sliceCount = ArraySize(resource);
    }
    // The resource's own clear value is converted to the surface's hardware format when no buffer
    // holds the colour, and also on a discard.
    if (clear == 0 || discard) {
        const std::uint32_t hardwareFormat = GetSurfaceFormatCode(dxgi);
        for (unsigned i = 0; i < 4; ++i) {
            op.clearColor[i] = ConvertClearColorComponent(hardwareFormat, resource.ClearValue().Color[i]);
        }
    }
    op.fullResolve = partial ? 1 : 0;
    op.storeClearColor = discard ? 1 : 0;
    InvokeBlit(*this, op, ListBlitPairs().auxResolve, {.dispatchWidth = kKernelDispatchWidth},
               [this](AuxResolveDescription& filled, const BlitMemory&) {
                   // Read inside the callback, so the base is that of the chunk current when the
                   // callback runs; with no chunk the field is left as it was.
                   if (const CommandBufferNode* chunk = SurfaceStates().Current()) {
                       filled.surfaceStateBase = chunk->GpuAddress();
                   }
               });

    if (predicated) {
        // One set of words serves the whole resource, so they are reset only when every
        // subresource was addressed; after resolving one of several, the others may still depend
        // on them. The resets follow the blit because its predicate must see the old values.
        const bool whole = subresource == kAllSubresources || SubresourceCount(resource) == 1;
        if (whole) {
            if (full) {
                WriteClearColorBufferDword(*this, WordAddress(clear, kStateWord0), 0);
            }
            if (partial) {
                WriteClearColorBufferDword(*this, WordAddress(clear, kStateWord1), 0);
            }
            if (full && partial) {
                WriteClearColorBufferDword(*this, WordAddress(clear, kCombinedWord), 0);
            }
        }
        // Needed even when no word was reset, or later commands would stay under the clear-colour
        // predicate.
        EndPredicate(*this, buffer);
    }
    EmitScratchWriteFlush(*device_, buffer);
    // ApplyHizOp passes its mask to InvokeBlit; here the state is marked separately, after the
    // closing flush.
    MarkStateDirty(*this, kAuxStateDirty);
}

}  // namespace VANTO
