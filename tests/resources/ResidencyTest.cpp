// MakeResident and Evict: pageable objects become their allocations, the layout library hears of
// every batch, and the runtime's core-layer callbacks get at most 16 allocations a call.
#include "ResourceFixture.h"

#include "platform/ddi/ViewArgs.h"
#include "resources/LayoutClient.h"

#include <deque>
#include <memory>

namespace restest {
namespace {

namespace Code = VANTO::LayoutResidencyCode;

// A query heap as residency reads it: its allocation record behind its first 16 bytes.
struct QueryHeapDouble {
    std::uint32_t head[4] = {};
    VANTO::BufferChunk record;
};

class Residency : public ResourceFixture {
protected:
    // The fake layout client goes in after Open, so that every heap the tests make carries a fake
    // layout and its notices are recorded in layouts. The device's paging queue handle is copied
    // for use as a call argument.
    void SetUp() override
    {
        Open();
        UseFakeLayouts();
        pagingQueue = Dev().Memory().callbacks.pagingQueue.handle;
    }
    // The heaps must go before the base teardown takes down the device they were made on. Objects
    // pushed by a test itself, such as descriptor heaps, are not in this list and are destroyed by
    // that test.
    void TearDown() override
    {
        for (auto& heap : heaps) {
            DestroyCommitted(*heap);
        }
        ResourceFixture::TearDown();
    }
    // Each Committed sits behind a unique_ptr, so the heap address stored in objects stays valid
    // while the container grows. Heap i is object i, unless a test pushed something else first.
    void MakeHeaps(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            heaps.push_back(std::make_unique<Committed>());
            MakeCommitted(*heaps.back(), BufferDesc(0x1000), 0x10000);
            objects.push_back({heaps.back()->heap.Address(), ddi::HandleType::Heap});
        }
    }
    // args is cleared on each call, so Pending read afterwards is this call's answer. fence is not
    // cleared: it keeps the value of the previous call until the driver writes it, which lets a
    // test tell a stored zero from no store.
    HRESULT MakeResident()
    {
        args = {};
        args.NumAdapters = 1;
        args.pPagingQueue = &pagingQueue;
        args.NumObjects = static_cast<std::uint32_t>(objects.size());
        args.pObjects = objects.data();
        args.Flags = 1;
        args.pPagingFenceValue = &fence;
        return Call<sh::MakeResident>(62, &args);
    }
    HRESULT Evict()
    {
        const ddi::D3D12DDIARG_EVICT evict{static_cast<std::uint32_t>(objects.size()), objects.data(), 0};
        return Call<sh::Evict>(63, &evict);
    }
    // The position selects the block type to read: MakeResident has its own, and any other
    // position is read as an evict block, so only those two positions are meaningful here.
    std::vector<std::uint32_t> BatchSizes(unsigned position)
    {
        std::vector<std::uint32_t> sizes;
        for (const auto& call : core.Calls(position)) {
            sizes.push_back(position == C::MakeResident ? call.BlockAs<ddi::D3DDDI_MAKERESIDENT>().NumAllocations
                                                        : call.BlockAs<ddi::D3DDDICB_EVICT>().NumAllocations);
        }
        return sizes;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Notices()
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& notice : layouts.notices) {
            out.emplace_back(notice.code, notice.count);
        }
        return out;
    }

    std::deque<std::unique_ptr<Committed>> heaps;
    std::vector<ddi::D3D12DDI_PAGEABLE_OBJECT> objects;
    ddi::D3D12DDIARG_MAKERESIDENT_0001 args{};
    std::uint32_t pagingQueue = 0;
    // The start value is one that no test expects, so it shows whether the driver stored anything.
    std::uint64_t fence = 0xDEAD;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST_F(Residency, FortyHeapsGoInBatchesOfSixteenEachAnnouncedToTheLibrary)
{
    MakeHeaps(40);
    EXPECT_EQ(MakeResident(), S_OK);
    EXPECT_EQ(BatchSizes(C::MakeResident), (std::vector<std::uint32_t>{16, 16, 8}));
    // The opening notice carries the count of the whole call, and each batch notice only its own:
    // 40 objects make 16, 16 and 8.
    EXPECT_EQ(Notices(), (Pairs{{Code::MakeResidentStart, 40},
                                {Code::MakeResidentBatch, 16},
                                {Code::MakeResidentBatch, 16},
                                {Code::MakeResidentBatch, 8}}));
    EXPECT_EQ(layouts.notices.front().objects, nullptr);
    EXPECT_EQ(layouts.notices.front().pagingQueue, pagingQueue);
    // Each batch names its heaps' allocations and layout objects, in order.
    const auto first = core.Calls(C::MakeResident).front();
    EXPECT_EQ(first.args.at(1), pagingQueue) << "the paging queue goes beside the block";
    const auto block = first.BlockAs<ddi::D3DDDI_MAKERESIDENT>();
    EXPECT_EQ(block.hPagingQueue, 0u);
    EXPECT_EQ(block.Flags, 1u);
    EXPECT_EQ(block.PriorityList, nullptr);
    // Notice 0 is the opening one without objects, so index 1 is the first batch, and its entry 15
    // is the last heap of that batch.
    EXPECT_EQ(layouts.noticeObjects[1].at(15), heaps[15]->Heap().Layout());
    EXPECT_EQ(fence, 0u) << "nothing to wait for";
    EXPECT_EQ(args.Pending, 0u);
    for (auto& heap : heaps) {
        EXPECT_TRUE(kmd.Allocation(heap->Heap().Allocation().allocation)->resident);
    }
}

// Each batch answers in turn: E_PENDING with a fence value, or done at once.
void AnswerBatches(platform::runtime::CoreLayerCallbackTable& core, std::vector<std::pair<HRESULT, std::uint64_t>> answers)
{
    // The counter lives on the heap because the handler outlives this function, and its copies
    // must share one position. There must be an answer for every batch, as at() throws when they
    // run out.
    auto next = std::make_shared<std::size_t>(0);
    core.SetHandler(C::MakeResident, [answers, next](const platform::runtime::CallbackCall& call) {
        const auto& [hr, value] = answers.at((*next)++);
        // The value is written into the caller's own block, which is where the driver reads the
        // fence back from.
        call.Block<ddi::D3DDDI_MAKERESIDENT>()->PagingFenceValue = value;
        return hr;
    });
}

TEST_F(Residency, ABatchDoneAtOnceLeavesAnEarlierBatchsPendingFenceAndTheCallPends)
{
    // 20 heaps make two batches, of 16 and 4, one for each answer.
    MakeHeaps(20);
    AnswerBatches(core, {{E_PENDING, 41}, {S_OK, 99}});
    EXPECT_EQ(MakeResident(), E_PENDING);
    EXPECT_EQ(args.Pending, 1u);
    // The 99 comes from a batch that was already done, so it must not replace 41, the value there
    // is still something to wait for.
    EXPECT_EQ(fence, 41u);

    // Every pending batch stores its own value; the paging fence only grows, so the last covers all.
    AnswerBatches(core, {{E_PENDING, 41}, {E_PENDING, 42}});
    EXPECT_EQ(MakeResident(), E_PENDING);
    EXPECT_EQ(fence, 42u);
}

TEST_F(Residency, ASingleBatchStoresItsFenceOrZero)
{
    MakeHeaps(3);
    args.Pending = 0;
    kmd.SetResidencyPending(true);
    EXPECT_EQ(MakeResident(), E_PENDING);
    EXPECT_EQ(args.Pending, 1u);
    // Neither the start value nor zero, so the pending batch really stored a fence. The next call,
    // done at once, has to overwrite it with zero.
    EXPECT_NE(fence, 0xDEADu);
    EXPECT_NE(fence, 0u);
    kmd.SetResidencyPending(false);
    EXPECT_EQ(MakeResident(), S_OK);
    EXPECT_EQ(fence, 0u);
    EXPECT_EQ(args.Pending, 0u);
}

TEST_F(Residency, ObjectsWithoutAllocationsAreSkippedAndNeverFlushedAsEmptyBatches)
{
    // Descriptor heaps in host memory: one that is not shader visible, and a render-target heap.
    HandleMemory hostViews, targets;
    const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP hostDesc{0, 8, 1, 0}, targetDesc{2, 8, 3, 0};
    ASSERT_EQ(Call<sh::CreateDescriptorHeap>(43, &hostDesc, ddi::D3D12DDI_HDESCRIPTORHEAP{hostViews.Address()}), S_OK);
    ASSERT_EQ(Call<sh::CreateDescriptorHeap>(43, &targetDesc, ddi::D3D12DDI_HDESCRIPTORHEAP{targets.Address()}), S_OK);
    // 20 objects are more than a batch holds, yet nothing is flushed: batches fill by allocations
    // found, not by objects visited. Only the opening notice goes out, and it counts all 20
    // objects.
    for (int i = 0; i < 10; ++i) {
        objects.push_back({hostViews.Address(), ddi::HandleType::DescriptorHeap});
        objects.push_back({targets.Address(), ddi::HandleType::DescriptorHeap});
    }
    EXPECT_EQ(MakeResident(), S_OK);
    EXPECT_EQ(core.CallCount(C::MakeResident), 0u);
    EXPECT_EQ(Notices(), (Pairs{{Code::MakeResidentStart, 20}}));
    Call<sh::DestroyDescriptorHeap>(44, ddi::D3D12DDI_HDESCRIPTORHEAP{hostViews.Address()});
    Call<sh::DestroyDescriptorHeap>(44, ddi::D3D12DDI_HDESCRIPTORHEAP{targets.Address()});
}

TEST_F(Residency, QueryHeapsAreReadThroughTheirRecord)
{
    MakeHeaps(1);
    QueryHeapDouble queryHeap;
    // The double borrows the allocation and layout of heap 0, which is in the list already. The
    // batch still has two entries, so the same allocation listed twice is not merged.
    queryHeap.record.allocation = heaps[0]->Heap().Allocation().allocation;
    queryHeap.record.layout = heaps[0]->Heap().Layout();
    // The handle's memory is not the query heap itself: its first pointer leads there, and the
    // record is found behind that.
    void* queryMemory[3] = {&queryHeap, nullptr, nullptr};
    objects.push_back({queryMemory, ddi::HandleType::QueryHeap});
    EXPECT_EQ(MakeResident(), S_OK);
    ASSERT_EQ(BatchSizes(C::MakeResident), std::vector<std::uint32_t>{2});
    EXPECT_EQ(layouts.noticeObjects.back().at(1), heaps[0]->Heap().Layout());
}

TEST_F(Residency, TheSixteenthAllocationFlushesAtOnceAndABadEntryStopsTheRest)
{
    MakeHeaps(16);
    // Entry 17 is bad, and is reached only after the sixteenth allocation has filled a batch. That
    // batch has gone out by then, so the call fails although 16 heaps were made resident.
    objects.push_back({nullptr, ddi::HandleType::Heap});
    EXPECT_EQ(MakeResident(), E_INVALIDARG);
    EXPECT_EQ(BatchSizes(C::MakeResident), std::vector<std::uint32_t>{16}) << "flushed batches stay flushed";
    // The address is valid this time and only the type is unknown, which is enough for a refusal.
    objects.back() = {heaps[0]->heap.Address(), 26};
    EXPECT_EQ(MakeResident(), E_INVALIDARG) << "an unknown handle type";
    // Dropping the bad entry leaves exactly one full batch, so the error returned next can only be
    // the callback's own.
    objects.resize(16);
    core.AnswerOnce(C::MakeResident, E_OUTOFMEMORY);
    EXPECT_EQ(MakeResident(), E_OUTOFMEMORY);
}

TEST_F(Residency, NothingToDoCallsNobody)
{
    // An empty list does not even send the opening notice, unlike a list whose objects merely have
    // no allocations.
    EXPECT_EQ(MakeResident(), S_OK);
    EXPECT_EQ(Evict(), S_OK);
    EXPECT_TRUE(core.Calls().empty());
    EXPECT_TRUE(layouts.notices.empty());
}

TEST_F(Residency, EvictSettlesTheTranslationTablesBeforeEveryBatch)
{
    auto& manager = TranslationTablesOf(Dev());
    MakeHeaps(17);
    ASSERT_EQ(MakeResident(), S_OK);
    // Clears what MakeResident announced, so that the comparison below sees the evict notices
    // alone.
    layouts.notices.clear();
    EXPECT_EQ(Evict(), S_OK);
    // One settle for each of the two batches, 16 and 1. The MakeResident call before adds none.
    EXPECT_EQ(manager.Settles(), 2);
    EXPECT_EQ(BatchSizes(C::Evict), (std::vector<std::uint32_t>{16, 1}));
    EXPECT_EQ(Notices(), (Pairs{{Code::EvictStart, 17}, {Code::EvictBatch, 16}, {Code::EvictBatch, 1}}));
    EXPECT_EQ(layouts.notices.front().pagingQueue, 0u);
    EXPECT_FALSE(kmd.Allocation(heaps[0]->Heap().Allocation().allocation)->resident);
    // One answer for each batch: when both are pending, so is the call.
    core.AnswerOnce(C::Evict, E_PENDING);
    core.AnswerOnce(C::Evict, E_PENDING);
    EXPECT_EQ(Evict(), E_PENDING);
    core.AnswerOnce(C::Evict, E_FAIL);
    EXPECT_EQ(Evict(), E_FAIL);
}

// S_FALSE is an answer the driver gives in none of the other tests, so getting it back shows that
// the result came from the video function.
HRESULT g_videoResident = VANTO::S_FALSE;
HRESULT VANTO_STDCALL VideoMakeResident(ddi::D3D12DDI_HDEVICE, void*) { return g_videoResident; }

TEST_F(Residency, VideoObjectsAreTheVideoDllsToMakeResident)
{
    // The video table uses the same position for this entry as the driver's own MakeResident, 62.
    Adapter().DdiTables().videoDeviceCore[62] = reinterpret_cast<ddi::DdiFunction>(&VideoMakeResident);
    void* video[3] = {};
    objects.push_back({video, 47});
    EXPECT_EQ(MakeResident(), VANTO::S_FALSE);
    // A video object is handed over whole: it adds no allocation to a batch and causes no notice,
    // not even the opening one.
    EXPECT_EQ(core.CallCount(C::MakeResident), 0u);
    EXPECT_TRUE(layouts.notices.empty());
}

// ---- Offer and reclaim ----

int g_videoOffers = 0;
HRESULT VANTO_STDCALL VideoOffer(ddi::D3D12DDI_HDEVICE, const void*)
{
    ++g_videoOffers;
    return E_FAIL;   // not the driver's answer
}

class OfferReclaim : public Residency {
protected:
    HRESULT Offer(std::uint32_t priority = 2)
    {
        const ddi::D3D12DDIARG_OFFERRESOURCES offer{static_cast<std::uint32_t>(objects.size()), objects.data(), priority};
        return Call<sh::OfferResources>(78, &offer);
    }
    // The structure is rebuilt on each call, and its fence starts at 0xDEAD so that an untouched
    // field can be told from a stored zero. results may be null when the caller does not want the
    // outcomes.
    HRESULT Reclaim(std::uint32_t* results)
    {
        reclaim = {};
        reclaim.pPagingQueue = &pagingQueue;
        reclaim.pObjects = objects.data();
        reclaim.NumObjects = static_cast<std::uint32_t>(objects.size());
        reclaim.pResults = results;
        reclaim.PagingFenceValue = 0xDEAD;
        return Call<sh::ReclaimResources>(79, &reclaim);
    }
    std::uint32_t AllocationOf(std::size_t heap) { return heaps[heap]->Heap().Allocation().allocation; }

    ddi::D3D12DDIARG_RECLAIMRESOURCES reclaim{};
};

TEST_F(OfferReclaim, OffersGoToTheRuntimeSixteenAtATimeAndOnlyRefusalsFail)
{
    Adapter().DdiTables().videoDeviceCore[78] = reinterpret_cast<ddi::DdiFunction>(&VideoOffer);
    MakeHeaps(20);
    EXPECT_EQ(Offer(3), S_OK);
    const auto offers = kmd.Offers();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].allocations.size(), 16u);
    EXPECT_EQ(offers[1].allocations.size(), 4u);
    EXPECT_EQ(offers[1].allocations.back(), AllocationOf(19));
    EXPECT_EQ(offers[0].priority, 3u);
    EXPECT_EQ(core.Calls(C::Offer).front().First(), reinterpret_cast<std::uintptr_t>(Dev().RuntimeDeviceHandle()));
    EXPECT_TRUE(kmd.Allocation(AllocationOf(7))->offered);
    EXPECT_TRUE(layouts.notices.empty()) << "the layout library hears of residency only";
    // The video function was called once for the whole offer, not once per batch, and its E_FAIL
    // did not change the S_OK above.
    EXPECT_EQ(g_videoOffers, 1);

    // 20 allocations make two callback calls, so both are answered as pending. MakeResident would
    // report that to its caller; an offer returns S_OK.
    kmd.QueueOfferAnswer(E_PENDING);
    kmd.QueueOfferAnswer(E_PENDING);
    EXPECT_EQ(Offer(), S_OK) << "an offer still under way counts as made";
    // The first batch succeeds and the second is refused, and one refusal is enough to fail the
    // call.
    kmd.QueueOfferAnswer(S_OK);
    kmd.QueueOfferAnswer(E_OUTOFMEMORY);
    EXPECT_EQ(Offer(), E_OUTOFMEMORY);
    // The count comes from the two successful offers.
    EXPECT_EQ(g_videoOffers, 2) << "a failed offer is not shared";

    EXPECT_EQ(Call<sh::OfferResources>(78, nullptr), E_INVALIDARG);
    // A null array is refused only when the count says there is something in it; with a count of
    // zero it is accepted and the runtime is not called.
    const ddi::D3D12DDIARG_OFFERRESOURCES noArray{2, nullptr, 1}, none{0, nullptr, 1};
    EXPECT_EQ(Call<sh::OfferResources>(78, &noArray), E_INVALIDARG);
    const std::size_t calls = core.CallCount(C::Offer);
    EXPECT_EQ(Call<sh::OfferResources>(78, &none), S_OK);
    EXPECT_EQ(core.CallCount(C::Offer), calls);
}

TEST_F(OfferReclaim, EachReclaimResultLandsAtItsObjectAndAPendingBatchLeavesItsFence)
{
    // Object 0 has no allocation: the allocations' results land one place behind their batch index.
    HandleMemory hostViews;
    const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP hostDesc{0, 8, 1, 0};
    ASSERT_EQ(Call<sh::CreateDescriptorHeap>(43, &hostDesc, ddi::D3D12DDI_HDESCRIPTORHEAP{hostViews.Address()}), S_OK);
    objects.push_back({hostViews.Address(), ddi::HandleType::DescriptorHeap});
    MakeHeaps(20);
    // Everything is offered first, so that the offered mark seen cleared below is the reclaim's
    // doing.
    ASSERT_EQ(Offer(), S_OK);
    // Heap k is object k + 1 here. Heap 5 is entry 5 of the first batch and reports to results[6];
    // heap 17 is entry 1 of the second batch and reports to results[18].
    kmd.SetReclaimResult(AllocationOf(5), 1);
    kmd.SetReclaimResult(AllocationOf(17), 2);
    std::vector<std::uint32_t> results(21, 0xCDCDCDCD);
    EXPECT_EQ(Reclaim(results.data()), S_OK);
    std::vector<std::uint32_t> expected(21, 0);
    // The descriptor heap has no allocation to reclaim, so its place keeps the caller's fill value
    // instead of getting a result.
    expected[0] = 0xCDCDCDCD;
    expected[6] = 1;
    expected[18] = 2;
    EXPECT_EQ(results, expected);
    EXPECT_EQ(reclaim.PagingFenceValue, 0u) << "done at once";
    EXPECT_EQ(reclaim.Pending, 0u);
    const auto reclaims = kmd.Reclaims();
    ASSERT_EQ(reclaims.size(), 2u);
    EXPECT_EQ(reclaims[0].allocations.size(), 16u);
    EXPECT_EQ(reclaims[1].allocations.size(), 4u);
    EXPECT_EQ(reclaims[0].pagingQueue, pagingQueue);
    EXPECT_FALSE(kmd.Allocation(AllocationOf(3))->offered);

    // The first batch is pending and the second done at once; the later one must not clear Pending
    // or the fence.
    kmd.QueueReclaimAnswer(E_PENDING);
    kmd.QueueReclaimAnswer(S_OK);
    EXPECT_EQ(Reclaim(nullptr), S_OK) << "a pending reclaim is the runtime's to wait for";
    EXPECT_EQ(reclaim.Pending, 1u);
    EXPECT_NE(reclaim.PagingFenceValue, 0u);
    EXPECT_NE(reclaim.PagingFenceValue, 0xDEADu);
    EXPECT_EQ(reclaim.PagingFenceValue, *Dev().PagingQueue().fenceCpuAddress) << "its paging fence value";

    // One failing answer for the first batch is enough to fail the call.
    kmd.QueueReclaimAnswer(E_FAIL);
    EXPECT_EQ(Reclaim(results.data()), E_FAIL);
    Call<sh::DestroyDescriptorHeap>(44, ddi::D3D12DDI_HDESCRIPTORHEAP{hostViews.Address()});
}

TEST_F(OfferReclaim, ReclaimArgumentsItMustReadAndCannotAreRefused)
{
    MakeHeaps(1);
    EXPECT_EQ(Call<sh::ReclaimResources>(79, nullptr), E_INVALIDARG);
    // With one object to reclaim, the paging queue and the object array must both be there; each
    // structure leaves out one of them.
    ddi::D3D12DDIARG_RECLAIMRESOURCES noQueue{nullptr, objects.data(), 1, 0, nullptr, 0, 0};
    EXPECT_EQ(Call<sh::ReclaimResources>(79, &noQueue), E_INVALIDARG);
    ddi::D3D12DDIARG_RECLAIMRESOURCES noArray{&pagingQueue, nullptr, 1, 0, nullptr, 0, 0};
    EXPECT_EQ(Call<sh::ReclaimResources>(79, &noArray), E_INVALIDARG);
    // With a count of zero both may be null. The 7 stands in the fence field to show that the call
    // returns without writing it.
    ddi::D3D12DDIARG_RECLAIMRESOURCES none{nullptr, nullptr, 0, 0, nullptr, 7, 0};
    EXPECT_EQ(Call<sh::ReclaimResources>(79, &none), S_OK);
    EXPECT_EQ(none.PagingFenceValue, 7u);
    EXPECT_TRUE(core.Calls(C::Reclaim).empty());
}

}  // namespace
}  // namespace restest
