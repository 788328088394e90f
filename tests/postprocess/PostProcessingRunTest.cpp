// When the passes run: collected from transitions to the present state, run once per resource at close
// (or, with the 9-on-12 layer, at the transition flush), anti-aliasing first; residency of the parts'
// objects before their first use; eviction at destruction; lists of several threads at once.
#include "PassFixture.h"

#include "commands/PendingTransitions.h"
#include "platform/runtime/CommandStreamReader.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace passtest {
namespace {

namespace K = ddi::KernelCallback;
using ObjectList = std::vector<std::pair<void*, std::uint32_t>>;

class PostProcessingRun : public PassFixture {
protected:
    void Collect(ListObjects& list, Committed& target)
    {
        VANTO::CollectForPostProcessing(list.Object(), ddi::D3D12DDI_HRESOURCE{target.resource.Address()});
    }
    // The whole of both passes over a one-slice 64 x 64 target.
    std::vector<std::string> BothPasses(Committed& target)
    {
        VANTO::ResourceInPlaceObjectA& a = *PartAOf(target);
        VANTO::ResourceInPlaceObjectB& b = *PartBOf(target);
        std::vector<std::string> expected = {"root aaRoot", "heaps 1 aaHeap", "table 0 " + Hex(a.SliceGpuStart(0))};
        for (const std::string& line : AntiAliasingSlice(0, 1, 3, 3, 3)) {
            expected.push_back(line);
        }
        for (const std::string& line : {std::string("root shRoot"), std::string("constant 1 3f000000 0"),
                                        std::string("heaps 1 shHeap"), "table 0 " + Hex(b.SliceGpuStart(0))}) {
            expected.push_back(line);
        }
        for (const std::string& line : SharpeningSlice(0, 0, 2, 2)) {
            expected.push_back(line);
        }
        return expected;
    }
    std::vector<ResidencyCall> MadeResident()
    {
        std::vector<ResidencyCall> made;
        for (const ResidencyCall& call : doubles.Residency()) {
            if (!call.evict) {
                made.push_back(call);
            }
        }
        return made;
    }
    std::vector<ResidencyCall> Evicted()
    {
        std::vector<ResidencyCall> evicted;
        for (const ResidencyCall& call : doubles.Residency()) {
            if (call.evict) {
                evicted.push_back(call);
            }
        }
        return evicted;
    }
    static std::vector<std::pair<void*, std::uint32_t>> Objects(const ResidencyCall& call)
    {
        std::vector<std::pair<void*, std::uint32_t>> objects;
        for (const ddi::D3D12DDI_PAGEABLE_OBJECT& o : call.objects) {
            objects.emplace_back(o.hObject, o.HandleType);
        }
        return objects;
    }
};

// Transitioned to the present state twice, a back buffer is processed once, anti-aliasing first, while
// the list still records; the closed list's batch decodes, and a second close records nothing more.
TEST_F(PostProcessingRun, ABackBufferTransitionedTwiceIsProcessedOnceBeforeTheListCloses)
{
    OpenPasses();
    NameDeviceParts();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    NameTarget(target);
    ListObjects list;
    MakeList(list);
    std::atomic<int> callsOnClosedList{0};
    VANTO::CommandListRyl9* recording = &list.Object();
    doubles.onListCall = [&](const ListCall&) {
        if (recording->IsClosed()) {
            ++callsOnClosedList;
        }
    };
    Collect(list, target);
    Collect(list, target);
    EXPECT_EQ(list.Object().PostProcessing().Resources().size(), 1u);
    Close(list);
    doubles.onListCall = nullptr;
    EXPECT_EQ(Trace(list), BothPasses(target));
    EXPECT_EQ(callsOnClosedList.load(), 0);
    EXPECT_TRUE(list.Object().PostProcessing().Resources().empty());
    EXPECT_TRUE(Reported().empty());

    const VANTO::CommandSegment& first = *list.Object().ModeOrder().at(0);
    EXPECT_NO_THROW(platform::runtime::CommandStreamReader(kmd).Read(first.startNode->GpuAddress() + first.startOffset));

    doubles.ClearListCalls();
    const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{{list.recorder.Address()}, {nullptr}, 0, 0, 0};
    ListEntry<sh::ResetCommandList>(1)(list.Handle(), &reset);
    Close(list);
    EXPECT_TRUE(Trace(list).empty());
    DestroyList(list);
    DestroyCommitted(target);
}

// ResourceBarrier hands a target to the passes when it transitions it to the present state, and only
// then: another state or a UAV barrier on it leaves it out.
TEST_F(PostProcessingRun, AResourceBarrierToThePresentStateHandsTheTargetOver)
{
    OpenPasses();
    NameDeviceParts();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    NameTarget(target);
    ListObjects list;
    MakeList(list);
    auto barrier = [&](std::uint32_t type, std::uint32_t before, std::uint32_t after) {
        ddi::D3D12DDI_RESOURCE_BARRIER b{};
        b.Type = type;
        b.Transition.hResource = ddi::D3D12DDI_HRESOURCE{target.resource.Address()};
        b.Transition.Subresource = 0xFFFFFFFF;
        b.Transition.StateBefore = before;
        b.Transition.StateAfter = after;
        ListEntry<sh::ResourceBarrier>(17)(list.Handle(), 1, &b);
    };
    barrier(ddi::BarrierType::Transition, 0, 0x4);
    barrier(ddi::BarrierType::UnorderedAccess, 0, 0);
    EXPECT_TRUE(list.Object().PostProcessing().Resources().empty());
    barrier(ddi::BarrierType::Transition, 0x4, 0);
    EXPECT_EQ(list.Object().PostProcessing().Resources().size(), 1u);
    Close(list);
    EXPECT_EQ(Trace(list), BothPasses(target));
    EXPECT_TRUE(Reported().empty());
    DestroyList(list);
    DestroyCommitted(target);
}

// A transition to the present state reaches the set where the barrier code translates it; with the
// 9-on-12 layer loaded the passes run at that flush of the pending transitions, not at close.
TEST_F(PostProcessingRun, InLayeredModeThePassesRunAtTheTransitionFlush)
{
    OpenPasses({.d3d9On12 = true});
    ASSERT_TRUE(Dev().D3d9On12Loaded());
    NameDeviceParts();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    NameTarget(target);
    ListObjects list;
    MakeList(list);
    VANTO::CommandListRyl9& recording = list.Object();
    VANTO::PendingTransition toPresent;
    toPresent.resource = ddi::D3D12DDI_HRESOURCE{target.resource.Address()};
    toPresent.stateBefore = 0x4;
    toPresent.stateAfter = 0;
    VANTO::PendingTransition toTarget = toPresent;
    toTarget.stateBefore = 0;
    toTarget.stateAfter = 0x4;

    recording.Pending().current.push_back(toTarget);
    VANTO::FlushPendingTransitions(recording);
    EXPECT_TRUE(Trace(list).empty()) << "a transition to another state hands nothing over";
    recording.Pending().current.push_back(toPresent);
    VANTO::FlushPendingTransitions(recording);
    EXPECT_EQ(Trace(list), BothPasses(target));

    doubles.ClearListCalls();
    Collect(list, target);
    Close(list);
    EXPECT_TRUE(Trace(list).empty()) << "close runs nothing in layered mode";
    DestroyList(list);
    DestroyCommitted(target);
}

// Only direct lists that can run compute work carry the passes; a resource without parts is not
// collected.
TEST_F(PostProcessingRun, CopyListsAndResourcesWithoutPartsRunNothing)
{
    OpenPasses();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    Committed plain;
    MakeCommitted(plain, TextureDesc(64, 64, 87));
    ListObjects copy;
    MakeList(copy, 0x4);
    EXPECT_FALSE(copy.Object().PostProcessing().Flag());
    Collect(copy, target);
    Close(copy);
    EXPECT_TRUE(Trace(copy).empty());
    ListObjects direct;
    MakeList(direct);
    EXPECT_TRUE(direct.Object().PostProcessing().Flag());
    VANTO::CollectForPostProcessing(direct.Object(), ddi::D3D12DDI_HRESOURCE{plain.resource.Address()});
    EXPECT_TRUE(direct.Object().PostProcessing().Resources().empty());
    Close(direct);
    EXPECT_TRUE(Trace(direct).empty());
    DestroyList(copy);
    DestroyList(direct);
    DestroyCommitted(plain);
    DestroyCommitted(target);
}

// Before their first use the objects are made resident once: the control buffer per device part; the
// two texture heaps, three buffer heaps and descriptor heap per anti-aliasing part; the intermediate's
// heap and the descriptor heap per sharpening part. The request names the device's paging-queue
// handle; an E_PENDING answer is waited for on the paging fence.
TEST_F(PostProcessingRun, ThePartsObjectsAreMadeResidentOnceBeforeTheirFirstUse)
{
    OpenPasses();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    VANTO::DeviceInPlaceObjectA& device = *PartA();
    VANTO::ResourceInPlaceObjectA& a = *PartAOf(target);
    VANTO::ResourceInPlaceObjectB& b = *PartBOf(target);
    using W = VANTO::ResourceInPlaceObjectA;

    std::vector<ddi::D3DKMT_HANDLE> waitedOn;
    kernel.SetHandler(K::pfnWaitForSynchronizationObjectFromCpuCb, [&](const platform::runtime::CallbackCall& call) {
        const auto* wait = call.Block<ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU>();
        waitedOn.assign(wait->ObjectHandleArray, wait->ObjectHandleArray + wait->ObjectCount);
        return S_OK;
    });
    core.AnswerOnce(C::MakeResident, E_PENDING);
    ListObjects list;
    MakeList(list);
    Collect(list, target);
    Close(list);

    const std::vector<ResidencyCall> made = MadeResident();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(Objects(made[0]), (ObjectList{{device.ControlBufferHeap(), 25}}));
    EXPECT_EQ(Objects(made[1]), (ObjectList{{a.WorkingHeap(W::Edges), 25},
                                          {a.WorkingHeap(W::Heads), 25},
                                          {a.WorkingHeap(W::Candidates), 25},
                                          {a.WorkingHeap(W::Locations), 25},
                                          {a.WorkingHeap(W::Items), 25},
                                          {a.DescriptorHeap(), 24}}));
    EXPECT_EQ(Objects(made[2]), (ObjectList{{b.IntermediateHeap(), 25}, {b.DescriptorHeap(), 24}}));
    EXPECT_EQ(made[0].result, E_PENDING);
    for (const ResidencyCall& call : made) {
        EXPECT_EQ(call.pagingQueueWord, Dev().PagingQueue().handle) << "the paging-queue handle itself";
    }
    for (const auto& call : core.Calls(C::MakeResident)) {
        EXPECT_EQ(call.args.at(1), Dev().PagingQueue().handle);
    }
    ASSERT_EQ(kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb), 1u);
    EXPECT_EQ(waitedOn, std::vector<ddi::D3DKMT_HANDLE>{Dev().PagingQueue().fenceObject});
    EXPECT_TRUE(a.Resident());
    EXPECT_TRUE(b.Resident());

    doubles.ClearListCalls();
    ListObjects again;
    MakeList(again);
    Collect(again, target);
    Close(again);
    EXPECT_TRUE(MadeResident().empty()) << "resident already";
    EXPECT_FALSE(Trace(again).empty());
    DestroyList(list);
    DestroyList(again);

    // The target goes: its parts evict what they made resident, then destroy it.
    const ObjectList sharpening{{b.IntermediateHeap(), 25}, {b.DescriptorHeap(), 24}};
    const std::size_t antiAliasing = Objects(made[1]).size();
    DestroyCommitted(target);
    const std::vector<ResidencyCall> evicted = Evicted();
    ASSERT_EQ(evicted.size(), 2u);
    EXPECT_EQ(evicted[0].objects.size(), antiAliasing);
    EXPECT_EQ(Objects(evicted[1]), sharpening);
}

TEST_F(PostProcessingRun, AResidencyRequestThatFailsIsAskedAgainAtTheNextRun)
{
    OpenPasses({.sharpening = false});
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    core.AnswerOnce(C::MakeResident, E_OUTOFMEMORY);
    for (int run = 0; run < 2; ++run) {
        ListObjects list;
        MakeList(list);
        Collect(list, target);
        Close(list);
        DestroyList(list);
    }
    const std::vector<ResidencyCall> made = MadeResident();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].result, E_OUTOFMEMORY);
    EXPECT_EQ(made[0].objects.size(), 1u) << "the control buffer";
    EXPECT_EQ(made[1].objects.size(), 6u);
    EXPECT_EQ(made[2].objects.size(), 1u) << "the control buffer again";
    EXPECT_EQ(made[2].result, S_OK);
    DestroyCommitted(target);
}

// A part that never ran never made anything resident, and evicts nothing; the device part's control
// buffer is evicted with the device once it was made resident.
TEST_F(PostProcessingRun, OnlyWhatWasMadeResidentIsEvicted)
{
    OpenPasses();
    Committed idle;
    ASSERT_EQ(MakeTarget(idle, 64, 64, 87), S_OK);
    DestroyCommitted(idle);
    EXPECT_TRUE(doubles.Residency().empty());

    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    ListObjects list;
    MakeList(list);
    Collect(list, target);
    Close(list);
    DestroyList(list);
    DestroyCommitted(target);
    void* controlHeap = PartA()->ControlBufferHeap();
    doubles.ClearListCalls();
    runtimeDevice->Destroy();
    const std::vector<ResidencyCall> evicted = Evicted();
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].objects.at(0).hObject, controlHeap);
    EXPECT_EQ(kmd.Live().allocations, 0u);
    runtimeDevice.reset();
}

// Lists of one device closing on several threads at once: each records both passes, and the
// anti-aliasing part's objects are made resident exactly once.
TEST_F(PostProcessingRun, ListsClosingOnSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    OpenPasses();
    NameDeviceParts();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    NameTarget(target);
    std::vector<ListObjects> lists(kThreads);
    for (ListObjects& list : lists) {
        MakeList(list);
        Collect(list, target);
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (ListObjects& list : lists) {
        threads.emplace_back([this, &ready, l = &list] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            Close(*l);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (ListObjects& list : lists) {
        EXPECT_EQ(Trace(list), BothPasses(target));
    }
    int controlRequests = 0;
    int targetRequests = 0;
    int sharpeningRequests = 0;
    for (const ResidencyCall& call : MadeResident()) {
        controlRequests += call.objects.size() == 1;
        targetRequests += call.objects.size() == 6;
        sharpeningRequests += call.objects.size() == 2;
    }
    EXPECT_EQ(controlRequests, 1);
    EXPECT_EQ(targetRequests, 1);
    EXPECT_GE(sharpeningRequests, 1) << "the sharpening part takes no lock: at worst it asks more than once";
    EXPECT_TRUE(Reported().empty());
    for (ListObjects& list : lists) {
        DestroyList(list);
    }
    DestroyCommitted(target);
}

}  // namespace
}  // namespace passtest
