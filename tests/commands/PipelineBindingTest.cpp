/*
 * Binds hand-built pipelines to command lists and checks what the binding records and what it
 * leaves in the list's state. A typical test takes pipelines from the fixture, changes a few of
 * their fields, binds them through the device function table or a helper, and decodes the packets
 * recorded meanwhile. Binding depends on what the list had bound before, so the order of the binds
 * in a test is part of its input. Blocks of packets are kept in the pipeline being entered and
 * shared by lists, while the bound pipeline, stage masks and packet locations belong to one list.
 */
#include "BindingFixture.h"

#include "commands/Packet.h"
#include "commands/PacketWriters.h"
#include "pipeline/AsyncMeta.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "shadercache/HashDwords64.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
namespace ztc = platform::siblings::compiler;

constexpr std::uint32_t kClipHeader = 0x78120002;   // a 4-dword packet standing for the pixel-output one
constexpr std::uint32_t kOneElement = 0x78090001;   // a vertex-elements packet of one element
constexpr std::uint32_t kDoublePackets = 25;         // the block packets of the double, numbered from 0

class PipelineBinding : public test::BindingFixture {
protected:
    // The double's block packets a stream carries, by number (register pairs as 0xC0, table entries 0xB0..).
    static std::vector<std::uint32_t> Numbers(const DecodedStream& stream)
    {
        std::vector<std::uint32_t> numbers;
        for (const DecodedPacket& p : stream.packets) {
            if (p.dwords.size() < 2 || (p.Name() != "RegisterWrite" && p.Name() != "ComputeStateFlush")) {
                continue;
            }
            const std::uint32_t reg = p.dwords[1] & 0x7FFFFFFF;
            // The bases are tested from the highest down. The pair and table ranges have no upper
            // bound of their own, so testing the table base first would take the register pairs
            // for table entries.
            if (reg >= test::kPairRegister) {
                numbers.push_back(0xC0);
            } else if (reg >= test::kTableRegister) {
                // Table entries lie 4 apart and block packets 0x100 apart: table base + 4 gives
                // 0xB1, block base + 0x1300 gives 19.
                numbers.push_back(0xB0 + (reg - test::kTableRegister) / 4);
            } else if (reg >= test::kBlockRegister && reg < test::kBlockRegister + 0x100 * kDoublePackets) {
                numbers.push_back((reg - test::kBlockRegister) / 0x100);
            }
        }
        return numbers;
    }
    static std::size_t Count(const DecodedStream& stream, std::string_view name) { return All(stream, name).size(); }
};

TEST_F(PipelineBinding, NullHandlesAreRefusedAndSetPipelineState1OnlyKeepsTheStateObject)
{
    CommandListRyl9& list = ThreeDList();
    const DecodedStream stream = Recorded(list, [&] {
        Entry<sh::SetPipelineState>(29)(Handle(0), {nullptr});
        Entry<sh::SetPipelineState>(29)(Handle(0), HandleOf(nullptr));
        Entry<sh::SetPipelineState1>(63)(Handle(0), {nullptr});
        int stateObject = 0;
        // The handle points at words of which the first is the state object's address; the list
        // must keep that address and not the handle's.
        std::array<void*, 4> words{&stateObject};
        Entry<sh::SetPipelineState1>(63)(Handle(0), {words.data()});
        EXPECT_EQ(list.State().stateObject, &stateObject);
    });
    // A lone BatchEnd means that nothing was recorded: the refused calls and the accepted state
    // object alike write no packets.
    EXPECT_EQ(Names(stream), (std::vector<std::string_view>{"BatchEnd"}));
    const Reports reports = ListReports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.second, E_INVALIDARG);
    }
    EXPECT_EQ(list.State().boundPipelineState, nullptr);
}

// The already-bound test comes after the background build: binding the bound pipeline writes nothing
// but still schedules its build while it is not built.
TEST_F(PipelineBinding, TheBoundPipelineAgainWritesNothingButStillSchedulesItsBuild)
{
    Device().SetBackgroundMode(0);
    CommandListRyl9& list = ThreeDList();
    PipelineState& p = Graphics(2);
    p.description.compileMode = kCompileWithRebuild;
    p.link.state = static_cast<std::uint32_t>(PipelineBuildState::Building);   // a build under way: nothing queued
    EXPECT_FALSE(BindRecorded(list, p).packets.empty());
    EXPECT_EQ(work.Submitted(), 0u);

    // With no build under way the second bind can queue one, although the list already has this
    // pipeline bound and its packets are skipped.
    p.link.state = static_cast<std::uint32_t>(PipelineBuildState::Initial);
    const DecodedStream again = BindRecorded(list, p);
    EXPECT_EQ(Names(again), (std::vector<std::string_view>{"BatchEnd"}));
    EXPECT_EQ(work.Submitted(), 1u);
    EXPECT_EQ(p.scheduled.load(), 1u);
    EXPECT_EQ(p.everBound.load(), 1u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(PipelineBinding, ABuiltPipelineIsReplacedByItsOptimisedOneBeforeTheAlreadyBoundTest)
{
    Device().SetBackgroundMode(0);
    CommandListRyl9& list = ThreeDList();
    PipelineState& p = Graphics(2);
    PipelineState& optimised = Graphics(3);
    p.description.compileMode = kCompileWithRebuild;
    p.link.state = PipelineLink::kComplete;
    p.link.alternative = &optimised;

    BindRecorded(list, p);
    EXPECT_EQ(list.State().boundPipelineState, &optimised);
    EXPECT_EQ(list.Binding().graphics, &optimised);
    // Both binds resolve to the optimised pipeline before the comparison with the bound one.
    // Comparing first would take p for a new pipeline and record its state again.
    EXPECT_EQ(Names(BindRecorded(list, p)), (std::vector<std::string_view>{"BatchEnd"}));
    EXPECT_EQ(Names(BindRecorded(list, optimised)), (std::vector<std::string_view>{"BatchEnd"}));
    EXPECT_EQ(work.Submitted(), 0u) << "a built pipeline is never scheduled";
    p.link.alternative = nullptr;
}

TEST_F(PipelineBinding, EqualBlendStatesOfConsecutiveGraphicsPipelinesWriteOnePointer)
{
    CommandListRyl9& list = ThreeDList();
    PipelineState& a = Graphics(2);
    PipelineState& b = Graphics(3);
    PipelineState& c = Graphics(4);
    c.blendRecord[5] ^= 0xFF;
    const DecodedStream stream = Recorded(list, [&] {
        SetPipeline(a);
        SetPipeline(b);
    });
    const auto pointers = All(stream, "BlendStatePointers");
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_EQ(pointers[0]->dwords[0], 0x78240000u);
    // The mask limits the check to the low six bits, because the bits above them depend on where
    // the blend state was placed.
    EXPECT_EQ(pointers[0]->dwords[1] & 0x3Fu, 1u) << "bits 5:1 clear, bit 0 set";

    EXPECT_EQ(Count(BindRecorded(list, c), "BlendStatePointers"), 1u);
    EXPECT_TRUE(ListReports().empty());
}

// The block from a compute or no pipeline is keyed 0 and holds every packet; from a graphics pipeline it
// is keyed by that one's identifier and leaves out what both share.
TEST_F(PipelineBinding, TransitionBlocksAreKeyedByThePreviousPipelineAndLeaveOutSharedPackets)
{
    CommandListRyl9& list = ThreeDList();
    PipelineState& compute = Compute();
    PipelineState& a = Graphics(7);
    PipelineState& b = Graphics(8);
    a.stageMask = 0x13;
    // These two fields are where b's packets differ from a's, so the block from a to b must hold
    // their two packets and nothing else.
    b.registerWrites.entries[1][2] = 0x55;
    b.blockD.p20[2] = 0x66;
    // Binding a compute pipeline leaves the list without a previous graphics pipeline, so a's
    // block is built under key 0.
    SetPipeline(compute);
    const std::vector<std::uint32_t> all = Numbers(BindRecorded(list, a));
    EXPECT_EQ(list.State().previousStageMask, 0x7FFFu);
    EXPECT_EQ(list.State().stageMask, 0x13u);
    EXPECT_EQ(a.transitions.count(0), 1u);
    // Everything the double has: 3 table entries, the trailer, 24 block packets and the register pairs.
    EXPECT_EQ(all.size(), 3u + 1u + 24u + 1u);

    const std::vector<std::uint32_t> changed = Numbers(BindRecorded(list, b));
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{0xB1, 19}));   // table entry 1, block D's second packet
    EXPECT_EQ(list.State().previousStageMask, 0x13u);
    EXPECT_EQ(b.transitions.count(7), 1u);

    // A second list takes the block b keeps for a.
    CommandListRyl9& other = ThreeDList();
    // The second list is made to look as if a were bound, without recording it. Binding b then
    // looks for key 7 and finds the block the first list built, so the number of blocks stays the
    // same.
    other.Binding().graphics = &a;
    other.State().boundPipelineState = &a;
    const std::size_t blocks = b.transitions.size();
    Entry<sh::SetPipelineState>(29)(Handle(1), HandleOf(&b));
    EXPECT_EQ(b.transitions.size(), blocks);
    EXPECT_TRUE(ListReports().empty());
}

// Identifier 1 is the key of the full-state recording: a pipeline with it as predecessor gets the block
// from no pipeline, register pairs included, never the recording without them.
TEST_F(PipelineBinding, APreviousPipelineWithIdentifierOneTakesTheWholeBlock)
{
    CommandListRyl9& list = ThreeDList();
    // This identifier equals the reserved key, so a lookup by identifier alone would hit the
    // recording made below instead of a block that suits this predecessor.
    PipelineState& first = Graphics(PipelineState::kFullStateKey);
    PipelineState& next = Graphics(9);
    (void)FullStateRecording(next, Adapter());   // what entering the 3D mode records under key 1
    SetPipeline(first);
    const std::vector<std::uint32_t> numbers = Numbers(BindRecorded(list, next));
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0xC0u), 1) << "the register pairs";
    EXPECT_EQ(numbers.size(), 3u + 1u + 24u + 1u);
}

// Lists on allocators of their own bind two shared pipelines in turn, each on a thread of its own: every
// block is built once, each list copies the packets one list alone would, and each bind after the first
// finds its block again.
TEST_F(PipelineBinding, ListsOnTheirOwnThreadsBindTwoSharedPipelinesInTurn)
{
    constexpr std::size_t kLanes = 8;
    // Each lane binds a on even turns and b on odd ones, 100 times each, so there are 199 switches
    // after the first bind.
    constexpr std::uint32_t kBinds = 200;
    PipelineState& a = Graphics(7);
    PipelineState& b = Graphics(8);
    b.registerWrites.entries[1][2] = 0x55;
    b.blockD.p20[2] = 0x66;
    const std::array<pd::D3D12DDI_HPIPELINESTATE, 2> handles = {HandleOf(&a), HandleOf(&b)};
    std::array<OwnList, kLanes> lanes;
    for (OwnList& lane : lanes) {
        MakeOwnList(lane);
        lane.list->SwitchPipelineMode(PipelineMode::ThreeD);
    }
    std::vector<std::thread> threads;
    for (OwnList& lane : lanes) {
        // The captured references stay valid: lane names an element of the array, not storage that
        // ends with the loop step, and both arrays outlive the threads, which are joined below.
        threads.emplace_back([this, &lane, &handles] {
            const auto bind = Entry<sh::SetPipelineState>(29);
            for (std::uint32_t i = 0; i < kBinds; ++i) {
                bind(lane.list->Handle(), handles[i % 2]);
            }
            Entry<sh::CloseCommandList>(0)(lane.list->Handle());
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(a.transitions.size(), 2u);   // from no pipeline and from b
    EXPECT_EQ(a.transitions.count(8), 1u);
    EXPECT_EQ(b.transitions.size(), 1u);   // from a
    EXPECT_EQ(b.transitions.count(7), 1u);
    // Still 1 after 800 binds of a over the eight lanes: this is a mark, not a count.
    EXPECT_EQ(a.everBound.load(), 1u);
    EXPECT_EQ(b.everBound.load(), 1u);
    // The whole block first, then table entry 1 and block D's second packet at every switch.
    std::vector<std::uint32_t> expected = Numbers(Decode(*lanes[0].list));
    // The whole block gives 29 numbers and each of the 199 switches gives 2, which makes 427.
    ASSERT_EQ(expected.size(), 3u + 1u + 24u + 1u + 2u * (kBinds - 1));
    // The first 29 numbers are skipped because the whole block holds 0xB1 and 19 once itself.
    EXPECT_EQ(std::count(expected.begin() + 29, expected.end(), 0xB1u), kBinds - 1);
    EXPECT_EQ(std::count(expected.begin() + 29, expected.end(), 19u), kBinds - 1);
    for (OwnList& lane : lanes) {
        EXPECT_EQ(Numbers(Decode(*lane.list)), expected);
    }
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(PipelineBinding, VertexElementsNoPrimitiveFollowedBecomeNoOps)
{
    CommandListRyl9& list = ThreeDList();
    PipelineState& a = Graphics(2);
    PipelineState& b = Graphics(3);
    PipelineState& c = Graphics(4);
    // Each of these packets is a header and two dwords, 12 bytes. Dword 1 differs from pipeline to
    // pipeline and shows below whose packet survived.
    a.vertexElements = {kOneElement, 0xA1, 0xA2};
    b.vertexElements = {kOneElement, 0xB1, 0xB2};
    c.vertexElements = {kOneElement, 0xC1, 0xC2};
    const DecodedStream stream = Recorded(list, [&] {
        SetPipeline(a);
        SetPipeline(b);
        // A draw between b and c: b's elements stay.
        CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
        // A bare Primitive packet and its location in the list's state take the place of a draw.
        // Without that location, binding c would turn b's elements into no-ops just as binding b
        // did with a's.
        const ReservedSpace primitive = buffer.Reserve(PacketBytes(Packet::Primitive));
        WritePacket(primitive.cpuAddress, Packet::Primitive);
        list.State().primitiveLocation = primitive;
        SetPipeline(c);
    });
    std::vector<std::uint32_t> elements;
    for (const DecodedPacket* p : All(stream, "VertexElements")) {
        elements.push_back(p->dwords[1]);
    }
    EXPECT_EQ(elements, (std::vector<std::uint32_t>{0xB1, 0xC1})) << "a's 1 * 8 + 4 bytes are no-ops";
    EXPECT_EQ(list.State().vertexElementCount, 1u);
}

// One case: the count the list last wrote, the pipeline's fields and the dword 1 expected in its
// copy. The packet starts out with 0x1C there, so 0x18 means that bit 2 was cleared.
struct PixelOutputCase {
    const char* name;
    std::optional<std::uint8_t> earlierCount;   // byte 13 of the list's last copy
    std::function<void(PipelineState&)> setUp;
    std::uint32_t dword1;
};

class PixelOutput : public PipelineBinding, public ::testing::WithParamInterface<PixelOutputCase> {};

TEST_P(PixelOutput, TheCopyKeepsOrClearsItsOutputBitByTheListsTargetCount)
{
    const PixelOutputCase& c = GetParam();
    CommandListRyl9& list = ThreeDList();
    PipelineState& p = Graphics(2);
    p.pixelOutput = {kClipHeader, 0x1C, 0, 0};
    c.setUp(p);
    if (c.earlierCount) {
        // Byte 13 is bits 8-15 of dword 3, so a count of 3 is stored as 0x300. This copy is placed
        // before the recorded range, which is why a single Clip packet is found below.
        const std::uint32_t earlier[4] = {kClipHeader, 0, 0, std::uint32_t{*c.earlierCount} << 8};
        list.State().pixelOutputCopy = list.ModeBuffer(PipelineMode::ThreeD).ReserveAndCopy(earlier, 16);
    }
    const DecodedStream stream = BindRecorded(list, p);
    const auto copies = All(stream, "Clip");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->dwords[1], c.dword1);
}

// Bit 2 is cleared when the list has no earlier copy and at a count of 255, and stays at 3. Flags
// of the pipeline keep it at the two ends, 0 and 255. An override of 1 keeps it although the
// list's count is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelOutput,
    ::testing::Values(
        PixelOutputCase{"NoTargetsYet", std::nullopt, [](PipelineState&) {}, 0x18},
        PixelOutputCase{"ThreeTargets", std::uint8_t{3}, [](PipelineState&) {}, 0x1C},
        PixelOutputCase{"ZeroKeptByItsFlag", std::uint8_t{0}, [](PipelineState& p) { p.keepsOutputAtZeroTargets = 1; },
                        0x1C},
        PixelOutputCase{"AllTargets", std::uint8_t{255}, [](PipelineState&) {}, 0x18},
        PixelOutputCase{"AllKeptByItsFlag", std::uint8_t{255}, [](PipelineState& p) { p.keepsOutputAtAllTargets = 1; },
                        0x1C},
        PixelOutputCase{"Override", std::uint8_t{0}, [](PipelineState& p) { p.renderTargetCountOverride = 1; }, 0x1C},
        PixelOutputCase{"CountSlot", std::uint8_t{3},
                        [](PipelineState& p) {
                            // With this slot present bits 2-4 go together, 0x1C to 0, even at a
                            // count of 3 that would otherwise leave the dword alone.
                            p.stages[static_cast<unsigned>(ShaderStage::Pixel)].constantLayout.stage.present = 1;
                        },
                        0x00}),
    [](const auto& info) { return std::string(info.param.name); });

struct TraitCase {
    const char* name;
    std::function<void(PipelineState&)> setUp;
    std::uint32_t bits;   // bits 4-17
};

// A pipeline of zeros: bits 13 and 14 (dispatch fields not 01 and 10), 16 (raster bits clear) and 17
// (no workaround shader found yet).
constexpr std::uint32_t kZeroTraits = (1u << 13) | (1u << 14) | (1u << 16) | (1u << 17);

class Traits : public PipelineBinding, public ::testing::WithParamInterface<TraitCase> {};

TEST_P(Traits, BindingComputesBits4To17AndKeepsTheOthers)
{
    const TraitCase& c = GetParam();
    Adapter().Switches().workaround = true;
    CommandListRyl9& list = Create();
    PipelineState& p = Graphics(2);
    p.pixelOutput = {kClipHeader, 0, 0, 0};
    // Bits 11 and 12 come from these bytes. They are zeroed so that a case starts from
    // kZeroTraits; the Blend case then sets byte 3.
    std::memset(p.blendRecord.data(), 0, 4);
    c.setUp(p);
    // Bits 0-3 and 20 lie outside the computed range and must survive. The Zeros case ends as 0xF
    // | 0x100000 | 0x36000 = 0x13600F.
    list.State().pipelineTraits = 0xF | (1u << 20);
    SetPipeline(p);
    EXPECT_EQ(list.State().pipelineTraits, 0xF | (1u << 20) | c.bits);
    Adapter().Switches().workaround = false;
}

// Bits 13, 14, 16 and 17 are set while their condition is missing, so a case that meets one clears
// it. DispatchFields puts 01 at bit 19 and 10 at bit 21, which drops bits 13 and 14, and its bit 0
// adds bit 15: 0x36000 becomes 0x38000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Traits,
    ::testing::Values(
        TraitCase{"Zeros", [](PipelineState&) {}, kZeroTraits},
        TraitCase{"OutputBit3", [](PipelineState& p) { p.pixelOutput[1] = 1u << 3; }, kZeroTraits | 1u << 4},
        TraitCase{"OutputBit2", [](PipelineState& p) { p.pixelOutput[1] = 1u << 2; }, kZeroTraits | 1u << 5},
        TraitCase{"Control", [](PipelineState& p) { p.pixelShaderControl = (1u << 5) | (1u << 31) | (1u << 28) | (1u << 29); },
                  kZeroTraits | 0xF << 6},
        TraitCase{"ControlBit27", [](PipelineState& p) { p.pixelShaderControl = 1u << 27; }, kZeroTraits | 1u << 10},
        TraitCase{"Blend", [](PipelineState& p) { p.blendRecord[3] = 0x88; }, kZeroTraits | 1u << 11 | 1u << 12},
        TraitCase{"DispatchFields", [](PipelineState& p) { p.pixelDispatchEnable = (1u << 19) | (2u << 21) | 1u; },
                  (kZeroTraits & ~(1u << 13 | 1u << 14)) | 1u << 15},
        TraitCase{"Raster", [](PipelineState& p) { p.rasterWord = 1u << 19; }, kZeroTraits & ~(1u << 16)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipelineBinding, TheWorkaroundShaderSetLeavesBit17ClearForOtherPipelines)
{
    Adapter().Switches().workaround = true;
    PixelShaderMatchList& matches = Adapter().PixelShaderMatches();
    const std::uint32_t tokens[] = {0xFFFF0000, 4, 1, 2};
    matches.enabled = true;
    // The record holds the length and the hash of these same tokens, so Match finds the shader.
    // That has to happen before the bind, since bit 17 is computed there.
    matches.records = {{4, HashDwords64(tokens, 4)}};
    int someShader = 0;
    matches.Match(tokens, &someShader);
    CommandListRyl9& list = Create();
    PipelineState& p = Graphics(2);
    // This pipeline has nothing to do with someShader: bit 17 reports on the match list, not on
    // the pipeline being bound.
    SetPipeline(p);
    EXPECT_EQ(list.State().pipelineTraits & (1u << 17), 0u);
    Adapter().Switches().workaround = false;
}

TEST_F(PipelineBinding, PushConstantSpaceIsPartitionedAgainOnlyForNewStages)
{
    CommandListRyl9& list = ThreeDList();
    PipelineState& a = Graphics(2);
    PipelineState& b = Graphics(3);
    PipelineState& c = Graphics(4);
    c.stageMask = 0x7;
    EXPECT_EQ(Count(BindRecorded(list, a), "PushConstantsPixel"), 1u);
    EXPECT_EQ(list.StageConstants().pushConstantStageMask, 0x3u);
    EXPECT_EQ(Count(BindRecorded(list, b), "PushConstantsPixel"), 0u);
    const DecodedStream third = BindRecorded(list, c);
    // A new partition writes the packets of five stages, although the mask 0x7 that caused it has
    // three bits. The binds of a and b share the mask 0x3, so b needed none.
    for (const char* name : {"PushConstantsVertex", "PushConstantsHull", "PushConstantsDomain",
                             "PushConstantsGeometry", "PushConstantsPixel"}) {
        EXPECT_EQ(Count(third, name), 1u) << name;
    }
    EXPECT_EQ(list.StageConstants().pushConstantStageMask, 0x7u);
}

TEST_F(PipelineBinding, BindingFoldsRequirementsAndRecordsThePipelineOfItsKind)
{
    CommandListRyl9& list = Create();
    PipelineState& g = Graphics(2);
    PipelineState& k = Compute();
    g.requirementValues = {5, 9};
    g.sampleCount = 4;
    g.modeByte = 3;
    k.requirementValues = {12, 1};
    SetPipeline(g);
    // The stamp takes the highest value seen: 9 from {5, 9}, then 12 from {12, 1}, where the 1
    // leaves it alone.
    EXPECT_EQ(list.DependencyStamp(), 9u);
    EXPECT_EQ(list.State().sampleCountPending, 1);
    EXPECT_EQ(list.State().pipelineModeByte, 3);
    SetPipeline(k);
    EXPECT_EQ(list.DependencyStamp(), 12u);
    EXPECT_EQ(list.Binding().graphics, &g);
    EXPECT_EQ(list.Binding().compute, &k);
    EXPECT_EQ(list.State().interfaceDescriptorWritten, 1);
    EXPECT_EQ(k.everBound.load(), 1u);

    // In compute mode the compute pipeline's select block goes out once.
    list.SwitchPipelineMode(PipelineMode::Compute);
    PipelineState& k2 = Compute();
    CommandBuffer& compute = list.ModeBuffer(PipelineMode::Compute);
    // Reserving zero bytes returns the current write position without writing anything; the decode
    // below starts from it.
    const ReservedSpace start = compute.Reserve(0);
    SetPipeline(k2);
    SetPipeline(k);
    SetPipeline(k2);
    const DecodedStream stream = DecodeFrom(compute, start);
    EXPECT_EQ(Count(stream, "PipelineSelect"), 0u) << "the hardware stays in compute";
    EXPECT_EQ(list.State().lastPipelineBlock, &k2.selectBlock);
    EXPECT_TRUE(ListReports().empty());
}

// A table set under the remap switch follows the pixel stage's program: its slot is rewritten with
// entry 43's value for what was recorded under the previous pipeline's program.
TEST_F(PipelineBinding, RootTablesCarryOverToTheNextPipelinesPrograms)
{
    Adapter().Switches().rootRemap = true;
    CommandListRyl9& list = Create();
    PipelineState& a = StagePipeline(0x3);
    PipelineState& b = StagePipeline(0x3);
    a.stages[static_cast<unsigned>(ShaderStage::Pixel)].programIdentifier = 0xA0;
    b.stages[static_cast<unsigned>(ShaderStage::Pixel)].programIdentifier = 0xB0;
    BuildPipelineSelectBlock(a.selectBlock, HardwarePipeline::ThreeD, Device());
    BuildPipelineSelectBlock(b.selectBlock, HardwarePipeline::ThreeD, Device());
    a.stateBuffer.Attach(source);
    b.stateBuffer.Attach(source);
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range[] = {{pd::DescriptorRangeType::Srv, 1, 0, 0, 0, 0}};
    RootSignatureHandle& rs = RootSignatureOf({test::TableParameter(range, 1, 5)});   // pixel
    Entry<sh::SetRootSignature>(32)(Handle(0), rs.Handle());
    SetPipeline(a);
    Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 0, {0x0000000700006000ull});
    // The root signature's key now carries another value; the program's key still has a's.
    list.RootArguments().rootRemap[0][{1, rs.object->Hash()}] = 0x9000;

    const std::uint32_t before = ztc::State().Calls(43).count;
    SetPipeline(b);
    const ztc::EntryCalls calls = ztc::State().Calls(43);
    ASSERT_EQ(calls.count, before + 1);
    // An argument of 0x6000 and not 0x9000 shows that the value was looked up under a's pixel
    // program, not under the root signature.
    EXPECT_EQ(calls.lastArguments[1], 0x6000u);
    std::uint32_t slot = 0;
    std::memcpy(&slot, list.RootArguments().graphicsBlock->cpuAddress + rs.object->ParameterOffsets()[0], 4);
    // The slot holds the value in steps of 32 bytes: 0x6000 >> 5 = 0x300.
    EXPECT_EQ(slot, 0x6000u >> 5);
    const auto& values = list.RootArguments().rootRemap.at(0);
    // The whole 64-bit handle is stored again under b's program and under the root signature's
    // key, where it replaces the 0x9000 planted above, so a later pipeline change finds current
    // values under both.
    EXPECT_EQ(values.at({6, 0xB0}), 0x0000000700006000ull);
    EXPECT_EQ(values.at({1, rs.object->Hash()}), 0x0000000700006000ull);

    // Without the switch nothing is carried.
    Adapter().Switches().rootRemap = false;
    SetPipeline(a);
    EXPECT_EQ(ztc::State().Calls(43).count, before + 1);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(PipelineBinding, GroupComparisonMarksEqualPacketsFromBitTwo)
{
    PipelineState& a = Graphics(2);
    PipelineState& b = Graphics(3);
    PipelineGroupAnswer same = ComparePipelineStateGroups(a, b);
    // 61 groups: bits 2-62.
    EXPECT_EQ(same[0], 0xFFFFFFFCu);
    // Bits 2-31 of word 0 hold 30 groups and bits 0-30 of word 1 hold 31, which makes 61; bits 0,
    // 1 and 63 stay clear.
    EXPECT_EQ(same[1], 0x7FFFFFFFu);
    // Removing entry 2 from b alone clears bit 2 + 2 = 4, as a packet present on one side counts
    // as different. The change in block E clears bit 62, which is bit 30 of word 1.
    b.registerWrites.entries.pop_back();   // entry 2 present in one of them only
    b.blockE.p8[1] ^= 1;
    const PipelineGroupAnswer differs = ComparePipelineStateGroups(a, b);
    EXPECT_EQ(differs[0], 0xFFFFFFFCu & ~(1u << 4));
    EXPECT_EQ(differs[1], 0x7FFFFFFFu & ~(1u << 30));
    EXPECT_EQ(CompareBlendStates(a.blendRecord, b.blendRecord), 1u);
    b.blendRecord[67] ^= 1;
    EXPECT_EQ(CompareBlendStates(a.blendRecord, b.blendRecord), 0u);
}

}  // namespace
