// Compute dispatch through the command-list table: the walker the GPU runs, the dispatch data it reads,
// the interface-descriptor blocks shared between kernels, and the instrumentation tool's calls.
#include "StateFixture.h"

#include "commands/ComputeDispatch.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"

#include <algorithm>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

using Words = std::vector<std::uint32_t>;

// Baseline front-end dwords for the test kernels. The front-end tests alter chosen bits of them:
// DW1 0x401 has bits 3:0 equal to 1, and DW3 0x20300 has 2 in bits 31:16 and 3 in bits 15:8.
constexpr std::uint32_t kFrontEndDw1 = 0x00000401;
constexpr std::uint32_t kFrontEndDw3 = 0x00020300;
// Bits of the prepared walker that must survive a dispatch. DW2 keeps bits 31:17 while the low 17
// take the data length; DW3 keeps its low six bits while the rest take the address of a 64-byte
// aligned data block.
constexpr std::uint32_t kWalkerKeptDw2 = 0xFFFE0000;
constexpr std::uint32_t kWalkerKeptDw3 = 0x2A;

// Pipeline states are built by hand here instead of through the creation entries, so each test
// controls the exact dwords a dispatch reads. Lists hold raw pointers to them, and the packet
// pointers given to tests point into decoded streams; the fixture owns both until the test ends.
class ComputeDispatch : public test::StateFixture {
protected:
    // A compute pipeline state as construction prepares it: kernel k at offset k x 64, a prepared walker
    // with its indirect bit set and bits the dispatch must keep, 100 bytes of dispatch data.
    PipelineState& Compute(std::uint32_t kernel, std::uint32_t frontEndDw1 = kFrontEndDw1,
                           std::uint32_t frontEndDw3 = kFrontEndDw3)
    {
        // Each state has its own allocation, so references returned earlier and pointers held by
        // lists stay valid when the vector grows.
        auto& p = *computePipelines.emplace_back(std::make_unique<PipelineState>(PipelineState::Kind::Compute));
        BuildPipelineSelectBlock(p.selectBlock, HardwarePipeline::Compute, Device());
        p.frontEndState = {0x70000007, frontEndDw1, 0, frontEndDw3, 0, 0x00100000, 0, 0, 0};
        // DW0 carries the kernel offset above five low bits set to 5: kernel 0 gives 0x4005,
        // kernel 1 gives 0x4045. Tests recognise a kernel in a descriptor block by this value.
        p.interfaceDescriptor = {(0x100 + kernel) << 6 | 0x5, 0, 0, 0, 0, 0, 0, 1};
        // The fields a dispatch has to fill start with wrong values: index 0x15, all ones in the
        // length and address bits, and 9 for the three group counts in DW7, DW10 and DW12. A field
        // left unwritten therefore shows up in the comparison.
        p.walker = {0x7105040D, 0x15, kWalkerKeptDw2 | 0x1FFFF, kWalkerKeptDw3 | 0xFFFFFFC0, 0, 0, 0, 9, 0, 0, 9, 0, 9,
                    0, 0};
        p.dispatchDataSize = 100;
        Prepare(p);
        return p;
    }
    // Binding emits from dispatchState, which holds copies of the front-end state and the
    // interface descriptor. A test that edits frontEndState after Compute() has to call this again
    // before BindCompute, or the list gets the old dwords.
    static void Prepare(PipelineState& p)
    {
        std::copy(p.frontEndState.begin(), p.frontEndState.end(),
                  p.dispatchState.begin() + PipelineState::kDispatchStateFrontEnd);
        std::copy(p.interfaceDescriptor.begin(), p.interfaceDescriptor.end(),
                  p.dispatchState.begin() + PipelineState::kDispatchStateDescriptor);
    }

    // What binding a compute pipeline state does with the kernel: its descriptor goes into the compute
    // buffer whatever the list's mode.
    static void BindCompute(CommandListRyl9& list, PipelineState& p)
    {
        list.State().boundPipelineState = &p;
        list.Binding().compute = &p;
        // Marks the root arguments as changed, so the next dispatch writes a fresh data block for
        // this kernel.
        list.State().computeRootArgumentsDirty = 1;
        EmitComputeInterfaceDescriptor(p.dispatchState, list, list.ModeBuffer(PipelineMode::Compute));
    }

    // A list already in compute mode: its first switch left the front-end state to the next kernel.
    CommandListRyl9& ComputeList(std::uint64_t identifier = 0)
    {
        CommandListRyl9& list = Create(test::kDirect, 0, 0, true, identifier);
        list.SwitchPipelineMode(PipelineMode::Compute);
        return list;
    }

    // `list` is the index of a list in order of creation, so a test that makes one list per loop
    // pass hands over its loop counter.
    void Dispatch(std::size_t list, std::uint32_t x, std::uint32_t y, std::uint32_t z)
    {
        Entry<sh::Dispatch>(4)(Handle(list), x, y, z);
    }

    // The packets of a name the closed list holds up to its last walker (close adds a front-end state).
    std::vector<const DecodedPacket*> Recorded(CommandListRyl9& list, std::string_view name)
    {
        // The decoded stream is stored because the returned pointers refer to its packets. Every
        // call decodes again, so pointers from two calls never compare equal, even for the same
        // packet.
        streams.push_back(Decode(list));
        const DecodedStream& stream = streams.back();
        // One past the last walker. It stays 0 when the list holds no walker, and then the result
        // is empty whatever name was asked for.
        std::size_t end = 0;
        for (std::size_t i = 0; i < stream.packets.size(); ++i) {
            end = stream.packets[i].Name() == "ComputeWalker" ? i + 1 : end;
        }
        std::vector<const DecodedPacket*> found;
        for (std::size_t i = 0; i < end; ++i) {
            if (stream.packets[i].Name() == name) {
                found.push_back(&stream.packets[i]);
            }
        }
        return found;
    }

    // Drops the six low bits the walker keeps for itself: 0x12AA becomes 0x1280. What remains is
    // the low 32 bits of the data block's address, the form ReadDynamicRecord is given.
    static std::uint32_t DataAddress(const DecodedPacket& walker) { return walker.dwords[3] & ~0x3Fu; }

    std::vector<std::unique_ptr<PipelineState>> computePipelines;
    // A std::list, since adding a stream must not move the earlier ones that tests still hold
    // packet pointers into.
    std::list<DecodedStream> streams;

    void TearDown() override
    {
        // The states go before the base fixture takes down what they were built with. Lists may
        // still hold pointers to them, so nothing can be dispatched or bound after this line.
        computePipelines.clear();
        StateFixture::TearDown();
    }
};

// Checks the walker dword by dword against the prepared one: fields of the dispatch replaced, kept
// bits untouched.
TEST_F(ComputeDispatch, TheWalkerCarriesTheGroupCountsTheDescriptorAndTheDataBlock)
{
    CommandListRyl9& list = ComputeList();
    PipelineState& p = Compute(0);
    // With the swap set, counts (4, 2, 1) land as Y = 2 in DW7, X = 4 in DW10 and Z = 1 in DW12.
    // Unequal X and Y make the exchange visible.
    p.swapXY = 1;
    BindCompute(list, p);
    Dispatch(0, 4, 2, 1);
    EXPECT_EQ(list.CommandCounter(), 1u);
    list.Close();
    const DecodedStream stream = Decode(list);
    const auto walkers = All(stream, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 1u);
    const Words& w = walkers[0]->dwords;
    EXPECT_EQ(w[0], 0x7105010Du) << "bit 10 cleared, bit 8 set";
    EXPECT_EQ(w[1], 0x0u) << "descriptor index 0";
    EXPECT_EQ(w[2], kWalkerKeptDw2 | 128u) << "(100 + 63) & 0x1FFC0";
    EXPECT_EQ(w[3] & 0x3F, kWalkerKeptDw3);
    EXPECT_EQ(w[7], 2u);
    EXPECT_EQ(w[10], 4u);
    EXPECT_EQ(w[12], 1u);
    EXPECT_EQ(Recorded(list, "ComputeStateFlush").size(), 1u) << "no setting asks for the trailing flush";
}

// A dispatch that cannot run has to be dropped before it leaves a trace: no command counted, no
// switch to compute mode, no walker remembered and no error reported to the runtime.
TEST_F(ComputeDispatch, WithoutADispatchableStateOrWithAZeroCountNothingIsRecorded)
{
    struct Case {
        const char* what;
        int pipeline;   // 0 none, 1 compute, 2 graphics, 3 compute without a program
        std::uint32_t x, y, z;
    };
    const Case cases[] = {{"no pipeline", 0, 1, 1, 1}, {"graphics", 2, 1, 1, 1}, {"no program", 3, 1, 1, 1},
                          {"x 0", 1, 0, 1, 1},         {"y 0", 1, 1, 0, 1},      {"z 0", 1, 1, 1, 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Made without ComputeList(), because a list already in compute mode could not show that
        // the dropped dispatch left the mode alone.
        CommandListRyl9& list = Create();
        if (c.pipeline == 2) {
            list.State().boundPipelineState = &GraphicsPipeline();
        } else if (c.pipeline != 0) {
            PipelineState& p = Compute(0);
            p.noDispatch = c.pipeline == 3 ? 1 : 0;
            BindCompute(list, p);
        }
        Dispatch(i, c.x, c.y, c.z);
        EXPECT_EQ(list.CommandCounter(), 0u) << c.what;
        EXPECT_NE(list.CurrentMode(), PipelineMode::Compute) << c.what;
        EXPECT_FALSE(list.State().lastWalker) << c.what;
        list.Close();
        // A list that entered no mode is not decoded; its empty mode order already rules out a
        // walker.
        if (!list.ModeOrder().empty()) {
            EXPECT_TRUE(Recorded(list, "ComputeWalker").empty()) << c.what;
        }
    }
    EXPECT_TRUE(ListReports().empty());
}

// Follows one data block from front to back: root arguments rounded up to 32 bytes, one 32-byte
// cross-thread block with the implicit arguments, then the 8 bytes of per-thread data.
TEST_F(ComputeDispatch, TheDataBlockHoldsRootArgumentsImplicitArgumentsAndThePerThreadTail)
{
    CommandListRyl9& list = ComputeList();
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(2)});
    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    // Sets the second of the parameter's two constants, which is why the value is looked for at
    // offset + 1 below.
    Entry<sh::SetRoot32BitConstant>(35)(Handle(0), 0, 0x77, 1);
    HeapHandle& heap = ResourceHeap();
    pd::D3D12DDI_HDESCRIPTORHEAP heaps[] = {heap.Handle()};
    Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, heaps);

    PipelineState& p = Compute(0);
    // Rounds up to whole 32-byte units: 4 bytes become 32, 32 stay 32 and 33 become 64. The
    // cross-thread data starts at this boundary.
    const std::uint32_t rootSize = (rs.object->ArgumentBlockSize() + 31) / 32 * 32;
    p.crossThreadBlocks = 1;
    p.dispatchDataSize = rootSize + 32 + 8;
    // Offsets come in pairs, and the second number of each argument below picks its pair. The heap
    // argument {1, 2} takes the third pair, {16, 0}, so the heap address is expected 16 bytes into
    // the block, in dwords 4 and 5.
    p.implicitArgumentOffsets = {0, 0, 8, 0, 16, 0};   // pipeline address, static sampler, heap address
    p.pipelineAddressArgument = {1, 0};
    // Bit 47 is set on purpose: the canonical form extends it upwards, so the high dword turns
    // from 0x00008000 into 0xFFFF8000.
    p.pipelineAddress = 0x0000800012345000ull;
    p.samplerArgument = {1, 1};
    p.heapArgument = {1, 2};
    p.perThreadData = {1, 2, 3, 4, 5, 6, 7, 8};
    BindCompute(list, p);
    Dispatch(0, 1, 1, 1);
    list.Close();
    const auto walkers = Recorded(list, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 1u);
    const Words data = ReadDynamicRecord(list, DataAddress(*walkers[0]), (rootSize + 40) / 4);
    const std::uint32_t offset = rs.object->ParameterOffsets().at(0) / 4;
    EXPECT_EQ(data.at(offset + 1), 0x77u);
    const std::size_t cross = rootSize / 4;
    const std::uint64_t base = CanonicalAddress(heap.object->BlockGpuAddress());
    EXPECT_EQ(Words(data.begin() + cross, data.begin() + cross + 8),
              (Words{0x12345000, 0xFFFF8000, 0, 0, static_cast<std::uint32_t>(base),
                     static_cast<std::uint32_t>(base >> 32), 0, 0}))
        << "canonical pipeline address, no static sampler, the heap's base";
    // The tail bytes 1 to 8 are read back as little-endian dwords, so the first four appear as
    // 0x04030201.
    EXPECT_EQ(Words(data.begin() + cross + 8, data.end()), (Words{0x04030201, 0x08070605}));
}

// A change of kernel makes new dispatch data even when the root arguments stay as they were: the last
// block was laid out for the other kernel.
TEST_F(ComputeDispatch, EachKernelBoundInTurnReadsItsOwnDispatchData)
{
    CommandListRyl9& list = ComputeList();
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(1)});
    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    Entry<sh::SetRoot32BitConstant>(35)(Handle(0), 0, 0x77, 0);
    const std::uint32_t rootSize = (rs.object->ArgumentBlockSize() + 31) / 32 * 32;
    PipelineState* kernels[2] = {&Compute(0), &Compute(1)};
    for (std::uint8_t k = 0; k < 2; ++k) {
        kernels[k]->dispatchDataSize = rootSize + 8;
        // Kernel 0 gets eight bytes of 0x10 and kernel 1 eight of 0x20, so the tail of a block
        // tells which kernel it was laid out for.
        kernels[k]->perThreadData.assign(8, std::uint8_t(0x10 * (k + 1)));
    }
    // The first pointer of the handle's memory names the state object. This test binds through the
    // real table entry instead of BindCompute, so the entry itself has to cause the new data.
    std::array<void*, 3> handles[2] = {{kernels[0]}, {kernels[1]}};
    // The second round returns to kernels already used: going back to kernel 0 must not pick up
    // the block last written for kernel 1.
    for (unsigned round = 0; round < 2; ++round) {
        for (auto& handle : handles) {
            Entry<sh::SetPipelineState>(29)(Handle(0), {handle.data()});
            Dispatch(0, 1, 1, 1);
        }
    }
    list.Close();
    const auto walkers = Recorded(list, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 4u);
    for (std::size_t i = 0; i < walkers.size(); ++i) {
        SCOPED_TRACE(i);
        // Repeats the byte over a dword and alternates with the kernels: i = 0 gives 0x10101010, i
        // = 1 gives 0x20202020.
        const std::uint32_t tail = 0x01010101u * (0x10 * (1 + i % 2));
        const Words data = ReadDynamicRecord(list, DataAddress(*walkers[i]), (rootSize + 8) / 4);
        EXPECT_EQ(data.at(rs.object->ParameterOffsets().at(0) / 4), 0x77u) << "the one root-argument set";
        EXPECT_EQ(Words(data.end() - 2, data.end()), (Words{tail, tail})) << "the bound kernel's own data";
        if (i != 0) {
            EXPECT_NE(DataAddress(*walkers[i]), DataAddress(*walkers[i - 1]));
        }
    }
}

// The group counts differ in all four dispatches, so the shared addresses also show that a new
// count alone does not cause new data. Binding another heap does, since the block contains the
// heap's address.
TEST_F(ComputeDispatch, RepeatedDispatchesShareTheirDataUntilTheHeapChanges)
{
    CommandListRyl9& list = ComputeList();
    HeapHandle& first = ResourceHeap();
    HeapHandle& second = ResourceHeap();
    pd::D3D12DDI_HDESCRIPTORHEAP heaps[] = {first.Handle()};
    Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, heaps);
    PipelineState& p = Compute(0);
    p.crossThreadBlocks = 1;
    p.implicitArgumentOffsets = {0, 0};
    p.heapArgument = {1, 0};
    BindCompute(list, p);
    Dispatch(0, 1, 1, 1);
    Dispatch(0, 2, 1, 1);
    heaps[0] = second.Handle();
    Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, heaps);
    Dispatch(0, 3, 1, 1);
    Dispatch(0, 4, 1, 1);
    EXPECT_EQ(list.CommandCounter(), 4u);
    list.Close();
    const auto walkers = Recorded(list, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 4u);
    EXPECT_EQ(DataAddress(*walkers[0]), DataAddress(*walkers[1]));
    EXPECT_NE(DataAddress(*walkers[1]), DataAddress(*walkers[2]));
    EXPECT_EQ(DataAddress(*walkers[2]), DataAddress(*walkers[3]));
    // No root signature is set, so the implicit arguments open the block and the heap address sits
    // in its first two dwords.
    const std::uint64_t base = CanonicalAddress(second.object->BlockGpuAddress());
    EXPECT_EQ(ReadDynamicRecord(list, DataAddress(*walkers[2]), 2),
              (Words{static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(base >> 32)}));
}

// Nothing marked the root arguments changed before the list's first dispatch: it still gets its data
// rather than a walker pointing at address 0.
TEST_F(ComputeDispatch, TheFirstDispatchOfARecordingAlwaysWritesItsData)
{
    CommandListRyl9& list = ComputeList();
    PipelineState& p = Compute(0);
    p.crossThreadBlocks = 1;
    p.implicitArgumentOffsets = {0, 0};
    p.heapArgument = {1, 0};
    BindCompute(list, p);
    // Undoes the mark BindCompute has just set, leaving the missing data address as the reason to
    // write a block.
    list.State().computeRootArgumentsDirty = 0;
    Dispatch(0, 1, 1, 1);
    list.Close();
    const auto walkers = Recorded(list, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 1u);
    EXPECT_NE(list.State().compute.dispatchDataAddress, 0u);
    EXPECT_EQ(DataAddress(*walkers[0]), static_cast<std::uint32_t>(list.State().compute.dispatchDataAddress) & ~0x3Fu);
    EXPECT_EQ(ReadDynamicRecord(list, DataAddress(*walkers[0]), 2), (Words{0, 0})) << "no heap bound";
}

// A descriptor takes 32 bytes and a block holds 16 of them, 512 bytes. Kernel 16 therefore gets
// index 0 of a second block, which needs its own load and front-end state.
TEST_F(ComputeDispatch, SixteenKernelsShareADescriptorBlockTheSeventeenthStartsAnother)
{
    CommandListRyl9& list = ComputeList();
    for (std::uint32_t k = 0; k < 17; ++k) {
        BindCompute(list, Compute(k));
        Dispatch(0, 1, 1, 1);
    }
    list.Close();
    const auto walkers = Recorded(list, "ComputeWalker");
    ASSERT_EQ(walkers.size(), 17u);
    for (std::uint32_t k = 0; k < 17; ++k) {
        EXPECT_EQ(walkers[k]->dwords[1] & 0x3F, k % 16) << k;
    }
    const auto loads = Recorded(list, "InterfaceDescriptorLoad");
    // Two loads for 17 kernels: a kernel that joins a block adds no packet, yet the first load's
    // length covers all 16 descriptors.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(Recorded(list, "ComputeFrontEndState").size(), 2u);
    EXPECT_EQ(loads[0]->dwords[2] & 0x1FFFF, 16u * 32) << "the bytes of the descriptors in use";
    EXPECT_EQ(loads[1]->dwords[2] & 0x1FFFF, 32u);
    EXPECT_NE(loads[0]->dwords[3], loads[1]->dwords[3]);
    // Eight dwords per descriptor, so 8 * k is DW0 of kernel k; kernel 3 is expected as 0x103 << 6
    // | 5 = 0x40C5.
    const Words block = ReadStateRecord(list.IndirectStateBuffer(), loads[0]->dwords[3], 16 * 8);
    for (std::uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(block[8 * k], (0x100 + k) << 6 | 0x5) << k;
    }
    EXPECT_EQ(ReadStateRecord(list.IndirectStateBuffer(), loads[1]->dwords[3], 1).at(0), (0x100u + 16) << 6 | 0x5);
}

// Three outcomes for the second kernel: nothing new is emitted, the front-end state and load are
// repeated for the same block, or a new block is started as well.
TEST_F(ComputeDispatch, AKernelChangeKeepsTheBlockUnlessTheFrontEndFieldsItDependsOnDiffer)
{
    struct Case {
        const char* what;
        std::uint32_t dw1, dw3;
        // Expected number of front-end states, and of descriptor loads too, since each new
        // front-end state is followed by a load of its own.
        std::size_t frontEnds;
        bool sameBlock;
    };
    const Case cases[] = {
        {"same front-end state", kFrontEndDw1, kFrontEndDw3, 1, true},
        {"DW1 bits 31:10", kFrontEndDw1 | 0x800, kFrontEndDw3, 2, true},
        {"DW1 bits 3:0", kFrontEndDw1 + 1, kFrontEndDw3, 2, false},
        {"DW3 bits 31:16", kFrontEndDw1, kFrontEndDw3 + 0x10000, 2, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CommandListRyl9& list = ComputeList();
        BindCompute(list, Compute(0));
        Dispatch(i, 1, 1, 1);
        BindCompute(list, Compute(1, c.dw1, c.dw3));
        Dispatch(i, 1, 1, 1);
        list.Close();
        const auto loads = Recorded(list, "InterfaceDescriptorLoad");
        ASSERT_EQ(loads.size(), c.frontEnds) << c.what;
        EXPECT_EQ(Recorded(list, "ComputeFrontEndState").size(), c.frontEnds) << c.what;
        EXPECT_EQ(loads.front()->dwords[3] == loads.back()->dwords[3], c.sameBlock) << c.what;
        EXPECT_EQ(loads.back()->dwords[2] & 0x1FFFF, c.sameBlock ? 64u : 32u) << c.what;
        EXPECT_EQ(Recorded(list, "ComputeWalker").back()->dwords[1] & 0x3F, c.sameBlock ? 1u : 0u) << c.what;
    }
}

// Differences in DW5 bits 31:16 and DW3 bits 15:8 do not call for a second front-end state. The
// recorded one is changed instead, to values that suit both kernels.
TEST_F(ComputeDispatch, TheFrontEndStateIsMergedInPlaceForAKernelOfTheSameFields)
{
    CommandListRyl9& list = ComputeList();
    PipelineState& first = Compute(0);
    first.frontEndState[5] = 0x00200000;
    // Replaces bits 15:8 alone, giving 0x24000 here and 0x21000 for the second kernel. Bits 31:16
    // must stay equal, because a difference there would start a new front-end state.
    first.frontEndState[3] = (kFrontEndDw3 & ~0xFF00u) | 0x4000;
    Prepare(first);
    BindCompute(list, first);
    Dispatch(0, 1, 1, 1);
    PipelineState& second = Compute(1);
    second.frontEndState[5] = 0x00500000;
    second.frontEndState[3] = (kFrontEndDw3 & ~0xFF00u) | 0x1000;
    Prepare(second);
    BindCompute(list, second);
    Dispatch(0, 1, 1, 1);
    list.Close();
    const auto frontEnds = Recorded(list, "ComputeFrontEndState");
    ASSERT_EQ(frontEnds.size(), 1u);
    EXPECT_EQ(frontEnds[0]->dwords[5] >> 16, 0x50u) << "the larger";
    EXPECT_EQ((frontEnds[0]->dwords[3] >> 8) & 0xFF, 0x10u) << "the smaller";
}

// Each walker is expected between two register writes, all ones before and zero after, with a
// flush behind the closing write unless the kernel's descriptor opts out.
TEST_F(ComputeDispatch, SettingsBracketTheWalkerAndAddTheTrailingFlush)
{
    SetSetting(27, 22);
    SetSetting(38, 15);
    CommandListRyl9& list = ComputeList();
    PipelineState& plain = Compute(0);
    PipelineState& keeps = Compute(1);
    keeps.interfaceDescriptor[6] = 1u << 18;
    BindCompute(list, plain);
    Dispatch(0, 1, 1, 1);
    BindCompute(list, keeps);
    Dispatch(0, 1, 1, 1);
    list.Close();
    // Decoded directly, since Recorded() stops at the last walker and the packets after it matter
    // here.
    const DecodedStream stream = Decode(list);
    std::vector<std::string> after;
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        if (stream.packets[i].Name() != "ComputeWalker") {
            continue;
        }
        const DecodedPacket& before = stream.packets.at(i - 1);
        const DecodedPacket& next = stream.packets.at(i + 1);
        EXPECT_EQ(before.dwords, (Words{0x11000001, 0x2600, 0xFFFFFFFF}));
        EXPECT_EQ(next.dwords, (Words{0x11000001, 0x2600, 0}));
        // The opening write is 3 dwords and the walker 15, so 12 + 60 = 72 bytes leave no room for
        // anything else.
        EXPECT_EQ(next.address - before.address, 72u) << "one walker between the two writes";
        after.emplace_back(stream.packets.at(i + 2).Name());
    }
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], "ComputeStateFlush");
    EXPECT_NE(after[1], "ComputeStateFlush") << "descriptor DW6 bits 21:16 set";
}

// The instrumentation tool's side: what it was told and the kernel it names.
struct ToolCalls {
    std::vector<std::array<std::uint64_t, 3>> dispatches;
    std::vector<std::array<std::uint64_t, 6>> substitutions;
    // All ones means the tool names no kernel and the original stays in use; another value is the
    // offset of the replacement.
    std::uint32_t answer = 0xFFFFFFFF;
};
// Global because the hooks are plain functions that receive nothing leading back to the fixture.
// Each test using it resets it first, or calls from an earlier test would be counted.
ToolCalls tool;

void VANTO_FASTCALL DispatchHook(Device*, std::uint64_t hash, std::uint64_t listId, std::uint64_t counter)
{
    tool.dispatches.push_back({hash, listId, counter});
}
void VANTO_FASTCALL Substitute(Device*, std::uint32_t* answer, std::uint64_t value, std::uint64_t hash,
                               std::uint64_t zero, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t)
{
    tool.substitutions.push_back({value, hash, zero, a, b, c});
    *answer = tool.answer;
}

TEST_F(ComputeDispatch, TheToolIsToldOfEachDispatchAndMayReplaceTheKernel)
{
    tool = {};
    tool.answer = 0x00ABC000;
    Adapter().Instrumentation().SetDrawHooks(nullptr, Substitute, 1, 1);
    Adapter().Instrumentation().SetDispatchHook(DispatchHook);
    // The two halves of the identifier differ so that their order can be checked: the dispatch
    // hook gets all 64 bits, the substitution hook gets 7 (low) and 5 (high) as separate values.
    CommandListRyl9& list = ComputeList(0x0000000500000007ull);
    PipelineState& p = Compute(0);
    p.kernelHash = 0x1234;
    BindCompute(list, p);
    Dispatch(0, 1, 1, 1);
    list.Close();
    ASSERT_EQ(tool.dispatches.size(), 1u);
    EXPECT_EQ(tool.dispatches[0], (std::array<std::uint64_t, 3>{0x1234, 0x0000000500000007ull, 1}));
    ASSERT_EQ(tool.substitutions.size(), 1u);
    // The first value is derived from the kernel hash: 0x1234 * 16 + 8 = 0x12348.
    EXPECT_EQ(tool.substitutions[0], (std::array<std::uint64_t, 6>{0x1234 * 16 + 8, 0x1234, 0, 7, 5, 1}));
    const auto loads = Recorded(list, "InterfaceDescriptorLoad");
    ASSERT_EQ(loads.size(), 1u);
    // The replacement changes the kernel offset and keeps the descriptor's low bits, so the 5 from
    // Compute() is still there.
    EXPECT_EQ(ReadStateRecord(list.IndirectStateBuffer(), loads[0]->dwords[3], 1).at(0), 0x00ABC000u | 0x5);
}

TEST_F(ComputeDispatch, QueryInstrumentationKernelAnswersOnlyWhenTheToolNamesAKernel)
{
    tool = {};
    InstrumentationBridge& bridge = Adapter().Instrumentation();
    // Starts at 0 so that the check after the first query proves the function writes all ones even
    // when it returns false.
    std::uint32_t replacement = 0;
    EXPECT_FALSE(QueryInstrumentationKernel(bridge, Device(), 1, 0, 0, 0, 0, replacement)) << "no hooks";
    EXPECT_EQ(replacement, 0xFFFFFFFFu);
    bridge.SetDrawHooks(nullptr, Substitute, 1, 0);
    EXPECT_FALSE(QueryInstrumentationKernel(bridge, Device(), 1, 0, 0, 0, 0, replacement)) << "no context";
    bridge.SetDrawHooks(nullptr, Substitute, 1, 1);
    EXPECT_FALSE(QueryInstrumentationKernel(bridge, Device(), 1, 0, 0, 0, 0, replacement)) << "kept";
    tool.answer = 0x40;
    EXPECT_TRUE(QueryInstrumentationKernel(bridge, Device(), 1, 0, 0, 0, 0, replacement));
    EXPECT_EQ(replacement, 0x40u);
    // Four queries but two calls: without hooks or without a context the function returns before
    // it reaches the tool.
    EXPECT_EQ(tool.substitutions.size(), 2u);
}

}  // namespace
