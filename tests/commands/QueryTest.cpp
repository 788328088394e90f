// BeginQuery, EndQuery and SetPredication through the command-list table: the snapshot packets the GPU
// runs into the query heap, the predicate registers, and the refused arguments that write nothing.
#include "QueryFixture.h"

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

using Words = std::vector<std::uint32_t>;

// The tests record snapshots through Begin and End, or predication through table slot 23, and then
// check the packets that Work decodes from the closed list. A begin snapshot goes to the start of
// the query's slot and an end snapshot to its second half, which is the layout the resolve later
// subtracts. Refused calls must show up in ListReports and leave no packets and no count behind.
class Queries : public test::QueryFixture {};

TEST_F(Queries, OcclusionAndTimestampSnapshotsAreFlushesThatWriteToTheQuerysSlot)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& occlusion = Heap(0, 4);
    HeapHandle& timestamps = Heap(1, 4);
    // The end value lies 8 bytes into a 16-byte slot, so query 2 is written at 16 * 2 + 8 = 40.
    // The begin of query 1 goes to 16, and timestamp 3, with 8 bytes per query, to 24.
    End(occlusion, 0, 2);
    Begin(occlusion, 1, 1);
    End(timestamps, 2, 3);
    const auto work = Work(list);
    ASSERT_GE(work.size(), 3u);
    EXPECT_EQ(work[0]->dwords[1], 0x0000A000u);
    EXPECT_EQ(Address(*work[0], 2), occlusion.Base() + 40);
    EXPECT_EQ(Address(*work[1], 2), occlusion.Base() + 16);
    EXPECT_EQ(work[2]->dwords[1], 0x0000C000u);
    EXPECT_EQ(Address(*work[2], 2), timestamps.Base() + 24);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Queries, TheStallSettingMakesTheSnapshotFlushesWait)
{
    // The setting adds 0x00100000 to both flag words and changes nothing else in them: 0xA000
    // becomes 0x0010A000 and 0xC000 becomes 0x0010C000.
    SetSetting(3, 16);
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& occlusion = Heap(0, 1);
    HeapHandle& timestamps = Heap(1, 1);
    End(occlusion, 0, 0);
    End(timestamps, 2, 0);
    const auto work = Work(list);
    ASSERT_GE(work.size(), 2u);
    EXPECT_EQ(work[0]->dwords[1], 0x0010A000u);
    EXPECT_EQ(work[1]->dwords[1], 0x0010C000u);
}

TEST_F(Queries, StatisticsSnapshotsStoreEachCounterPairAfterAFullFlush)
{
    SetSetting(45, 21);
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& statistics = Heap(2, 2);
    HeapHandle& streams = Heap(3, 2);
    End(statistics, 3, 1);
    Begin(streams, 5, 1);
    const auto work = Work(list);
    // Query 1 starts 192 bytes into the heap, and its end snapshot is the second 96 bytes of the
    // slot.
    const std::uint64_t at = statistics.Base() + 192 + 96;
    // A flush, 11 counters of two stores each, two more stores with a load for each, then the
    // second query's flush and its four stores.
    ASSERT_EQ(work.size(), 1u + 22 + 4 + 1 + 4);
    EXPECT_EQ(work[0]->dwords[1], 0x00101021u);
    // The order is that of the counters in memory, not of the register numbers. Register 0x2348 at
    // index 7, for example, is stored by packets 15 and 16 at `at` + 56 and + 60.
    const Words registers = {0x2310, 0x2318, 0x2320, 0x2328, 0x2330, 0x2338, 0x2340, 0x2348, 0x2300, 0x2308, 0x2290};
    for (unsigned i = 0; i < 11; ++i) {
        EXPECT_EQ(work[1 + 2 * i]->dwords[1], registers[i]) << i;
        EXPECT_EQ(Address(*work[1 + 2 * i], 2), at + 8 * i) << i;
        EXPECT_EQ(work[2 + 2 * i]->dwords[1], registers[i] + 4) << i;
        EXPECT_EQ(Address(*work[2 + 2 * i], 2), at + 8 * i + 4) << i;
    }
    // The pixel-shader count again, each store guarded by a load of 0x2650 from its address.
    EXPECT_EQ(work[23]->dwords, (Words{0x12000002, 0x2348, static_cast<std::uint32_t>(at + 88),
                                       static_cast<std::uint32_t>((at + 88) >> 32)}));
    // The repeated count lands at 8 * 11 = 88, directly behind the eleven counters, and fills the
    // snapshot up to its 96 bytes.
    EXPECT_EQ(work[24]->Name(), "RegisterLoad");
    EXPECT_EQ(work[24]->dwords[1], 0x2650u);
    EXPECT_EQ(Address(*work[24], 2), at + 88);
    EXPECT_EQ(work[25]->dwords[1], 0x234Cu);
    // Stream 1's counters into query 1's begin snapshot.
    EXPECT_EQ(work[27]->dwords[1], 0x00101021u);
    const Words stream = {0x5208, 0x520C, 0x5248, 0x524C};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(work[28 + i]->dwords[1], stream[i]) << i;
        // Query 1 starts at 32 * 1 and its begin half holds two 64-bit counters, written as dwords
        // at 32, 36, 40 and 44.
        EXPECT_EQ(Address(*work[28 + i], 2), streams.Base() + 32 + 4 * i) << i;
    }
}

TEST_F(Queries, TheSecondStatisticsFormStoresFourteenCountersTheLastThreeFromRegisterZero)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& statistics = Heap(2, 1);
    Begin(statistics, 10, 0);
    const auto work = Work(list);
    ASSERT_EQ(work.size(), 1u + 28 + 2);
    // Register 0 stands in for these three counters, yet they keep their places in memory. Counter
    // 11 is stored by packets 23 and 24 at base + 88.
    for (unsigned i = 11; i < 14; ++i) {
        EXPECT_EQ(work[1 + 2 * i]->dwords[1], 0u) << i;
        EXPECT_EQ(Address(*work[1 + 2 * i], 2), statistics.Base() + 8 * i) << i;
    }
    // Here the repeated pair follows fourteen counters, at 8 * 14 = 112, which brings the snapshot
    // to 120 bytes.
    EXPECT_EQ(Address(*work[29], 2), statistics.Base() + 112);
    EXPECT_EQ(Address(*work[30], 2), statistics.Base() + 116);
}

TEST_F(Queries, RefusedQueriesAreReportedAndWriteNothing)
{
    struct Case {
        const char* what;
        bool end;
        std::uint32_t type, index;
    };
    const Case cases[] = {{"BeginQuery of a timestamp", false, 2, 0},
                          {"type 9", true, 9, 0},
                          {"type 11", true, 11, 0},
                          {"an index equal to the count", true, 0, 4}};
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& heap = Heap(0, 4);
    for (const Case& c : cases) {
        core.ClearCalls();
        c.end ? End(heap, c.type, c.index) : Begin(heap, c.type, c.index);
        EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}})) << c.what;
    }
    core.ClearCalls();
    Slot<sh::Query>(direct, 21)(Handle(0), {nullptr}, 0, 0);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}})) << "a null heap";
    End(heap, 8, 0);   // video statistics: accepted, nothing written
    // Every call of the test used this one list, so an empty result covers the refused cases as
    // well as the accepted one.
    EXPECT_TRUE(Work(list).empty());
}

// The list's count of query operations: EndQuery and ResolveQueryData advance it, as the metrics
// library's calls do; BeginQuery and refused calls do not.
TEST_F(Queries, EndQueryAndResolveQueryDataCountAsQueryOperations)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& heap = Heap(0, 4);
    TestResource& results = MakeResource(platform::runtime::BufferResource(4096));
    const auto resolve = [&](std::uint32_t count) {
        Slot<sh::ResolveQueryData>(direct, 22)(Handle(0), heap.Handle(), 0, 0, count, results.Handle(), 0);
    };
    Begin(heap, 0, 0);
    EXPECT_EQ(list.State().queryOperations, 0u);
    End(heap, 0, 0);
    // Index 4 is outside the heap of 4, as is the run of 5 queries below. These two refusals are
    // the two reports expected at the end.
    End(heap, 0, 4);
    EXPECT_EQ(list.State().queryOperations, 1u);
    resolve(2);
    resolve(5);
    EXPECT_EQ(list.State().queryOperations, 2u);
    EXPECT_EQ(ListReports().size(), 2u);
}

TEST_F(Queries, PredicationComparesTheBuffersValueOrTurnsOff)
{
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    const auto set = Slot<sh::SetPredication>(direct, 23);
    set(Handle(0), buffer.Handle(), 16, 1);
    EXPECT_EQ(list.State().predicationActive, 1);
    set(Handle(0), buffer.Handle(), 32, 0);
    set(Handle(0), {nullptr}, 0, 0);
    EXPECT_EQ(list.State().predicationActive, 0);
    const auto work = Work(list);
    const std::uint64_t base = buffer.Object().GpuAddress();
    // Six packets for each of the two comparisons, then two for turning predication off.
    ASSERT_EQ(work.size(), 14u);
    EXPECT_EQ(work[0]->Name(), "RegisterLoad");
    EXPECT_EQ(work[0]->dwords[1], 0x2400u);
    EXPECT_EQ(Address(*work[0], 2), base + 16);
    EXPECT_EQ(work[1]->dwords[1], 0x2404u);
    EXPECT_EQ(Address(*work[1], 2), base + 20);
    // The buffer's 64-bit value is compared with zero, which is loaded into both halves of the
    // second operand.
    EXPECT_EQ(work[2]->dwords, (Words{0x11000001, 0x2408, 0}));
    EXPECT_EQ(work[3]->dwords, (Words{0x11000001, 0x240C, 0}));
    EXPECT_EQ(work[4]->dwords, (Words{0x06000082}));
    // The outcome is kept in 0x241C as well, so turning predication off has to write 1 to both
    // registers.
    EXPECT_EQ(work[5]->dwords, (Words{0x15000001, 0x2418, 0x241C}));
    EXPECT_EQ(Address(*work[6], 2), base + 32);
    // The requested value selects the predicate packet: 1 gave 0x06000082 above, and 0 gives
    // 0x060000C2.
    EXPECT_EQ(work[10]->dwords, (Words{0x060000C2}));
    EXPECT_EQ(work[12]->dwords, (Words{0x11000001, 0x2418, 1}));
    EXPECT_EQ(work[13]->dwords, (Words{0x11000001, 0x241C, 1}));
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace
