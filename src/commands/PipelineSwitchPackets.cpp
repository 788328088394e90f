/*
 * Writes the packets around a change of hardware pipeline and keeps the list's RecordingState in
 * step with them. A select passes through EmitPipelineSelectBlock, which compares the block with
 * the pipeline and configuration value last written, has the matching flushes put out first, then
 * writes the select and the register as needed. The locations it and EmitComputeFrontEndState keep
 * are read back later, either to compare a value or to copy a packet. The remaining functions
 * write self-contained sequences: base address, entry allocation, a workaround register and a
 * compute reset.
 */
#include "commands/PipelineSwitchPackets.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "entry/Adapter.h"

#include <cstring>

namespace VANTO {

namespace {

constexpr std::uint32_t kTransitionMark = 1u << 15;
// The length field leaves out the first two dwords, so a packet of 16 dwords carries 14.
constexpr std::uint32_t kShortStateBaseAddressLength = 14;
constexpr unsigned kShortStateBaseAddressDwords = 16;

// Flush words of the pipeline switch.
constexpr std::uint32_t kSwitchFlushes[] = {0x00100000, 0x00000C0C, 0x00101021};
constexpr std::uint32_t kLeaveComputeFlush = 0x00101C2D;
constexpr std::uint32_t kLeaveComputeInvalidate = 0x00000010;
constexpr std::uint32_t kEnter3DFlush = 0x00110020;
constexpr std::uint32_t kDcFlushTextureInvalidate = 0x00100420;
constexpr std::uint32_t kStateChangeFlush = 0x00100000;

// The state-base-address fields (bits 10:4, or 22:16 for DW3) that take a hardware-description word.
struct PolicyField {
    unsigned dword;
    unsigned shift;
    unsigned word;
};
// The first row puts the low 7 bits of description word 32 into DW1 from bit 4 up: a word of 5
// adds 0x50. The last row uses shift 16, as DW3 holds its field higher.
constexpr PolicyField kPolicyFields[] = {{1, 4, 32}, {4, 4, 30}, {6, 4, 31}, {8, 4, 36},
                                         {10, 4, 35}, {16, 4, 37}, {3, 16, 34}};

// The workaround register and the compute-state registers of the reset.
constexpr std::uint32_t kWorkaroundRegister = 0x7000;
constexpr std::uint32_t kWorkaroundBase = 0x00200000;
constexpr std::uint32_t kFullFlush = 0x00101021;
constexpr std::uint32_t kWorkaroundFlush = 0x00002001;
constexpr std::uint32_t kComputeResetRegister = 0x2248;

std::byte* Bytes(const void* p) { return static_cast<std::byte*>(const_cast<void*>(p)); }

// A copy of a packet the list wrote earlier, or the bare packet when there is none to copy.
void CopyOrBare(CommandBuffer& buffer, std::optional<ReservedSpace>& last, Packet packet)
{
    // The new location replaces the old one, so the next repeat copies from the newest packet. An
    // earlier packet without a CPU address cannot be read, and the bare form is written instead.
    const ReservedSpace space = buffer.Reserve(PacketBytes(packet));
    if (last && last->cpuAddress != nullptr) {
        std::memmove(space.cpuAddress, last->cpuAddress, PacketBytes(packet));
    } else {
        WritePacket(space.cpuAddress, packet);
    }
    last = space;
}

}  // namespace

void EncodeStateBaseAddress(std::uint32_t* packet, const std::uint32_t* hardwareDescription)
{
    // The template has to be in place first: it would overwrite the policy bits, which are ORed in
    // afterwards.
    WritePacket(Bytes(packet), Packet::StateBaseAddress);
    for (const PolicyField& f : kPolicyFields) {
        packet[f.dword] |= (hardwareDescription[f.word] & 0x7F) << f.shift;
    }
}

ReservedSpace EmitSurfaceStateBaseAddress(const Adapter& adapter, CommandBuffer& buffer, std::uint64_t surfaceBase)
{
    const ReservedSpace space = buffer.Reserve76();
    std::uint32_t* dw = space.Dwords();
    EncodeStateBaseAddress(dw, adapter.Switches().hardwareDescription.data());
    // Surface-state base, with its modify bit.
    SetAddressField(dw, 4, 0xFFF, AddressForm::Canonical, surfaceBase);
    dw[4] |= 1;
    // The reservation stays at 76 bytes, so DW16 to DW18 now lie behind the shortened packet and
    // are read as commands of their own; as zeros they are no-ops.
    if (adapter.Setting(37, 30)) {
        dw[0] = (dw[0] & ~LengthMask(PacketOf(Packet::StateBaseAddress))) | kShortStateBaseAddressLength;
        for (unsigned i = kShortStateBaseAddressDwords; i < PacketOf(Packet::StateBaseAddress).dwords; ++i) {
            dw[i] = 0;
        }
    }
    return space;
}

void EmitStateBaseAddress(CommandListRyl9& list, CommandBuffer& buffer)
{
    const CommandBufferNode* surfaces = list.SurfaceStates().Current();
    // Returning for lack of a surface chunk leaves the location empty, so a later call can still
    // write the packet; once a location is kept, further calls write nothing.
    if (list.StateBaseAddressLocation() || surfaces == nullptr || surfaces->GpuAddress() == 0) {
        return;
    }
    list.StateBaseAddressLocation() = EmitSurfaceStateBaseAddress(list.GetAdapter(), buffer, surfaces->GpuAddress());
}

void EmitPipelineSwitchFlush(const PipelineSelectBlock& block, CommandBuffer& commands, bool switching,
                             bool registersNeeded)
{
    CommandRun buffer(commands);
    // A needed register write brings all three flushes even when the pipeline stays the same. A
    // marked 3D select with the register already at 0x60000060 gets only kEnter3DFlush.
    if (registersNeeded || (switching && block.isCompute)) {
        for (std::uint32_t flags : kSwitchFlushes) {
            EmitFlush(buffer, flags);
        }
    } else if (!switching) {
        return;
    } else if (block.pipeline == HardwarePipeline::Compute) {
        EmitFlush(buffer, kLeaveComputeFlush);
        EmitFlush(buffer, kLeaveComputeInvalidate);
    } else {
        EmitFlush(buffer, kEnter3DFlush);
    }
}

void EmitPipelineSelectBlock(const PipelineSelectBlock& block, CommandListRyl9& list, CommandBuffer& buffer,
                             bool force, bool markTransition)
{
    RecordingState& state = list.State();
    // The value last written is read back from DW2 of the kept packet. After a compute select that
    // is 0x60000160, so a 3D block with 0x60000060 needs the write; a second 3D block does not.
    const bool registersNeeded = force || !state.lastConfigWrite || state.lastConfigWrite->cpuAddress == nullptr ||
                                 state.lastConfigWrite->Dwords()[2] != block.configValue;
    const auto pipeline = static_cast<std::uint32_t>(block.pipeline);
    // The same pipeline without force or mark writes no select, though the register may still need
    // its flushes and its write.
    if (!force && state.hardwarePipeline == pipeline && !markTransition) {
        EmitPipelineSwitchFlush(block, buffer, false, registersNeeded);
    } else {
        EmitPipelineSwitchFlush(block, buffer, true, registersNeeded);
        EmitDword(buffer, Packet::PipelineSelect, block.selectDword | (markTransition ? kTransitionMark : 0));
        state.hardwarePipeline = pipeline;
        // Puts 36 bytes of default front-end state and its 8-byte flush right after the select.
        // These defaults are not the bound pipeline's state, hence the mark that sends the next
        // front-end write down the descriptor path.
        if (block.isCompute && list.GetAdapter().Setting(12, 4)) {
            const ReservedSpace space = buffer.Reserve44();
            std::memcpy(space.cpuAddress, block.frontEnd, sizeof block.frontEnd);
            std::memcpy(space.cpuAddress + sizeof block.frontEnd, block.frontEndFlush, sizeof block.frontEndFlush);
            state.frontEndStateInvalid = 1;
        }
    }
    if (registersNeeded) {
        Keep(state.lastConfigWrite, buffer.ReserveAndCopy(block.configWrite, sizeof block.configWrite));
    }
    // Only the address is kept, so a caller's block has to live as long as the list may look at
    // it.
    state.lastPipelineBlock = &block;
}

void EmitBuiltPipelineSelect(HardwarePipeline pipeline, CommandListRyl9& list, CommandBuffer& buffer, bool force)
{
    PipelineSelectBlock block;
    BuildPipelineSelectBlock(block, pipeline, list.GetDevice());
    EmitPipelineSelectBlock(block, list, buffer, force, false);
    list.State().lastPipelineBlock = nullptr;   // the block does not outlive the call
}

void EmitDcFlushTextureInvalidate(CommandBuffer& buffer) { EmitFlush(buffer, kDcFlushTextureInvalidate); }

std::uint32_t FirstStageEntryCount(const Adapter& adapter)
{
    const AdapterSwitches& s = adapter.Switches();
    // An adapter reporting no units is counted as one.
    std::uint32_t units = adapter.Record().U32(RecordField::UnitCount);
    units = units == 0 ? 1 : units;
    // The first matching case wins, so a limit or halving overrides both scalings. A scaled total
    // is multiplied by the units and divided by them again below, which makes its result
    // independent of their number.
    std::uint32_t total = 0x60000;
    if ((s.limitBits & 7) != 0 || s.halving) {
        total = 0x30000;
    } else if (s.scaling) {
        total = 0x60000 * units;
    } else if (s.platformScaling) {
        total = (s.platformValue == 18 ? 0x54000u : 0x60000u) * units;
    }
    // Each unit's share less 32768 bytes, in 64-byte entries rounded down to a multiple of 128.
    // One unit with 0x60000 gives 360448 / 64 = 5632; four units sharing 0x30000 give 16384 / 64 =
    // 256.
    return ((total / units - 32768) >> 6) & 0x3FFFF80;
}

void EmitEntryAllocation(std::uint32_t count, CommandBuffer& commands)
{
    CommandRun buffer(commands);
    // Stage 0 has 4 in the bits from 25 up; the later stages get 4 plus its size in 8192-byte
    // steps, rounded up, and no entries. For 352 entries, 22528 bytes take 3 steps, so they hold 7
    // << 25 = 0x0E000000.
    const std::uint32_t later = (((count * 64 + 8191) >> 13) + 4) << 25;
    for (std::uint32_t stage = 0; stage < 4; ++stage) {
        std::uint32_t* dw = WritePacket(buffer.Reserve8().cpuAddress, Packet::EntryAllocation);
        dw[0] |= stage << 16;
        dw[1] = stage == 0 ? (0x08000000 | count) : later;
    }
}

void EmitComputeFrontEndState(const std::array<std::uint32_t, 36>& dispatchState, CommandListRyl9& list,
                              CommandBuffer& buffer)
{
    RecordingState& state = list.State();
    // The copy path ignores dispatchState and repeats what the list wrote last, so it is right
    // only while that state is still the wanted one. PipelineModeTracker::Enter sets the flag
    // before it enters compute, and so comes by the descriptor path.
    if (state.frontEndStateInvalid == 0 && state.lastFrontEndState) {
        EmitFlush(buffer, kStateChangeFlush);
        CopyOrBare(buffer, state.lastFrontEndState, Packet::ComputeFrontEndState);
        EmitPacket(buffer, Packet::ComputeStateFlush);
        CopyOrBare(buffer, state.lastDescriptorLoad, Packet::InterfaceDescriptorLoad);
        return;
    }
    EmitComputeInterfaceDescriptor(dispatchState, list, buffer);
    state.interfaceDescriptorDue = 0;
}

void EmitRegister7000Switch(CommandListRyl9& list, bool on)
{
    CommandRun buffer(list.CurrentCommandBuffer());
    EmitFlush(buffer, kFullFlush);
    EmitFlush(buffer, kWorkaroundFlush);
    // The value is 0x00200020 for on and 0x00200000 for off, with flushes on both sides of the
    // write.
    EmitRegisterWrite(buffer, kWorkaroundRegister, kWorkaroundBase | (on ? 1u << 5 : 0));
    EmitFlush(buffer, kFullFlush);
    EmitFlush(buffer, kStateChangeFlush);
}

void EmitComputeStateReset(CommandListRyl9& list)
{
    CommandRun buffer(list.CurrentCommandBuffer());
    EmitFlush(buffer, kStateChangeFlush);
    // The same default front-end state that a compute select block carries. It is not kept in
    // lastFrontEndState, so a later copy still repeats the earlier packet.
    EmitPacket(buffer, Packet::ComputeFrontEndState)[3] = 1u << 8;
    EmitRegisterWrite(buffer, kComputeResetRegister, 0);
    EmitPacket(buffer, Packet::ComputeStateFlush);
}

}  // namespace VANTO
