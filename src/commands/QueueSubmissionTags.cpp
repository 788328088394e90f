// The submission tags of lists with timing records: their markers, handed to the kernel with the
// submission that runs them, and with submission tracking on the blocks and tags patched into the lists
// of a chain so that the kernel can tell each list's part of one submission.
#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "commands/KernelCall.h"
#include "commands/PacketAddress.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

constexpr std::uint32_t kTrackedMode = 3;
constexpr std::uint32_t kMarkerMode = 1;
constexpr std::uint32_t kTagRecordBytes = 36;
constexpr std::uint32_t kMiddleTagSpan = 16;

// A null location is skipped, so callers need not check whether a block has a place in the list.
// The byte count is that of all N dwords, taken from the array's type.
template <std::size_t N>
void CopyTo(std::uint32_t* location, const std::array<std::uint32_t, N>& block)
{
    if (location != nullptr) {
        std::memcpy(location, block.data(), sizeof block);
    }
}

// The unnamed array only supplies N, so the cleared range is exactly the one CopyTo fills for the
// same block.
template <std::size_t N>
void ZeroAt(std::uint32_t* location, const std::array<std::uint32_t, N>&)
{
    if (location != nullptr) {
        std::memset(location, 0, N * sizeof(std::uint32_t));
    }
}

// Without tracking a record's tags are walked afresh for every submission that reports them.
void WalkRecordTags(TimingRecord& record, std::uint32_t sequence)
{
    // Without clearing, a list submitted twice would report its tags twice. Refilling also
    // overwrites what pointers from an earlier submission refer to, and may move the storage.
    record.tagLocations.clear();
    record.tagValues.clear();
    record.allocationValues.clear();
    for (const TimingRecord::Tag& tag : record.tags) {
        record.tagLocations.push_back(tag.location);
        record.tagValues.push_back(tag.value);
        record.allocationValues.push_back(tag.allocation);
        // A tag with a null location keeps its place in all three arrays, which stay parallel with
        // one element per tag; only the write into the list is skipped.
        if (tag.location != nullptr) {
            *tag.location = sequence;
        }
    }
}

}  // namespace

// Turns the list's front record into its part of the chain: the first list gets the start and end
// blocks, the last one the closing block, and a list between them only its tags. A chain of one
// list is both first and last and gets everything. The entries and tags collected in chain_ are
// what ReportSubmissionTags and FillSubmissionTags hand over, so the chain's lists have to be
// patched before either runs.
void CommandQueue::PatchListChainBlocks(CommandListRyl9& list, std::uint32_t index, const ListChainInfo& chain)
{
    if (!device_->GetAdapter().Switches().submissionTracking || list.TimingRecords().empty()) {
        return;
    }
    // The closing block is a link, and the tags change with every call: not while the GPU runs them.
    list.LastSubmission().WaitUntilDone();
    TimingRecord& record = list.TimingRecords().front();
    const bool first = index == chain.first;
    const bool last = index == chain.last;
    // The zero dwords of a middle list's blocks run as no-ops.
    if (first) {
        CopyTo(record.startLocation, record.startBlock);
        CopyTo(record.endLocation, record.endBlock);
    } else {
        ZeroAt(record.startLocation, record.startBlock);
        ZeroAt(record.endLocation, record.endBlock);
    }
    if (last) {
        CopyTo(record.closingLocation, record.closingBlock);
        // A list alone in its chain keeps the address its closing block came with. The target is
        // patched after the copy, which would overwrite it.
        if (!first && record.closingLocation != nullptr) {
            SetBatchStartAddress(record.closingLocation, chain.target);
        }
    } else {
        ZeroAt(record.closingLocation, record.closingBlock);
    }
    for (std::size_t i = 0; i < record.tags.size(); ++i) {
        const TimingRecord::Tag& tag = record.tags[i];
        // Unlike in WalkRecordTags, a tag without a location adds nothing to chain_. If it is the
        // first tag, the template is not placed either.
        if (tag.location == nullptr) {
            continue;
        }
        if (i == 0) {
            CopyTo(tag.location, record.tagTemplate);
            if (!first && !last) {
                // This works on the template copied just above, so patching the same list again
                // gives the template's value minus 2 once more, not minus 4.
                tag.location[1] -= 2;
                tag.location[2] = kMiddleTagSpan;
            }
        }
        // Dword 0 is set after the template copy, which covers it as well. The counter stays put
        // here, so lists patched before the next report share one number.
        tag.location[0] = submissionSequence_;
        chain_.allocationValues.push_back(tag.allocation);
        chain_.tagLocations.push_back(tag.location);
        chain_.tagValues.push_back(tag.value);
    }
    // The entry points into the record's own array, which must stay unchanged until the chain has
    // been handed over.
    chain_.entries.push_back({&list, record.tagBase, static_cast<std::uint32_t>(record.entries.size()),
                              record.entries.data()});
}

void CommandQueue::ReportSubmissionTags(CommandListRyl9& list, std::uint32_t recordIndex, std::size_t& cursor)
{
    auto& records = list.TimingRecords();
    if (cursor >= records.size()) {
        return;
    }
    TimingRecord& record = records[cursor];
    const ContextRecord& target = records_.at(recordIndex);
    pd::D3DDDICB_REPORTSUBMISSIONTAGS report{};
    report.hHwQueue = target.hwQueue;
    report.HwQueueProgressFenceId = target.progressValue;
    report.TagRecordSize = kTagRecordBytes;
    if (device_->GetAdapter().Switches().submissionTracking) {
        report.TagCount = static_cast<std::uint32_t>(chain_.tagLocations.size());
        report.pTagLocations = chain_.tagLocations.data();
        report.pTagValues = chain_.tagValues.data();
        report.Mode = kTrackedMode;
        report.SequenceNumber = submissionSequence_;
        report.EntryCountOrTagBase = static_cast<std::uint32_t>(chain_.entries.size());
        report.pEntries = chain_.entries.data();
        CallKernel<K::SubmissionTagReport>(kernel_, report);
        ++submissionSequence_;
    } else {
        // The two modes count differently. With the counter at 7, this branch writes 8 into the
        // tags, reports 8 and leaves the counter at 8; the tracked branch reports the 7 already
        // patched into the lists and then moves to 8.
        const std::uint32_t sequence = submissionSequence_ + 1;
        WalkRecordTags(record, sequence);
        report.TagCount = static_cast<std::uint32_t>(record.tagLocations.size());
        report.pTagLocations = record.tagLocations.data();
        report.pTagValues = record.tagValues.data();
        report.Mode = kMarkerMode;
        report.SequenceNumber = sequence;
        report.EntryCountOrTagBase = record.tagBase;
        report.MarkerCount = static_cast<std::uint32_t>(record.entries.size());
        report.pEntries = record.entries.data();
        CallKernel<K::SubmissionTagReport>(kernel_, report);
        submissionSequence_ = sequence;
    }
    ++cursor;
}

// Returns the tags instead of reporting them. The pointers lead into chain_ or the record, so
// neither may change while the result is in use. Past the last record the result is all zero, and
// neither cursor nor counter moves.
pd::D3DDDI_SUBMISSIONTAGS CommandQueue::FillSubmissionTags(CommandListRyl9& list, std::size_t& cursor)
{
    pd::D3DDDI_SUBMISSIONTAGS tags{};
    auto& records = list.TimingRecords();
    if (cursor >= records.size()) {
        return tags;
    }
    TimingRecord& record = records[cursor];
    if (device_->GetAdapter().Switches().submissionTracking) {
        tags.Mode = kTrackedMode;
        tags.Value = submissionSequence_++;
        tags.EntryCount = static_cast<std::uint32_t>(chain_.entries.size());
        tags.pEntries = chain_.entries.data();
        tags.AllocationCount = static_cast<std::uint32_t>(chain_.allocationValues.size());
        tags.pAllocations = chain_.allocationValues.data();
    } else {
        const std::uint32_t sequence = ++submissionSequence_;
        WalkRecordTags(record, sequence);
        tags.Mode = kMarkerMode;
        tags.Value = record.tagBase;
        tags.EntryCount = static_cast<std::uint32_t>(record.entries.size());
        tags.pEntries = record.entries.data();
        tags.AllocationCount = static_cast<std::uint32_t>(record.allocationValues.size());
        tags.pAllocations = record.allocationValues.data();
    }
    ++cursor;
    return tags;
}

}  // namespace VANTO
