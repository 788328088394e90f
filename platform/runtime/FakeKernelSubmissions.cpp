// Submissions to contexts and hardware queues, and the submission tags reported with them. Each batch
// is walked by the command-stream reader as it is submitted (unless a benchmark switched the walk off):
// the walk is kept with the submission, and a batch that cannot be walked, or whose length does not end
// its first run (at a chain or the batch end), is refused with E_INVALIDARG and its reason kept for the
// tests to find.
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"
#include "platform/runtime/CallOrder.h"
#include "platform/runtime/CommandStreamReader.h"
#include "platform/runtime/FakeKernelRecords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <shared_mutex>
#include <utility>

namespace platform::runtime {

using VANTO::E_INVALIDARG;
using VANTO::S_OK;
using fake_kernel::AllLive;
using fake_kernel::CopyOf;

namespace {

// Words of a driver array the tags point at; none for a null pointer.
std::vector<std::uint32_t> WordsAt(const void* data, std::uint32_t count)
{
    const auto* p = static_cast<const std::uint32_t*>(data);
    return p != nullptr ? std::vector<std::uint32_t>(p, p + count) : std::vector<std::uint32_t>{};
}

// Mode 3 lists 16-byte chain entries, mode 1 the 32-bit marker entries.
constexpr std::uint32_t kChainEntryWords = 4;
constexpr std::uint32_t kTrackedMode = 3;
// The writers take 12 bytes for a batch end, so that a link can replace it; a length may cover them.
constexpr std::uint32_t kBatchEndSlot = 12;

SubmissionTags TagsOf(const ddi::D3DDDI_SUBMISSIONTAGS& tags)
{
    SubmissionTags out;
    out.mode = tags.Mode;
    out.value = tags.Value;
    out.tagCount = tags.AllocationCount;
    const std::uint32_t words = tags.Mode == kTrackedMode ? kChainEntryWords * tags.EntryCount : tags.EntryCount;
    out.entries = WordsAt(tags.pEntries, words);
    return out;
}

std::string Hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

// Whether the submitted length ends with the packet that ends the batch's first run.
bool EndsFirstRun(const DecodedStream& walk, std::uint64_t end)
{
    if (walk.firstRunEnd >= walk.packets.size()) {
        return false;
    }
    const DecodedPacket& last = walk.packets[walk.firstRunEnd];
    const std::uint64_t packetEnd = last.address + 4ull * last.dwords.size();
    return end == packetEnd || (last.info->flow == VANTO::PacketFlow::End && end == last.address + kBatchEndSlot);
}

std::mutex& UnclaimedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& Unclaimed()
{
    static std::vector<std::string> errors;
    return errors;
}

}  // namespace

void FakeKernelDriver::SetSubmissionWalk(bool walk) { walkSubmissions_.store(walk); }

std::optional<DecodedStream> FakeKernelDriver::WalkSubmission(std::uint64_t address, std::uint32_t length)
{
    if (!walkSubmissions_.load(std::memory_order_relaxed)) {
        DecodedStream unwalked;
        unwalked.start = address;
        return unwalked;
    }
    std::string error;
    std::optional<DecodedStream> walk;
    try {
        walk = CommandStreamReader(*this).Walk(address);
        if (!EndsFirstRun(*walk, address + length)) {
            const DecodedPacket& last = walk->packets.at(walk->firstRunEnd);
            error = "ends at " + Hex(address + length) + ", but its first run ends with the " +
                    std::string(last.Name()) + " packet at " + Hex(last.address);
            walk.reset();
        }
    } catch (const std::exception& e) {
        error = e.what();
        walk.reset();
    }
    if (!walk) {
        std::lock_guard lock(errorsMutex_);
        submissionErrors_.push_back("submission of " + std::to_string(length) + " bytes at " + Hex(address) +
                                    " refused: " + error);
    }
    return walk;
}

FakeKernelDriver::TargetLog* FakeKernelDriver::LogOf(D3DKMT_HANDLE target) const
{
    auto found = targetLogs_.find(target);
    return found != targetLogs_.end() ? found->second.get() : nullptr;
}

void FakeKernelDriver::NewTargetLog(D3DKMT_HANDLE target) { targetLogs_[target] = std::make_unique<TargetLog>(); }

ddi::HRESULT FakeKernelDriver::SubmitCommand(const ddi::D3DDDICB_SUBMITCOMMAND& args)
{
    auto targetLive = [&] {
        return args.BroadcastContextCount <= ddi::kMaxBroadcastContexts &&
               AllLive(contexts_, args.BroadcastContextCount, args.BroadcastContext);
    };
    {
        std::shared_lock lock(mutex_);
        if (!targetLive() || !ResolveLocked(args.Commands)) {
            return E_INVALIDARG;
        }
    }
    std::optional<DecodedStream> walk = WalkSubmission(args.Commands, args.CommandLength);
    std::shared_lock lock(mutex_);
    TargetLog* log = LogOf(args.BroadcastContext[0]);
    if (!walk || !targetLive() || log == nullptr) {
        return E_INVALIDARG;
    }
    Submission submission{Submission::Target::Context, args.BroadcastContext[0], args.Commands, args.CommandLength,
                          args.Flags, 0, CopyOf(args.pPrivateDriverData, args.PrivateDriverDataSize),
                          TagsOf(args.Tags), std::move(*walk)};
    std::lock_guard target(log->mutex);
    log->submissions.emplace_back(CallOrderKey(), std::move(submission));
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::SubmitToHwQueue(const ddi::D3DDDICB_SUBMITCOMMANDTOHWQUEUE& args)
{
    {
        std::shared_lock lock(mutex_);
        if (hwQueues_.count(args.hHwQueue) == 0 || !ResolveLocked(args.CommandBuffer)) {
            return E_INVALIDARG;
        }
    }
    std::optional<DecodedStream> walk = WalkSubmission(args.CommandBuffer, args.CommandLength);
    std::shared_lock lock(mutex_);
    auto queue = hwQueues_.find(args.hHwQueue);
    TargetLog* log = LogOf(args.hHwQueue);
    if (!walk || queue == hwQueues_.end() || log == nullptr) {
        return E_INVALIDARG;
    }
    {
        std::lock_guard target(log->mutex);
        SubmissionTags tags;
        if (log->reportedTags) {
            if (log->reportedTags->first == args.HwQueueProgressFenceId) {
                tags = std::move(log->reportedTags->second);
            }
            log->reportedTags.reset();
        }
        log->submissions.emplace_back(
            CallOrderKey(),
            Submission{Submission::Target::HwQueue, args.hHwQueue, args.CommandBuffer, args.CommandLength, args.Flags,
                       args.HwQueueProgressFenceId, CopyOf(args.pPrivateDriverData, args.PrivateDriverDataSize),
                       std::move(tags), std::move(*walk)});
    }
    // Done when the GPU completes it: the progress fence reaches the submission's value.
    SignalLocked(queue->second->fence, args.HwQueueProgressFenceId);
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::ReportSubmissionTags(const ddi::D3DDDICB_REPORTSUBMISSIONTAGS& args)
{
    std::shared_lock lock(mutex_);
    TargetLog* log = LogOf(args.hHwQueue);
    if (hwQueues_.count(args.hHwQueue) == 0 || log == nullptr) {
        return E_INVALIDARG;
    }
    SubmissionTags tags;
    tags.mode = args.Mode;
    tags.sequence = args.SequenceNumber;
    tags.tagCount = args.TagCount;
    if (args.Mode == kTrackedMode) {
        tags.entries = WordsAt(args.pEntries, kChainEntryWords * args.EntryCountOrTagBase);
    } else {
        tags.value = args.EntryCountOrTagBase;
        tags.entries = WordsAt(args.pEntries, args.MarkerCount);
    }
    std::lock_guard target(log->mutex);
    log->reportedTags.emplace(args.HwQueueProgressFenceId, std::move(tags));
    return S_OK;
}

std::vector<Submission> FakeKernelDriver::Submissions() const
{
    std::shared_lock lock(mutex_);
    // By order key; submissions made at the same moment go by target, and a target's by its order.
    struct Place {
        std::uint64_t key;
        std::size_t log;
        std::size_t position;
        const Submission* submission;
        bool operator<(const Place& o) const
        {
            return key != o.key ? key < o.key : log != o.log ? log < o.log : position < o.position;
        }
    };
    std::vector<Place> ordered;
    std::vector<std::unique_lock<std::mutex>> held;
    for (const auto& [target, log] : targetLogs_) {
        held.emplace_back(log->mutex);
        for (const auto& [key, submission] : log->submissions) {
            ordered.push_back({key, held.size(), ordered.size(), &submission});
        }
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<Submission> out;
    out.reserve(ordered.size());
    for (const Place& place : ordered) {
        out.push_back(*place.submission);
    }
    return out;
}

void FakeKernelDriver::ForgetSubmissions()
{
    std::unique_lock lock(mutex_);
    for (auto entry = targetLogs_.begin(); entry != targetLogs_.end();) {
        // The logs of contexts and hardware queues that are gone go with what they recorded.
        if (contexts_.count(entry->first) == 0 && hwQueues_.count(entry->first) == 0) {
            entry = targetLogs_.erase(entry);
            continue;
        }
        std::lock_guard held(entry->second->mutex);
        entry->second->submissions.clear();
        ++entry;
    }
}

std::vector<Submission> FakeKernelDriver::SubmissionsTo(D3DKMT_HANDLE target, std::size_t from) const
{
    std::shared_lock lock(mutex_);
    std::vector<Submission> out;
    if (TargetLog* log = LogOf(target)) {
        std::lock_guard held(log->mutex);
        for (std::size_t i = from; i < log->submissions.size(); ++i) {
            out.push_back(log->submissions[i].second);
        }
    }
    return out;
}

std::vector<std::string> FakeKernelDriver::SubmissionErrors() const
{
    std::lock_guard lock(errorsMutex_);
    return submissionErrors_;
}

std::vector<std::string> FakeKernelDriver::TakeSubmissionErrors()
{
    std::lock_guard lock(errorsMutex_);
    return std::exchange(submissionErrors_, {});
}

std::vector<std::string> FakeKernelDriver::UnclaimedSubmissionErrors()
{
    std::lock_guard lock(UnclaimedMutex());
    return Unclaimed();
}

void FakeKernelDriver::KeepUnclaimedErrors() noexcept
{
    if (submissionErrors_.empty()) {
        return;
    }
    try {
        std::lock_guard lock(UnclaimedMutex());
        Unclaimed().insert(Unclaimed().end(), submissionErrors_.begin(), submissionErrors_.end());
    } catch (...) {
        // Out of memory at teardown: the errors were reported through the submissions' results.
    }
}

}  // namespace platform::runtime
