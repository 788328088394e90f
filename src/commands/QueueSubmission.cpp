// Submitting command lists on a queue: the lists are linked where the GPU can run from one into the
// next, and each list's segments are submitted only where a new hardware context must start them;
// such a segment is reached through no link, so that every segment runs exactly once. A list's links
// and batch ends are rewritten only once the GPU is done with its last submission.
#include "commands/QueueSubmission.h"

#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kMetaCommandMode = 4;
constexpr std::uint32_t kComputeMode = 1;
// Mode 3 is no mode of a command list: only the queue's own batches run in it, on the third record.
constexpr std::uint32_t kQueueOnlyMode = 3;

bool VariantOf(std::uint32_t mode, const CommandListRyl9& list)
{
    return (mode == 0 || mode == 1) && list.SubmissionFlags().variantContext != 0;
}

// Only a closed list ends its recording in a batch end that links can rewrite; one still recording (or
// a bundle) is never linked, and is refused when its turn comes.
bool Chainable(const CommandListRyl9& list) { return list.IsClosed() && !list.ModeOrder().empty(); }

}  // namespace

void DdiExecuteCommandLists(CommandQueue& queue, std::uint32_t count, const pd::D3D12DDI_HCOMMANDLIST* lists)
{
    queue.ExecuteCommandLists(count, lists);
}

HRESULT VANTO_STDCALL SetQueueMetricsConfiguration(pd::D3D12DDI_HCOMMANDQUEUE queue, const std::uint32_t* configuration)
{
    if (queue.pDrvPrivate == nullptr || configuration == nullptr || ddi::ObjectInHandle(queue) == nullptr) {
        return E_INVALIDARG;
    }
    CommandQueue& object = *ddi::ObjectInHandle(queue);
    if (object.GetDevice().Metrics().open == 0) {
        return E_ACCESSDENIED;
    }
    object.SetMetricsConfiguration(*configuration);
    return S_OK;
}

const ModeMapEntry& CommandQueue::EntryOfMode(std::uint32_t mode) const
{
    // The map has entries for modes 0 to 3 only.
    if (mode == kMetaCommandMode) {
        mode = kComputeMode;
    }
    RequireArgument(mode < kModeCount);
    return modeMap_[mode];
}

SubmissionPrivateData CommandQueue::ListPrivateData(const CommandListRyl9& list, std::uint32_t mode, bool flagOff) const
{
    SubmissionPrivateData data = SubmissionPrivateData::Make(!flagOff && FlagDefault(mode));
    if (submissionFlagSelector_ == SubmissionPrivateData::kMarkingSelector) {
        data.words[2] |= SubmissionPrivateData::kFlagMarked;
    }
    if (list.SubmissionFlags().chainStart != 0) {
        data.words[0] = SubmissionPrivateData::kChainStartKind;
    }
    return data;
}

void CommandQueue::ExecuteCommandLists(std::uint32_t count, const pd::D3D12DDI_HCOMMANDLIST* handles)
{
    if (count == 0) {
        return;
    }
    RequireArgument(handles != nullptr);
    // The call's lists in the queue's own scratch space, which keeps its room from call to call.
    std::vector<CommandListRyl9*>& lists = chain_.lists;
    lists.clear();
    std::uint64_t dependency = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        CommandListRyl9& list = GetExistingObject(handles[i]);
        dependency = std::max(dependency, list.DependencyStamp());
        lists.push_back(&list);
    }
    ActivateMetricsConfiguration();
    // Whatever can fail is taken before the first submission: once the GPU has work, it is recorded.
    Progress();
    const std::uint32_t first = PrepareListChain(lists);

    InstrumentationBridge& instrumentation = device_->GetAdapter().Instrumentation();
    if (instrumentation.Enabled()) {
        std::vector<std::uint64_t>& identifiers = chain_.identifiers;
        identifiers.clear();
        for (const CommandListRyl9* list : lists) {
            identifiers.push_back(list->ListIdentifier());
        }
        instrumentation.CallExecuteHook(*device_, queueId_, identifiers.data(), count);
    }
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Bundles are replayed on direct lists, never submitted; a list still recording has no end yet.
            RequireArgument(lists[i]->Type() != 1 && lists[i]->IsClosed());
            SubmitCommandList(*lists[i], i == first || chain_.startsSubmission[i] != 0, dependency);
        }
    } catch (...) {
        // What was submitted still runs; the failure is the one to report.
        try {
            MarkSubmitted(lists);
        } catch (...) {
        }
        throw;
    }
    MarkSubmitted(lists);
    if (instrumentation.Enabled()) {
        SignalInstrumentationFence();
    }
}

void CommandQueue::ActivateMetricsConfiguration()
{
    MetricsBridge& bridge = device_->Metrics();
    if (bridge.open == 0 || metricsConfiguration_ == 0) {
        return;
    }
    if (!bridge.handles.Contains(metricsConfiguration_)) {
        metricsConfiguration_ = 0;   // the library let it go
        return;
    }
    std::uint32_t out = 0;
    if (!metrics::LibraryCallSucceeds(bridge.library.Get<metrics::kActivateEntry>(), metricsConfiguration_, &out)) {
        Throw(E_FAIL);
    }
}

void CommandQueue::SignalInstrumentationFence()
{
    InstrumentationBridge& instrumentation = device_->GetAdapter().Instrumentation();
    std::lock_guard lock(instrumentation.Mutex());
    auto found = instrumentation.QueueFences().find(queueId_);
    if (found == instrumentation.QueueFences().end()) {
        return;
    }
    SignalFenceFromGpu(currentRecord_, 0, found->second.handle, found->second.value);
    ++found->second.value;
}

std::uint32_t CommandQueue::PrepareListChain(const std::vector<CommandListRyl9*>& lists)
{
    chain_.Clear();
    const auto count = static_cast<std::uint32_t>(lists.size());
    chain_.startsSubmission.assign(count, 1);
    std::uint32_t first = 0;

    ListChainInfo info;
    const bool tracked = device_->GetAdapter().Switches().submissionTracking;
    if (tracked && count != 0 && !lists[0]->TimingRecords().empty()) {
        std::uint32_t i = 0;
        while (i < count && !Chainable(*lists[i])) {
            ++i;
        }
        info.first = i;
        while (i + 1 < count && Chainable(*lists[i + 1])) {
            ++i;
        }
        info.last = i;
        info.target = lists[0]->TimingRecords().front().chainTarget;
    }

    // A list that comes more than once in the call ends where it is: its one end serves every time it
    // runs, so it cannot lead on to a successor (nor back into the chain). Each list carries the call it
    // was last seen in and where, so one pass finds every repeat.
    chain_.repeated.assign(count, 0);
    const std::uint64_t call = ++executionCalls_;
    for (std::uint32_t i = 0; i < count; ++i) {
        ExecutionStamp& stamp = lists[i]->SubmissionFlags().stamp;
        if (stamp.queue == queueId_ && stamp.call == call) {
            chain_.repeated[stamp.index] = 1;
            chain_.repeated[i] = 1;
        }
        stamp = {queueId_, call, i};
    }

    // Each list's last segment leads into the next list when the GPU runs on into it, else nowhere, so
    // that a link made by an earlier call never leads this one into a list it does not submit.
    chain_.leadsTo.assign(count, nullptr);
    bool firstFound = false;
    std::uint8_t chainStart = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        CommandListRyl9& list = *lists[i];
        if (!Chainable(list)) {
            continue;
        }
        if (!firstFound) {
            firstFound = true;
            first = i;
            PatchListChainBlocks(list, i, info);
        }
        if (i + 1 == count || !Chainable(*lists[i + 1]) || chain_.repeated[i] != 0) {
            continue;
        }
        CommandListRyl9& next = *lists[i + 1];
        chainStart |= list.SubmissionFlags().chainStart | next.SubmissionFlags().chainStart;
        const CommandSegment& head = *next.ModeOrder().front();
        if (RunsOnInto(list.ModeOrder().back()->value, head.value)) {
            chain_.leadsTo[i] = &head;
            chain_.startsSubmission[i + 1] = 0;
        }
        PatchListChainBlocks(next, i + 1, info);
    }

    // Within a list the same rule: a segment that is submitted on its own is reached through no link.
    for (std::uint32_t i = 0; i < count; ++i) {
        CommandListRyl9& list = *lists[i];
        if (!Chainable(list)) {
            continue;
        }
        const auto& segments = list.ModeOrder();
        for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
            const bool runsOn = RunsOnInto(segments[k]->value, segments[k + 1]->value);
            EndSegment(list, *segments[k], runsOn ? segments[k + 1] : nullptr);
        }
        EndSegment(list, *segments.back(), chain_.leadsTo[i]);
    }

    if (chainStart != 0) {
        lists[first]->SubmissionFlags().chainStart = 1;
    }
    for (CommandListRyl9* list : lists) {
        if (list->SubmissionFlags().patchListMarker != 0) {
            chain_.pendingPatches.push_back(list);
        }
    }
    return first;
}

void CommandQueue::EndSegment(CommandListRyl9& list, const CommandSegment& segment, const CommandSegment* next)
{
    if (next != nullptr ? segment.LinksTo(*next) : segment.EndsBatch()) {
        return;
    }
    // The GPU may still be running the list through the bytes about to change.
    list.LastSubmission().WaitUntilDone();
    if (next != nullptr) {
        segment.LinkTo(*next);
    } else {
        segment.RestoreBatchEnd();
    }
}

bool CommandQueue::RunsOnInto(std::uint32_t from, std::uint32_t to) const
{
    if ((from == kQueueOnlyMode) != (to == kQueueOnlyMode)) {
        return false;
    }
    return EntryOfMode(from).group == EntryOfMode(to).group;
}

bool CommandQueue::NeedsOwnSubmission(std::uint32_t mode) const
{
    return currentMode_ == kNone || !RunsOnInto(currentMode_, mode);
}

const std::shared_ptr<QueueProgress>& CommandQueue::Progress()
{
    if (progress_ == nullptr) {
        progress_ = std::make_shared<QueueProgress>(kernel_);
    }
    return progress_;
}

void CommandQueue::MarkSubmitted(const std::vector<CommandListRyl9*>& lists)
{
    if (!submittedInCall_) {
        return;
    }
    submittedInCall_ = false;
    if (!hardwareQueues_) {
        // A context reports no progress of its own: the queue's fence, signalled behind the call on the
        // context that ran its last submission, marks it.
        const std::uint64_t next = submissionFence_.value + 1;
        SignalFenceFromGpu(currentRecord_, lastVariant_, submissionFence_.handle, next);
        submissionFence_.value = next;
        lastSubmission_ = {Progress(), submissionFence_.handle, submissionFence_.cpu, next};
    }
    for (CommandListRyl9* list : lists) {
        list->LastSubmission() = lastSubmission_;
    }
}

void CommandQueue::SwitchContext(std::uint32_t record, std::uint32_t variant)
{
    // A queue that has run nothing yet has no context to hand over from.
    if (currentRecord_ != kNone) {
        const std::uint64_t next = submissionFence_.value + 1;
        SignalFenceFromGpu(currentRecord_, variant, submissionFence_.handle, next);
        submissionFence_.value = next;
    }
    WaitForFenceOnGpu(record, variant, submissionFence_.handle, submissionFence_.value);
}

void CommandQueue::SubmitCommandList(CommandListRyl9& list, bool startsSubmission, std::uint64_t dependency)
{
    std::size_t cursor = 0;   // the list's first timing record
    const DevicePagingQueue& deviceFence = device_->PagingQueue();
    for (const CommandSegment* segment : list.ModeOrder()) {
        const std::uint32_t mode = segment->value;
        const ModeMapEntry& entry = EntryOfMode(mode);
        const std::uint32_t variant = VariantOf(mode, list) ? 1 : 0;
        // Reached through the link from the segment before it.
        if (!startsSubmission && !NeedsOwnSubmission(mode)) {
            continue;
        }
        if (entry.record != currentRecord_) {
            SwitchContext(entry.record, variant);
        }
        if (dependency > CompletedFenceValue(deviceFence.fenceCpuAddress)) {
            WaitForFenceOnGpu(entry.record, variant, deviceFence.fenceObject, dependency);
        }
        SubmitSegment(*segment, list, entry.record, mode, variant, cursor, false);
        currentRecord_ = entry.record;
        currentMode_ = mode;
        startsSubmission = false;
    }
}

void CommandQueue::SubmitSegment(const CommandSegment& segment, CommandListRyl9& list, std::uint32_t record,
                                 std::uint32_t mode, std::uint32_t variant, std::size_t& cursor, bool flagOff)
{
    chain_.pendingPatches.clear();
    const SubmissionPrivateData data = ListPrivateData(list, mode, flagOff);
    if (segment.startNode == nullptr || !segment.startNode->HasMemory()) {
        Throw(E_FAIL);
    }
    const std::uint64_t address = segment.startNode->GpuAddress() + segment.startOffset;
    // The segment's own bytes: from its start, not from the start of its chunk.
    const std::uint32_t length = segment.FirstNodeBytes();
    if (hardwareQueues_) {
        ReportSubmissionTags(list, record, cursor);
        SubmitBatch(record, address, length, variant, data);
        // Done when the record's progress fence reaches the value the submission carried.
        const ContextRecord& target = records_.at(record);
        lastSubmission_ = {Progress(), target.progressFence, target.progressFenceCpu, target.progressValue - 1};
    } else {
        SubmitBatch(record, address, length, variant, data, FillSubmissionTags(list, cursor));
    }
    submittedInCall_ = true;
    lastVariant_ = variant;
}

}  // namespace VANTO
