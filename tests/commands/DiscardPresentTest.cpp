// DiscardResource (slot 9), Present (slot 19 in its three forms) and Blt (slot 18, table type 20 entry
// 1) on direct lists, with the list's blit pairs scripted.
#include "SurfaceOperationsFixture.h"

#include "commands/DiscardPresent.h"
#include "entry/device/Device.h"
#include "platform/ddi/PresentArgs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

using namespace VANTO;
using Words = std::vector<std::uint32_t>;
using Ops = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

// Drives DiscardResource, Present and Blt through the list's table entries and judges them by the
// operations that reached the scripted blit pairs, the packets recorded after the tag, the words
// written to the output record and the errors reported for the list. The fixture's helpers turn
// plain arguments into table calls, and the output buffers are prefilled so that untouched words
// can be told from cleared ones. The last test drops the scripted pairs and follows the blit
// engine's own packets through a queue submission.
constexpr std::uint32_t kCompressed = kAuxRenderTargetCompression | kAuxClearColour;

class DiscardPresent : public test::SurfaceOperations {
protected:
    // A null resource is passed on as a null driver handle instead of being dereferenced, so that
    // the entry's own refusal can be tested.
    void Discard(CommandListRyl9& list, TestResource* r, const pd::D3D12DDI_DISCARD_REGION* region)
    {
        Slot<sh::DiscardResource>(direct, 9)(list.Handle(), r != nullptr ? r->Handle() : pd::D3D12DDI_HRESOURCE{nullptr},
                                             region);
    }
    // With rects at 0 the rectangle pointer is null as well. The array behind it holds a single
    // rectangle, so pass only 0 or 1.
    static pd::D3D12DDI_DISCARD_REGION Region(std::uint32_t first, std::uint32_t count, std::uint32_t rects = 0)
    {
        // Static because the returned region keeps a pointer to it after this function has
        // returned.
        static const std::uint32_t rect[4] = {0, 0, 8, 8};
        return {rects, rects != 0 ? rect : nullptr, first, count};
    }
    // Counts in dwords, so word 65 is bytes 260 to 263. The index is not checked: in the 808-byte
    // record the last valid one is 201.
    static std::uint32_t Word(const void* record, unsigned word)
    {
        std::uint32_t v;
        // Copied rather than read through a cast pointer, since the record is a plain byte array
        // with no alignment promised for 32-bit reads.
        std::memcpy(&v, static_cast<const std::uint8_t*>(record) + 4 * word, 4);
        return v;
    }
    // The output record, prefilled so that what Present clears shows.
    struct Outputs {
        // Two dwords longer than the 800 bytes the newest form clears, so that words 200 and 201
        // show a write past the end.
        std::array<std::uint8_t, 808> record;
        std::uint32_t wait[2] = {0xEEEEEEEE, 0xEEEEEEEE};
        std::uint32_t sync[2] = {0xEEEEEEEE, 0xEEEEEEEE};
        Outputs() { record.fill(0xEE); }
    };
    // Passes every output. Tests that need a null argument call the table slot themselves.
    void Present(CommandListRyl9& list, Queue& queue, const pd::D3D12DDIARG_PRESENT& args, Outputs& out)
    {
        Slot<sh::Present>(direct, 19)(list.Handle(), queue.Handle(), &args, out.record.data(), out.wait, out.sync);
    }
    // The sources array is referred to by pointer and must live until the present has been called.
    static pd::D3D12DDIARG_PRESENT PresentArgs(const pd::D3D12DDI_PRESENT_SURFACE* sources, std::uint32_t count,
                                               TestResource* destination)
    {
        return {sources, count, destination != nullptr ? destination->Handle() : pd::D3D12DDI_HRESOURCE{nullptr}};
    }
    // Word 0 selects the first context; a different value, 2 in these tests, selects the hardware
    // queue. The record is the one current at the time of the call.
    static std::uint32_t Context(Queue& queue, unsigned word)
    {
        const ContextRecord& record = queue.object->Records().at(queue.object->CurrentRecord());
        return word == 0 ? record.contexts[0] : record.hwQueue;
    }
};

// The resource has hierarchical depth and compression, so both kinds of pair could have run. One
// rectangle is enough to stop both, and this is not an error.
TEST_F(DiscardPresent, ADiscardWithRectanglesRecordsNothing)
{
    TestResource& depth = Shaped(DepthTarget(), kAuxHierarchicalDepth | kCompressed);
    CommandListRyl9& list = Recorded(kTag);
    const pd::D3D12DDI_DISCARD_REGION region = Region(0, 1, 1);
    Discard(list, &depth, &region);
    EXPECT_TRUE(pairs->hiz.empty() && pairs->aux.empty());
    EXPECT_TRUE(After(list).empty());
    EXPECT_TRUE(ListReports().empty());
}

// Without a region the resource is handled as a whole: one operation carrying kAll, not one for
// each subresource.
TEST_F(DiscardPresent, ADiscardOfAHierarchicalDepthResourceWithoutARegionAppliesOperation2Once)
{
    TestResource& depth = Shaped(DepthTarget(40, 1, 2, 3), kAuxHierarchicalDepth);
    CommandListRyl9& list = Recorded(kTag);
    Discard(list, &depth, nullptr);
    EXPECT_EQ(HizOps(), (Ops{{2, kAll}}));
    EXPECT_TRUE(pairs->aux.empty());
    EXPECT_EQ(list.FixedFunction().deferredPacketsPending, 0);
    // The next draw reads this mask to see which saved state to reissue. The depth operation
    // leaves just bit 1 set.
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, 0x02u);
}

// Each subresource of the region is resolved with the discard flag (the converted clear colour goes
// along), then word 0 of the clear-colour buffer is cleared and the draw path copies its deferred
// packets again.
TEST_F(DiscardPresent, ADiscardOfACompressedTargetResolvesEachSubresourceAndClearsWord0)
{
    auto desc = RenderTarget();
    desc.mipLevels = 2;
    desc.depthOrArraySize = 2;
    pd::D3D12DDI_CLEAR_VALUES clear{};
    clear.Format = 28;
    clear.Color[0] = 0.25f;
    clear.Color[3] = 1.0f;
    TestResource& target = Shaped(desc, kCompressed, &clear);
    CommandListRyl9& list = Recorded(kTag);
    // Two mips and two slices are numbered mip first, so index 1 is mip 1 of slice 0 and index 2
    // is mip 0 of slice 1. The region crosses from one slice into the next to test that split.
    const pd::D3D12DDI_DISCARD_REGION region = Region(1, 2);
    Discard(list, &target, &region);
    ASSERT_EQ(pairs->aux.size(), 2u);
    const AuxResolveDescription& first = pairs->aux[0].op;
    const AuxResolveDescription& second = pairs->aux[1].op;
    EXPECT_EQ(std::vector<std::uint32_t>({first.hasRange, first.firstMip, first.mipCount, first.firstSlice, first.sliceCount}),
              (Words{1, 1, 1, 0, 1}));
    EXPECT_EQ(std::vector<std::uint32_t>({second.firstMip, second.firstSlice}), (Words{0, 1}));
    EXPECT_EQ(first.fullResolve, 0u);
    EXPECT_EQ(first.storeClearColor, 1u);
    // The colour travels as raw float bits: 0.25f arrives as 0x3E800000.
    EXPECT_EQ(first.clearColor[0], std::bit_cast<std::uint32_t>(0.25f));
    EXPECT_EQ(first.clearColor[3], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(list.FixedFunction().deferredPacketsPending, 1);

    const auto work = After(list);
    // Neither flag: no predicate; the last store clears word 0.
    EXPECT_EQ(std::count_if(work.begin(), work.end(),
                            [](const auto& p) { return p.Name().starts_with("Predicate"); }),
              0);
    // Searched from the end because the claim is about the final store; earlier MemoryWrite
    // packets do not matter.
    auto last = std::find_if(work.rbegin(), work.rend(), [](const auto& p) { return p.Name() == "MemoryWrite"; });
    ASSERT_NE(last, work.rend());
    // Dword 1 holds the low half of the destination address and dword 3 the value stored.
    EXPECT_EQ(last->dwords[1], static_cast<std::uint32_t>(ClearColourBuffer(target)));
    EXPECT_EQ(last->dwords[3], 0u);
}

// A region running past the resource's subresources stops at its last one: taken as given, a huge count
// would record one operation per index for nothing (and not end).
TEST_F(DiscardPresent, ADiscardPastTheResourcesSubresourcesStopsAtItsLast)
{
    TestResource& depth = Shaped(DepthTarget(40, 1, 2), kAuxHierarchicalDepth);
    CommandListRyl9& list = Recorded(kTag);
    // The resource ends at index 1, so of the hundred indices asked for only that one remains.
    const pd::D3D12DDI_DISCARD_REGION past = Region(1, 100);
    Discard(list, &depth, &past);
    EXPECT_EQ(HizOps(), (Ops{{2, 1}}));
    // Added in 32 bits, 5 + 0xFFFFFFFF wraps to 4, so an end worked out that way would be wrong.
    // The start already lies past the last subresource and the operation count stays at 1.
    const pd::D3D12DDI_DISCARD_REGION beyond = Region(5, 0xFFFFFFFF);
    Discard(list, &depth, &beyond);
    EXPECT_EQ(HizOps().size(), 1u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(DiscardPresent, ADiscardWithoutAResourceIsRefused)
{
    CommandListRyl9& list = Create();
    Discard(list, nullptr, nullptr);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}}));
}

// With nothing to resolve, the list does not even enter a pipeline mode; the present shows only in
// the outputs and in the device's counter.
TEST_F(DiscardPresent, PresentOfAnUncompressedSourceWritesNothingAndCountsThePresent)
{
    Queue& queue = MakeQueue();
    TestResource& source = Shaped(RenderTarget(), 0);
    TestResource& destination = Shaped(RenderTarget(), 0);
    const pd::D3D12DDI_PRESENT_SURFACE sources[] = {{source.Handle(), 0}};
    const std::uint32_t presents = Device().PresentCounter().load();
    CommandListRyl9& list = Create();
    Outputs out;
    Present(list, queue, PresentArgs(sources, 1, &destination), out);
    EXPECT_TRUE(ListReports().empty());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    EXPECT_EQ(Device().PresentCounter().load(), presents + 1);
    // An uncompressed source is not named. A resolved one puts its allocation handle here and 1 in
    // word 130, as the next test shows.
    EXPECT_EQ(Word(out.record.data(), 0), 0u);
    EXPECT_EQ(Word(out.record.data(), 65), destination.Object().AllocationHandle());
    // Backs up the check before it: with a zero handle, a word that was merely cleared would pass
    // too.
    EXPECT_NE(destination.Object().AllocationHandle(), 0u);
    EXPECT_EQ(Word(out.record.data(), 130), 0u);
    for (unsigned w = 0; w < 200; ++w) {
        if (w != 65) {
            EXPECT_EQ(Word(out.record.data(), w), 0u) << w;
        }
    }
    EXPECT_EQ(Word(out.record.data(), 200), 0xEEEEEEEEu);   // 800 bytes, no more
    // Both pairs describe the queue's current record: its first context goes out through wait, its
    // hardware queue through sync.
    EXPECT_EQ(out.wait[0], Context(queue, 0));
    EXPECT_EQ(out.wait[1], 0u);
    EXPECT_EQ(out.sync[0], 1u);
    EXPECT_EQ(out.sync[1], Context(queue, 2));
}

// The last source is presented; under the adapter's option a compressed one is resolved first, its
// pending transitions before it.
TEST_F(DiscardPresent, ACompressedSourceIsResolvedFirstUnderTheAdaptersOption)
{
    Queue& queue = MakeQueue();
    TestResource& other = Shaped(RenderTarget(), 0);
    TestResource& source = Shaped(RenderTarget(), kAuxRenderTargetCompression | kAuxSurfaceCompression | kAuxClearColour);
    // The compressed source comes last, so a present that took the first entry would find nothing
    // to resolve.
    const pd::D3D12DDI_PRESENT_SURFACE sources[] = {{other.Handle(), 0}, {source.Handle(), 0}};
    Outputs out;
    // The same sources are presented first with the option off, which shows that compression alone
    // does not cause a resolve.
    CommandListRyl9& plain = Create();
    Present(plain, queue, PresentArgs(sources, 2, nullptr), out);
    EXPECT_TRUE(pairs->aux.empty());
    EXPECT_EQ(Word(out.record.data(), 130), 0u);

    Adapter().Switches().presentCompressed = true;
    CommandListRyl9& list = Recorded(kTag);
    // The transition belongs to the other resource, yet the present has to flush it: the whole
    // pending list goes out before the resolve.
    list.Pending().current.push_back({0, 0, other.Handle(), kAll, 0x4, 0});
    Present(list, queue, PresentArgs(sources, 2, nullptr), out);
    ASSERT_EQ(pairs->aux.size(), 1u);
    EXPECT_EQ(pairs->aux[0].op.address, source.Object().GpuAddress());
    EXPECT_EQ(pairs->aux[0].op.hasRange, 0u);
    EXPECT_EQ(pairs->aux[0].op.fullResolve, 1u);   // partial: flag bit 4
    EXPECT_EQ(pairs->aux[0].op.auxMode, 5u);
    EXPECT_EQ(Word(out.record.data(), 130), 1u);
    EXPECT_EQ(Word(out.record.data(), 0), source.Object().AllocationHandle());
    EXPECT_EQ(Word(out.record.data(), 65), 0u);
    EXPECT_TRUE(list.Pending().Empty());
    // Both flags: the predicate on the combined words.
    const auto work = After(list);
    const auto math = std::find_if(work.begin(), work.end(), [](const auto& p) { return p.Name() == "Math"; });
    const auto tag = std::find_if(work.begin(), work.end(), [](const auto& p) { return p.Name() == "IdentificationNoop"; });
    const auto flush = std::find_if(work.begin(), work.end(), [](const auto& p) { return p.Name() == "Flush"; });
    // Iterators into one vector compare by position, so this reads as packet order: the
    // transition's flush, the arithmetic for the predicate, then the IdentificationNoop.
    EXPECT_TRUE(flush < math && math < tag);
}

// A source count of 0 names no source: the entry before the array is never read.
TEST_F(DiscardPresent, ASourceCountOfZeroReadsNoEntry)
{
    Adapter().Switches().presentCompressed = true;
    Queue& queue = MakeQueue();
    TestResource& compressed = Shaped(RenderTarget(), kCompressed);
    const pd::D3D12DDI_PRESENT_SURFACE sources[] = {{compressed.Handle(), 0}, {compressed.Handle(), 0}};
    Outputs out;
    CommandListRyl9& list = Create();
    // The pointer is moved on by one so that the entry before it exists and is compressed. Reading
    // sources[count - 1] with a count of 0 would land on it and show up as a resolve.
    Present(list, queue, PresentArgs(sources + 1, 0, nullptr), out);
    EXPECT_TRUE(pairs->aux.empty());
    EXPECT_EQ(Word(out.record.data(), 0), 0u);
    EXPECT_EQ(Word(out.record.data(), 130), 0u);
    EXPECT_TRUE(ListReports().empty());
}

// Both older forms keep source and destination side by side in words 0 and 1. They differ in
// length: the legacy form also clears word 198, which the oldest leaves untouched.
TEST_F(DiscardPresent, TheOlderPresentsWriteTheirShorterRecords)
{
    Adapter().Switches().presentCompressed = true;
    Queue& queue = MakeQueue();
    TestResource& source = Shaped(RenderTarget(), kCompressed);
    TestResource& destination = Shaped(RenderTarget(), 0);
    const pd::D3D12DDI_PRESENT_SURFACE sources[] = {{source.Handle(), 0}};
    const pd::D3D12DDIARG_PRESENT args = PresentArgs(sources, 1, &destination);
    for (bool oldest : {false, true}) {
        SCOPED_TRACE(oldest);
        Outputs out;
        CommandListRyl9& list = Create();
        if (oldest) {
            DdiPresentOldest(list, queue.Handle(), &args, out.record.data());
        } else {
            DdiPresentLegacy(list, queue.Handle(), &args, out.record.data());
        }
        const void* r = out.record.data();
        EXPECT_EQ(Word(r, 0), source.Object().AllocationHandle());
        EXPECT_EQ(Word(r, 1), destination.Object().AllocationHandle());
        EXPECT_EQ(Word(r, 2), Context(queue, 0));
        EXPECT_EQ(Word(r, 3), 0u);
        EXPECT_EQ(Word(r, 196), 1u);
        EXPECT_EQ(Word(r, 197), 0u);
        EXPECT_EQ(Word(r, 198), oldest ? 0xEEEEEEEEu : 0u);
    }
    // The scripted pairs keep their calls across both turns of the loop: one resolve for each
    // form.
    EXPECT_EQ(pairs->aux.size(), 2u);
}

// Each of the three calls lacks one thing: the arguments, the output record or the queue.
TEST_F(DiscardPresent, PresentWithoutArgumentsOutputOrQueueIsRefused)
{
    Queue& queue = MakeQueue();
    const pd::D3D12DDIARG_PRESENT args{};
    Outputs out;
    const std::uint32_t presents = Device().PresentCounter().load();
    CommandListRyl9& list = Create();
    Slot<sh::Present>(direct, 19)(list.Handle(), queue.Handle(), nullptr, out.record.data(), out.wait, out.sync);
    Slot<sh::Present>(direct, 19)(list.Handle(), queue.Handle(), &args, nullptr, out.wait, out.sync);
    Slot<sh::Present>(direct, 19)(list.Handle(), {nullptr}, &args, out.record.data(), out.wait, out.sync);
    EXPECT_EQ(ListReports(), (Reports(3, {RuntimeHandle(0).handle, E_INVALIDARG})));
    EXPECT_EQ(Device().PresentCounter().load(), presents);
    // The first and third calls did pass a record. It still has its fill, so the refusal comes
    // before the clearing.
    EXPECT_EQ(Word(out.record.data(), 0), 0xEEEEEEEEu);
}

// The entries in both tables take a null argument pointer without a report.
TEST_F(DiscardPresent, BltChecksItsHandleAndDoesNothingElse)
{
    std::vector<pd::DdiFunction> type20;
    ASSERT_EQ(runtime.FillTable(20, type20), S_OK);
    CommandListRyl9& list = Create();
    Slot<sh::Blt>(direct, 18)(list.Handle(), nullptr);
    Slot<sh::Blt>(type20, 1)(list.Handle(), nullptr);
    Slot<sh::Blt>(direct, 18)({nullptr}, nullptr);   // no list: no one to report to
    EXPECT_TRUE(ListReports().empty());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
}

}  // namespace

namespace {

// The blit engine's own pairs: what the list reserves holds what they encode, and the queue's
// submission of it decodes (the fake kernel driver walks it) with their packets in it.
TEST_F(DiscardPresent, TheBlitEnginesOwnOperationsRunInWhatTheListReserves)
{
    pairs.reset();
    Queue& queue = MakeQueue();
    TestResource& depth = MakeResource(DepthTarget(40, 1, 2));
    TestResource& target = MakeResource(RenderTarget());
    // These two checks are preconditions. Without the auxiliary surfaces the engine would have
    // nothing to do and the counts at the end would fail for an unrelated reason.
    ASSERT_NE(depth.Object().Surfaces().auxMask & kAuxHierarchicalDepth, 0u);
    ASSERT_NE(target.Object().Surfaces().auxMask & kAuxRenderTargetCompression, 0u);
    CommandListRyl9& list = Recorded(kTag);
    Discard(list, &depth, nullptr);
    Barriers(list, {Transition(&target, 0x4, 0x80), Transition(&depth, 0x400, 0x10, 1)});
    Close(list);
    EXPECT_TRUE(ListReports().empty());
    // Counting from here leaves out submissions made during the setup.
    const std::size_t before = Submissions().size();
    Execute(queue, {&list});
    const auto submissions = SubmissionsFrom(before);
    ASSERT_FALSE(submissions.empty());
    std::size_t hizOps = 0;
    std::size_t draws = 0;
    for (const auto& s : submissions) {
        for (const auto& p : Decode(s).packets) {
            hizOps += p.Name() == "HizOp";
            draws += p.Name() == "Primitive";
        }
    }
    // Lower bounds: the test asks that the engine's packets reach the submission, not how many it
    // needs.
    EXPECT_GE(hizOps, 2u);
    EXPECT_GE(draws, 1u);
}

}  // namespace
