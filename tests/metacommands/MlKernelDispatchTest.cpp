// The metacommand kernels' road into a list: the media state runs of kernels share, the payload each
// walker points at, the instrumentation tool's calls, and the payloads the writer refuses.
#include "RecordingFixture.h"

#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>

namespace {

using namespace mctest;
using VANTO::MlKernelArgs;
using VANTO::MlKernelRecord;

// Each kernel gets an id that shows in its buffer value, its group counts and its code address, so
// a decoded walker or descriptor can be traced back to the kernel that caused it.
class MlKernelDispatch : public RecordingFixture {
protected:
    // Kernel id's record, dispatched with one buffer (0x1000 + id) and groups (id + 1, 2, 3).
    MlKernelRecord& Kernel(std::uint32_t id, const KernelShape& shape = {})
    {
        MlKernelRecord& r = records.emplace_back();
        PrepareTestKernel(r, id, shape, {id + 1, 2, 3});
        return r;
    }
    // The payload is written first, since its result is an argument of the dispatch. Kernel 2, for
    // example, binds 0x1002, which the payload holds shifted left by 6 as 0x40080.
    void Run(VANTO::CommandListRyl9& list, const MlKernelRecord& r, std::uint32_t flush = 0)
    {
        MlKernelArgs<1> args;
        args.Bind(0x1000 + (r.kernelId & 0xFF));
        VANTO::DispatchMlKernel(list, r, VANTO::WriteMlKernelPayload1(list, r, args), VANTO::GroupsOf(r), flush);
    }

    // Names up to the last walker, from the first front-end state on.
    static std::vector<std::string_view> Work(const DecodedStream& s)
    {
        // Starting at the first front-end state leaves out the list's opening packets and the
        // flush before that state; the loop then drops whatever closing the list adds behind the
        // last walker. A list without a walker gives an empty result.
        std::vector<std::string_view> names = From(s, "ComputeFrontEndState");
        while (!names.empty() && names.back() != "ComputeWalker") {
            names.pop_back();
        }
        return names;
    }

    // A std::list because Kernel hands out references: adding a record never moves the earlier
    // ones, as growth of a vector could.
    std::list<MlKernelRecord> records;
};

TEST_F(MlKernelDispatch, EightKernelsShareOneMediaStateAndTheNinthStartsAgain)
{
    VANTO::CommandListRyl9& list = MetaList();
    for (std::uint32_t id = 0; id < 9; ++id) {
        Run(list, Kernel(id));
    }
    const DecodedStream s = Closed(list);
    std::vector<std::string_view> expected = {"ComputeFrontEndState", "ComputeStateFlush", "InterfaceDescriptorLoad"};
    // Eight walkers follow each other with nothing between them, because kernels 1 to 7 only add a
    // descriptor to the array already in use. Kernel 8 finds the array full and pays for a flush
    // and a whole new setup.
    expected.insert(expected.end(), 8, "ComputeWalker");
    for (std::string_view name : {"Flush", "ComputeFrontEndState", "ComputeStateFlush", "InterfaceDescriptorLoad",
                                  "ComputeWalker"}) {
        expected.push_back(name);
    }
    EXPECT_EQ(Work(s), expected);

    const auto fronts = All(s, "ComputeFrontEndState");
    ASSERT_GE(fronts.size(), 2u);
    const auto flushes = Flushes(s);
    // Two here although the expected names hold one flush: the first comes before the first
    // front-end state, where Work does not look.
    EXPECT_EQ(std::count(flushes.begin(), flushes.end(), 0x00100000u), 2) << "one before each front-end state";
    for (const DecodedPacket* p : All(s, "ComputeStateFlush")) {
        EXPECT_EQ(p->dwords, (Words{0x70040000, 0}));
    }
    const auto loads = All(s, "InterfaceDescriptorLoad");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0]->dwords[0], 0x70020002u);
    // A descriptor takes 32 bytes, so 8 of them make 256 and the ninth alone makes 32.
    EXPECT_EQ(loads[0]->dwords[2] & 0x1FFFF, 256u) << "eight descriptors";
    EXPECT_EQ(loads[1]->dwords[2] & 0x1FFFF, 32u);
    EXPECT_NE(loads[0]->dwords[3], loads[1]->dwords[3]) << "a new array";

    const auto walkers = Walkers(s);
    ASSERT_EQ(walkers.size(), 9u);
    for (std::uint32_t id = 0; id < 9; ++id) {
        const Words& w = walkers[id]->dwords;
        // Ids 0 to 7 use their own number as the index into the first array; id 8 is entry 0 of
        // the second.
        const std::uint32_t index = id < 8 ? id : 0;
        EXPECT_EQ(w[1] & 0x3F, index) << id;
        // The index goes into bits 5:0 only. The other bits come from the kernel's prepared walker
        // and must survive the change.
        EXPECT_EQ(w[1] & ~0x3Fu, 0x15u << 8) << "the rest of DW1 kept";
        EXPECT_EQ(w[3] & 0x3F, 0x2Au) << "DW3 bits 5:0 kept";
        EXPECT_EQ(Payload(list, *walkers[id], 96)[0], (0x1000 + id) << 6) << "DW3 names this kernel's payload";
        EXPECT_EQ(w[7], id + 1);
        EXPECT_EQ(w[10], 2u);
        EXPECT_EQ(w[12], 3u);
        const Words entry = Descriptor(list, *loads[id < 8 ? 0 : 1], index);
        // The code address sits above bit 5 of the entry's first word, so the lower six bits are
        // shifted out before comparing.
        EXPECT_EQ(entry[0] >> 6, KernelStart(id)) << "the kernel's descriptor in its entry";
    }
}

// The load is recorded with the first kernel and its length grows with each one added, so a closed
// list holds one load with the final length: 3 kernels give 96 bytes. Every count needs a list of
// its own, since the packet is decoded after closing.
TEST_F(MlKernelDispatch, EachAppendedDescriptorLengthensTheLoad)
{
    for (std::uint32_t count = 1; count <= 8; ++count) {
        VANTO::CommandListRyl9& list = MetaList();
        for (std::uint32_t id = 0; id < count; ++id) {
            Run(list, Kernel(id));
        }
        const DecodedStream s = Closed(list);
        const auto loads = All(s, "InterfaceDescriptorLoad");
        ASSERT_EQ(loads.size(), 1u) << count;
        EXPECT_EQ(loads[0]->dwords[2] & 0x1FFFF, 32 * count);
    }
}

TEST_F(MlKernelDispatch, AnotherScratchBaseGetsItsOwnFrontEndStateAndAppendsToTheArray)
{
    VANTO::CommandListRyl9& list = MetaList();
    Run(list, Kernel(0));
    KernelShape moved;
    // The one difference from kernel 0. A front-end state holds a single scratch base, so the
    // second kernel cannot share the first one's, but the descriptor array does not depend on it
    // and goes on filling.
    moved.scratchBase = 0x80;
    Run(list, Kernel(1, moved));
    const DecodedStream s = Closed(list);
    EXPECT_EQ(Work(s), (std::vector<std::string_view>{"ComputeFrontEndState", "ComputeStateFlush",
                                                      "InterfaceDescriptorLoad", "ComputeWalker", "Flush",
                                                      "ComputeFrontEndState", "ComputeStateFlush",
                                                      "InterfaceDescriptorLoad", "ComputeWalker"}));
    const auto fronts = All(s, "ComputeFrontEndState");
    EXPECT_EQ(fronts[1]->dwords[1] >> 10, 0x80u);
    const auto loads = All(s, "InterfaceDescriptorLoad");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0]->dwords[2] & 0x1FFFF, 32u) << "copied before the append";
    // The second load names the array from its start and covers both descriptors, 2 * 32 bytes, so
    // the second walker uses index 1.
    EXPECT_EQ(loads[1]->dwords[2] & 0x1FFFF, 64u);
    EXPECT_EQ(loads[1]->dwords[3], loads[0]->dwords[3]) << "the same array";
    EXPECT_EQ(Walkers(s)[1]->dwords[1] & 0x3F, 1u);
}

// When two kernels differ only in their URB needs, the state already recorded is changed to suit
// both: the entry size becomes the larger of 4 and 9, the count the smaller of 8 and 3. No second
// state or load is added.
TEST_F(MlKernelDispatch, ACompatibleFrontEndStateIsWidenedInPlace)
{
    VANTO::CommandListRyl9& list = MetaList();
    Run(list, Kernel(0));   // 8 entries of size 4
    KernelShape other;
    other.urbEntries = 3;
    other.urbSize = 9;
    Run(list, Kernel(1, other));
    const DecodedStream s = Closed(list);
    const auto fronts = All(s, "ComputeFrontEndState");
    ASSERT_FALSE(fronts.empty());
    EXPECT_EQ(fronts[0]->dwords[5] >> 16, 9u) << "the larger entry size";
    EXPECT_EQ((fronts[0]->dwords[3] >> 8) & 0xFF, 3u) << "the smaller entry count";
    EXPECT_EQ(All(s, "InterfaceDescriptorLoad").size(), 1u);
    EXPECT_EQ(Walkers(s)[1]->dwords[1] & 0x3F, 1u);
}

// Unlike a new scratch base, each of these cases also gives up the descriptor array: the second
// kernel gets a different array, a load of 32 bytes and index 0.
TEST_F(MlKernelDispatch, OtherWorkBetweenOrAnotherScratchSizeOrThreadCountStartsAFullSetup)
{
    struct Case {
        const char* name;
        KernelShape second;
        bool computeBetween;
    };
    KernelShape size;
    size.scratchSize = 2;
    KernelShape threads;
    threads.threads = 28;
    for (const Case& c : {Case{"compute work between", {}, true}, Case{"scratch size", size, false},
                          Case{"thread count", threads, false}}) {
        VANTO::CommandListRyl9& list = MetaList();
        Run(list, Kernel(0));
        // Leaving metacommand mode and coming straight back is enough to end the sharing, even
        // with no compute dispatch in between.
        if (c.computeBetween) {
            list.SwitchPipelineMode(VANTO::PipelineMode::Compute);
            list.SwitchPipelineMode(VANTO::PipelineMode::MetaCommand);
        }
        Run(list, Kernel(1, c.second));
        const DecodedStream s = Closed(list);
        const auto loads = All(s, "InterfaceDescriptorLoad");
        ASSERT_EQ(loads.size(), 2u) << c.name;
        EXPECT_NE(loads[1]->dwords[3], loads[0]->dwords[3]) << c.name;
        EXPECT_EQ(loads[1]->dwords[2] & 0x1FFFF, 32u) << c.name;
        EXPECT_EQ(Walkers(s)[1]->dwords[1] & 0x3F, 0u) << c.name;
    }
}

TEST_F(MlKernelDispatch, ThePayloadHoldsTheShiftedBuffersTheScalarBlockAndThePerThreadData)
{
    VANTO::CommandListRyl9& list = MetaList();
    MlKernelRecord& r = Kernel(0);
    MlKernelArgs<6> args;
    // Buffers fill consecutive argument slots from here, so the three bound values land in words
    // 2, 3 and 4, and the unused slots stay zero.
    args.FirstSurfaceArg = 2;
    for (std::uint64_t v : {0x11ull, 0x1'0000'0022ull, 0x33ull}) {
        args.Bind(v);
    }
    const std::uint32_t words[3] = {7, 8, 9};
    // Scalars are copied unshifted, starting at word 8, unlike the buffers, which are shifted left
    // by 6.
    args.Scalars = words;
    args.ScalarCount = 3;
    args.FirstScalarArg = 8;
    VANTO::DispatchMlKernel(list, r, VANTO::WriteMlKernelPayload6(list, r, args), {1, 1, 1}, 0);
    const DecodedStream s = Closed(list);
    const Words p = Payload(list, *Walkers(s).at(0), 96);
    Words expected(24, 0);
    expected[2] = 0x11 << 6;
    expected[3] = 0x22 << 6;   // the low word of the value
    expected[4] = 0x33 << 6;
    expected[8] = 7;
    expected[9] = 8;
    expected[10] = 9;
    // Two cross-thread registers of 8 words fill words 0 to 15; the per-thread data takes the last
    // 8 words of the 96 bytes.
    for (unsigned i = 16; i < 24; ++i) {   // behind 2 cross-thread registers
        std::memcpy(&expected[i], PerThreadPattern() + 4 * (i - 16), 4);
    }
    EXPECT_EQ(p, expected);
}

TEST_F(MlKernelDispatch, APayloadOfOnlyCrossThreadRegistersGetsNoPerThreadData)
{
    VANTO::CommandListRyl9& list = MetaList();
    KernelShape whole;
    // Three registers of 32 bytes already fill the 96 bytes, which leaves no room for per-thread
    // data.
    whole.crossRegisters = 3;
    MlKernelRecord& r = Kernel(0, whole);
    MlKernelArgs<2> none;   // no buffers, no scalars: only the clearing
    VANTO::RunMlKernel2(list, r, none);
    const DecodedStream s = Closed(list);
    EXPECT_EQ(Payload(list, *Walkers(s).at(0), 96), Words(24, 0));
}

// Each case crosses one limit and keeps the other values in range: surface argument 16 has no
// offset, scalars at 22 to 24 pass the last word 23, and 4 registers need 32 words where the
// payload has 24.
TEST_F(MlKernelDispatch, PayloadsPastTheLayoutOrThePayloadAreRefusedAndNothingIsDispatched)
{
    struct Case {
        const char* name;
        std::uint32_t firstSurface;
        std::uint32_t firstScalar;
        std::uint32_t scalars;
        std::uint32_t crossRegisters;
    };
    const std::uint32_t words[8] = {};
    for (const Case& c : {Case{"argument past the offsets", 16, 0, 0, 2}, Case{"scalars past the payload", 0, 22, 3, 2},
                          Case{"cross-thread registers past the payload", 0, 1, 1, 4}}) {
        VANTO::CommandListRyl9& list = MetaList();
        KernelShape shape;
        shape.crossRegisters = c.crossRegisters;
        MlKernelRecord& r = Kernel(0, shape);
        MlKernelArgs<2> args;
        args.FirstSurfaceArg = c.firstSurface;
        args.Bind(0x10);
        args.Scalars = words;
        args.ScalarCount = c.scalars;
        args.FirstScalarArg = c.firstScalar;
        try {
            VANTO::RunMlKernel2(list, r, args);
            ADD_FAILURE() << c.name;
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_FAIL) << c.name;
        }
        const DecodedStream s = Closed(list);
        // Neither a walker nor a descriptor load appears, so a refused payload stops the kernel
        // before its setup is recorded.
        EXPECT_TRUE(Walkers(s).empty()) << c.name;
        EXPECT_TRUE(All(s, "InterfaceDescriptorLoad").empty()) << c.name;
    }
}

TEST_F(MlKernelDispatch, FlushOptionOneFlushesTheDataCacheRightBeforeTheWalker)
{
    VANTO::CommandListRyl9& list = MetaList();
    Run(list, Kernel(0), 1);
    Run(list, Kernel(1), 2);
    const DecodedStream s = Closed(list);
    const auto names = Work(s);
    const auto flushes = Flushes(s);
    EXPECT_EQ(std::count(flushes.begin(), flushes.end(), 0x00100420u), 1);
    ASSERT_GE(names.size(), 5u);
    // Positions 0 to 2 are the front-end state, the state flush and the descriptor load, so this
    // flush stands between the finished setup and the first walker.
    EXPECT_EQ(names[3], "Flush");
    EXPECT_EQ(names[4], "ComputeWalker");
    EXPECT_EQ(names.back(), "ComputeWalker");
    EXPECT_EQ(names[names.size() - 2], "ComputeWalker") << "option 2 is no flush";
}

struct HookCall {
    std::uint64_t kernel;
    std::uint64_t list;
    std::uint64_t counter;
};
// The hooks are plain functions with no access to the fixture, so they leave what they saw in
// globals, which the test clears before use.
std::vector<HookCall> g_hookCalls;
std::vector<std::array<std::uint32_t, 4>> g_substitutionQuestions;

void VANTO_FASTCALL Hook(VANTO::Device*, std::uint64_t kernel, std::uint64_t list, std::uint64_t counter)
{
    g_hookCalls.push_back({kernel, list, counter});
}

// Replaces kernel 0x5001 only and leaves *answer untouched for the rest, which keeps their own
// address. The low six bits of the answer are all set on purpose: they must not reach the
// descriptor.
void VANTO_FASTCALL Substitute(VANTO::Device*, std::uint32_t* answer, std::uint64_t, std::uint64_t kernel,
                               std::uint64_t, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    g_substitutionQuestions.push_back({a, b, c, d});
    if (kernel == 0x5001) {
        *answer = 0x0ABCDE7F;
    }
}

TEST_F(MlKernelDispatch, TheToolSeesEachDispatchAndMayReplaceTheKernel)
{
    g_hookCalls.clear();
    g_substitutionQuestions.clear();
    // The hooks belong to the adapter and are set before the list is created. The last two
    // arguments switch them on; the first of the pair is cleared further down.
    Adapter().Instrumentation().SetDrawHooks(&Hook, &Substitute, 1, 1);
    // The last argument is the value the hook later receives as the list. Its halves, 7 and 2,
    // differ so that a swap of low and high word would show.
    VANTO::CommandListRyl9& list = Create(test::kDirect, 0, 0, true, 0x0000000200000007ull);
    list.SwitchPipelineMode(VANTO::PipelineMode::MetaCommand);
    Run(list, Kernel(0));
    Run(list, Kernel(1));
    const DecodedStream s = Closed(list);
    ASSERT_EQ(g_hookCalls.size(), 2u);
    EXPECT_EQ(g_hookCalls[0].kernel, 0x5000u);
    EXPECT_EQ(g_hookCalls[1].kernel, 0x5001u);
    EXPECT_EQ(g_hookCalls[0].list, 0x0000000200000007ull);
    EXPECT_EQ(g_hookCalls[0].counter, 0u) << "the count before the call";
    EXPECT_EQ(g_hookCalls[1].counter, 1u);
    ASSERT_EQ(g_substitutionQuestions.size(), 2u);
    // The list value comes as low word 7 and high word 2, followed by 1, which equals the counter
    // the hook saw for this second dispatch.
    EXPECT_EQ(g_substitutionQuestions[1], (std::array<std::uint32_t, 4>{7, 2, 1, 0}));
    const auto loads = All(s, "InterfaceDescriptorLoad");
    // Replacing a kernel does not end the sharing: both descriptors sit in one array under one
    // load, and only entry 1 differs from its prepared form.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(Descriptor(list, *loads[0], 0)[0], KernelStart(0) << 6 | 0x5) << "kept";
    // 0x0ABCDE7F without its low six bits is 0x0ABCDE40; with the descriptor's own 0x5 the word
    // becomes 0x0ABCDE45.
    EXPECT_EQ(Descriptor(list, *loads[0], 1)[0], 0x0ABCDE40u | 0x5) << "bits 31:6 replaced, 5:0 kept";

    g_hookCalls.clear();
    // The hook pointers stay set and only the first enable value changes, so the empty call list
    // is due to that value.
    Adapter().Instrumentation().SetDrawHooks(&Hook, &Substitute, 0, 1);
    VANTO::CommandListRyl9& quiet = MetaList();
    Run(quiet, Kernel(2));
    EXPECT_TRUE(g_hookCalls.empty()) << "the enable byte clear";
}

}  // namespace
