// Closing a command list: what must not leak into the next list is restored, the current segment
// ends, every segment of the recording is linked into one chain and the open ones are dropped. Also
// the switch into and out of protected content, which close leaves.
#include "commands/CommandList.h"

#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/TrackedResources.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kCloseFlush = 0x00101021;
constexpr std::uint32_t kComputeResetRegister = 0x2248;
constexpr std::uint32_t kComputeResetValue = 0x100;
constexpr std::uint32_t kComputeResetFlush = 0x00110000;

constexpr std::uint32_t kLeaveProtectedFlush = 0x08101000;
constexpr std::uint32_t kEnterProtectedFlush = 0x00501000;
constexpr std::uint32_t kEnterProtectedSelect = 0x69042030;
constexpr std::uint32_t kLeaveProtectedSelect = 0x69042010;
constexpr std::uint32_t kApplicationIdMask = 127;

using SessionApplicationIdFn = std::uint32_t(VANTO_STDCALL*)(platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION);

// The application id the adapter's protected-session interface gives a session; 0 without one.
std::uint32_t SessionApplicationId(const Adapter& adapter, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    const platform::ddi::DdiFunction* sessions = adapter.Switches().protectedSessions;
    if (sessions == nullptr || sessions[AdapterSwitches::kSessionApplicationIdEntry] == nullptr) {
        return 0;
    }
    return reinterpret_cast<SessionApplicationIdFn>(sessions[AdapterSwitches::kSessionApplicationIdEntry])(session);
}

}  // namespace

void List::Close()
{
    RequireRecording();
    // The passes record into the list while it still records; in layered mode they ran at the
    // transition flushes.
    if (!device_->D3d9On12Loaded()) {
        RunPostProcessing(*this);
    }
    // Whatever happens below, the list records nothing more: a failure leaves it partly closed.
    phase_ = Phase::Closing;
    struct Closed {
        Phase& phase;
        ~Closed() { phase = Phase::Closed; }
    } closed{phase_};

    Adapter& adapter = GetAdapter();
    if (state_.samplePatternChanged != 0) {
        std::uint32_t* pattern = EmitPacket(CurrentCommandBuffer(), Packet::SamplePattern);
        std::memcpy(pattern + 1, kStandardSamplePattern, sizeof kStandardSamplePattern);
        state_.samplePatternChanged = 0;
    }
    if (!device_->TrackingOff()) {
        HandOverTrackedResources();
    }
    FlushPendingTransitions(*this);
    ResetComputeStateAtClose();
    if (adapter.Switches().closeFlush) {
        EmitFlush(ModeBuffer(PipelineMode::ThreeD), kCloseFlush);
    }
    if ((creationFlags_ & kTimingFlags) != 0) {
        SwitchPipelineMode(PipelineMode::ThreeD);
        if (!timingRecords_.empty()) {
            EndTimingRecord(timingRecords_.back(), adapter);
        }
    }
    // The next list starts on the 3D pipeline.
    if (state_.hardwarePipeline != 0) {
        CommandBuffer& buffer = CurrentCommandBuffer();
        EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, *this, buffer, true);
    }
    CloseModeSegment();
    ChainSegments();
    DropOpenModeSegments();
    FoldPagingFences();
}

// Each segment's batch end becomes a batch start to the next segment of modeOrder; the last keeps its end.
void List::ChainSegments()
{
    for (std::size_t i = 1; i < modeOrder_.size(); ++i) {
        modeOrder_[i - 1]->LinkTo(*modeOrder_[i]);
        modeOrder_.front()->flag |= modeOrder_[i]->flag;
    }
}

void List::DropOpenModeSegments()
{
    for (unsigned mode = 0; mode < kModeBuffers; ++mode) {
        CommandSegment*& slot = modeSegment_[mode];
        if (slot == nullptr) {
            continue;
        }
        // An open segment was never closed, so it counts as empty: its buffer goes back to its start.
        slot->buffer->RewindToMark(*slot);
        segmentList_.remove_if([open = slot](const CommandSegment& s) { return &s == open; });
        slot = nullptr;
    }
}

void List::FoldPagingFences()
{
    const ChunkChain* const buffers[] = {&modeBuffers_[0],      &modeBuffers_[1],       &modeBuffers_[2],
                                         &modeBuffers_[3],      &modeBuffers_[4],       &indirectStateBuffer_,
                                         &indirectStateBuffer2_, &surfaceStateBuffer_,  &stateBufferA_,
                                         &bindingStateBuffer_};
    for (const ChunkChain* buffer : buffers) {
        buffer->ForEachNode([this](const CommandBufferNode& node) { FoldDependency(node.buffer.Chunk().pagingFence); });
    }
}

void List::HandOverTrackedResources()
{
    if ((queueFlags_ & kQueue3D) == 0 || handingOver_ != 0) {
        return;
    }
    handingOver_ = 1;
    struct Guard {
        std::uint8_t& flag;
        ~Guard() { flag = 0; }
    } guard{handingOver_};
    for (Resource* resource : trackedResources_) {
        HandOverTrackedResource(*device_, *resource, Handle());
    }
    trackedResources_.clear();
}

void List::ResetComputeStateAtClose()
{
    if (!state_.lastWalker && !state_.lastDescriptorLoad) {
        return;
    }
    CommandBuffer& buffer = CurrentCommandBuffer();
    EmitBuiltPipelineSelect(HardwarePipeline::Compute, *this, buffer, false);
    EmitRegisterWrite(buffer, kComputeResetRegister, kComputeResetValue);
    EmitFlush(buffer, kComputeResetFlush);
    EmitComputeStateReset(*this);
}

void List::SetProtectedMode(platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    CommandBuffer& buffer = CurrentCommandBuffer();
    if (session.pDrvPrivate == nullptr && protectedFlag_ != 0) {
        EmitFlush(buffer, kLeaveProtectedFlush);
        protectedFlag_ = 0;
    } else if (session.pDrvPrivate != nullptr && protectedFlag_ == 0) {
        const std::uint32_t application = SessionApplicationId(GetAdapter(), session);
        EmitDword(buffer, Packet::PipelineSelect, kEnterProtectedSelect);
        EmitFlush(buffer, kEnterProtectedFlush);
        EmitDword(buffer, Packet::ApplicationId, application & kApplicationIdMask);
        EmitDword(buffer, Packet::PipelineSelect, kLeaveProtectedSelect);
        protectedFlag_ = 1;
    }
}

}  // namespace VANTO
