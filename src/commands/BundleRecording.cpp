// Recording into a bundle: the calls whose arguments point at data keep copies of it.
#include "commands/Bundles.h"

#include "commands/CommandList.h"
#include "core/Exception.h"
#include "entry/Adapter.h"

#include <cstring>
#include <limits>

namespace VANTO {

namespace {

using platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE;

// Element sizes of the copied arrays.
constexpr std::uint32_t kViewportBytes = 24;
constexpr std::uint32_t kRectBytes = 16;
constexpr std::uint32_t kBlendFactorBytes = 16;
constexpr std::uint32_t kConstantBytes = 4;
constexpr std::uint32_t kBufferViewBytes = 16;     // index and vertex buffer views
constexpr std::uint32_t kStreamOutputViewBytes = 24;
constexpr std::uint32_t kSamplePositionBytes = 2;
constexpr std::uint32_t kImmediateParameterBytes = 16;
constexpr std::uint32_t kImmediateModeBytes = 4;

// A copy of count elements of `size` bytes into block `index` of the copies. Null stays null; a
// non-null pointer with nothing to copy still gets a block of the bundle's own.
template <typename T>
const T* Copy(CopiedArguments& copies, unsigned index, const T* source, std::uint64_t count, std::uint32_t size)
{
    if (source == nullptr) {
        return nullptr;
    }
    const std::uint64_t bytes = count * size;
    // Checked before the casts to size_t below, so a size too large for the address space is
    // refused, not cut short.
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
        Throw(E_OUTOFMEMORY);
    }
    std::unique_ptr<std::byte[]>& block = copies.blocks[index];
    // The one-byte minimum keeps the recorded pointer non-null, as the caller's was, and makes
    // RecordWithCopies count the block as something to clean up.
    block = std::make_unique<std::byte[]>(bytes != 0 ? static_cast<std::size_t>(bytes) : 1);
    std::memcpy(block.get(), source, static_cast<std::size_t>(bytes));
    return reinterpret_cast<const T*>(block.get());
}

// Records the call with the copies the caller made; a bundle that copied nothing keeps no cleanup.
template <typename... A>
void RecordWithCopies(CommandListRyl9& bundle, unsigned slot, std::unique_ptr<CopiedArguments> copies, A... args)
{
    // The arguments must stand in the order the direct function takes them. The copied pointers
    // among them name heap blocks, so they stay valid when the owner of the copies is moved on
    // below. If the entry lookup throws, the copies are freed and nothing is recorded.
    const RecordedCall call = RecordedCall::Bind(DirectEntry(bundle, slot), args...);
    // Copy uses blocks 0 and 1 in this file, and both are empty when each pointer passed was null.
    if (copies->blocks[0] == nullptr && copies->blocks[1] == nullptr) {
        copies.reset();
    }
    RecordCall(bundle, call, std::move(copies));
}

// One array argument at the end of the argument list, copied as count elements.
template <typename T, typename... Before>
void RecordArray(CommandListRyl9& bundle, unsigned slot, std::uint32_t count, const T* array, std::uint32_t size,
                 Before... before)
{
    // A list of another type is left untouched, before any memory is taken.
    if (!IsBundle(bundle)) {
        return;
    }
    auto copies = std::make_unique<CopiedArguments>();
    const T* copy = Copy(*copies, 0, array, count, size);
    // The copy is bound last, after the leading arguments: three vertex buffer views from slot 2
    // copy 48 bytes and bind 2, 3 and the copy.
    RecordWithCopies(bundle, slot, std::move(copies), before..., copy);
}

// Shared by the compute and graphics calls. RecordArray does not suit them, because destOffset
// follows the pointer in the argument list.
void RecordRoot32BitConstants(CommandListRyl9& bundle, unsigned slot, std::uint32_t index, std::uint32_t count,
                              const void* values, std::uint32_t destOffset)
{
    if (!IsBundle(bundle)) {
        return;
    }
    auto copies = std::make_unique<CopiedArguments>();
    const void* copy = Copy(*copies, 0, values, count, kConstantBytes);
    RecordWithCopies(bundle, slot, std::move(copies), index, count, copy, destOffset);
}

}  // namespace

// Finds the function the recorded call will run, in the adapter's command-list table. A slot past
// the end or an empty entry throws here, at recording time, so no null function is ever bound.
platform::ddi::DdiFunction DirectEntry(const CommandListRyl9& bundle, unsigned slot)
{
    const std::vector<platform::ddi::DdiFunction>& table = bundle.GetAdapter().CommandListTable();
    if (slot >= table.size() || table[slot] == nullptr) {
        Throw(E_FAIL);
    }
    return table[slot];
}

// Type 1 is the Direct3D 12 bundle type.
bool IsBundle(const CommandListRyl9& list) { return list.Type() == 1; }

// Makes no check of the list type, so callers test IsBundle first. With copies, the bundle takes
// ownership of them together with the call; without, the call is appended alone.
void RecordCall(CommandListRyl9& bundle, const RecordedCall& call, std::unique_ptr<CopiedArguments> copies)
{
    if (copies != nullptr) {
        bundle.Recorded().AppendWithCleanup(call, std::move(copies));
    } else {
        bundle.Recorded().Append(call);
    }
}

void RecordRsSetViewports(CommandListRyl9& bundle, std::uint32_t count, const void* viewports)
{
    // The count is given twice: first to size the copy, then as the call's own leading argument.
    // Two viewports copy 48 bytes.
    RecordArray(bundle, 25, count, viewports, kViewportBytes, count);
}

void RecordRsSetScissorRects(CommandListRyl9& bundle, std::uint32_t count, const void* rects)
{
    RecordArray(bundle, 26, count, rects, kRectBytes, count);
}

void RecordOmSetBlendFactor(CommandListRyl9& bundle, const float* factor)
{
    // One element of 16 bytes, the four floats of the factor. The call has no count argument, so
    // only the pointer is bound; a null factor is recorded as null.
    RecordArray(bundle, 27, 1, factor, kBlendFactorBytes);
}

void RecordSetComputeRoot32BitConstants(CommandListRyl9& bundle, std::uint32_t index, std::uint32_t count,
                                        const void* values, std::uint32_t destOffset)
{
    RecordRoot32BitConstants(bundle, 37, index, count, values, destOffset);
}

void RecordSetGraphicsRoot32BitConstants(CommandListRyl9& bundle, std::uint32_t index, std::uint32_t count,
                                         const void* values, std::uint32_t destOffset)
{
    RecordRoot32BitConstants(bundle, 38, index, count, values, destOffset);
}

void RecordIaSetIndexBuffer(CommandListRyl9& bundle, const void* view)
{
    // A null view is recorded as null and needs no cleanup.
    RecordArray(bundle, 45, 1, view, kBufferViewBytes);
}

void RecordIaSetVertexBuffers(CommandListRyl9& bundle, std::uint32_t startSlot, std::uint32_t count, const void* views)
{
    RecordArray(bundle, 46, count, views, kBufferViewBytes, startSlot, count);
}

void RecordSoSetTargets(CommandListRyl9& bundle, std::uint32_t startSlot, std::uint32_t count, const void* views)
{
    // Two views copy 48 bytes; startSlot does not move the source, whose first element belongs to
    // that slot.
    RecordArray(bundle, 47, count, views, kStreamOutputViewBytes, startSlot, count);
}

// Has two pointer arguments, so it fills both blocks of the copies itself: the render targets in
// block 0 and the depth-stencil handle in block 1.
void RecordOmSetRenderTargets(CommandListRyl9& bundle, std::uint32_t count, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* targets,
                              std::uint32_t singleRange, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil)
{
    if (!IsBundle(bundle)) {
        return;
    }
    // A single range is named by its first handle.
    auto copies = std::make_unique<CopiedArguments>();
    // With singleRange set and a count of 4, one handle is copied but the recorded count stays 4.
    // Reading four handles could run past the end of the caller's data.
    const auto* targetCopy =
        Copy(*copies, 0, targets, singleRange != 0 ? 1 : count, sizeof(D3D12DDI_CPU_DESCRIPTOR_HANDLE));
    // A null depth-stencil pointer leaves block 1 empty and is recorded as null, apart from what
    // happened to the targets.
    const auto* depthCopy = Copy(*copies, 1, depthStencil, 1, sizeof(D3D12DDI_CPU_DESCRIPTOR_HANDLE));
    RecordWithCopies(bundle, 48, std::move(copies), count, targetCopy, singleRange, depthCopy);
}

void RecordSetSamplePositions(CommandListRyl9& bundle, std::uint32_t samplesPerPixel, std::uint32_t pixels,
                              const void* positions)
{
    if (!IsBundle(bundle)) {
        return;
    }
    auto copies = std::make_unique<CopiedArguments>();
    // One factor is widened before the multiplication, so the element count is formed in 64 bits:
    // 4 samples for each of 4 pixels are 16 positions, or 32 bytes.
    const void* copy = Copy(*copies, 0, positions, std::uint64_t{samplesPerPixel} * pixels, kSamplePositionBytes);
    RecordWithCopies(bundle, 53, std::move(copies), samplesPerPixel, pixels, copy);
}

void RecordWriteBufferImmediate(CommandListRyl9& bundle, std::uint32_t count, const void* parameters,
                                const std::uint32_t* modes)
{
    if (!IsBundle(bundle)) {
        return;
    }
    auto copies = std::make_unique<CopiedArguments>();
    // Both arrays have count elements: three writes copy 48 bytes of parameters and 12 bytes of
    // modes.
    const void* parameterCopy = Copy(*copies, 0, parameters, count, kImmediateParameterBytes);
    // The modes may be null while the parameters are not; the one filled block is then enough to
    // keep the cleanup.
    const std::uint32_t* modeCopy = Copy(*copies, 1, modes, count, kImmediateModeBytes);
    RecordWithCopies(bundle, 56, std::move(copies), count, parameterCopy, modeCopy);
}

void RecordExecuteMetaCommand(CommandListRyl9& bundle, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand,
                              const void* data, std::size_t size)
{
    if (!IsBundle(bundle)) {
        return;
    }
    auto copies = std::make_unique<CopiedArguments>();
    // The size is already in bytes, hence elements of 1 byte. The contents are taken as they are
    // now, so later changes to the caller's data do not reach the bundle.
    const void* copy = Copy(*copies, 0, data, size, 1);
    RecordWithCopies(bundle, 59, std::move(copies), metaCommand, copy, size);
}

void RecordRsSetShadingRate(CommandListRyl9& bundle, std::uint32_t rate, const std::uint32_t*)
{
    // Needs no copies, as the bound pointer is a null constant: only the rate varies between
    // recorded calls.
    RecordPlain<65>(bundle, rate, static_cast<const std::uint32_t*>(nullptr));
}

}  // namespace VANTO
