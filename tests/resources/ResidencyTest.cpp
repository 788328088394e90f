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
    void SetUp() override
    {
        Open();
        UseFakeLayouts();
        pagingQueue = Dev().Memory().callbacks.pagingQueue.handle;
    }
    void TearDown() override
    {
        for (auto& heap : heaps) {
            DestroyCommitted(*heap);
        }
        ResourceFixture::TearDown();
    }
    void MakeHeaps(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            heaps.push_back(std::make_unique<Committed>());
            MakeCommitted(*heaps.back(), BufferDesc(0x1000), 0x10000);
            objects.push_back({heaps.back()->heap.Address(), ddi::HandleType::Heap});
        }
    }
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
    std::uint64_t fence = 0xDEAD;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST_F(Residency, FortyHeapsGoInBatchesOfSixteenEachAnnouncedToTheLibrary)
{
    MakeHeaps(40);
    EXPECT_EQ(MakeResident(), S_OK);
    EXPECT_EQ(BatchSizes(C::MakeResident), (std::vector<std::uint32_t>{16, 16, 8}));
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
    auto next = std::make_shared<std::size_t>(0);
    core.SetHandler(C::MakeResident, [answers, next](const platform::runtime::CallbackCall& call) {
        const auto& [hr, value] = answers.at((*next)++);
        call.Block<ddi::D3DDDI_MAKERESIDENT>()->PagingFenceValue = value;
        return hr;
    });
}

TEST_F(Residency, ABatchDoneAtOnceLeavesAnEarlierBatchsPendingFenceAndTheCallPends)
{
    MakeHeaps(20);
    AnswerBatches(core, {{E_PENDING, 41}, {S_OK, 99}});
    EXPECT_EQ(MakeResident(), E_PENDING);
    EXPECT_EQ(args.Pending, 1u);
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
    queryHeap.record.allocation = heaps[0]->Heap().Allocation().allocation;
    queryHeap.record.layout = heaps[0]->Heap().Layout();
    void* queryMemory[3] = {&queryHeap, nullptr, nullptr};
    objects.push_back({queryMemory, ddi::HandleType::QueryHeap});
    EXPECT_EQ(MakeResident(), S_OK);
    ASSERT_EQ(BatchSizes(C::MakeResident), std::vector<std::uint32_t>{2});
    EXPECT_EQ(layouts.noticeObjects.back().at(1), heaps[0]->Heap().Layout());
}

TEST_F(Residency, TheSixteenthAllocationFlushesAtOnceAndABadEntryStopsTheRest)
{
    MakeHeaps(16);
    objects.push_back({nullptr, ddi::HandleType::Heap});
    EXPECT_EQ(MakeResident(), E_INVALIDARG);
    EXPECT_EQ(BatchSizes(C::MakeResident), std::vector<std::uint32_t>{16}) << "flushed batches stay flushed";
    objects.back() = {heaps[0]->heap.Address(), 26};
    EXPECT_EQ(MakeResident(), E_INVALIDARG) << "an unknown handle type";
    objects.resize(16);
    core.AnswerOnce(C::MakeResident, E_OUTOFMEMORY);
    EXPECT_EQ(MakeResident(), E_OUTOFMEMORY);
}

TEST_F(Residency, NothingToDoCallsNobody)
{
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
    layouts.notices.clear();
    EXPECT_EQ(Evict(), S_OK);
    EXPECT_EQ(manager.Settles(), 2);
    EXPECT_EQ(BatchSizes(C::Evict), (std::vector<std::uint32_t>{16, 1}));
    EXPECT_EQ(Notices(), (Pairs{{Code::EvictStart, 17}, {Code::EvictBatch, 16}, {Code::EvictBatch, 1}}));
    EXPECT_EQ(layouts.notices.front().pagingQueue, 0u);
    EXPECT_FALSE(kmd.Allocation(heaps[0]->Heap().Allocation().allocation)->resident);
    core.AnswerOnce(C::Evict, E_PENDING);
    core.AnswerOnce(C::Evict, E_PENDING);
    EXPECT_EQ(Evict(), E_PENDING);
    core.AnswerOnce(C::Evict, E_FAIL);
    EXPECT_EQ(Evict(), E_FAIL);
}

HRESULT g_videoResident = VANTO::S_FALSE;
HRESULT VANTO_STDCALL VideoMakeResident(ddi::D3D12DDI_HDEVICE, void*) { return g_videoResident; }

TEST_F(Residency, VideoObjectsAreTheVideoDllsToMakeResident)
{
    Adapter().DdiTables().videoDeviceCore[62] = reinterpret_cast<ddi::DdiFunction>(&VideoMakeResident);
    void* video[3] = {};
    objects.push_back({video, 47});
    EXPECT_EQ(MakeResident(), VANTO::S_FALSE);
    EXPECT_EQ(core.CallCount(C::MakeResident), 0u);
    EXPECT_TRUE(layouts.notices.empty());
}

}  // namespace
}  // namespace restest
