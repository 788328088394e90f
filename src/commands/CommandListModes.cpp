// Switching a command list between its pipeline modes: each mode records into its own buffer, and the
// order of the work is kept as one entry in modeOrder per switch.
#include "commands/CommandList.h"

#include "commands/PipelineSwitchPackets.h"
#include "core/Exception.h"
#include "entry/Adapter.h"

namespace VANTO {

using List = CommandListRyl9;

void List::RefuseRecording() { Throw(E_FAIL); }

void List::EnterPipelineMode(PipelineMode mode)
{
    RequireRecording();
    // Only the modes that have a segment can be entered (mode 4 needs the adapter's support).
    if (ModeIndex(mode) >= kModeBuffers || modeSegment_[ModeIndex(mode)] == nullptr) {
        Throw(E_INVALIDARG);
    }
    modeTracker_.Enter(mode);
    if (currentMode_ == mode) {
        return;
    }
    if (mode == PipelineMode::Compute || mode == PipelineMode::MetaCommand) {
        computeUsed_ = 1;
    }
    if (currentMode_ == PipelineMode::ThreeD && GetAdapter().Switches().workaround &&
        state_.traitsWorkaroundActive == 1) {
        EmitRegister7000Switch(*this, false);
        state_.pipelineTraits = 0;
        state_.lastPipelineTraits = 0;
        state_.traitsWorkaroundActive = 0;
    }
    CloseModeSegment();
    modeOrder_.push_back(modeSegment_[ModeIndex(mode)]);
    currentMode_ = mode;
    if ((creationFlags_ & kTimingFlags) != 0 && timingRecords_.empty()) {
        TimingRecord& record = timingRecords_.emplace_back(memory_->TakeTimingRecord());
        record.commandBuffer = &ModeBuffer(PipelineMode::ThreeD);
        record.timingBuffer = &timingBuffer_;
    }
}

void List::CloseModeSegment()
{
    if (currentMode_ == PipelineMode::None) {
        return;
    }
    // A segment nothing was written into still needs a chunk for its batch end: the chain must never
    // lead to a buffer without memory.
    CommandBuffer& buffer = ModeBuffer(currentMode_);
    if (buffer.Current() == nullptr || !buffer.Current()->HasMemory()) {
        buffer.Reserve(0);
    }
    modeOrder_.back()->Close(true);
    BeginModeSegment(currentMode_);
}

CommandSegment& List::CurrentModeSlot()
{
    if (currentMode_ == PipelineMode::None) {
        SwitchPipelineMode(PipelineMode::ThreeD);
    }
    RequireRecording();
    CommandSegment* slot = modeSegment_[ModeIndex(currentMode_)];
    if (slot == nullptr) {
        Throw(E_FAIL);
    }
    return *slot;
}

}  // namespace VANTO
