// Fixed-function state through the command-list table, as the reader decodes the 3D buffer and as the
// GPU reads the dynamic-state records and binding tables the pointer packets name.
#include "StateFixture.h"

#include "entry/Adapter.h"
#include "resources/views/SurfaceState.h"
#include "resources/views/ViewEncoders.h"

#include <bit>
#include <functional>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
using NameList = std::vector<std::string_view>;
using Words = std::vector<std::uint32_t>;

// Expected values are compared as raw dwords, so floats go in by bit pattern. Bits(0) is 0, which
// is why some expected lists write a plain 0 where a float zero is meant.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A render-target record as a render-target heap holds it: a 2D surface of width x height at mip 0.
struct RenderTargetRecord {
    std::array<std::byte, kRenderTargetRecordBytes> bytes{};
    // Sizes are stored less one, height in the upper half: 64 x 32 gives dw[2] = 0x001F003F. A
    // zero width or height would wrap, so both must be at least 1. A clearColor of 0 stands for a
    // target without a clear colour buffer. The resource field points at this very object, so a
    // copied record would still name the one it was copied from.
    RenderTargetRecord(std::uint32_t width, std::uint32_t height, std::uint64_t clearColor = 0, std::uint32_t dw6 = 0)
    {
        RenderTargetDescriptor d{};
        InitNullSurfaceState(d.state);
        d.state.dw[0] = 0x20000000 | (0x0C7u << 18);
        d.state.dw[2] = (height - 1) << 16 | (width - 1);
        d.state.dw[6] = dw6;
        d.state.dw[8] = 0x11000;
        d.clearColorBuffer = clearColor;
        d.resource = this;
        std::memcpy(bytes.data(), &d, bytes.size());
    }
    // Reads the surface state back from the front of the record, which relies on it being the
    // descriptor's first member. The bytes are copied out because a std::byte array has no
    // alignment that would allow reading them as a SurfaceState in place.
    SurfaceState State() const
    {
        SurfaceState s;
        std::memcpy(&s, bytes.data(), sizeof s);
        return s;
    }
};

class FixedFunction : public test::StateFixture {
protected:
    // Switches the list to 3D mode before a test starts recording, so the packet lists the tests
    // compare hold just what their own calls wrote.
    CommandListRyl9& List()
    {
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        return list;
    }
    // The reference points into `stream`, so the stream must be a named object that outlives it,
    // not a temporary. EXPECT_EQ does not stop the test, so at(0) is what ends it, by throwing,
    // when the packet is absent.
    static const DecodedPacket& Only(const DecodedStream& stream, std::string_view name)
    {
        const auto found = All(stream, name);
        EXPECT_EQ(found.size(), 1u) << name;
        return *found.at(0);
    }
    // Dword 1 of a pointer packet is the record's place in dynamic state, so this follows the
    // packet to the memory it names. Packets that keep a flag in the low bits of that dword, as
    // the blend factor's does, have to be masked by the caller instead.
    Words DynamicRecord(CommandListRyl9& list, const DecodedStream& stream, std::string_view pointer,
                        std::uint32_t dwords)
    {
        return ReadDynamicRecord(list, Only(stream, pointer).dwords[1], dwords);
    }
    // `list` is the index of the list's handle, not a count. An empty vector is passed as count 0
    // with a null pointer, which is the form the reset case needs.
    void SetScissors(std::size_t list, std::vector<pd::D3D12DDI_RECT> rects)
    {
        Entry<sh::RsSetScissorRects>(26)(Handle(list), static_cast<std::uint32_t>(rects.size()),
                                         rects.empty() ? nullptr : rects.data());
    }
    // The replay of the saved scissors, as the draw flush makes it.
    DecodedStream ReplayScissors(CommandListRyl9& list)
    {
        // The flag makes the scissor setter write its records at once instead of saving them for
        // the draw. The setter is handed the list's own saved array as its input here, so it must
        // not alter that array while it reads it.
        FixedFunctionState& fixed = list.FixedFunction();
        fixed.replaying = 1;
        const DecodedStream stream = Recorded(list, [&] {
            Entry<sh::RsSetScissorRects>(26)(Handle(0), fixed.scissorCount, fixed.scissors.data());
        });
        // Left set, the flag would make the next SetScissors of the same test write at once and
        // skip the saving.
        fixed.replaying = 0;
        return stream;
    }
};

TEST_F(FixedFunction, ScissorsWaitForTheReplayAndEncodeEmptyRectanglesAsEmpty)
{
    CommandListRyl9& list = List();
    // Outside a replay the call writes no packet: it saves the rectangles and raises the scissor
    // bit in the restore mask. The second rectangle has left = right = 50, so it covers no pixel.
    EXPECT_EQ(Names(Recorded(list, [&] { SetScissors(0, {{10, 20, 110, 220}, {50, 0, 50, 10}}); })),
              (NameList{"BatchEnd"}));
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, restore_bit::kScissors);
    // 110 and 220 are the right and bottom edges of the first rectangle, still exclusive; the
    // second one's 50 and 10 do not lower them.
    EXPECT_EQ(list.FixedFunction().scissorExtent[0], 110);
    EXPECT_EQ(list.FixedFunction().scissorExtent[1], 220);

    const DecodedStream replayed = ReplayScissors(list);
    EXPECT_EQ(Names(replayed), (NameList{"ScissorStatePointers", "BatchEnd"}));
    // Sixteen records of two dwords, of which two are filled; the rest must read zero, so stale
    // memory behind the given rectangles would show.
    Words expected(32, 0);
    // The first dword is top << 16 | left: 20 and 10 give 0x0014000A. The second holds the last
    // pixel inside, so bottom 220 and right 110 become 219 and 109, or 0x00DB006D.
    expected[0] = 0x0014000A;
    expected[1] = 0x00DB006D;
    // The minimum is 0x3FFF on both axes while the maximum, expected[3], stays 0. A minimum beyond
    // the maximum matches no pixel; plain zeros would not do, since inclusive bounds of 0 to 0
    // still cover pixel (0, 0).
    expected[2] = 0x3FFF3FFF;   // right <= left: empty
    EXPECT_EQ(DynamicRecord(list, replayed, "ScissorStatePointers", 32), expected);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, 0u);
    EXPECT_EQ(list.FixedFunction().scissorCount, 2u) << "the replay keeps the saved copy";

    // No rectangles: written at once, every record zero.
    const DecodedStream none = Recorded(list, [&] { SetScissors(0, {}); });
    EXPECT_EQ(DynamicRecord(list, none, "ScissorStatePointers", 32), Words(32, 0));
    EXPECT_TRUE(ListReports().empty());
}

// While replaying, scissors reaching past the render target are written limited to it, unless the
// pipeline is exempt; scissors inside it are written as they are.
TEST_F(FixedFunction, ReplayedScissorsAreClampedToASmallerRenderTarget)
{
    CommandListRyl9& list = List();
    const RenderTargetRecord target(64, 32);
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE handles[] = {InHeap(pd::DescriptorHeapType::Rtv, target.bytes)};
    // The target has to be bound before any replay, because its 64 x 32 size is what the
    // rectangles are limited to.
    Entry<sh::OmSetRenderTargets>(48)(Handle(0), 1, handles, 0, nullptr);
    struct Case {
        pd::D3D12DDI_RECT rect;
        std::uint8_t exempt;
        Words record;
        std::uint8_t clamped;
    };
    // A 100 x 100 rectangle on the 64 x 32 target ends at pixel 63, 31, so its second dword is
    // 0x001F003F. With bit 2 of the exempt flags set it keeps 99, 99, or 0x00630063. The third
    // rectangle lies inside: right 50 and bottom 20 give 0x00130031, and it does not count as
    // clamped.
    const Case cases[] = {
        {{0, 0, 100, 100}, 0, {0, 0x001F003F}, 1},
        {{0, 0, 100, 100}, 1u << 2, {0, 0x00630063}, 0},
        {{4, 2, 50, 20}, 0, {0x00020004, 0x00130031}, 0},
    };
    PipelineState& pipeline = StagePipeline(1);
    list.Binding().graphics = &pipeline;
    for (const Case& c : cases) {
        // The list holds a pointer to this pipeline, so changing the flags here takes effect at
        // the next replay without binding it again.
        pipeline.clampExemptFlags = c.exempt;
        SetScissors(0, {c.rect});
        const DecodedStream stream = ReplayScissors(list);
        EXPECT_EQ(Names(stream), (NameList{"ScissorStatePointers", "BatchEnd"}));
        EXPECT_EQ(DynamicRecord(list, stream, "ScissorStatePointers", 2), c.record) << c.rect.right;
        EXPECT_EQ(list.FixedFunction().scissorsClamped, c.clamped);
        // SetScissors raised the bit again in this round, so each replay has to clear it, clamped
        // or not. Other bits may be set, since binding the target touches the mask too.
        EXPECT_EQ(list.FixedFunction().stateRestoreMask & restore_bit::kScissors, 0u);
    }
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(FixedFunction, ViewportsWriteClipRecordsAndDepthRangesForEveryRecord)
{
    CommandListRyl9& list = List();
    const pd::D3D12DDI_VIEWPORT viewports[] = {
        {0, 0, 0, 100, 0.25f, 0.75f},        // no width
        {10, 50, 20, -40, 0, 1},             // negative height
        {0, 0, 64, 32, 0, 1},
    };
    const DecodedStream stream = Recorded(list, [&] { Entry<sh::RsSetViewports>(25)(Handle(0), 3, viewports); });
    EXPECT_EQ(Names(stream), (NameList{"SfClipViewportPointers", "CcViewportPointers", "BatchEnd"}));
    // Sixteen records of sixteen dwords are read although three viewports were given, because the
    // unused ones are checked as well.
    const Words clip = DynamicRecord(list, stream, "SfClipViewportPointers", 16 * 16);
    const auto record = [&](unsigned i) { return Words(clip.begin() + 16 * i, clip.begin() + 16 * (i + 1)); };
    // Dwords 8 to 11 of a record are the guard band as X min, X max, Y min, Y max. The range -1 to
    // 1 is the viewport itself; it also avoids the division by a zero width in the first viewport.
    const Words open{Bits(-1), Bits(1), Bits(-1), Bits(1)};
    const Words noWidth = record(0);
    EXPECT_EQ(Words(noWidth.begin() + 8, noWidth.begin() + 12), open) << "W = 0 keeps the open guard band";
    // With a negative height the rectangle runs upwards from Y: 50 - 40 = 10 is the first row and
    // 50 - 1 = 49 the last. Taking Y as the minimum would leave the range inverted and nothing
    // drawn.
    EXPECT_EQ(record(1)[14], Bits(10.0f)) << "Y + H";
    EXPECT_EQ(record(1)[15], Bits(49.0f)) << "Y - 1";
    const Words full = record(2);
    // Three scales, then three offsets. For 64 x 32 at the origin, X is scaled by 32 and moved by
    // 32; Y is scaled by -16 and moved by 16, since clip space points up and rows count down;
    // depth 0..1 gives scale 1 and offset 0.
    EXPECT_EQ(Words(full.begin(), full.begin() + 6),
              (Words{Bits(32), Bits(-16), Bits(1), Bits(32), Bits(16), Bits(0)}));
    // The guard band reaches 32768 pixels, expressed in half viewports from the centre: (32768 -
    // 32) / 32 = 1023.
    EXPECT_EQ(full[9], Bits((32768.0f - 32) / 32));
    // Dividing by the negative Y scale turns the far edge into the minimum: 32752 / -16 = -2047.
    EXPECT_EQ(full[10], Bits((32768.0f - 16) / -16));
    EXPECT_EQ(Words(full.begin() + 12, full.end()), (Words{Bits(0), Bits(63), Bits(0), Bits(31)}));
    // Records past the third viewport are zero apart from the open guard band, so the loop
    // compares whole records and not just those four dwords.
    for (unsigned i = 3; i < 16; ++i) {
        Words unused(16, 0);
        std::copy(open.begin(), open.end(), unused.begin() + 8);
        EXPECT_EQ(record(i), unused) << i;
    }
    // One minimum and maximum pair for each of the sixteen records. Dwords 0 and 1 show the first
    // viewport's depth range written even though it has no width.
    const Words depth = DynamicRecord(list, stream, "CcViewportPointers", 32);
    EXPECT_EQ(Words(depth.begin(), depth.begin() + 6), (Words{Bits(0.25f), Bits(0.75f), 0, Bits(1), 0, Bits(1)}));
    EXPECT_EQ(depth[31], Bits(1)) << "unused records hold 0..1";
    EXPECT_EQ(list.FixedFunction().viewportCount, 3u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(FixedFunction, SamplePositionsWriteTheStandardCentreOrGivenPattern)
{
    CommandListRyl9& list = List();
    // Coordinates run from -8 to 7 in sixteenths of a pixel around its centre. The fifth entry
    // lies beyond the largest count used below, so its byte, 0x99, must not turn up in the custom
    // patterns.
    const pd::D3D12DDI_SAMPLE_POSITION four[] = {{-8, 7}, {0, 0}, {3, -2}, {7, -8}, {1, 1}};
    struct Case {
        std::uint32_t count;
        Words dw;   // DW1-DW8
        std::uint8_t custom;
    };
    // Each sample is a byte, (x + 8) << 4 | (y + 8), the first sample lowest: {-8, 7} is 0x0F, {0,
    // 0} is 0x88, {3, -2} is 0xB6 and {7, -8} is 0xF0, together 0xF0B6880F in DW7. One sample goes
    // into bits 16 to 23 of DW8. Count 0 writes the standard pattern, and 3, which is no sample
    // count with a place in the packet, leaves every sample at the centre, 0x88.
    const Case cases[] = {
        {0, {0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408, 0xF1BF173D, 0x53D97B95, 0xAE2AE662, 0x008844CC}, 0},
        {3, {0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x00888888}, 1},
        {4, {0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0xF0B6880F, 0x00888888}, 1},
        {1, {0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x88888888, 0x000F8888}, 1},
    };
    for (const Case& c : cases) {
        const DecodedStream stream =
            Recorded(list, [&] { Entry<sh::SetSamplePositions>(53)(Handle(0), c.count, 1, four); });
        const Words dw = Only(stream, "SamplePattern").dwords;
        EXPECT_EQ(Words(dw.begin() + 1, dw.end()), c.dw) << c.count;
        EXPECT_EQ(list.State().samplePatternChanged, c.custom) << c.count;
    }
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(FixedFunction, IndexBuffersTakeTheFormatCodeOfTheirIndexSize)
{
    CommandListRyl9& list = List();
    // The switch value lands unchanged in the low bits of DW1, below the format code at bit 8:
    // 0x12 with code 2 gives 0x212.
    Adapter().Switches().indexBufferControl = 0x12;
    struct Case {
        bool view;
        std::uint32_t format;
        Words dw;   // DW1-DW4
    };
    // The address has bit 47 set, so its upper half is expected sign-extended, 0xFFFF8000 instead
    // of 0x00008000. Format 10 is no index format and gets code 0 but keeps its address and size;
    // format 0 is treated like a missing view and clears the whole packet.
    const Case cases[] = {
        {true, pd::kIndexFormatR32Uint, {0x212, 0x00004000, 0xFFFF8000, 600}},
        {true, pd::kIndexFormatR16Uint, {0x112, 0x00004000, 0xFFFF8000, 600}},
        {true, 10, {0x12, 0x00004000, 0xFFFF8000, 600}},
        {true, 0, {0, 0, 0, 0}},
        {false, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const pd::D3D12DDI_INDEX_BUFFER_VIEW view{0x0000800000004000ull, 600, c.format};
        const DecodedStream stream =
            Recorded(list, [&] { Entry<sh::IaSetIndexBuffer>(45)(Handle(0), c.view ? &view : nullptr); });
        const DecodedPacket& packet = Only(stream, "IndexBuffer");
        EXPECT_EQ(Words(packet.dwords.begin() + 1, packet.dwords.end()), c.dw) << c.format;
        // The list remembers where in the command buffer its last index-buffer packet lies, so the
        // pointer has to match the address the reader found it at.
        EXPECT_EQ(list.FixedFunction().lastIndexBuffer->gpuAddress, packet.address);
    }
    EXPECT_TRUE(ListReports().empty());
}

// One packet of 1 + 4n dwords after the vertex-cache invalidation; slot 0 is kept for the replay.
TEST_F(FixedFunction, VertexBuffersShareOnePacketOfAnEntryPerSlot)
{
    CommandListRyl9& list = List();
    Adapter().Switches().vertexBufferControl = 0x3;
    // Two bits are raised so the test can tell that setting slot 0 drops its own bit and leaves
    // the topology's alone.
    list.FixedFunction().stateRestoreMask = restore_bit::kVertexBuffer0 | restore_bit::kTopology;
    const pd::D3D12DDI_VERTEX_BUFFER_VIEW views[] = {{0x0000000200001000ull, 256, 16},
                                                     {0x0000000200002000ull, 0, 0x1234}};
    DecodedStream stream = Recorded(list, [&] { Entry<sh::IaSetVertexBuffers>(46)(Handle(0), 0, 2, views); });
    EXPECT_EQ(Names(stream), (NameList{"Flush", "VertexBuffers", "BatchEnd"}));
    EXPECT_EQ(Flushes(stream), (Words{0x10}));
    // The length field is the dword count less two: 1 + 4 * 2 = 9 gives 7. In the entries the
    // control value 3 sits at bit 16. The second view is empty, which adds 0x2000 to its flags,
    // and its stride 0x1234 is cut to its low twelve bits, 0x234, so that it cannot run into them.
    EXPECT_EQ(Only(stream, "VertexBuffers").dwords,
              (Words{0x78080007, 0x00034010, 0x00001000, 0x2, 256, (1u << 26) | 0x00036234, 0x00002000, 0x2, 0}));
    EXPECT_EQ(list.FixedFunction().vertexBuffer0.BufferLocation, views[0].BufferLocation);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, restore_bit::kTopology);

    stream = Recorded(list, [&] { Entry<sh::IaSetVertexBuffers>(46)(Handle(0), 5, 1, nullptr); });
    // A null array still writes an entry for the slot, marked empty and without the control value.
    // A count of 0, by contrast, writes nothing, not even the flush.
    EXPECT_EQ(Only(stream, "VertexBuffers").dwords, (Words{0x78080003, (5u << 26) | 0x6000, 0, 0, 0}));
    EXPECT_EQ(Names(Recorded(list, [&] { Entry<sh::IaSetVertexBuffers>(46)(Handle(0), 0, 0, views); })),
              (NameList{"BatchEnd"}));
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(FixedFunction, StreamOutputTargetsWriteOnePacketPerSlot)
{
    CommandListRyl9& list = List();
    Adapter().Switches().streamOutputControl = 0x5;
    const pd::D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW views[] = {{0x0000000300001000ull, 4096, 0x0000000300008000ull},
                                                            {0, 64, 0}};
    const DecodedStream stream = Recorded(list, [&] { Entry<sh::SoSetTargets>(47)(Handle(0), 1, 2, views); });
    const auto packets = All(stream, "StreamOutputBuffer");
    ASSERT_EQ(packets.size(), 2u);
    // The slot number is at bit 29 and the control value at bit 22. The size is in dwords less
    // one: 4096 / 4 - 1 = 1023. The second view has a size but no address, so all but its slot and
    // control value is zero; computing 64 / 4 - 1 = 15 for it would be wrong.
    EXPECT_EQ(packets[0]->dwords,
              (Words{0x79180006, 0x80300000 | 1u << 29 | 5u << 22, 0x1000, 0x3, 1023, 0x8000, 0x3, 0xFFFFFFFF}));
    EXPECT_EQ(packets[1]->dwords, (Words{0x79180006, 2u << 29 | 5u << 22, 0, 0, 0, 0, 0, 0}));
    // Bit 1 stands for slot 1. Slot 2 got a packet too, but with no buffer behind it it is neither
    // marked in the mask nor kept.
    EXPECT_EQ(list.FixedFunction().streamOutputMask, 0x2);
    EXPECT_TRUE(list.FixedFunction().streamOutputPackets[1].has_value());
    EXPECT_FALSE(list.FixedFunction().streamOutputPackets[2].has_value());
    EXPECT_TRUE(ListReports().empty());
}

// The render targets' binding table holds fresh copies of their surface states, the sample-count
// entry and, for a pixel stage with a target-count slot, the depth view's read surface state.
TEST_F(FixedFunction, RenderTargetsGetABindingTableOfFreshSurfaceStatesAndTheDepthPackets)
{
    CommandListRyl9& list = List();
    Adapter().Switches().workaround = true;
    PipelineState& pipeline = StagePipeline(0x3);
    pipeline.sampleCount = 4;
    pipeline.stages[0].constantLayout.stage = {7, 1};
    // The pipeline is bound before the targets because the binding table depends on it: its sample
    // count decides entry 8 and its pixel stage decides whether entry 9 is written.
    Bind(list, pipeline);
    // The first target has a clear colour buffer and the second has none, so the memory writes and
    // deferred copies expected below belong to the first alone.
    const RenderTargetRecord first(64, 32, 0x0000000400000100ull, 5);
    const RenderTargetRecord second(16, 16);
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE handles[] = {InHeap(pd::DescriptorHeapType::Rtv, first.bytes),
                                                          InHeap(pd::DescriptorHeapType::Rtv, second.bytes)};
    DepthStencilDescriptor depth{};
    InitDepthStencilPackets(depth);
    depth.depthBuffer[1] = 0x28400000;   // bits 27 and 22, surface type 1
    depth.stencilBuffer[1] = 0x80000000;
    depth.clearValue.value[0] = Bits(0.5f);
    depth.stencilState.dw[0] = 0xABCD0000;
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE depthHandle = InHeap(pd::DescriptorHeapType::Dsv, depth);
    list.FixedFunction().stateRestoreMask = restore_bit::kRenderTargets;

    const DecodedStream stream =
        Recorded(list, [&] { Entry<sh::OmSetRenderTargets>(48)(Handle(0), 2, handles, 0, &depthHandle); });
    EXPECT_EQ(Names(stream), (NameList{"MemoryWrite", "MemoryWrite", "StageTablesPixel", "ClearParams", "DepthBuffer",
                                       "StencilBuffer", "HierarchicalDepthBuffer", "BatchEnd"}));
    const std::uint64_t surfaceBase = list.SurfaceStates().Current()->GpuAddress();
    const std::uint32_t tableOffset = Only(stream, "StageTablesPixel").dwords[1];
    // Entries 0 to 7 are the render targets, 8 the sample-count entry and 9 the depth view's read
    // state. Each is an offset from the surface-state base, not an address, hence the base is
    // added before following it.
    const Words entries = ReadGpuDwords(surfaceBase + tableOffset, 10);
    for (unsigned slot = 0; slot < 2; ++slot) {
        const Words state = ReadGpuDwords(surfaceBase + entries[slot], 16);
        const SurfaceState expected = slot == 0 ? first.State() : second.State();
        // The copies still equal the heap's records at this point: the clear colour is patched in
        // by the deferred packets, which have not run yet.
        EXPECT_EQ(state, Words(expected.dw, expected.dw + 16)) << slot;
    }
    EXPECT_EQ(Words(entries.begin() + 2, entries.begin() + 8), Words(6, 0));
    EXPECT_EQ(entries[8], 128u) << "4 samples";
    EXPECT_EQ(ReadGpuDwords(surfaceBase + entries[9], 1), (Words{0xABCD0000})) << "the depth view's read state";
    EXPECT_EQ(Only(stream, "ClearParams").dwords, (Words{0x78040001, Bits(0.5f), 1}));
    EXPECT_EQ(Only(stream, "DepthBuffer").dwords[1], 0x28400000u);
    const auto writes = All(stream, "MemoryWrite");
    // The writes go to offsets 4 and 8 of the clear colour buffer at 0x400000100, with the address
    // split into low and high dwords. The second one stores dword 0 of the target's surface state.
    EXPECT_EQ(writes[0]->dwords, (Words{0x10000002, 0x104, 0x4, 1}));
    EXPECT_EQ(writes[1]->dwords, (Words{0x10000002, 0x108, 0x4, first.State().dw[0]}));
    EXPECT_EQ(list.State().pipelineTraits & 0xF, 0xFu);
    // The render-target bit is served, and the scissor bit is raised in its place: replayed
    // scissors are limited to the target's size, so those written for the previous target may no
    // longer fit.
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, restore_bit::kScissors);

    // The clear colour reaches the first target's copy through four copies at the next draw.
    const FixedFunctionState& fixed = list.FixedFunction();
    // This stops the test on a wrong count, as the loop below indexes four packets.
    ASSERT_EQ(fixed.deferredPackets.size(), 4u);
    EXPECT_EQ(fixed.deferredPacketsPending, 1);
    const std::uint64_t copy = surfaceBase + entries[0];
    for (unsigned k = 0; k < 4; ++k) {
        // The colour is four dwords, read from offset 16 of the clear colour buffer and written to
        // dwords 12 to 15 of the copy. For k = 3 that is byte 60, the last dword of the 64-byte
        // state.
        const std::uint64_t to = copy + 48 + 4 * k;
        const std::uint64_t from = 0x0000000400000110ull + 4 * k;
        EXPECT_EQ(fixed.deferredPackets[k], (DeferredPacket{0x17000003, static_cast<std::uint32_t>(to),
                                                            static_cast<std::uint32_t>(to >> 32),
                                                            static_cast<std::uint32_t>(from), 0x4}))
            << k;
    }

    // Without a depth view: the empty depth buffer, zeroed stencil and hierarchical-depth packets.
    const DecodedStream none =
        Recorded(list, [&] { Entry<sh::OmSetRenderTargets>(48)(Handle(0), 1, handles + 1, 0, nullptr); });
    // The top three bits are the surface type, here 7 for no surface, where the view above had 1.
    // Zeroing this packet like the other two would name a different type.
    EXPECT_EQ(Only(none, "DepthBuffer").dwords, (Words{0x78050006, 0xE0040000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Only(none, "StencilBuffer").dwords, (Words{0x78060003, 0, 0, 0, 0}));
    EXPECT_EQ(Only(none, "HierarchicalDepthBuffer").dwords, (Words{0x78070003, 0, 0, 0, 0}));
    EXPECT_EQ(list.State().pipelineTraits & 0xF, 0u);
    // The second target has no clear colour buffer, so the first binding's pending copies must be
    // dropped; run later, they would still write into its old surface state.
    EXPECT_TRUE(list.FixedFunction().deferredPackets.empty());
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(FixedFunction, TheStencilReferenceGoesIntoACopyOfTheLastDepthStencilPacket)
{
    CommandListRyl9& list = List();
    // The reference is eight bits wide: 0x1A5 is cut to 0xA5 and written for front and back faces
    // alike.
    DecodedStream stream = Recorded(list, [&] { Entry<sh::OmSetStencilRef>(28)(Handle(0), 0x1A5); });
    EXPECT_EQ(Only(stream, "DepthStencilState").dwords, (Words{0x784E0002, 0, 0, 0xA5A5}));

    PipelineState& pipeline = StagePipeline(1);
    pipeline.stencilWrite = 1;
    pipeline.stencilIdleAtReference0 = 1;
    list.Binding().graphics = &pipeline;
    // This sets the saved packet the setter copies from. Bit 2 of DW1, the stencil write enable,
    // is clear in it, so a 0xC below can come just from the setter adding the bit: 0x8 | 0x4.
    list.State().depthStencilState->Dwords()[1] = 0x8;
    struct Case {
        std::uint32_t reference;
        std::uint32_t dw1;
    };
    // This pipeline's stencil writes have no effect at reference 0, so the enable bit stays off
    // there and comes on for 255 and 7. The closing 0 shows that the bit went into a copy: had the
    // setter changed the saved packet, the last result would be 0xC.
    for (const Case c : {Case{0, 0x8}, Case{255, 0xC}, Case{7, 0xC}, Case{0, 0x8}}) {
        stream = Recorded(list, [&] { Entry<sh::OmSetStencilRef>(28)(Handle(0), c.reference); });
        EXPECT_EQ(Only(stream, "DepthStencilState").dwords,
                  (Words{0x784E0002, c.dw1, 0, c.reference << 8 | c.reference}))
            << c.reference;
    }
    EXPECT_EQ(list.State().stencilReference, std::optional<std::uint8_t>{0});
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(FixedFunction, TheBlendFactorIsARecordInDynamicState)
{
    CommandListRyl9& list = List();
    const float factor[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    list.FixedFunction().stateRestoreMask = restore_bit::kBlendFactor;
    const DecodedStream stream = Recorded(list, [&] { Entry<sh::OmSetBlendFactor>(27)(Handle(0), factor); });
    const std::uint32_t dw1 = Only(stream, "ColorCalcStatePointers").dwords[1];
    // The record is 64-byte aligned, which leaves the low six bits of its offset free; bit 0 marks
    // the pointer as valid and has to be masked off before the offset is used.
    EXPECT_EQ(dw1 & 0x3Fu, 1u);
    EXPECT_EQ(ReadDynamicRecord(list, dw1 & ~1u, 6),
              (Words{0, 0x7F, Bits(0.5f), Bits(0.25f), Bits(1.0f), 0}));
    EXPECT_EQ(list.FixedFunction().blendFactor[1], 0.25f);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, 0u);

    // No factor stands for all ones.
    const DecodedStream ones = Recorded(list, [&] { Entry<sh::OmSetBlendFactor>(27)(Handle(0), nullptr); });
    EXPECT_EQ(ReadDynamicRecord(list, Only(ones, "ColorCalcStatePointers").dwords[1] & ~1u, 6),
              (Words{0, 0x7F, Bits(1), Bits(1), Bits(1), Bits(1)}));

    Entry<sh::SetViewInstanceMask>(57)(Handle(0), 0x5);
    EXPECT_EQ(list.State().viewInstanceMask, 0x5u);
    EXPECT_TRUE(ListReports().empty());
}

// While replaying, the setters write their state and leave the saved copies as they are.
TEST_F(FixedFunction, AReplayKeepsTheSavedCopies)
{
    CommandListRyl9& list = List();
    const pd::D3D12DDI_VIEWPORT saved{1, 2, 3, 4, 0, 1};
    Entry<sh::RsSetViewports>(25)(Handle(0), 1, &saved);
    const float factor[4] = {1, 1, 1, 1};
    Entry<sh::OmSetBlendFactor>(27)(Handle(0), factor);
    // From here the setters act as they do in the draw flush: the values recorded below reach the
    // command buffer but must not replace viewport 1, 2 and factor 1, which a later replay still
    // needs.
    list.FixedFunction().replaying = 1;
    const pd::D3D12DDI_VIEWPORT other{9, 9, 9, 9, 0, 1};
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const DecodedStream stream = Recorded(list, [&] {
        Entry<sh::RsSetViewports>(25)(Handle(0), 1, &other);
        Entry<sh::OmSetBlendFactor>(27)(Handle(0), half);
        Entry<sh::IaSetVertexBuffers>(46)(Handle(0), 0, 1, nullptr);
    });
    list.FixedFunction().replaying = 0;
    EXPECT_EQ(Names(stream), (NameList{"SfClipViewportPointers", "CcViewportPointers", "ColorCalcStatePointers",
                                       "Flush", "VertexBuffers", "BatchEnd"}));
    EXPECT_EQ(list.FixedFunction().viewports[0].TopLeftX, 1.0f);
    EXPECT_EQ(list.FixedFunction().blendFactor[0], 1.0f);
    EXPECT_TRUE(ListReports().empty());
}

// Counts past the list's storage are refused once each, and nothing is written.
TEST_F(FixedFunction, CountsBeyondTheListsStorageAreRefusedAndWriteNothing)
{
    CommandListRyl9& list = List();
    std::array<pd::D3D12DDI_VIEWPORT, 17> viewports{};
    std::array<pd::D3D12DDI_RECT, 17> rects{};
    std::array<pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE, 9> targets{};
    std::array<pd::D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW, 4> outputs{};
    std::array<pd::D3D12DDI_VERTEX_BUFFER_VIEW, 2> buffers{};
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Each case goes just past a limit: 16 viewports and scissors, 8 targets, 4 stream-output
    // slots and 32 vertex slots. The slot checks use first slot plus count, so 31 + 2 = 33 is
    // refused although 31 alone is in range. A stream-output start of 5 is refused even with a
    // count of 0.
    const Case cases[] = {
        {"17 viewports", [&] { Entry<sh::RsSetViewports>(25)(Handle(0), 17, viewports.data()); }},
        {"17 rectangles", [&] { Entry<sh::RsSetScissorRects>(26)(Handle(0), 17, rects.data()); }},
        {"9 render targets", [&] { Entry<sh::OmSetRenderTargets>(48)(Handle(0), 9, targets.data(), 0, nullptr); }},
        {"stream-output slots 3 and 4", [&] { Entry<sh::SoSetTargets>(47)(Handle(0), 3, 2, outputs.data()); }},
        {"stream-output slot 5", [&] { Entry<sh::SoSetTargets>(47)(Handle(0), 5, 0, outputs.data()); }},
        {"vertex slots 31 and 32", [&] { Entry<sh::IaSetVertexBuffers>(46)(Handle(0), 31, 2, buffers.data()); }},
    };
    for (const Case& c : cases) {
        // Clears the previous case's report, so the comparison below proves exactly one report for
        // this call.
        core.ClearCalls();
        const DecodedStream stream = Recorded(list, c.call);
        EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}})) << c.what;
        EXPECT_EQ(Names(stream), (NameList{"BatchEnd"})) << c.what;
    }
    // The refusal comes before anything is saved: a count stored first would later make a replay
    // read past the saved arrays.
    EXPECT_EQ(list.FixedFunction().viewportCount, 0u);
    EXPECT_EQ(list.FixedFunction().scissorCount, 0u);
    EXPECT_EQ(list.FixedFunction().renderTargetCount, 0u);
}

}  // namespace
