/*
 * Tests what the state recorders write into a StateBuffer and which packets their skip words or
 * masks leave out. Most tests attach the fixture's buffer, note its position, run one recorder,
 * then end the batch and decode the stream from that position. The decoded packets are reduced to
 * a list of numbers, so a case can state its packets and their order in one line. Other tests
 * compare single dwords where settings or the list's state change a copy, check offsets in dynamic
 * state space, and bind one pipeline state on two command lists.
 */
#include "CommandListFixture.h"

#include "commands/DynamicState.h"
#include "commands/Packet.h"
#include "commands/StateRecorders.h"

#include <functional>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::kBlockRegister;
using test::kPairRegister;
using test::kTableRegister;
using Markers = std::vector<std::uint32_t>;

constexpr std::uint32_t kPairs = 0xC0;   // the register-pair packet in a list of packet numbers

// Each test gets its own buffer, which stays empty until the test calls Attach(source). The tests
// that bring their own buffers or use the pipeline's never attach it.
class StateRecording : public test::CommandListFixture {
protected:
    void TearDown() override
    {
        // The buffer is a member and outlives TearDown, so its chunks go back to the source here,
        // before the base fixture takes its part down. This also runs for tests that never
        // attached the buffer.
        buffer.ReturnChunks();
        CommandListFixture::TearDown();
    }

    // The packets a recording wrote, from where the buffer stood before it.
    DecodedStream Recorded(StateBuffer& buffer, const ReservedSpace& start)
    {
        // The reader needs an end to stop at, and the recorders' packets are followed by none.
        // This adds a packet to the buffer, so call it once, after the recording.
        WritePacket(buffer.Reserve(4).cpuAddress, Packet::BatchEnd);
        return platform::runtime::CommandStreamReader(kmd).Read(start.gpuAddress);
    }

    // The number of each packet of the double (table entries as 0xB0.., register pairs as kPairs), in
    // stream order.
    static Markers Numbers(const DecodedStream& stream)
    {
        Markers numbers;
        for (const DecodedPacket& p : stream.packets) {
            // Packets of other kinds, such as Flush, are dropped, so a matching number list says
            // nothing about them. The size test comes first because the register is read from the
            // second dword.
            if (p.dwords.size() < 2 || (p.Name() != "RegisterWrite" && p.Name() != "ComputeStateFlush")) {
                continue;
            }
            // Bit 31 is cleared so that a packet with that bit set still maps by its register.
            const std::uint32_t reg = p.dwords[1] & 0x7FFFFFFF;
            // The ranges are tested from the highest base down, since a pair register would also
            // pass the table test. Examples: kTableRegister + 8 gives 0xB2, and kBlockRegister +
            // 0x900 gives 9. Registers below kBlockRegister are not filtered out and also yield a
            // number.
            if (reg >= kPairRegister) {
                numbers.push_back(kPairs);
            } else if (reg >= kTableRegister) {
                numbers.push_back(0xB0 + (reg - kTableRegister) / 4);
            } else {
                numbers.push_back((reg - kBlockRegister) / 0x100);
            }
        }
        return numbers;
    }

    StateBuffer buffer;
};

// One recorder with one skip word: the packets copied, in order, and its answer.
struct RecorderCase {
    const char* recorder;
    std::uint32_t skip;
    Markers copied;
    // In these cases false means that the skip word left out the recorder's whole block, so the
    // caller can tell it from a partial copy. E shows that not every bit counts: 1 still copies
    // packet 24, 2 drops it.
    bool answer;
};

class Recorders : public StateRecording, public ::testing::WithParamInterface<RecorderCase> {};

TEST_P(Recorders, CopyThePacketsTheirSkipWordLeavesIn)
{
    const RecorderCase& c = GetParam();
    PipelineState& state = GraphicsPipeline();
    buffer.Attach(source);
    // Reserving nothing yields the current position, which is where decoding starts. It has to be
    // taken before the recorder runs.
    const ReservedSpace start = buffer.Reserve(0);
    // A name that matches no branch records nothing and leaves the answer false, which a case
    // expecting an empty list and false would accept.
    const std::string_view name = c.recorder;
    const GraphicsStateBlock& g = state.graphicsBlock;
    bool answer = false;
    if (name == "A") {
        answer = RecordStateBlockA(g.a, buffer, c.skip);
    } else if (name == "B") {
        answer = RecordStateBlockB(g.b, 16, buffer, c.skip, Adapter());
    } else if (name == "C") {
        answer = RecordStateBlockC(g.c, buffer, c.skip, Adapter());
    } else if (name == "D") {
        answer = RecordStateBlockD(state.blockD, buffer, c.skip);
    } else if (name == "E") {
        answer = RecordStateBlockE(state.blockE, buffer, c.skip);
    } else if (name == "Graphics") {
        GraphicsSkipWords skip;
        skip.a = c.skip;
        // Leaves the register pairs out of block B, as the B case with 4 does, so the Graphics
        // lists hold 7 and 8 but no kPairs.
        skip.b = 4;
        answer = RecordGraphicsStateBlock(state, buffer, skip, Adapter());
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Numbers(Recorded(buffer, start)), c.copied);
}

// Bits count from the block's first packet: in D, 0x10 is bit 4 and drops 18 + 4 = 22. C is
// written in the order 9, 11, 10, 12, 13, yet 0b10110 leaves 9 and 12, the packets of bits 0 and
// 3. Recorder and skip word form the test name, so a pair may appear only once.
INSTANTIATE_TEST_SUITE_P(
    Cases, Recorders,
    ::testing::Values(RecorderCase{"A", 0, {0, 1, 2}, true}, RecorderCase{"A", 0b1010, {0, 2}, true},
                      RecorderCase{"A", 15, {}, false}, RecorderCase{"B", 0, {7, 8, kPairs}, true},
                      RecorderCase{"B", 4, {7, 8}, true}, RecorderCase{"B", 3, {kPairs}, true},
                      RecorderCase{"B", 7, {}, false}, RecorderCase{"C", 0, {9, 11, 10, 12, 13}, true},
                      RecorderCase{"C", 0b10110, {9, 12}, true}, RecorderCase{"C", 31, {}, false},
                      RecorderCase{"D", 0, {18, 19, 20, 21, 22, 23}, true},
                      RecorderCase{"D", 0x10, {18, 19, 20, 21, 23}, true}, RecorderCase{"D", 63, {}, false},
                      RecorderCase{"E", 0, {24}, true}, RecorderCase{"E", 1, {24}, true},
                      RecorderCase{"E", 2, {}, false},
                      RecorderCase{"Graphics", 0, {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 14, 15, 16, 17}, true},
                      // Block A left out also leaves out the four closing packets.
                      RecorderCase{"Graphics", 15, {4, 5, 6, 7, 8, 9, 11, 10, 12, 13}, true}),
    [](const auto& info) { return std::string(info.param.recorder) + "Skip" + std::to_string(info.param.skip); });

struct MaskCase {
    std::uint64_t mask;
    Markers copied;
    // False is tied to the exact value kAllRegisterWritesSkipped, not to an empty copy: the mask
    // with bits 1 to 33 set writes nothing and still answers true.
    bool answer;
};

class RegisterWriteMasks : public StateRecording, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(RegisterWriteMasks, BitKPlusOneSkipsEntryKAndBit33TheTrailer)
{
    PipelineState& state = GraphicsPipeline();
    buffer.Attach(source);
    const ReservedSpace start = buffer.Reserve(0);
    EXPECT_EQ(EmitRegisterWritesByMask(state.registerWrites, buffer, GetParam().mask), GetParam().answer);
    EXPECT_EQ(Numbers(Recorded(buffer, start)), GetParam().copied);
}

// Mask 1 << 2 has bit 2 set, which is entry 1, so 0xB1 is missing from the copy.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterWriteMasks,
                         ::testing::Values(MaskCase{0, {0xB0, 0xB1, 0xB2, 0xEF}, true},
                                           MaskCase{1u << 2, {0xB0, 0xB2, 0xEF}, true},
                                           MaskCase{1ull << 33, {0xB0, 0xB1, 0xB2}, true},
                                           // Bits 0 and 34 name no packet: nothing written, yet not all out.
                                           MaskCase{0x3FFFFFFFEull, {}, true},
                                           MaskCase{kAllRegisterWritesSkipped, {}, false}),
                         [](const auto& info) { return "Mask" + std::to_string(info.index); });

TEST_F(StateRecording, SettingsAdjustTheCopiesOfTheStagePackets)
{
    SetSetting(13, 6);
    SetSetting(26, 17);
    SetSetting(41, 3);
    PipelineState& state = GraphicsPipeline();
    state.graphicsBlock.c.p[1] = 1u << 31;   // packet P: bit 31 set, bit 8 clear
    state.geometryMaxVertices = 7;
    buffer.Attach(source);
    const ReservedSpace start = buffer.Reserve(0);
    RecordGraphicsStateBlock(state, buffer, GraphicsSkipWords{15, 1, 2, 0, 0, 0}, Adapter());
    const DecodedStream stream = Recorded(buffer, start);
    // The domain packet, then the flush before the geometry packet.
    ASSERT_GE(stream.packets.size(), 3u);
    EXPECT_EQ(stream.packets[0].dwords[7], state.graphicsBlock.domain[7] | 2u);
    EXPECT_EQ(stream.packets[1].Name(), "Flush");
    EXPECT_EQ(stream.packets[1].dwords[1], 0x00101021u);
    // The pixel packet is searched for by its register, block number 9, because its position
    // depends on the packets and flushes before it.
    const auto pixel = std::find_if(stream.packets.begin(), stream.packets.end(), [](const DecodedPacket& p) {
        return p.dwords.size() > 1 && p.dwords[1] == kBlockRegister + 0x900;
    });
    ASSERT_NE(pixel, stream.packets.end());
    EXPECT_EQ(pixel->dwords[6], state.graphicsBlock.c.pixel[6] | (1u << 11));
    // The state's own packets are untouched.
    EXPECT_EQ(state.graphicsBlock.domain[7] & 2u, 0u);
}

TEST_F(StateRecording, DynamicStateLiesAt64ByteBoundariesAndMovesWhenShort)
{
    StateBuffer dynamic(GrowthRules::kDynamicStateChunk);
    dynamic.Attach(source);
    const ReservedSpace a = AllocateDynamicStateSpace(dynamic, 64);
    const ReservedSpace b = AllocateDynamicStateSpace(dynamic, 10);
    const ReservedSpace c = AllocateDynamicStateSpace(dynamic, 10);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 64u);   // already on a boundary: no padding
    EXPECT_EQ(c.offset, 128u);
    const std::uint32_t size = dynamic.Current()->Size();
    // The last block ends at 128 + 10 = 138, so the next boundary is 192. A request of size - 128
    // would fit at 128 but runs past the end from there, which forces a new chunk starting at
    // offset 0.
    const ReservedSpace d = AllocateDynamicStateSpace(dynamic, size - 128);
    EXPECT_EQ(d.chunkIndex, 2u);
    EXPECT_EQ(d.offset, 0u);

    StateBuffer blends(GrowthRules::kInterfaceDescriptorChunk);
    blends.Attach(source);
    std::uint8_t record[68];
    // Each byte holds its own index, so a shifted or shortened copy fails the comparison below.
    // The first 68-byte copy ends past 64, which puts the second at 128.
    for (std::uint8_t i = 0; i < 68; ++i) {
        record[i] = i;
    }
    CopyBlendState(blends, record);
    const ReservedSpace second = CopyBlendState(blends, record);
    EXPECT_EQ(second.offset, 128u);
    EXPECT_EQ(std::memcmp(second.cpuAddress, record, 68), 0);
}

TEST_F(StateRecording, APipelineStateBoundOnTwoListsIsRecordedOnce)
{
    PipelineState& state = GraphicsPipeline();
    std::vector<DecodedStream> streams;
    std::uint32_t recordedBytes = 0;
    for (int i = 0; i < 2; ++i) {
        CommandListRyl9& list = Create();
        list.Binding().graphics = &state;
        // The flag makes the second switch take the state in, and that switch clears it again, as
        // checked below.
        list.Binding().stateChanged = 1;
        if (i == 1) {
            list.State().stencilReference = 0;
        }
        list.SwitchPipelineMode(PipelineMode::ThreeD);   // the first switch: the base address only
        list.SwitchPipelineMode(PipelineMode::ThreeD);   // the state changed: enter 3D with it
        EXPECT_EQ(list.Binding().stateChanged, 0);
        EXPECT_EQ(list.State().constantsDirty, 1);
        EXPECT_EQ(list.State().previousStageMask, 0x7FFFu);
        EXPECT_EQ(state.transitions.size(), 1u);
        EXPECT_EQ(state.segments.size(), 1u);
        // The write position in the pipeline's own buffer shows whether anything was recorded. The
        // first pass sets the value to compare with, so only the second pass tests it.
        const std::uint32_t used = state.stateBuffer.WriteOffset(*state.stateBuffer.Current());
        if (i == 0) {
            recordedBytes = used;
        }
        EXPECT_EQ(used, recordedBytes);   // the second bind only copies
        list.Close();
        streams.push_back(Decode(list));
    }
    // Table entries and trailer come first, then the blocks, with the register pairs last rather
    // than behind 8 as when block B is recorded alone. Packet 22 is absent, as in the D case with
    // skip word 0x10.
    const Markers recording = {0xB0, 0xB1, 0xB2, 0xEF, 0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13,
                               14, 15, 16, 17, 18, 19, 20, 21, 23, 24, kPairs};
    for (const DecodedStream& stream : streams) {
        Markers numbers = Numbers(stream);
        // Behind the list's own writes: configuration register 0x7008 and 0x7034.
        ASSERT_GE(numbers.size(), recording.size());
        // Only the tail is compared, since the list's own register writes also yield numbers. The
        // size check before it keeps the iterator from moving in front of the beginning.
        EXPECT_EQ(Markers(numbers.end() - recording.size(), numbers.end()), recording);
        EXPECT_EQ(All(stream, "BlendStatePointers").at(0)->dwords, (Markers{0x78240000, 1}));
    }
    EXPECT_EQ(All(streams[0], "DepthStencilState").at(0)->dwords, (Markers{0x784E0002, 4, 0, 0x101}));
    // A stencil reference of 0 makes the second list's stencil write pointless; the state keeps its own.
    EXPECT_EQ(All(streams[1], "DepthStencilState").at(0)->dwords, (Markers{0x784E0002, 0, 0, 0}));
    EXPECT_EQ(state.depthStencil[1], 4u);
}

}  // namespace
