// ResolveQueryData through the command-list table: the difference, predicate and copy blocks of short
// runs, the compute program of long occlusion and timestamp runs with the counter it saves, and the
// refused resolves that write nothing, all as the command-stream reader decodes them.
#include "QueryFixture.h"

#include "commands/PipelineSelectBlock.h"
#include "pipeline/ComputeCompileBlock.h"
#include "resources/Resource.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace {

using namespace VANTO;
using test::DecodedPacket;
namespace sh = platform::ddi::shape;
namespace ztc = platform::siblings::compiler;

// The tests record a resolve into a command list, then close and decode that list through Work and
// compare its packets with addresses worked out from the heap's base and the destination's GPU
// address. Refusals are read separately through ListReports. The Resolve helper always records
// into list 0, so tests that need another list call table slot 22 themselves. The packet pointers
// that Work returns point into the fixture's one decoded stream, so they must be used before the
// next Work call replaces it.
class QueryResolve : public test::QueryFixture {
protected:
    void SetUp() override
    {
        QueryFixture::SetUp();
        // The 4096 bytes are a limit that the refusal cases count on: four results of 88 bytes
        // from 4096 - 3 * 88 overrun it by exactly one result.
        destination = &MakeResource(platform::runtime::BufferResource(4096));
    }
    void Resolve(HeapHandle& heap, std::uint32_t type, std::uint32_t start, std::uint32_t count,
                 std::uint64_t offset = 0)
    {
        Slot<sh::ResolveQueryData>(direct, 22)(Handle(0), heap.Handle(), type, start, count, destination->Handle(),
                                               offset);
    }
    std::uint64_t Result() const { return destination->Object().GpuAddress(); }

    // Keeps the order of the stream and returns the same pointers, so a found packet can be
    // located in `work` again by comparing pointers. A name that does not occur gives an empty
    // vector.
    static std::vector<const DecodedPacket*> Named(const std::vector<const DecodedPacket*>& work,
                                                   std::string_view name)
    {
        std::vector<const DecodedPacket*> found;
        std::copy_if(work.begin(), work.end(), std::back_inserter(found),
                     [name](const DecodedPacket* p) { return p->Name() == name; });
        return found;
    }
    // The (source, destination) pairs of the register copies.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> Copies(const std::vector<const DecodedPacket*>& work)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> copies;
        for (const DecodedPacket* p : Named(work, "RegisterCopy")) {
            copies.emplace_back(p->dwords[1], p->dwords[2]);
        }
        return copies;
    }

    // The 29 dwords of a difference block, as the reader sees its seven packets from `at`.
    void ExpectDifference(const std::vector<const DecodedPacket*>& work, std::size_t at, std::uint64_t begin,
                          std::uint64_t end, std::uint64_t result)
    {
        // Guards the indexing below. A failed ASSERT returns from this helper only, so the calling
        // test goes on to its next check.
        ASSERT_LE(at + 7, work.size());
        // Each 64-bit snapshot is loaded as two dwords: the begin value into 0x2600 and 0x2604,
        // the end value into 0x2608 and 0x260C. A load takes four dwords, with the register in
        // dword 1 and the address in dwords 2 and 3.
        const std::uint32_t loads[] = {0x2600, 0x2604, 0x2608, 0x260C};
        const std::uint64_t from[] = {begin, begin + 4, end, end + 4};
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(work[at + i]->Name(), "RegisterLoad");
            EXPECT_EQ(work[at + i]->dwords[1], loads[i]);
            EXPECT_EQ(Address(*work[at + i], 2), from[i]);
        }
        // Compared whole, so a change in the order of the operations or operands fails here. The
        // sizes add up to the block's 29 dwords: 4 loads of 4, this packet of 5 and 2 stores of 4.
        EXPECT_EQ(work[at + 4]->dwords, (Words{0x0D000003, 0x08008001, 0x08008400, 0x10100000, 0x18000831}));
        EXPECT_EQ(work[at + 5]->dwords[1], 0x2610u);
        EXPECT_EQ(Address(*work[at + 5], 2), result);
        EXPECT_EQ(work[at + 6]->dwords[1], 0x2614u);
        EXPECT_EQ(Address(*work[at + 6], 2), result + 4);
    }

    // Set anew by SetUp for each test. MakeResource hands out a reference, so this pointer does
    // not own the resource.
    TestResource* destination = nullptr;
};

// Nineteen is the longest occlusion run these tests expect as packets; a run of 20 is expected as
// a compute dispatch below. The start of 3 and the offset of 64 are not zero, so that a resolve
// ignoring either one would fail on its addresses.
TEST_F(QueryResolve, NineteenOcclusionQueriesAreDifferenceBlocksAfterOneFlush)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& heap = Heap(0, 32);
    Resolve(heap, 0, 3, 19, 64);
    const auto work = Work(list);
    ASSERT_EQ(work.size(), 1u + 19 * 7);
    EXPECT_EQ(work[0]->dwords[1], 0x00100080u);
    for (unsigned q = 0; q < 19; ++q) {
        // A slot is 16 bytes, the begin value first and the end value 8 bytes on, while a result
        // takes 8 bytes. For q = 18 the slot is at base + 336 and the result at 64 + 144 = 208.
        const std::uint64_t slot = heap.Base() + 16 * (3 + q);
        ExpectDifference(work, 1 + 7 * q, slot, slot + 8, Result() + 64 + 8 * q);
    }
    EXPECT_TRUE(Named(work, "ComputeWalker").empty());
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(QueryResolve, StatisticsAndStreamOutputResultsAreOneDifferencePerCounter)
{
    struct Case {
        std::uint32_t type;
        unsigned counters;
        std::uint32_t slotBytes, endOffset, resultBytes;
    };
    // In each row resultBytes is 8 times the counter count and endOffset is half of slotBytes. For
    // types 3 and 10 a half is 8 bytes longer than its counters (96 against 88, 120 against 112),
    // so the end snapshot cannot be found from the counter count alone.
    const Case cases[] = {{3, 11, 192, 96, 88}, {10, 14, 240, 120, 112}, {6, 2, 32, 16, 16}};
    for (const Case& c : cases) {
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        // Drops the calls made so far, so that the reports checked at the end of the pass belong
        // to this case.
        core.ClearCalls();
        // The heap type stays 2 for all three rows, even for query type 6, so the expected stride
        // follows the query type of the resolve and not the type of the heap.
        HeapHandle& heap = Heap(2, 4);
        Slot<sh::ResolveQueryData>(direct, 22)(list.Handle(), heap.Handle(), c.type, 1, 2, destination->Handle(), 0);
        const auto work = Work(list);
        ASSERT_EQ(work.size(), 1u + 2 * 7 * c.counters) << c.type;
        EXPECT_EQ(work[0]->dwords[1], 0x00101021u);
        for (unsigned q = 0; q < 2; ++q) {
            const std::uint64_t slot = heap.Base() + c.slotBytes * (1 + q);
            // Counters are the inner loop, so all blocks of one query come before the next
            // query's. For type 3 with q = 1 and i = 2, the block starts at packet 1 + 7 * 13 =
            // 92, subtracts base + 400 from base + 496 and stores at Result() + 104.
            for (unsigned i = 0; i < c.counters; ++i) {
                ExpectDifference(work, 1 + 7 * (q * c.counters + i), slot + 8 * i, slot + c.endOffset + 8 * i,
                                 Result() + c.resultBytes * q + 8 * i);
            }
        }
        EXPECT_TRUE(ListReports().empty()) << c.type;
    }
}

TEST_F(QueryResolve, BinaryOcclusionResultsAreZeroOrOneAndKeepThePredicate)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& heap = Heap(0, 4);
    Resolve(heap, 1, 2, 1);
    const auto work = Work(list);
    // One flush, the save of 0x2418, four loads, the predicate packet, the write of the upper
    // dword, the store of the lower one and the restore.
    ASSERT_EQ(work.size(), 1u + 1 + 4 + 1 + 1 + 1 + 1);
    EXPECT_EQ(work[0]->dwords[1], 0x00101021u);
    // The resolve computes its answer in 0x2418, which SetPredication also uses. Its old value is
    // parked in 0x2618 and copied back as the last packet; without that, predication set by the
    // application would change after the resolve.
    EXPECT_EQ(work[1]->dwords, (Words{0x15000001, 0x2418, 0x2618}));
    const std::uint64_t slot = heap.Base() + 32;
    const std::uint32_t loads[] = {0x2400, 0x2404, 0x2408, 0x240C};
    // Here the end value is loaded first, into 0x2400 and 0x2404, and the begin value second, the
    // reverse of the difference block. Query 2 has its slot at 16 * 2 = 32.
    const std::uint64_t from[] = {slot + 8, slot + 12, slot, slot + 4};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(work[2 + i]->dwords[1], loads[i]);
        EXPECT_EQ(Address(*work[2 + i], 2), from[i]);
    }
    EXPECT_EQ(work[6]->dwords, (Words{0x060000C2}));
    EXPECT_EQ(work[7]->Name(), "MemoryWrite");
    // The register store below fills only the lower 32 bits of the 8-byte result, so the upper
    // half needs a zero of its own; otherwise whatever the buffer held there would remain.
    EXPECT_EQ(Address(*work[7], 1), Result() + 4);
    EXPECT_EQ(work[7]->dwords[3], 0u);
    EXPECT_EQ(work[8]->dwords[1], 0x2418u);
    EXPECT_EQ(Address(*work[8], 2), Result());
    EXPECT_EQ(work[9]->dwords, (Words{0x15000001, 0x2618, 0x2418}));
}

TEST_F(QueryResolve, ShortTimestampRunsAreDwordCopies)
{
    CommandListRyl9& list = Create();   // no mode yet: the copies switch it to 3D
    HeapHandle& heap = Heap(1, 8);
    Resolve(heap, 2, 5, 2, 8);
    // Checked before Work, because closing the list can write pipeline selects of its own.
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    const auto work = Work(list);
    ASSERT_EQ(work.size(), 1u + 4);
    EXPECT_EQ(work[0]->dwords[1], 0x00100080u);
    // A timestamp has a single 8-byte value per query and no begin half, so nothing is subtracted.
    // Query q = 1 is copied from base + 8 * 6 = base + 48 to Result() + 16, in two dword copies.
    for (unsigned q = 0; q < 2; ++q) {
        for (unsigned half = 0; half < 2; ++half) {
            const DecodedPacket& copy = *work[1 + 2 * q + half];
            EXPECT_EQ(copy.Name(), "MemoryCopy");
            EXPECT_EQ(Address(copy, 1), Result() + 8 + 8 * q + 4 * half);
            EXPECT_EQ(Address(copy, 3), heap.Base() + 8 * (5 + q) + 4 * half);
        }
    }
}

// Twenty is one more than the longest packet run above, and 33 is one more than a group of 32
// handles, which tests the rounding up. The first resolve fills bytes 0 to 159 of the buffer, so
// the second one's offset of 512 keeps the results apart.
TEST_F(QueryResolve, LongRunsAreOneComputeDispatchThatKeepsTheInvocationCounter)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& occlusion = Heap(0, 64);
    HeapHandle& timestamps = Heap(1, 64);
    Resolve(occlusion, 0, 0, 20);
    Resolve(timestamps, 2, 4, 33, 512);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);
    const auto work = Work(list);
    EXPECT_TRUE(Named(work, "Math").empty());
    EXPECT_TRUE(Named(work, "MemoryCopy").empty());
    const auto walkers = Named(work, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 2u);
    EXPECT_EQ(walkers[0]->dwords[7], 1u);   // ceil(20 / 32) groups
    EXPECT_EQ(walkers[1]->dwords[7], 2u);   // ceil(33 / 32)
    using Copy = std::pair<std::uint32_t, std::uint32_t>;
    // The register pair 0x2290 and 0x2294 is also among the counters that a statistics query
    // snapshots. Saving it before the dispatch and restoring it after keeps the resolve's own
    // compute work out of the application's counts.
    const std::vector<Copy> saved = {{0x2290, 0x2618}, {0x2294, 0x261C}, {0x2618, 0x2290}, {0x261C, 0x2294}};
    std::vector<Copy> both = saved;
    // The whole sequence is expected twice, since each resolve does its own save and restore even
    // when two follow each other.
    both.insert(both.end(), saved.begin(), saved.end());
    EXPECT_EQ(Copies(work), both);
    // Each dispatch between its saves, with the program's packets before it.
    const auto at = [&work](const DecodedPacket* p) { return std::find(work.begin(), work.end(), p) - work.begin(); };
    const auto copies = Named(work, "RegisterCopy");
    // Copies 0 and 1 are the saves and 2 and 3 the restores of the first dispatch, so these two
    // checks place the walker strictly between them.
    EXPECT_LT(at(copies[1]), at(walkers[0]));
    EXPECT_GT(at(copies[2]), at(walkers[0]));
    // From 3D the resolve selects the compute pipeline before its saves and the 3D one after its restores.
    const auto selectBetween = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return std::any_of(work.begin() + from, work.begin() + to,
                           [](const DecodedPacket* p) { return p->Name() == "PipelineSelect"; });
    };
    EXPECT_TRUE(selectBetween(0, at(copies[0])));
    // Copy 4 is the first save of the second resolve. The range from copy 3 to it therefore covers
    // both the return to 3D and the next change to compute.
    EXPECT_TRUE(selectBetween(at(copies[3]), at(copies[4])));
    EXPECT_FALSE(selectBetween(at(copies[0]), at(copies[3])));
    EXPECT_EQ(Named(work, "InterfaceDescriptorLoad").size(), 2u);
    // The two programs are different kernels: their descriptors lie apart.
    const auto loads = Named(work, "InterfaceDescriptorLoad");
    EXPECT_NE(loads[0]->dwords[3], loads[1]->dwords[3]);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(QueryResolve, InTheComputePipelineTheResolveNeedsNoSelectAndItsWalkerIsTheLast)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Compute);
    HeapHandle& heap = Heap(0, 64);
    Slot<sh::ResolveQueryData>(direct, 22)(list.Handle(), heap.Handle(), 0, 8, 40, destination->Handle(), 128);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(list.State().lastWalker.has_value());
    const std::uint32_t dataLow = list.State().lastWalker->Dwords()[3];
    const auto work = Work(list);
    const auto walkers = Named(work, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 1u);
    // The selects the list writes come only from its close, after the dispatch.
    const auto walker = std::find(work.begin(), work.end(), walkers[0]);
    // The range ends at the walker, so selects written by the close do not count.
    EXPECT_TRUE(std::none_of(work.begin(), walker, [](const DecodedPacket* p) { return p->Name() == "PipelineSelect"; }));
    EXPECT_EQ(walkers[0]->dwords[3], dataLow);
    // 40 queries in groups of 32 need ceil(40 / 32) = 2 groups.
    EXPECT_EQ(walkers[0]->dwords[7], 2u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(QueryResolve, RefusedResolvesAreReportedAndWriteNothing)
{
    struct Case {
        const char* what;
        std::uint32_t type, start, count;
        std::uint64_t offset;
    };
    // The heap holds 4 queries. Start 3 with count 2 would end at 5, and start 5 is refused even
    // though its count is 0. Likewise offset 4097 is refused with nothing to write, so the bounds
    // are checked for empty runs too.
    const Case cases[] = {
        {"type 9", 9, 0, 1, 0},
        {"type 11", 11, 0, 1, 0},
        {"a range past the heap", 0, 3, 2, 0},
        {"a start past the heap", 0, 5, 0, 0},
        {"results past the buffer", 3, 0, 4, 4096 - 3 * 88},
        {"an offset past the buffer", 0, 0, 0, 4097},
    };
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& heap = Heap(0, 4);
    for (const Case& c : cases) {
        core.ClearCalls();
        Resolve(heap, c.type, c.start, c.count, c.offset);
        EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}})) << c.what;
    }
    core.ClearCalls();
    // The null destination comes first, then the null heap; each adds one report, which makes 2
    // the baseline for the checks that follow.
    Slot<sh::ResolveQueryData>(direct, 22)(Handle(0), heap.Handle(), 0, 0, 1, {nullptr}, 0);
    Slot<sh::ResolveQueryData>(direct, 22)(Handle(0), {nullptr}, 0, 0, 1, destination->Handle(), 0);
    EXPECT_EQ(ListReports().size(), 2u);
    // The offset of 5000 lies outside the 4096-byte buffer and still adds no report, so this type
    // returns before the range checks.
    Resolve(heap, 8, 0, 4, 5000);   // video statistics: nothing to resolve, nothing written

    Resolve(heap, 0, 4, 0);   // an empty run at the heap's end is no fault
    EXPECT_EQ(ListReports().size(), 2u);
    // All the calls went into this one list, so a packet left behind by any refused resolve would
    // show up in the count.
    const auto work = Work(list);
    ASSERT_EQ(work.size(), 1u);   // the empty run's flush
    EXPECT_EQ(work[0]->dwords[1], 0x00100080u);
}

TEST_F(QueryResolve, ListsOnTwoThreadsShareOneProgramPreparedOnce)
{
    // Both lists and the heap are made before the threads start, so the fixture's containers are
    // not changed concurrently. The threads share only the resolve itself and the device behind
    // it.
    CommandListRyl9& first = Create();
    CommandListRyl9& second = Create();
    HeapHandle& heap = Heap(0, 64);
    const auto resolve = [&](CommandListRyl9* list) {
        list->SwitchPipelineMode(PipelineMode::Compute);
        Slot<sh::ResolveQueryData>(direct, 22)(list->Handle(), heap.Handle(), 0, 0, 30, destination->Handle(), 0);
    };
    std::thread a(resolve, &first);
    std::thread b(resolve, &second);
    a.join();
    b.join();
    EXPECT_TRUE(ListReports().empty());
    // Each list's one descriptor load (the decoded stream is the fixture's: read it before the next).
    const auto loadOf = [this](CommandListRyl9& list) {
        const auto loads = Named(Work(list), "InterfaceDescriptorLoad");
        EXPECT_EQ(loads.size(), 1u);
        // The 0 for a missing load cannot pass unnoticed: loadA is compared with 0 before the two
        // lists are compared with each other.
        return loads.empty() ? 0u : loads[0]->dwords[3];
    };
    const std::uint32_t loadA = loadOf(first);
    EXPECT_NE(loadA, 0u);
    EXPECT_EQ(loadOf(second), loadA);
    EXPECT_EQ(ztc::State().Calls(25).count, 1u);   // one compile for both
}

TEST_F(QueryResolve, AProgramWithoutAKernelFailsAndCompilesAgainNextTime)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& heap = Heap(0, 32);
    // Bit 25 selects the same compiler entry whose calls the previous test counts with Calls(25).
    ztc::State().knobs.kernellessEntries = 1ull << 25;
    Resolve(heap, 0, 0, 24);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_FAIL}}));
    EXPECT_FALSE(list.State().lastWalker.has_value());
    ztc::State().knobs.kernellessEntries = 0;
    Resolve(heap, 0, 0, 24);
    // Still the single report of the first attempt. The failure is not remembered: once the knob
    // is cleared, the same call on the same list succeeds.
    EXPECT_EQ(ListReports().size(), 1u);
    const auto work = Work(list);
    EXPECT_EQ(Named(work, "ComputeWalker").size(), 1u);
}

}  // namespace

namespace {

// The front-end entry count of an internal program: an adapter that reports no units under the
// unit-scaling bit counts as one unit.
TEST_F(QueryResolve, AnAdapterWithoutUnitsCountsAsOneInTheProgramsEntryCount)
{
    // Must come before the select block is built and the allocation calculated, as both work from
    // this device.
    Adapter().Record().SetU32(test::F::GtConfigWordA, 1u << 31);
    Adapter().Switches().sliceCount = 0;
    PipelineSelectBlock select;
    BuildPipelineSelectBlock(select, HardwarePipeline::Compute, Device());
    CompiledKernelInfo kernel{};
    // The size is given in bytes and counted in units of 32. It is this large to keep the entry
    // count below its upper limit of 128, where a wrong unit count would be hidden.
    kernel.constantDataSize = 6000 * 32;   // c = 6000
    ComputeDispatchPackets packets;
    CalcComputeUrbAllocation(packets, Device(), select.configValue, kernel);
    // t = ((v >> 1) & 127) << 13 x 1 unit; entries = (t / 32 - 64) / c.
    const std::uint32_t t = ((select.configValue >> 1) & 127) << 13;
    // With a field value of 127, t is 1040384, t / 32 is 32512 and (32512 - 64) / 6000 gives 5.
    // Two units would give 10, so the check tells them apart.
    const std::uint32_t entries = std::min(std::max((t / 32 - 64) / 6000, 1u), 128u);
    EXPECT_EQ((packets.frontEndState[3] >> 8) & 0xFF, entries);
    EXPECT_EQ(packets.frontEndState[5], 6000u << 16);
}

}  // namespace
