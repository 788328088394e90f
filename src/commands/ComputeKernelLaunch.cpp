/*
 * Writes the packets that let a compute kernel run: front-end state, a descriptor and its load,
 * then the walker. Binding a kernel goes through EmitComputeInterfaceDescriptor, which picks the
 * descriptor's slot and leaves block and index in the list's state; a dispatch later finds the
 * descriptor there and emits the walker. Several packets are patched after being recorded, which
 * works because the GPU reads them when the list executes. The remembered packet locations must
 * therefore stay writable while recording goes on.
 */
#include "commands/ComputeKernelLaunch.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineState.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

constexpr std::uint32_t kCacheFlush = 0x00101021;
constexpr std::uint32_t kStateChangeFlush = 0x00100000;
// Bits 15:8 the operation, bits 17:16 set as well.
constexpr std::uint32_t kScratchAtomicBits = 5u << 8 | 3u << 16;
// Written around the walker under settings word 27 bit 22.
constexpr std::uint32_t kWalkerBracketRegister = 0x2600;
constexpr std::uint32_t kFrontEndDwords = 9;
constexpr std::uint32_t kDescriptorLoadBytes = 16;

// Bits(0xABCD, 15, 8) is 0xAB. The full-width case is separate because shifting a 32-bit value by
// 32 is undefined.
std::uint32_t Bits(std::uint32_t value, unsigned high, unsigned low)
{
    return (value >> low) & ((high - low == 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1));
}

// The field is masked, so a value too large loses its upper bits instead of spilling into
// neighbours: WithBits(0xFFFF, 15, 8, 5) is 0x05FF.
std::uint32_t WithBits(std::uint32_t value, unsigned high, unsigned low, std::uint32_t field)
{
    const std::uint32_t mask = ((high - low == 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1)) << low;
    return (value & ~mask) | ((field << low) & mask);
}

// Needs a block already allocated and an index below kDescriptorsPerBlock; the callers set the
// index before the copy.
void CopyDescriptorInto(ComputeKernelState& kernel, const std::uint32_t* descriptor)
{
    std::memcpy(kernel.descriptorBlock->cpuAddress + kernel.descriptorIndex * kInterfaceDescriptorBytes, descriptor,
                kInterfaceDescriptorBytes);
}

}  // namespace

ReservedSpace EmitConditionalCacheFlush(Device& device, CommandBuffer& buffer)
{
    if (!device.GetAdapter().Setting(12, 5)) {
        return {};
    }
    return EmitFlush(buffer, kCacheFlush);
}

ReservedSpace EmitConditionalMiAtomic(Device& device, CommandBuffer& buffer)
{
    if (!device.GetAdapter().Setting(3, 19)) {
        return {};
    }
    const ReservedSpace space = buffer.Reserve44();
    std::uint32_t* dw = space.Dwords();
    InitMiAtomicPacket(dw);
    dw[0] = WithBits(WithBits(dw[0], 15, 8, 5), 17, 16, 3);
    SetMiAtomicAddress(dw, device.BufferSet().GpuAddress());
    return space;
}

ReservedSpace EmitInterfaceDescriptorLoad(CommandBuffer& buffer, const ReservedSpace* previous)
{
    const ReservedSpace space = buffer.Reserve16();
    if (previous != nullptr && previous->cpuAddress != nullptr) {
        // The copy carries over the descriptor block's address, so a caller that stays in the same
        // block has just the length left to patch.
        std::memmove(space.cpuAddress, previous->cpuAddress, kDescriptorLoadBytes);
    } else {
        WritePacket(space.cpuAddress, Packet::InterfaceDescriptorLoad);
    }
    return space;
}

ReservedSpace AllocateInterfaceDescriptors(StateBuffer& buffer, std::uint32_t count)
{
    return buffer.ReserveAligned(count * kInterfaceDescriptorBytes, 64);
}

ReservedSpace EmitComputeWalker(const Adapter& adapter, CommandBuffer& buffer, const std::uint32_t* preparedWalker)
{
    const std::uint32_t walkerBytes = PacketBytes(Packet::ComputeWalker);
    const std::uint32_t registerBytes = PacketBytes(Packet::RegisterWrite);
    const bool bracket = adapter.Setting(27, 22);
    // One reservation for the whole run, so the register writes never land in another chunk. The
    // answer is written in place: a copy of it would be read back before its writes reached the cache.
    ReservedSpace walker = buffer.Reserve(bracket ? walkerBytes + 2 * registerBytes : walkerBytes);
    if (bracket) {
        std::uint32_t* on = WritePacket(walker.cpuAddress, Packet::RegisterWrite);
        on[1] = kWalkerBracketRegister;
        on[2] = 0xFFFFFFFF;
        // Steps past the first register write in all three fields together, so callers patch the
        // walker itself whether or not it is bracketed.
        walker.cpuAddress += registerBytes;
        walker.gpuAddress += registerBytes;
        walker.offset += registerBytes;
        // The walker's address has already moved on, so this write falls right behind the walker
        // and fills the last registerBytes of the reservation.
        std::uint32_t* off = WritePacket(walker.cpuAddress + walkerBytes, Packet::RegisterWrite);
        off[1] = kWalkerBracketRegister;
        off[2] = 0;
    }
    std::memcpy(walker.cpuAddress, preparedWalker, walkerBytes);
    return walker;
}

void EmitPostWalkerStateFlush(const Adapter& adapter, CommandBuffer& buffer, const std::uint32_t* interfaceDescriptor)
{
    if (adapter.Setting(38, 15) && Bits(interfaceDescriptor[6], 21, 16) == 0) {
        WritePacket(buffer.Reserve8().cpuAddress, Packet::ComputeStateFlush);
    }
}

std::uint32_t* CurrentInterfaceDescriptor(CommandListRyl9& list)
{
    ComputeKernelState& kernel = list.State().compute;
    // A list that has bound no kernel has no block yet; callers have to expect null.
    if (!kernel.descriptorBlock || kernel.descriptorBlock->cpuAddress == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<std::uint32_t*>(kernel.descriptorBlock->cpuAddress +
                                            kernel.descriptorIndex * kInterfaceDescriptorBytes);
}

// Keeps one front-end state and one descriptor block for as many kernels as it can: up to 16 kernels
// share a block while their front-end states agree on the fields the block depends on.
void EmitComputeInterfaceDescriptor(const std::array<std::uint32_t, 36>& dispatchState, CommandListRyl9& list,
                                    CommandBuffer& buffer)
{
    RecordingState& state = list.State();
    ComputeKernelState& kernel = state.compute;
    const std::uint32_t* frontEnd = dispatchState.data() + PipelineState::kDispatchStateFrontEnd;
    const std::uint32_t* descriptor = dispatchState.data() + PipelineState::kDispatchStateDescriptor;
    const std::uint32_t* last = state.lastFrontEndState && state.lastFrontEndState->cpuAddress != nullptr
                                    ? state.lastFrontEndState->Dwords()
                                    : nullptr;
    // Index 14 may still move on to 15, the last of the 16 entries; at 15 a new block starts.
    // Differing front-end fields, or a state marked invalid since the last kernel, also force a
    // new one.
    const bool reuse = last != nullptr && kernel.descriptorBlock && kernel.descriptorBlock->cpuAddress != nullptr &&
                       Bits(last[1], 3, 0) == Bits(frontEnd[1], 3, 0) &&
                       Bits(last[3], 31, 16) == Bits(frontEnd[3], 31, 16) &&
                       kernel.descriptorIndex < kDescriptorsPerBlock - 1 && state.frontEndStateInvalid == 0;
    if (reuse) {
        if (Bits(last[1], 31, 10) == Bits(frontEnd[1], 31, 10)) {
            std::uint32_t* v = state.lastFrontEndState->Dwords();
            // Widens the front-end packet already recorded so it serves the earlier kernels and
            // this one: the DW5 field takes the larger value, 4 and 9 giving 9, and the DW3 field
            // the smaller, 8 and 6 giving 6.
            v[5] = WithBits(v[5], 31, 16, std::max(Bits(v[5], 31, 16), Bits(frontEnd[5], 31, 16)));
            v[3] = WithBits(v[3], 15, 8, std::min(Bits(v[3], 15, 8), Bits(frontEnd[3], 15, 8)));
        } else {
            EmitFlush(buffer, kStateChangeFlush);
            state.lastFrontEndState = buffer.ReserveAndCopy(frontEnd, kFrontEndDwords * 4);
            WritePacket(buffer.Reserve8().cpuAddress, Packet::ComputeStateFlush);
            // The block goes on but the front-end state is new, so the load is issued again behind
            // it. The length patch below then goes to this new load, and the earlier one keeps the
            // count its kernels needed.
            state.lastDescriptorLoad =
                EmitInterfaceDescriptorLoad(buffer, state.lastDescriptorLoad ? &*state.lastDescriptorLoad : nullptr);
        }
        // Moves to a fresh entry, because walkers recorded before still refer to the earlier ones
        // by index.
        ++kernel.descriptorIndex;
        CopyDescriptorInto(kernel, descriptor);
    } else {
        Device& device = list.GetDevice();
        EmitConditionalCacheFlush(device, buffer);
        EmitFlush(buffer, kStateChangeFlush);
        state.lastFrontEndState = buffer.ReserveAndCopy(frontEnd, kFrontEndDwords * 4);
        WritePacket(buffer.Reserve8().cpuAddress, Packet::ComputeStateFlush);
        // Room for all 16 descriptors is taken at once, so later kernels can join without another
        // allocation.
        kernel.descriptorBlock = AllocateInterfaceDescriptors(list.IndirectStateBuffer(), kDescriptorsPerBlock);
        kernel.descriptorIndex = 0;
        CopyDescriptorInto(kernel, descriptor);
        EmitConditionalMiAtomic(device, buffer);
        state.lastDescriptorLoad = EmitInterfaceDescriptorLoad(buffer, nullptr);
        // A new load packet has no block address yet; later copies of it inherit this one.
        state.lastDescriptorLoad->Dwords()[3] = static_cast<std::uint32_t>(kernel.descriptorBlock->gpuAddress);
    }
    if (state.lastDescriptorLoad->cpuAddress != nullptr) {
        std::uint32_t* load = state.lastDescriptorLoad->Dwords();
        // The length covers every entry used so far, so it grows with each kernel: index 2 gives 3
        // * 32 = 96 bytes. Without this, a descriptor added to a reused block would lie outside
        // the loaded range.
        load[2] = WithBits(load[2], 16, 0, (kernel.descriptorIndex + 1) * kInterfaceDescriptorBytes);
    }
    // The recorded state is current again, so the next kernel may share it.
    state.frontEndStateInvalid = 0;
}

}  // namespace VANTO
