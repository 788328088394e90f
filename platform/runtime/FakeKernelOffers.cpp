// Offering allocations to the kernel-mode driver and reclaiming them, as the core layer's callbacks
// pass them on: every call is recorded, answered in turn by what a test queued.
#include "platform/runtime/FakeKernelRecords.h"

#include "core/Core.h"

#include <shared_mutex>

namespace platform::runtime {

namespace {

// Each answer serves one call, in the order queued; with none left the call succeeds. The caller
// must hold mutex_, which guards the queues.
ddi::HRESULT TakeAnswer(std::deque<ddi::HRESULT>& answers)
{
    if (answers.empty()) {
        return VANTO::S_OK;
    }
    const ddi::HRESULT answer = answers.front();
    answers.pop_front();
    return answer;
}

// E_PENDING counts as success, so a pending offer or reclaim still changes the allocations'
// offered state at once.
bool Succeeded(ddi::HRESULT hr) { return hr == VANTO::S_OK || hr == VANTO::E_PENDING; }

}  // namespace

ddi::HRESULT FakeKernelDriver::Offer(const ddi::D3DDDICB_OFFERALLOCATIONS& args)
{
    std::lock_guard lock(mutex_);
    // This check comes before the record and the answer, so an invalid call is not recorded and
    // leaves the queued answers for later calls.
    if (!AllocationsKnown(args.NumAllocations, args.AllocationList)) {
        return VANTO::E_INVALIDARG;
    }
    // Recorded before the answer is taken, so an offer that a queued answer refuses still shows in
    // Offers().
    offers_.push_back({{args.AllocationList, args.AllocationList + args.NumAllocations}, args.Priority});
    const ddi::HRESULT answer = TakeAnswer(offerAnswers_);
    if (Succeeded(answer)) {
        for (std::uint32_t i = 0; i < args.NumAllocations; ++i) {
            FindAllocation(args.AllocationList[i])->offered = true;
        }
    }
    return answer;
}

ddi::HRESULT FakeKernelDriver::Reclaim(ddi::D3DDDICB_RECLAIMALLOCATIONS& args, D3DKMT_HANDLE pagingQueue)
{
    std::lock_guard lock(mutex_);
    auto queue = pagingQueues_.find(pagingQueue);
    if (queue == pagingQueues_.end() || !AllocationsKnown(args.NumAllocations, args.AllocationList)) {
        return VANTO::E_INVALIDARG;
    }
    reclaims_.push_back({{args.AllocationList, args.AllocationList + args.NumAllocations}, pagingQueue});
    const ddi::HRESULT answer = TakeAnswer(reclaimAnswers_);
    // A refused reclaim stays in the record, but its allocations keep their offered state and
    // neither pResults nor PagingFenceValue is written.
    if (!Succeeded(answer)) {
        return answer;
    }
    for (std::uint32_t i = 0; i < args.NumAllocations; ++i) {
        FindAllocation(args.AllocationList[i])->offered = false;
        if (args.pResults != nullptr) {
            auto result = reclaimResults_.find(args.AllocationList[i]);
            // Results are found by allocation handle, not by place in the list; a handle with no
            // result set reports 0.
            args.pResults[i] = result != reclaimResults_.end() ? result->second : 0;
        }
    }
    // Only a pending reclaim takes a new fence value from the paging queue; one answered with S_OK
    // reports 0.
    args.PagingFenceValue = answer == VANTO::E_PENDING ? NextPagingFenceValue(*queue->second) : 0;
    NotifyFenceWaiters();
    return answer;
}

void FakeKernelDriver::QueueOfferAnswer(ddi::HRESULT answer)
{
    std::lock_guard lock(mutex_);
    offerAnswers_.push_back(answer);
}

void FakeKernelDriver::QueueReclaimAnswer(ddi::HRESULT answer)
{
    std::lock_guard lock(mutex_);
    reclaimAnswers_.push_back(answer);
}

void FakeKernelDriver::SetReclaimResult(D3DKMT_HANDLE allocation, std::uint32_t result)
{
    std::lock_guard lock(mutex_);
    // Reclaim reads this entry without removing it, so unlike a queued answer it serves repeated
    // reclaims; setting it again replaces it.
    reclaimResults_[allocation] = result;
}

std::vector<OfferCall> FakeKernelDriver::Offers() const
{
    std::shared_lock lock(mutex_);
    return offers_;
}

std::vector<ReclaimCall> FakeKernelDriver::Reclaims() const
{
    std::shared_lock lock(mutex_);
    return reclaims_;
}

}  // namespace platform::runtime
