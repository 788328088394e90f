// The submission tags of lists with timing records: their markers go to the kernel with the submission
// that runs them, through the context submission's tag fields or a report before a hardware-queue
// submission; with submission tracking the chain's lists are patched and reported as one.
#include "SubmissionFixture.h"

#include "entry/Adapter.h"

#include <array>

namespace {

using namespace VANTO;
using test::kDirect;
namespace sh = platform::ddi::shape;
namespace K = platform::ddi::KernelCallback;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kTimestamps = 0x1;

class SubmissionTags : public test::SubmissionFixture {
protected:
    CommandListRyl9& Marked(std::uint32_t tag)
    {
        CommandListRyl9& list = Recorded(tag, kTimestamps);
        Slot<sh::SetMarker>(direct, 49)(list.Handle(), 5, 7);
        Slot<sh::SetMarker>(direct, 49)(list.Handle(), 6, 8);
        Close(list);
        return list;
    }
};

TEST_F(SubmissionTags, AContextSubmissionCarriesItsListsMarkers)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Marked(1);
    CommandListRyl9& plain = Closed(2);
    Execute(queue, {&list});
    Execute(queue, {&plain});
    const auto all = Submissions();
    const auto& tags = all[all.size() - 2].tags;
    EXPECT_EQ(tags.mode, 1u);
    EXPECT_EQ(tags.value, 8u);   // the newest marker's high word
    EXPECT_EQ(tags.entries, (Words{5, 6}));
    EXPECT_EQ(all.back().tags.mode, 0u);   // a list without timing records has none
    EXPECT_EQ(queue.object->SubmissionSequence(), 1u);
}

TEST_F(SubmissionTags, AHardwareQueueReportsTheMarkersBeforeTheSubmission)
{
    UseHardwareQueues();
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Marked(1);
    const std::size_t from = kernel.Calls().size();
    Execute(queue, {&list});
    Execute(queue, {&list});
    EXPECT_EQ(KernelCallsFrom(from), (std::vector<unsigned>{K::SubmissionTagReport, K::pfnSubmitCommandToHwQueueCb,
                                                K::SubmissionTagReport, K::pfnSubmitCommandToHwQueueCb}));
    const auto all = Submissions();
    for (unsigned n = 0; n < 2; ++n) {
        const auto& s = all[all.size() - 2 + n];
        EXPECT_EQ(s.tags.mode, 1u);
        EXPECT_EQ(s.tags.sequence, n + 1);
        EXPECT_EQ(s.tags.value, 8u);
        EXPECT_EQ(s.tags.entries, (Words{5, 6}));
    }
    const auto report = kernel.Calls()[from].BlockAs<platform::ddi::D3DDDICB_REPORTSUBMISSIONTAGS>();
    EXPECT_EQ(report.TagRecordSize, 36u);
    EXPECT_EQ(report.HwQueueProgressFenceId, all[all.size() - 2].progressFenceValue);
}

// With tracking on, the blocks of each list go where its place in the chain says and its tags are
// numbered with the queue's sequence; the chain is reported as one.
TEST_F(SubmissionTags, TrackingPatchesTheChainsBlocksByEachListsPlace)
{
    Adapter().Switches().submissionTracking = true;
    UseHardwareQueues();
    Queue& queue = MakeQueue();
    EXPECT_EQ(queue.object->SubmissionSequence(), 1u);
    CommandListRyl9* lists[3] = {&Marked(1), &Marked(2), &Marked(3)};
    struct Places {
        std::array<std::uint32_t, 4> start;
        std::array<std::uint32_t, 4> end;
        std::array<std::uint32_t, 6> closing;
        std::array<std::uint32_t, 4> tag;
    } places[3];
    for (unsigned i = 0; i < 3; ++i) {
        places[i].start.fill(0xEE);
        places[i].end.fill(0xEE);
        places[i].closing.fill(0xEE);
        places[i].tag.fill(0xEE);
        TimingRecord& record = lists[i]->TimingRecords().front();
        record.startBlock = {1, 1, 1, 1};
        record.endBlock = {2, 2, 2, 2};
        record.closingBlock = {3, 3, 3, 3, 3, 3};
        record.tagTemplate = {0, 10, 20, 30};
        record.startLocation = places[i].start.data();
        record.endLocation = places[i].end.data();
        record.closingLocation = places[i].closing.data();
        record.chainTarget = 0x123456789000;
        record.tags = {{places[i].tag.data(), 40 + i, 50 + i}};
    }
    Execute(queue, {lists[0], lists[1], lists[2]});

    using A4 = std::array<std::uint32_t, 4>;
    using A6 = std::array<std::uint32_t, 6>;
    EXPECT_EQ(places[0].start, (A4{1, 1, 1, 1}));
    EXPECT_EQ(places[0].end, (A4{2, 2, 2, 2}));
    EXPECT_EQ(places[0].closing, A6{});
    EXPECT_EQ(places[1].start, A4{});
    EXPECT_EQ(places[1].end, A4{});
    EXPECT_EQ(places[1].closing, A6{});
    EXPECT_EQ(places[2].start, A4{});
    EXPECT_EQ(places[2].closing, (A6{3, 0x56789003, 0x1234, 3, 3, 3}));   // continues at the chain target
    EXPECT_EQ(places[0].tag, (A4{1, 10, 20, 30}));
    EXPECT_EQ(places[1].tag, (A4{1, 8, 16, 30}));   // a middle list's tag spans the no-op blocks
    EXPECT_EQ(places[2].tag, (A4{1, 10, 20, 30}));

    const auto tags = Submissions().back().tags;
    EXPECT_EQ(tags.mode, 3u);
    EXPECT_EQ(tags.sequence, 1u);
    EXPECT_EQ(tags.tagCount, 3u);
    ASSERT_EQ(tags.entries.size(), 12u);   // three chain entries
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(tags.entries[4 * i], std::uint32_t(reinterpret_cast<std::uintptr_t>(lists[i])));
        EXPECT_EQ(tags.entries[4 * i + 1], 8u);
        EXPECT_EQ(tags.entries[4 * i + 2], 2u);
    }
    EXPECT_EQ(queue.object->Chain().tagValues, (Words{40, 41, 42}));
    EXPECT_EQ(queue.object->Chain().allocationValues, (Words{50, 51, 52}));
    EXPECT_EQ(queue.object->SubmissionSequence(), 2u);

    // The only list of a chain keeps all three blocks, without the target.
    for (auto& p : places) {
        p.closing.fill(0xEE);
    }
    Execute(queue, {lists[1]});
    EXPECT_EQ(places[1].start, (A4{1, 1, 1, 1}));
    EXPECT_EQ(places[1].closing, (A6{3, 3, 3, 3, 3, 3}));
    for (CommandListRyl9* list : lists) {
        list->TimingRecords().front() = {};   // the places go with this test
    }
}

}  // namespace
