// Vertex, index and stream-output buffers: each call writes its packet into the 3D command buffer.
#include "commands/CanonicalAddress.h"
#include "commands/CommandList.h"
#include "commands/FixedFunctionState.h"
#include "commands/PacketWriters.h"
#include "core/Exception.h"
#include "entry/Adapter.h"

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

// The input slots a pipeline can read.
constexpr std::uint32_t kVertexBufferSlots = 32;
// Sizes the packet as one header dword plus four dwords for each slot.
constexpr std::uint32_t kVertexBufferEntryBytes = 16;
constexpr std::uint32_t kVertexBufferEnable = 0x4000;
// Equal to the enable and empty bits together, so a slot given no view array carries the same
// flags as an enabled slot whose size is zero.
constexpr std::uint32_t kVertexBufferNull = 0x6000;
constexpr std::uint32_t kVertexBufferEmpty = 0x2000;
constexpr std::uint32_t kStreamOutputEnable = 0x80300000;

// Other formats give 0, which leaves the format bits of the packet clear; nothing is thrown.
std::uint32_t IndexFormatCode(std::uint32_t format)
{
    switch (format) {
    case pd::kIndexFormatR32Uint:
        return 0x200;
    case pd::kIndexFormatR16Uint:
        return 0x100;
    default:
        return 0;
    }
}

}  // namespace

// A null view, or one with format 0, still records a packet, but only as WritePacket lays it out.
// Either way its space becomes the last index buffer, so that record follows the most recent call.
void DdiIaSetIndexBuffer(List& list, const void* view)
{
    list.RequireRecording();
    const auto* given = static_cast<const pd::D3D12DDI_INDEX_BUFFER_VIEW*>(view);
    const ReservedSpace space = list.ModeBuffer(PipelineMode::ThreeD).Reserve(PacketBytes(Packet::IndexBuffer));
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::IndexBuffer);
    if (given != nullptr && given->Format != 0) {
        // The control value keeps to bits 6:0 and the format code to bits 9:8, so the two can be
        // ORed together.
        dw[1] = (list.GetAdapter().Switches().indexBufferControl & 0x7F) | IndexFormatCode(given->Format);
        SetAddressField(dw, 2, 0, AddressForm::Canonical, given->BufferLocation);
        dw[4] = given->SizeInBytes;
    }
    list.FixedFunction().lastIndexBuffer = space;
}

void DdiIaSetVertexBuffers(List& list, std::uint32_t startSlot, std::uint32_t count, const void* views)
{
    list.RequireRecording();
    // Tested before the range check, so an empty call returns quietly whatever its start slot is.
    if (count == 0) {
        return;
    }
    // The start slot is tested first so that the subtraction cannot wrap. With start slot 30 two
    // slots remain, so a count of 3 throws.
    if (startSlot >= kVertexBufferSlots || count > kVertexBufferSlots - startSlot) {
        Throw(E_INVALIDARG);
    }
    const auto* given = static_cast<const pd::D3D12DDI_VERTEX_BUFFER_VIEW*>(views);
    FixedFunctionState& fixed = list.FixedFunction();
    // Slot 0's view is remembered only outside a replay, so replayed calls don't overwrite it. A
    // null array is remembered as a zeroed view.
    if (fixed.replaying == 0 && startSlot == 0) {
        fixed.vertexBuffer0 = given != nullptr ? given[0] : pd::D3D12DDI_VERTEX_BUFFER_VIEW{};
    }
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    EmitVertexCacheInvalidate(list.GetDevice(), buffer);

    // Two buffers take 4 + 16 * 2 = 36 bytes, and the packet length passed on is 9 dwords.
    const std::uint32_t bytes = 4 + kVertexBufferEntryBytes * count;
    std::uint32_t* dw = WritePacket(buffer.Reserve(bytes).cpuAddress, Packet::VertexBuffers, bytes / 4);
    const std::uint32_t control = (list.GetAdapter().Switches().vertexBufferControl & 0x7F) << 16;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t* entry = dw + 1 + 4 * k;
        const std::uint32_t slot = (startSlot + k) << 26;
        if (given == nullptr) {
            entry[0] = slot | kVertexBufferNull;
            continue;
        }
        const pd::D3D12DDI_VERTEX_BUFFER_VIEW& v = given[k];
        // The slot starts at bit 26, the control value fills bits 22:16 and the stride bits 11:0.
        // A zero size adds the empty flag, but the address and size are still written.
        entry[0] = slot | kVertexBufferEnable | (v.StrideInBytes & 0xFFF) | control |
                   (v.SizeInBytes == 0 ? kVertexBufferEmpty : 0);
        SetAddressField(entry, 1, 0, AddressForm::Canonical, v.BufferLocation);
        entry[3] = v.SizeInBytes;
    }
    // This call has just written slot 0, so a restore still due for it is dropped; otherwise the
    // older view could replace the new one.
    if (startSlot == 0) {
        fixed.stateRestoreMask &= ~restore_bit::kVertexBuffer0;
    }
}

void DdiSoSetTargets(List& list, std::uint32_t startSlot, std::uint32_t count, const void* views)
{
    list.RequireRecording();
    // A start slot equal to the maximum passes only with a count of 0, and then the loop records
    // nothing.
    if (startSlot > kMaxStreamOutputSlots || count > kMaxStreamOutputSlots - startSlot) {
        Throw(E_INVALIDARG);
    }
    const auto* given = static_cast<const pd::D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW*>(views);
    FixedFunctionState& fixed = list.FixedFunction();
    const std::uint32_t control = (list.GetAdapter().Switches().streamOutputControl & 0x7F) << 22;
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t slot = startSlot + k;
        const ReservedSpace space = buffer.Reserve(PacketBytes(Packet::StreamOutputBuffer));
        std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::StreamOutputBuffer);
        // A missing array and a zero buffer address both unbind the slot.
        if (given != nullptr && given[k].BufferLocation != 0) {
            const pd::D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW& v = given[k];
            dw[1] = kStreamOutputEnable | slot << 29 | control;
            SetAddressField(dw, 2, 0x3, AddressForm::Low16, v.BufferLocation);
            // The field holds the size in dwords minus one: 1024 bytes give 255.
            dw[4] = static_cast<std::uint32_t>(v.SizeInBytes / 4 - 1) & 0x3FFFFFFF;
            SetAddressField(dw, 5, 0x3, AddressForm::Low16, v.BufferFilledSizeLocation);
            dw[7] = 0xFFFFFFFF;
            // The saved packet space and the slot's mask bit change together here and in the
            // unbinding branch, so a set bit means that a packet space is held.
            fixed.streamOutputPackets[slot] = space;
            fixed.streamOutputMask |= 1u << slot;
        } else {
            // Only the slot number and the control value are written, without the enable bits, so
            // the slot is turned off.
            dw[1] = ((slot << 29) & 0x60000000) | control;
            fixed.streamOutputPackets[slot].reset();
            fixed.streamOutputMask &= ~(1u << slot);
        }
    }
}

}  // namespace VANTO
