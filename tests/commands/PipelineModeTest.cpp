/*
 * Walks command lists through the 3D, compute and blit modes and checks the packets that mode
 * changes and Close record. A switch opens a segment in the buffer of the mode being entered and
 * puts a pipeline select, where one is needed, at the end of the segment being left. Close joins
 * the segments with jumps, puts back the 3D pipeline and other changed state, and ends the last
 * segment, so many tests decode after closing. Tests of a single step decode from a marked
 * position in a list that is still open.
 */
#include "CommandListFixture.h"

#include "commands/CommandListBodies.h"
#include "commands/PipelineSwitchPackets.h"

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::kDirect;
using Names = std::vector<std::string_view>;
using Words = std::vector<std::uint32_t>;

class PipelineModes : public test::CommandListFixture {
protected:
    // Returns the select dwords in stream order. Their low bits tell the pipeline: 0x69041310 is
    // 3D and 0x69041312 is compute.
    static std::vector<std::uint32_t> Selects(const DecodedStream& stream)
    {
        std::vector<std::uint32_t> selects;
        for (const DecodedPacket* p : All(stream, "PipelineSelect")) {
            selects.push_back(p->dwords[0]);
        }
        return selects;
    }
};

TEST_F(PipelineModes, TheSelectBlocksOfBothPipelines)
{
    PipelineSelectBlock threeD, compute;
    BuildPipelineSelectBlock(threeD, HardwarePipeline::ThreeD, Device());
    BuildPipelineSelectBlock(compute, HardwarePipeline::Compute, Device());
    EXPECT_EQ(threeD.selectDword, 0x69041310u);
    EXPECT_EQ(compute.selectDword, 0x69041312u);
    EXPECT_EQ(Words(threeD.configWrite, threeD.configWrite + 3), (Words{0x11000001, 0x7034, 0x60000060}));
    EXPECT_EQ(Words(compute.configWrite, compute.configWrite + 3), (Words{0x11000001, 0x7034, 0x60000160}));
    EXPECT_EQ(threeD.isCompute, 0);
    // Parentheses make a vector of nine zeros; braces would make the two elements 9 and 0.
    EXPECT_EQ(Words(threeD.frontEnd, threeD.frontEnd + 9), Words(9, 0));
    EXPECT_EQ(Words(compute.frontEnd, compute.frontEnd + 9), (Words{0x70000007, 0, 0, 0x100, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Words(compute.frontEndFlush, compute.frontEndFlush + 2), (Words{0x70040000, 0}));
    EXPECT_EQ(compute.device, &Device());
}

// The first switch after binding writes the state-base-address packet into the new mode's buffer and
// no pipeline select, whichever mode it is.
class FirstSwitch : public PipelineModes, public ::testing::WithParamInterface<PipelineMode> {};

TEST_P(FirstSwitch, WritesTheStateBaseAddressPacketAndNoSelect)
{
    auto& hardware = Adapter().Switches().hardwareDescription;
    // Each word gets its own index with bit 7 added, so an expected field names the word it came
    // from: word 30 holds 0x9E, whose low seven bits are 30.
    for (unsigned word = 30; word <= 37; ++word) {
        hardware[word] = 0x80 | word;   // only the low seven bits count
    }
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(GetParam());
    list.Close();
    const DecodedStream stream = Decode(list);
    const Names expected = GetParam() == PipelineMode::ThreeD
                               ? Names{"RegisterWrite", "Flush", "StateBaseAddress", "BatchEnd"}
                               : Names{"StateBaseAddress", "BatchEnd"};
    EXPECT_EQ(Work(stream), expected);
    const Words& sba = All(stream, "StateBaseAddress").at(0)->dwords;
    ASSERT_EQ(sba.size(), 19u);
    EXPECT_EQ(sba[0], 0x61010011u);
    const std::uint64_t surfaces = list.SurfaceStates().Current()->GpuAddress();
    // The address shares this dword with the setting in bits 4-10 and with bit 0, so its own low
    // bits must be zero. Here 30 << 4 adds 0x1E0.
    EXPECT_EQ(sba[4], static_cast<std::uint32_t>(surfaces) | (30u << 4) | 1u);
    EXPECT_EQ(sba[5], static_cast<std::uint32_t>(CanonicalAddress(surfaces) >> 32));
    EXPECT_EQ(sba[1], 32u << 4);
    EXPECT_EQ(sba[3], 34u << 16);
    EXPECT_EQ(sba[6], 31u << 4);
    EXPECT_EQ(sba[8], 36u << 4);
    EXPECT_EQ(sba[10], 35u << 4);
    EXPECT_EQ(sba[16], 37u << 4);
    EXPECT_EQ(list.StateBaseAddressLocation()->gpuAddress, All(stream, "StateBaseAddress")[0]->address);
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstSwitch,
                         ::testing::Values(PipelineMode::ThreeD, PipelineMode::Compute, PipelineMode::Blit),
                         [](const auto& info) { return "Mode" + std::to_string(ModeIndex(info.param)); });

TEST_F(PipelineModes, TheShortStateBaseAddressPacketEndsInThreeZeroDwords)
{
    SetSetting(37, 30);
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.Close();
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(Work(stream), (Names{"StateBaseAddress", "BatchEnd"}));
    EXPECT_EQ(All(stream, "StateBaseAddress")[0]->dwords.size(), 16u);
    // The 16-dword form is padded with three no-ops to the 19 dwords of the long one, so both take
    // the same room in the buffer.
    EXPECT_EQ(stream.noOpDwords, 3u);
}

TEST_F(PipelineModes, ModesNoneZeroOneZeroCloseIntoOneChainOfThreeSegments)
{
    CommandListRyl9& list = Create();
    for (PipelineMode mode : {PipelineMode::ThreeD, PipelineMode::Compute, PipelineMode::ThreeD}) {
        list.SwitchPipelineMode(mode);
    }
    ASSERT_EQ(list.ModeOrder().size(), 3u);
    // There are more segments than buffers: going back to 3D opens a new segment in buffer 0 and
    // does not extend the first one, because the compute segment has to run in between.
    EXPECT_EQ(list.ModeOrder()[0]->buffer, &list.ModeBuffer(0));
    EXPECT_EQ(list.ModeOrder()[1]->buffer, &list.ModeBuffer(1));
    EXPECT_EQ(list.ModeOrder()[2]->buffer, &list.ModeBuffer(0));
    list.Close();

    // After close only the three segments of the chain are left.
    EXPECT_EQ(list.Segments().size(), 3u);
    EXPECT_EQ(list.ModeSegment(PipelineMode::ThreeD), nullptr);
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(All(stream, "BatchEnd").size(), 1u);
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
    // The compute select ends the first 3D segment, the 3D select the compute segment.
    EXPECT_EQ(Selects(stream), (Words{0x69041312, 0x69041310}));
    // Three segments need two jumps. A jump is three dwords long, so its segment ends 12 bytes
    // past the jump's address.
    const auto chains = All(stream, "BatchStart");
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0]->address + 12, list.ModeOrder()[0]->endNode->GpuAddress() + list.ModeOrder()[0]->endOffset);
    // The last segment also ends 12 bytes past its BatchEnd, so a tail takes the same room whether
    // it jumps or ends.
    EXPECT_EQ(stream.packets.back().address + 12,
              list.ModeOrder()[2]->endNode->GpuAddress() + list.ModeOrder()[2]->endOffset);
}

TEST_F(PipelineModes, SwitchingToTheCurrentModeAddsNoSegment)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.SwitchPipelineMode(PipelineMode::Compute);
    EXPECT_EQ(list.ModeOrder().size(), 1u);
    EXPECT_TRUE(list.ComputeUsed());
}

TEST_F(PipelineModes, AListClosedAfterComputeWorkGoesBackToThe3DPipeline)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Compute);
    // The value 1 is the compute pipeline. Because the list is left in it, Close appends the 3D
    // select and its configuration write before BatchEnd, at n - 3 and n - 2.
    EXPECT_EQ(list.State().hardwarePipeline, 1u);
    list.Close();
    const DecodedStream stream = Decode(list);
    const std::size_t n = stream.packets.size();
    ASSERT_GE(n, 6u);
    // One flush comes from entering the 3D mode. The select for compute and the one back to 3D
    // bring the same three each, so 1 + 3 + 3 = 7.
    EXPECT_EQ(Flushes(stream), (Words{0x00100000, 0x00100000, 0x00000C0C, 0x00101021, 0x00100000, 0x00000C0C,
                                      0x00101021}));
    EXPECT_EQ(stream.packets[n - 3].dwords, (Words{0x69041310}));
    EXPECT_EQ(stream.packets[n - 2].dwords, (Words{0x11000001, 0x7034, 0x60000060}));
    EXPECT_EQ(stream.packets[n - 1].Name(), "BatchEnd");
}

TEST_F(PipelineModes, TheSameConfigurationIsWrittenOnce)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    const ReservedSpace start = buffer.Reserve(0);
    EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, list, buffer, false);
    EmitBuiltPipelineSelect(HardwarePipeline::ThreeD, list, buffer, false);
    const DecodedStream stream = DecodeFrom(buffer, start);
    // The two calls together give three flushes and one register write. There is no select, as the
    // list is in the 3D pipeline already.
    EXPECT_EQ(Work(stream), (Names{"Flush", "Flush", "Flush", "RegisterWrite", "BatchEnd"}));
}

TEST_F(PipelineModes, ComputeSelectCarriesTheFrontEndStateUnderItsSetting)
{
    SetSetting(12, 4);
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.Close();
    const Names work = Work(Decode(list));
    const auto select = std::find(work.begin(), work.end(), "PipelineSelect");
    ASSERT_LT(select + 3, work.end());
    EXPECT_EQ(select[1], "ComputeFrontEndState");
    EXPECT_EQ(select[2], "ComputeStateFlush");
    EXPECT_EQ(select[3], "RegisterWrite");
}

TEST_F(PipelineModes, LeavingThe3DModeForBlitWorkAllocatesTheFirstStageEntries)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Blit);
    list.Close();
    const DecodedStream stream = Decode(list);
    const auto entries = All(stream, "EntryAllocation");
    ASSERT_EQ(entries.size(), 4u);
    // The first stage gets 352 entries and a 4 in the field from bit 25, since 0x08000000 is 4 <<
    // 25. The other three get 7 in that field and no entries; stage 2, for example, has the header
    // 0x78320000.
    EXPECT_EQ(entries[0]->dwords, (Words{0x78300000, 0x08000000 | 352}));
    for (std::uint32_t stage = 1; stage < 4; ++stage) {
        EXPECT_EQ(entries[stage]->dwords, (Words{0x78300000 | (stage << 16), 7u << 25}));
    }
    // Nothing was recorded in the blit mode: its segment is only its batch end.
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
    EXPECT_EQ(list.ModeOrder().size(), 2u);
}

// The count formula over the adapter's values; the entry allocation takes at most 352 of it.
struct CountCase {
    std::uint32_t units;
    std::uint8_t limitBits;
    bool halving;
    bool scaling;
    bool platformScaling;
    std::uint32_t platformValue;
    std::uint32_t count;
};

class EntryCounts : public PipelineModes, public ::testing::WithParamInterface<CountCase> {};

TEST_P(EntryCounts, FollowTheAdaptersValues)
{
    const CountCase& c = GetParam();
    Adapter().Record().SetU32(test::F::UnitCount, c.units);
    AdapterSwitches& s = Adapter().Switches();
    s.limitBits = c.limitBits;
    s.halving = c.halving;
    s.scaling = c.scaling;
    s.platformScaling = c.platformScaling;
    s.platformValue = c.platformValue;
    EXPECT_EQ(FirstStageEntryCount(Adapter()), c.count);
}

// The first case is (0x60000 - 0x8000) >> 6 = 5632. Four units divide 0x60000 first: 0x18000 -
// 0x8000 = 0x10000, shifted down to 1024. The mask 0x3FFFF80 rounds down to a multiple of 128.
// Limit bits of 2 and halving both start from 0x30000, giving 256 with four units and 2560 with
// one. Scaling brings four units back to 5632; platform scaling does so at the value 19 but gives
// 4864 at 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCounts,
    ::testing::Values(CountCase{1, 0, false, false, false, 0, 5632},
                      CountCase{4, 0, false, false, false, 0, 0x3FFFF80 & ((0x60000 / 4 - 32768) >> 6)},
                      CountCase{4, 2, false, false, false, 0, 0x3FFFF80 & ((0x30000u / 4 - 32768) >> 6)},
                      CountCase{1, 0, true, false, false, 0, 2560},
                      CountCase{4, 0, false, true, false, 0, 5632},
                      CountCase{4, 0, false, false, true, 18, 4864},
                      CountCase{4, 0, false, false, true, 19, 5632},
                      CountCase{0, 0, false, false, false, 0, 5632}),   // no units count as one
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A mode segment nothing was written into still ends in its own chunk, so the chain that reaches it
// never jumps to an address without memory.
TEST_F(PipelineModes, AnEmptyModeSegmentStillChains)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Blit);
    // Entering the blit mode allocates no memory for its buffer. Close has to give it a chunk for
    // the BatchEnd, which then lies at the very start of that chunk.
    EXPECT_FALSE(list.ModeBuffer(PipelineMode::Blit).Current()->HasMemory());
    list.Close();
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(All(stream, "BatchStart").size(), 1u);
    EXPECT_EQ(stream.packets.back().address, list.ModeBuffer(PipelineMode::Blit).Current()->GpuAddress());
}

TEST_F(PipelineModes, AListThatNeverChoseAModeClosesToNothingAndDiscardsItsInitialState)
{
    // The close flush is switched on to show that even this is not written when no mode was
    // chosen.
    Adapter().Switches().closeFlush = true;
    CommandListRyl9& list = Create();
    list.Close();
    EXPECT_TRUE(list.ModeOrder().empty());
    EXPECT_TRUE(list.Segments().empty());
    // An offset of 0 shows that what creation recorded in buffer 0 was dropped and does not wait
    // there for a segment.
    EXPECT_EQ(list.ModeBuffer(0).WriteOffset(*list.ModeBuffer(0).Current()), 0u);
}

// Answers 0x85 for any session. The ApplicationId packet then reads 0x07000005, so bit 7 of the
// answer does not reach it.
std::uint32_t VANTO_STDCALL SessionApplication(platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION) { return 0x85; }

TEST_F(PipelineModes, ProtectedContentIsEnteredWithTheSessionsApplicationAndLeftAgain)
{
    // The session's function is taken from index 7. The table is static because the adapter is
    // given its address, which has to stay valid after the test body ends.
    static const platform::ddi::DdiFunction entries[8] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        reinterpret_cast<platform::ddi::DdiFunction>(&SessionApplication)};
    Adapter().Switches().protectedSessions = entries;
    CommandListRyl9& list = Create();
    int session = 0;
    list.SetProtectedMode({&session});
    list.SetProtectedMode({&session});   // already protected: nothing
    EXPECT_TRUE(list.Protected());
    DdiCloseCommandList(list);   // leaves protected content first
    EXPECT_FALSE(list.Protected());
    const DecodedStream stream = Decode(list);
    // The select for entering has bit 5 set and the one for leaving has it clear. A single pair in
    // the stream shows that the second call recorded nothing.
    EXPECT_EQ(Selects(stream), (Words{0x69042030, 0x69042010}));
    EXPECT_EQ(All(stream, "ApplicationId").at(0)->dwords[0], 0x07000005u);
    EXPECT_EQ(Flushes(stream), (Words{0x00100000, 0x00501000, 0x08101000}));
    EXPECT_EQ(Work(stream).back(), "BatchEnd");
}

TEST_F(PipelineModes, CloseRestoresTheSamplePatternAndResetsComputeStateAfterDispatches)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.State().samplePatternChanged = 1;
    // A zero-byte reservation gives a valid location without a dispatch packet. Having a last
    // walker is what makes Close reset the compute state.
    list.State().lastWalker = list.CurrentCommandBuffer().Reserve(0);
    list.Close();
    EXPECT_EQ(list.State().samplePatternChanged, 0);
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(All(stream, "SamplePattern").at(0)->dwords,
              (Words{0x791c0007, 0xc75a7599, 0xb3dbad36, 0x2c42816e, 0x10eff408, 0xf1bf173d, 0x53d97b95, 0xae2ae662,
                     0x008844cc}));
    // The compute select, 0x2248 := 0x100, the reset's flushes and front-end state, 0x2248 := 0; then
    // back to 3D.
    EXPECT_EQ(Selects(stream), (Words{0x69041312, 0x69041310}));
    const auto writes = RegisterWrites(stream);
    // The reset sets register 0x2248 to 0x100 and later back to 0. Counting finds one write of
    // each value but does not check their order.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<std::uint32_t, std::uint32_t>{0x2248, 0x100}), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<std::uint32_t, std::uint32_t>{0x2248, 0}), 1);
    EXPECT_EQ(All(stream, "ComputeFrontEndState").at(0)->dwords[3], 0x100u);
    const Words flushes = Flushes(stream);
    const Words reset = {0x00110000, 0x00100000};
    // The search looks for the reset's two flushes next to each other, whatever flushes the select
    // and the return to 3D add around them.
    EXPECT_NE(std::search(flushes.begin(), flushes.end(), reset.begin(), reset.end()), flushes.end());
}

TEST_F(PipelineModes, CloseFoldsThePagingFencesOfTheListsChunksIntoItsDependency)
{
    CommandListRyl9& list = Create();
    // A chunk's fence has to exceed this starting value. The check that the highest is above 1
    // keeps the test from passing on the folded 1 alone.
    list.FoldDependency(1);
    list.SwitchPipelineMode(PipelineMode::Blit);
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.Close();
    std::uint64_t highest = 1;
    for (unsigned mode = 0; mode < CommandListRyl9::kModeBuffers; ++mode) {
        list.ModeBuffer(mode).ForEachNode([&](const CommandBufferNode& node) {
            highest = std::max(highest, node.buffer.Chunk().pagingFence);
        });
    }
    // The surface states have a buffer of their own outside the mode buffers, so the loop above
    // does not reach its chunks.
    list.SurfaceStates().ForEachNode([&](const CommandBufferNode& node) {
        highest = std::max(highest, node.buffer.Chunk().pagingFence);
    });
    EXPECT_GT(highest, 1u);
    EXPECT_EQ(list.DependencyStamp(), highest);
}

}  // namespace
