#include "commands/GraphicsStateReplay.h"

#include "commands/CommandList.h"
#include "commands/DynamicState.h"
#include "commands/PacketWriters.h"
#include "commands/StateRecorders.h"
#include "pipeline/PipelineState.h"

#include <cstring>
#include <mutex>

namespace VANTO {

namespace {

// Block B's register-pair packet is copied on every bind, block D's 36-byte packet never recorded.
constexpr std::uint32_t kSkipRegisterPairs = 0x4;
constexpr std::uint32_t kSkipBlockD36 = 0x10;
constexpr std::uint32_t kAllStages = 0x7FFF;

constexpr std::uint32_t kStencilWriteBit = 1u << 2;   // depth-stencil packet DW1
constexpr std::uint32_t kHighestReference = 254;

void CopyRegisterPairs(const PipelineState& state, CommandBuffer& buffer)
{
    const std::vector<std::uint32_t>& packet = state.RegisterPairPacket();
    if (packet.empty()) {
        return;
    }
    // The length comes from the packet's own header: a declaration list's is wider than one byte, and
    // a copy cut short would let the GPU take what follows it for the rest of the packet.
    const PacketInfo* info = FindPacket(packet[0]);
    if (info == nullptr) {
        return;
    }
    const std::uint32_t bytes = 4 * PacketDwords(*info, packet[0]);
    if (bytes <= 4 * packet.size()) {
        buffer.ReserveAndCopy(packet.data(), bytes);
    }
}

// The list's copy of the depth-stencil packet takes the list's stencil reference; a reference of 0 or
// above 254 can make the stencil write pointless, as the state's condition words tell.
void CopyDepthStencilState(const PipelineState& state, CommandListRyl9& list, CommandBuffer& buffer)
{
    RecordingState& recording = list.State();
    const ReservedSpace space = buffer.ReserveAndCopy(state.depthStencil, sizeof state.depthStencil);
    std::uint32_t* dw = space.Dwords();
    if (recording.stencilReference) {
        const std::uint32_t ref = *recording.stencilReference;
        dw[3] = (dw[3] & ~0xFFFFu) | (ref << 8) | ref;
    }
    const std::uint32_t reference = dw[3] & 0xFF;
    if ((dw[1] & kStencilWriteBit) != 0 && state.stencilConditions[0] == 0 &&
        ((reference == 0 && state.stencilConditions[1] == 0) ||
         (reference > kHighestReference && state.stencilConditions[2] == 0))) {
        dw[1] &= ~kStencilWriteBit;
    }
    recording.depthStencilState = space;
}

}  // namespace

const CommandSegment& FullStateRecording(PipelineState& state, const Adapter& adapter)
{
    std::lock_guard lock(state.recordingMutex);
    if (auto found = state.transitions.find(PipelineState::kFullStateKey); found != state.transitions.end()) {
        return *found->second.segment;
    }
    StateBuffer& buffer = state.stateBuffer;
    CommandSegment& segment =
        state.segments.emplace_back(buffer, static_cast<std::uint32_t>(PipelineState::kFullStateKey), std::uint8_t{0});
    try {
        EmitRegisterWritesByMask(state.registerWrites, buffer, 0);
        GraphicsSkipWords skip;
        skip.b = kSkipRegisterPairs;
        RecordGraphicsStateBlock(state, buffer, skip, adapter);
        RecordStateBlockD(state.blockD, buffer, kSkipBlockD36);
        RecordStateBlockE(state.blockE, buffer, 0);
        segment.Close(false);
    } catch (...) {
        state.segments.pop_back();
        throw;
    }
    state.transitions.emplace(PipelineState::kFullStateKey, RecordedBlock{&segment, 0});
    return segment;
}

void ReplayGraphicsPipelineState(PipelineState& state, CommandListRyl9& list, CommandBuffer& buffer)
{
    // A recorded segment never changes again, so the copy runs unlocked.
    buffer.AppendSegment(FullStateRecording(state, list.GetAdapter()));
    CopyRegisterPairs(state, buffer);
    EmitStageStates(state, list, buffer);
    list.State().constantsDirty = 1;
    list.State().previousStageMask = kAllStages;
    EmitBlendState(state, list, buffer);
    CopyDepthStencilState(state, list, buffer);
}

void EmitBlendState(const PipelineState& state, CommandListRyl9& list, CommandBuffer& buffer)
{
    const ReservedSpace record = CopyBlendState(list.BlendStateBuffer(), state.blendRecord.data());
    std::uint32_t* dw = WritePacket(buffer.Reserve8().cpuAddress, Packet::BlendStatePointers);
    dw[1] = (record.offset & ~0x3Eu) | 1u;
}

void EmitStageStates(PipelineState& state, CommandListRyl9& list, CommandBuffer&)
{
    RenewPipelineStageConstants(list, state);
}

}  // namespace VANTO
