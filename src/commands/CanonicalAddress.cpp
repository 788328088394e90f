/*
 * Emits flushes that invalidate the vertex cache or store to the device's scratch dword.
 * EmitVertexCacheInvalidate lets ApplyCanonicalGpuAddress patch the packet it has just written, in
 * place, while EmitUavClearCompletion gives EmitFlush the address itself and so stores whatever
 * the marker switch says.
 */
#include "commands/CanonicalAddress.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

#include <cstdint>

namespace VANTO {

namespace {

constexpr std::uint32_t kPostSyncImmediate = 1u << 14;
constexpr std::uint32_t kPostSyncTimestamp = 1u << 15;
constexpr std::uint32_t kVertexCacheInvalidate = 0x00000010;
constexpr std::uint32_t kUavClearCompletion = 0x00105021;

}  // namespace

void ApplyCanonicalGpuAddress(Device& device, std::uint32_t* flush)
{
    if (!device.GetAdapter().Switches().markerWrites) {
        return;
    }
    SetAddressField(flush, 2, 0x3, AddressForm::Canonical, device.BufferSet().GpuAddress());
    // The immediate store replaces a timestamp and the other flush bits survive: a DW1 of 0x8010
    // becomes 0x4010.
    flush[1] = (flush[1] | kPostSyncImmediate) & ~kPostSyncTimestamp;
    // A 32-bit pointer sign-extended, as the platform's 64-bit form of it.
    const auto self = static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(flush)));
    flush[4] = static_cast<std::uint32_t>(self);
    flush[5] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(self) >> 32);
}

void EmitVertexCacheInvalidate(Device& device, CommandBuffer& buffer)
{
    if (device.GetAdapter().Switches().emptyFlushBeforeVertexInvalidate) {
        EmitFlush(buffer, 0);
    }
    // The returned packet must still be writable here, since the marker is added to its dwords
    // after the flush is complete.
    ApplyCanonicalGpuAddress(device, EmitFlush(buffer, kVertexCacheInvalidate).Dwords());
}

void EmitUavClearCompletion(CommandListRyl9& list)
{
    EmitFlush(list.CurrentCommandBuffer(), kUavClearCompletion, list.GetDevice().BufferSet().GpuAddress(), 0);
}

}  // namespace VANTO
