/*
 * Writes the packets needed when a command list moves between 3D, compute, blit and metacommand
 * work. Enter looks up the last prepared mode and the new one in a table, whose row picks one of
 * four private writers, the buffer and a few flags. The prepared mode moves on only after the
 * writer has run, because EnterBlit still reads the old one. The writers share the list's binding
 * and RecordingState with the packet functions they call, above all frontEndStateInvalid, which
 * decides how compute front-end state is written next.
 */
#include "commands/PipelineModeTracker.h"

#include "commands/CommandList.h"
#include "commands/GraphicsStateReplay.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"

#include <algorithm>

namespace VANTO {

namespace {

using M = PipelineMode;

enum class Action : std::uint8_t { Enter3D, EnterCompute, EnterBlit, RefreshCompute };

// What preparing a mode writes, by the mode prepared last and the new one. Pairs not listed write
// nothing. The buffer is the one written into: the work of the old mode ends with the switch.
struct Transition {
    M from;
    M to;
    Action action;
    // Covers the flush, the select and the 3D or blit packets only; compute front-end state goes
    // to the compute buffer whatever stands here.
    M buffer;
    // False only from 3D to blit: EnterBlit selects the 3D pipeline, which the 3D work being left
    // runs on already.
    bool select;
    bool metaCommand;
    bool flushFirst;
    // True on the two same-mode rows, which are reached only with stateChanged set; clearing it
    // lets the next Enter of that mode return early. The other rows leave it set, so a repeated
    // Enter of 3D or compute writes the state once more.
    bool clearStateChanged;
};

constexpr Transition kTransitions[] = {
    {M::ThreeD, M::Compute, Action::EnterCompute, M::ThreeD, true, false, false, false},
    {M::ThreeD, M::MetaCommand, Action::EnterCompute, M::ThreeD, true, true, false, false},
    {M::ThreeD, M::Blit, Action::EnterBlit, M::ThreeD, false, false, false, false},
    {M::ThreeD, M::ThreeD, Action::Enter3D, M::ThreeD, true, false, false, true},
    {M::Compute, M::ThreeD, Action::Enter3D, M::Compute, true, false, false, false},
    {M::Compute, M::Blit, Action::EnterBlit, M::Compute, true, false, false, false},
    {M::Compute, M::Compute, Action::RefreshCompute, M::Compute, true, false, false, true},
    {M::Blit, M::ThreeD, Action::Enter3D, M::Blit, true, false, false, false},
    {M::Blit, M::Compute, Action::EnterCompute, M::Blit, true, false, false, false},
    {M::Blit, M::MetaCommand, Action::EnterCompute, M::Blit, true, true, true, false},
    {M::MetaCommand, M::ThreeD, Action::Enter3D, M::MetaCommand, true, false, false, false},
    {M::MetaCommand, M::Blit, Action::EnterBlit, M::MetaCommand, true, false, false, false},
    {M::MetaCommand, M::Compute, Action::RefreshCompute, M::MetaCommand, true, false, false, false},
};

constexpr std::uint32_t kBeforeMetaCommandFlush = 0x00100000;

}  // namespace

void PipelineModeTracker::Enter(PipelineMode mode)
{
    PipelineBindingRecord& binding = list_.Binding();
    RecordingState& state = list_.State();
    // A repeated blit returns even with stateChanged set, and the flag stays for the next 3D or
    // compute switch to see.
    if (prepared_ == mode && (prepared_ == M::Blit || binding.stateChanged == 0)) {
        return;
    }
    if (mode == M::ThreeD || mode == M::Compute) {
        // Must precede the writers: EmitComputeFrontEndState reads it and then writes an interface
        // descriptor instead of copying the last front-end state.
        state.frontEndStateInvalid = 1;
    } else if (mode == M::MetaCommand) {
        state.metaCommandEntered = 1;
    }
    // No select is written here and stateChanged is kept, so with the flag set a second Enter of
    // 3D or compute finds its same-mode row and writes the select then.
    if (prepared_ == M::None) {
        EmitStateBaseAddress(list_, list_.ModeBuffer(mode));
        prepared_ = mode;
        return;
    }
    const auto* t = std::find_if(std::begin(kTransitions), std::end(kTransitions),
                                 [&](const Transition& row) { return row.from == prepared_ && row.to == mode; });
    // A pair without a row, such as compute to metacommand, still moves prepared_ on below.
    if (t != std::end(kTransitions)) {
        CommandBuffer& buffer = list_.ModeBuffer(t->buffer);
        if (t->flushFirst) {
            EmitFlush(buffer, kBeforeMetaCommandFlush);
        }
        switch (t->action) {
        case Action::Enter3D:
            Enter3D(buffer, t->select);
            break;
        case Action::EnterCompute:
            EnterCompute(buffer, t->select, t->metaCommand);
            break;
        case Action::EnterBlit:
            EnterBlit(buffer, t->select);
            break;
        case Action::RefreshCompute:
            RefreshCompute(buffer);
            break;
        }
        if (t->clearStateChanged) {
            binding.stateChanged = 0;
        }
    }
    prepared_ = mode;
}

void PipelineModeTracker::Enter3D(CommandBuffer& buffer, bool withSelect)
{
    PipelineState* graphics = list_.Binding().graphics;
    if (graphics == nullptr) {
        if (withSelect) {
            EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, list_, buffer, false);
        }
        return;
    }
    if (withSelect) {
        EmitPipelineSelectBlock(graphics->selectBlock, list_, buffer, false, false);
    }
    ReplayGraphicsPipelineState(*graphics, list_, buffer);
}

void PipelineModeTracker::EnterCompute(CommandBuffer& buffer, bool withSelect, bool metaCommand)
{
    PipelineState* compute = list_.Binding().compute;
    // Metacommand work gets a freshly built compute select even when a compute pipeline is bound,
    // and skips that pipeline's front-end state and the marking of root arguments.
    if (compute != nullptr && !metaCommand) {
        if (withSelect) {
            EmitPipelineSelectBlock(compute->selectBlock, list_, buffer, false, false);
        }
        EmitComputeFrontEndState(compute->dispatchState, list_, list_.ModeBuffer(M::Compute));
        list_.State().computeRootArgumentsDirty = 1;
        return;
    }
    if (withSelect) {
        EmitBuiltPipelineSelect(HardwarePipeline::Compute, list_, buffer, false);
    }
    if (!metaCommand) {
        // With no compute pipeline bound there is no dispatch state to write, so the mark set by
        // Enter, or by the select just written, is taken back.
        list_.State().frontEndStateInvalid = 0;
    }
}

void PipelineModeTracker::EnterBlit(CommandBuffer& buffer, bool withSelect)
{
    PipelineState* graphics = list_.Binding().graphics;
    if (withSelect) {
        if (graphics != nullptr) {
            EmitPipelineSelectBlock(graphics->selectBlock, list_, buffer, false, false);
        } else {
            EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, list_, buffer, false);
        }
    }
    // prepared_ is still the mode being left. The cap matters for large counts: 5632 entries
    // become 352, while 256 stays 256.
    if (prepared_ == M::ThreeD || (graphics != nullptr && graphics->privateRangeAddress != 0)) {
        EmitEntryAllocation(std::min(FirstStageEntryCount(list_.GetAdapter()), kMaxFirstStageEntries), buffer);
    }
}

// Compute after compute or metacommand work: the compute pipeline again, and a bound compute state's
// front-end state (always into the compute buffer).
void PipelineModeTracker::RefreshCompute(CommandBuffer& buffer)
{
    PipelineState* compute = list_.Binding().compute;
    if (compute == nullptr) {
        EmitBuiltPipelineSelect(HardwarePipeline::Compute, list_, buffer, false);
        list_.State().frontEndStateInvalid = 0;
        return;
    }
    EmitPipelineSelectBlock(compute->selectBlock, list_, buffer, false, false);
    EmitComputeFrontEndState(compute->dispatchState, list_, list_.ModeBuffer(M::Compute));
    list_.State().computeRootArgumentsDirty = 1;
}

}  // namespace VANTO
