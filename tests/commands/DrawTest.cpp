// Draws through the direct table: the primitive and topology packets, the refused draws, view
// instancing, and each step of the draw-state flush, asserted on what the command-stream reader
// decodes from the list's 3D buffer and on the blocks the packets point at.
#include "StateFixture.h"
#include "TableDoubles.h"

#include "commands/Draws.h"
#include "commands/DrawStateFlush.h"
#include "diagnostics/InstrumentationBridge.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "resources/views/ViewEncoders.h"

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::Double;
using test::Words;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

// Records draws on a direct list and checks what the stream reader decodes from its 3D buffer,
// along with the memory those packets name. State changes are applied lazily: the next draw writes
// what is pending and later draws do not repeat it, so several tests draw once to settle the list
// before they measure. The derived fixtures add a view-instancing pipeline and a five-stage
// pipeline with instrumentation hooks, whose calls are noted in vectors at file level. Other tests
// cover mesh and ray dispatches and lists drawing from several threads.
class Draws : public test::StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        // The replay doubles note their calls in a vector shared by the tests, so calls left by an
        // earlier test would be counted here.
        test::replayed.clear();
        // The first list created, which is why the helpers below can address it as Handle(0).
        list = &Create();
    }

    void Draw(std::uint32_t vertices, std::uint32_t instances, std::uint32_t startVertex = 0,
              std::uint32_t startInstance = 0)
    {
        Entry<sh::DrawInstanced>(2)(Handle(0), vertices, instances, startVertex, startInstance);
    }
    void DrawIndexed(std::uint32_t indices, std::uint32_t instances, std::uint32_t startIndex, std::int32_t baseVertex,
                     std::uint32_t startInstance)
    {
        Entry<sh::DrawIndexedInstanced>(3)(Handle(0), indices, instances, startIndex, baseVertex, startInstance);
    }
    void Topology(std::uint32_t topology) { Entry<sh::IaSetTopology>(24)(Handle(0), topology); }

    // The wave-1 pipeline double, bound as binding leaves a graphics pipeline.
    PipelineState& Bound()
    {
        PipelineState& pipeline = GraphicsPipeline();
        // Binding changes list state only as far as the next draw; the pipeline's packets are
        // written then.
        Bind(*list, pipeline);
        return pipeline;
    }
    // Bytes the call wrote into the 3D buffer (within one chunk).
    template <typename Fn>
    std::uint32_t BytesWritten(Fn&& fn)
    {
        CommandBuffer& buffer = list->ModeBuffer(PipelineMode::ThreeD);
        // Reserving 0 bytes takes no space and returns the current position, so two such calls
        // around fn measure what it wrote.
        const ReservedSpace before = buffer.Reserve(0);
        fn();
        const ReservedSpace after = buffer.Reserve(0);
        // Offsets count within a chunk. If fn had opened a new one, the difference would mean
        // nothing.
        EXPECT_EQ(after.chunkIndex, before.chunkIndex);
        return after.offset - before.offset;
    }
    static Words Dwords(const DecodedPacket& packet) { return {packet.dwords.begin(), packet.dwords.end()}; }
    // The result points into the stream, which must outlive it. If no packet matches, the check
    // fails and a static empty packet is returned, so that no null pointer is followed.
    static const DecodedPacket& Only(const DecodedStream& stream, std::string_view name)
    {
        const auto found = All(stream, name);
        EXPECT_EQ(found.size(), 1u) << name;
        static const DecodedPacket none{};
        return found.empty() ? none : *found.front();
    }

    // Not owned here. A derived fixture may point it at another list, but the helpers above stay
    // on Handle(0).
    CommandListRyl9* list = nullptr;
};

TEST_F(Draws, EachDrawWritesItsPrimitiveAndTakesTheCommandCounter)
{
    Bound();
    const DecodedStream indexed = Recorded(*list, [&] { DrawIndexed(36, 2, 6, -3, 1); });
    // The arguments change order on the way: count 36, start index 6, instances 2, start instance
    // 1, base vertex -3, the last as 0xFFFFFFFD in two's complement. Dword 1 is 0x100 for an
    // indexed draw and 0 for a plain one.
    EXPECT_EQ(Dwords(Only(indexed, "Primitive")), (Words{0x7B000105, 0x100, 36, 6, 2, 1, 0xFFFFFFFD}));
    const DecodedStream plain = Recorded(*list, [&] { Draw(3, 1, 7, 2); });
    EXPECT_EQ(Dwords(Only(plain, "Primitive")), (Words{0x7B000105, 0, 3, 7, 1, 2, 0}));
    EXPECT_EQ(list->CommandCounter(), 2u);
    ASSERT_TRUE(list->State().primitiveLocation.has_value());
    // The list remembers its latest primitive: dword 2 holds the second draw's 3 vertices, not the
    // 36 indices of the first.
    EXPECT_EQ(list->State().primitiveLocation->Dwords()[2], 3u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Draws, IndirectPrimitiveHeadersDecodeAsThePrimitiveRow)
{
    // The headers differ only in bits 8 and 10. Neither may change the row found or the length of
    // seven dwords, or the reader would lose its place in the stream.
    for (std::uint32_t header : {0x7B000105u, 0x7B000505u, 0x7B000005u}) {
        const PacketInfo* row = FindPacket(header);
        ASSERT_NE(row, nullptr) << std::hex << header;
        EXPECT_EQ(row->name, "Primitive");
        EXPECT_EQ(PacketDwords(*row, header), 7u);
    }
}

// Such draws are dropped silently: no byte, no step of the command counter and no report. Each
// case runs both the plain and the indexed entry.
TEST_F(Draws, DrawsWithoutWorkOrWithoutAGraphicsPipelineRecordNothing)
{
    PipelineState& graphics = GraphicsPipeline();
    PipelineState compute(PipelineState::Kind::Compute);
    struct Case {
        const char* name;
        PipelineState* bound;
        std::uint32_t count;
        std::uint32_t instances;
    };
    const Case cases[] = {
        {"no instances", &graphics, 3, 0}, {"no vertices", &graphics, 0, 1},
        {"no pipeline", nullptr, 3, 1},    {"a compute pipeline", &compute, 3, 1},
    };
    for (const Case& c : cases) {
        list->State().boundPipelineState = c.bound;
        const std::uint32_t bytes = BytesWritten([&] {
            Draw(c.count, c.instances);
            DrawIndexed(c.count, c.instances, 0, 0, 0);
        });
        EXPECT_EQ(bytes, 0u) << c.name;
        EXPECT_EQ(list->CommandCounter(), 0u) << c.name;
    }
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Draws, TopologiesMapToTheirHardwareValuesAndClearOnlyTheirRestoreBit)
{
    // From 33 to 64, the patch lists, the hardware value is the topology less 1: 33 gives 0x20 and
    // 64 gives 0x3F. The listed values without a meaning, such as 0, 14, 32, 65 and 0xFFFFFFFF,
    // fall back to 1.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {33, 0x20}, {4, 4}, {7, 1},  {10, 9},  {0, 1},  {1, 1},  {5, 5},         {13, 12},
        {14, 1},    {32, 1}, {64, 0x3F}, {65, 1}, {100, 1}, {0xFFFFFFFF, 1},
    };
    for (const auto& [topology, hardware] : cases) {
        list->FixedFunction().stateRestoreMask = 0x7F;
        const DecodedStream stream = Recorded(*list, [&] { Topology(topology); });
        EXPECT_EQ(Dwords(Only(stream, "VfTopology")), (Words{0x784B0000, hardware})) << topology;
        // 0x7F without 0x10: setting the topology settles bit 4 alone. The other bits must stay
        // for the next draw to act on.
        EXPECT_EQ(list->FixedFunction().stateRestoreMask, 0x6Fu) << topology;
        // The list keeps the value as the caller gave it, even when the packet got the fallback.
        EXPECT_EQ(list->Draw().topology, topology);
    }
}

// The vertex stage keeps its view-instancing constants at positions 4-6 of a one-row block.
class ViewInstancing : public Draws {
protected:
    // Four views on the vertex stage. Mode 1 makes the list's mask count; mode 0 ignores it.
    PipelineState& Pipeline(std::uint32_t mode)
    {
        PipelineState& p = StagePipeline(1u << static_cast<unsigned>(ShaderStage::Vertex));
        // Index 1 is the vertex stage, the same index that VertexBlock reads.
        p.viewInstancingUse[1] = 1;
        p.viewInstanceCount = 4;
        p.viewInstancingMode = mode;
        p.stages[static_cast<unsigned>(ShaderStage::Vertex)].constantLayout.stage = {4, 1};
        Bind(*list, p);
        return p;
    }
    void SetMask(std::uint32_t mask) { Entry<sh::SetViewInstanceMask>(57)(Handle(0), mask); }
    // Reads the block's memory at the time of the call, so an old block can be checked again after
    // later draws.
    Words VertexSlot(const ReservedSpace& block) { return Words(block.Dwords() + 4, block.Dwords() + 7); }
    // Usable only once a draw has filled the block, since the optional is dereferenced unchecked.
    const ReservedSpace& VertexBlock() { return *list->StageConstants().stages[1].block; }
};

TEST_F(ViewInstancing, TheActiveViewsMultiplyTheInstancesAndFillTheVertexSlot)
{
    Pipeline(1);
    // Bits 1 and 3 select two views, so 5 instances become 10. The slot gets the count 2 and the
    // view numbers packed at two bits each: 1 | 3 << 2 = 13.
    SetMask(0b1010);
    const DecodedStream stream = Recorded(*list, [&] { Draw(3, 5); });
    EXPECT_EQ(Only(stream, "Primitive").dwords[4], 10u);
    EXPECT_EQ(VertexSlot(VertexBlock()), (Words{2, 13, 0}));
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(ViewInstancing, AMaskSelectingNoViewDrawsNoInstance)
{
    Pipeline(1);
    // Bit 4 names a fifth view, which the pipeline lacks. Unlike a draw asked for with no
    // instances, this one still writes its primitive, with an instance count of 0.
    SetMask(0b10000);
    const DecodedStream stream = Recorded(*list, [&] { Draw(3, 5); });
    EXPECT_EQ(Only(stream, "Primitive").dwords[4], 0u);
}

TEST_F(ViewInstancing, WithoutTheListMaskModeEveryViewIsActive)
{
    PipelineState& p = Pipeline(0);
    // Under mode 1 this mask would leave one view. Mode 0 counts all four and packs 0, 1, 2, 3
    // into 0xE4.
    SetMask(0b0001);
    std::uint32_t packed = 0;
    EXPECT_EQ(GetActiveViewCount(*list, p, &packed), 4u);
    EXPECT_EQ(packed, 0u | 1u << 2 | 2u << 4 | 3u << 6);
    // A pipeline without view instances has no active view. The packed output is optional and may
    // be null.
    p.viewInstanceCount = 0;
    EXPECT_EQ(GetActiveViewCount(*list, p, nullptr), 0u);
    // The packed form holds four views: more are never counted (nor shifted past the word).
    p.viewInstanceCount = 20;
    p.viewInstancingMode = 1;
    // With every mask bit set, 20 views are cut to the four that fit, and the packed word is again
    // 0xE4.
    SetMask(0xFFFFFFFF);
    packed = 0;
    EXPECT_EQ(GetActiveViewCount(*list, p, &packed), 4u);
    EXPECT_EQ(packed, 0xE4u);
}

TEST_F(ViewInstancing, ABlockAnEarlierDrawFilledWithOtherViewsIsNotWrittenAgain)
{
    Pipeline(1);
    SetMask(0b1010);
    Draw(3, 1);
    // A copy, because the accessor returns a reference to the list's current block, which a later
    // draw replaces.
    const ReservedSpace first = VertexBlock();

    // The same views keep the block; other views take a fresh one, which the next constant packet names.
    Draw(3, 1);
    EXPECT_EQ(VertexBlock().gpuAddress, first.gpuAddress);
    SetMask(0b0001);
    const DecodedStream stream = Recorded(*list, [&] { Draw(3, 1); });
    const ReservedSpace& fresh = VertexBlock();
    EXPECT_NE(fresh.gpuAddress, first.gpuAddress);
    // The first draw's packets still name this block, and the GPU reads it only when the list
    // runs, so its values must outlast the later draw.
    EXPECT_EQ(VertexSlot(first), (Words{2, 13, 0}));
    // Mask 0b0001 leaves view 0 alone: a count of 1 and a packed word of 0.
    EXPECT_EQ(VertexSlot(fresh), (Words{1, 0, 0}));
    // The comparison ignores the low five bits, which is to say it works in units of 32 bytes.
    EXPECT_EQ(BufferAddress(Only(stream, "VsConstants"), 2), fresh.gpuAddress & ~0x1Full);
}

TEST_F(Draws, AfterInternalWorkTheDrawReissuesTheSavedStateThroughTheListsEntries)
{
    Bound();
    Topology(4);
    const pd::D3D12DDI_VERTEX_BUFFER_VIEW view{0x0000123400010000ull, 96, 32};
    Entry<sh::IaSetVertexBuffers>(46)(Handle(0), 0, 1, &view);
    const RenderTargetDescriptor target{};
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE targetHandle = InHeap(pd::DescriptorHeapType::Rtv, target);
    Entry<sh::OmSetRenderTargets>(48)(Handle(0), 1, &targetHandle, 0, nullptr);
    const pd::D3D12DDI_RECT rect{1, 2, 30, 40};
    Entry<sh::RsSetScissorRects>(26)(Handle(0), 1, &rect);
    const pd::D3D12DDI_VIEWPORT viewport{0, 0, 64, 32, 0, 1};
    Entry<sh::RsSetViewports>(25)(Handle(0), 1, &viewport);
    const float factor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Entry<sh::OmSetBlendFactor>(27)(Handle(0), factor);
    Draw(3, 1);
    // Copied after the draw that settles the list, to show later that the replay leaves the saved
    // state as it found it.
    const FixedFunctionState saved = list->FixedFunction();

    // The adapter's entries behind doubles that note each call and pass it on.
    std::vector<pd::DdiFunction>& table = Adapter().CommandListTable();
    // Each slot number makes its own instantiation of the double, with its own static pointer to
    // the entry it replaced.
    const auto observe = [&table](auto slot, auto* shape) {
        using Observer = Double<decltype(slot)::value, std::remove_pointer_t<decltype(shape)>, true>;
        // Must be read before the table is overwritten, or the double would pass the call on to
        // itself without end.
        Observer::replaced = reinterpret_cast<typename Observer::Entry>(table.at(decltype(slot)::value));
        table.at(decltype(slot)::value) = reinterpret_cast<pd::DdiFunction>(&Observer::Call);
    };
    observe(std::integral_constant<unsigned, 24>{}, static_cast<sh::IaSetTopology*>(nullptr));
    observe(std::integral_constant<unsigned, 46>{}, static_cast<sh::IaSetVertexBuffers*>(nullptr));
    observe(std::integral_constant<unsigned, 48>{}, static_cast<sh::OmSetRenderTargets*>(nullptr));
    observe(std::integral_constant<unsigned, 26>{}, static_cast<sh::RsSetScissorRects*>(nullptr));
    observe(std::integral_constant<unsigned, 25>{}, static_cast<sh::RsSetViewports*>(nullptr));
    observe(std::integral_constant<unsigned, 27>{}, static_cast<sh::OmSetBlendFactor*>(nullptr));

    // The target's heap is gone by the replay: the list binds its own saved copies, which lie in no heap.
    DestroyDescriptorHeap(descriptorHeaps.back());
    FixedFunctionState& fixed = list->FixedFunction();
    // Six bits are set, 0 and 2 to 6, and six entries are expected to be called.
    fixed.stateRestoreMask = 0x7D;   // what a clear leaves
    const DecodedStream stream = Recorded(*list, [&] { Draw(3, 1); });

    std::vector<unsigned> slots;
    for (const test::Replayed& call : test::replayed) {
        slots.push_back(call.slot);
        EXPECT_EQ(call.list, Handle(0).pDrvPrivate);
    }
    // The replay order is fixed: topology, vertex buffers, render targets, scissors, viewports,
    // blend factor. The checks that follow index by it, hence the ASSERT.
    ASSERT_EQ(slots, (std::vector<unsigned>{24, 46, 48, 26, 25, 27}));
    // Only the low 32 bits of a pointer are compared, matching the 32-bit words in which the
    // doubles note arguments.
    const auto word = [](const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
    EXPECT_EQ(test::replayed[0].words, (Words{4}));
    // The entry is handed the address of the list's own saved view, the very field it saves into.
    // The memcmp checks further down make sure that this overlap does no harm.
    EXPECT_EQ(test::replayed[1].words, (Words{0, 1, word(&fixed.vertexBuffer0)}));
    ASSERT_EQ(test::replayed[2].words.size(), 4u);
    EXPECT_EQ(test::replayed[2].words[0], 1u);
    EXPECT_EQ(test::replayed[2].words[2], 1u);   // one handle for the contiguous copies
    EXPECT_EQ(test::replayed[2].words[3], 0u);   // no depth-stencil target saved
    EXPECT_EQ(test::replayed[3].words, (Words{1, word(fixed.scissors.data())}));
    EXPECT_EQ(test::replayed[4].words, (Words{1, word(fixed.viewports.data())}));
    EXPECT_EQ(test::replayed[5].words, (Words{word(fixed.blendFactor)}));

    // The calls wrote their packets; the saved copies stayed; the mask and the replay flag are clear.
    EXPECT_EQ(All(stream, "VfTopology").size(), 1u);
    EXPECT_EQ(All(stream, "VertexBuffers").size(), 1u);
    EXPECT_EQ(All(stream, "ScissorStatePointers").size(), 1u);
    EXPECT_EQ(All(stream, "SfClipViewportPointers").size(), 1u);
    EXPECT_EQ(All(stream, "ColorCalcStatePointers").size(), 1u);
    EXPECT_EQ(fixed.stateRestoreMask, 0u);
    // The flag has to be down again after the replay, or later calls by the application would
    // still count as part of it.
    EXPECT_EQ(fixed.replaying, 0u);
    EXPECT_EQ(list->Draw().topology, 4u);
    EXPECT_EQ(std::memcmp(&fixed.vertexBuffer0, &saved.vertexBuffer0, sizeof saved.vertexBuffer0), 0);
    EXPECT_EQ(fixed.renderTargetCount, saved.renderTargetCount);
    EXPECT_EQ(fixed.renderTargets, saved.renderTargets);
    EXPECT_EQ(std::memcmp(fixed.scissors.data(), saved.scissors.data(), sizeof saved.scissors), 0);
    EXPECT_EQ(std::memcmp(fixed.viewports.data(), saved.viewports.data(), sizeof saved.viewports), 0);
    EXPECT_EQ(std::memcmp(fixed.blendFactor, saved.blendFactor, sizeof saved.blendFactor), 0);
    EXPECT_TRUE(ListReports().empty());

    // Nothing left to apply: the next draw calls none of them.
    test::replayed.clear();
    Draw(3, 1);
    EXPECT_TRUE(test::replayed.empty());
}

TEST_F(Draws, StreamOutputSlotsAreWrittenAgainBeforeEachDraw)
{
    Bound();
    const pd::D3D12DDI_STREAM_OUTPUT_BUFFER_VIEW view{0x0000100000002000ull, 256, 0x0000100000003000ull};
    Entry<sh::SoSetTargets>(47)(Handle(0), 0, 1, &view);
    // Slots 0 and 2 are now in the mask, but only slot 0 has a saved packet.
    list->FixedFunction().streamOutputMask |= 1u << 2;   // a slot without a packet image
    const Words image(list->FixedFunction().streamOutputPackets[0]->Dwords(),
                      list->FixedFunction().streamOutputPackets[0]->Dwords() + 8);

    const DecodedStream stream = Recorded(*list, [&] { Draw(3, 1); });
    const auto outputs = All(stream, "StreamOutputBuffer");
    ASSERT_EQ(outputs.size(), 2u);
    // The image was copied before the draw, so this shows the saved packet being repeated word for
    // word.
    EXPECT_EQ(Dwords(*outputs[0]), image);
    EXPECT_EQ(Dwords(*outputs[1]), (Words{0x79180006, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<std::string_view> names = Names(stream);
    // Finds the first of the two packets and steps to the second; the packet right after that must
    // be the flush.
    const auto second = std::find(names.begin(), names.end(), "StreamOutputBuffer") + 1;
    ASSERT_LT(second + 1, names.end());
    EXPECT_EQ(*(second + 1), "Flush");
    EXPECT_EQ(Flushes(stream), (Words{0x00100000}));

    // The mask alone decides. Slot 0 still has its packet image, yet nothing is written once the
    // mask is empty.
    list->FixedFunction().streamOutputMask = 0;
    EXPECT_TRUE(All(Recorded(*list, [&] { Draw(3, 1); }), "StreamOutputBuffer").empty());
}

TEST_F(Draws, APendingSampleCountGoesIntoTheRenderTargetTable)
{
    PipelineState& pipeline = Bound();
    Entry<sh::OmSetRenderTargets>(48)(Handle(0), 0, nullptr, 0, nullptr);
    // Points straight into the binding table's memory, so the loop can plant a marker there and
    // see whether a draw replaced it.
    std::uint32_t* field = list->FixedFunction().bindingTable->Dwords() + 8;
    // The value is the base-2 logarithm of the sample count times 64: 2 samples give 64 and 16
    // give 4 * 64 = 256. With one sample, or with the flag down, the marker 0xFFFFFFFF stays.
    const struct {
        std::uint32_t samples;
        std::uint8_t pending;
        std::uint32_t field;
    } cases[] = {{2, 1, 64}, {4, 1, 128}, {8, 1, 192}, {16, 1, 256}, {1, 1, 0xFFFFFFFF}, {4, 0, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        pipeline.sampleCount = c.samples;
        list->State().sampleCountPending = c.pending;
        *field = 0xFFFFFFFF;
        Draw(3, 1);
        EXPECT_EQ(*field, c.field) << c.samples;
        // The flag is used up even in the one-sample case, where the table was left alone.
        EXPECT_EQ(list->State().sampleCountPending, 0u);
    }
}

TEST_F(Draws, DeferredPacketsAreCopiedOnceInOneReservation)
{
    Bound();
    // Writes the bound pipeline first, so that the next draw has only the deferred packets to add.
    Draw(3, 1);
    FixedFunctionState& fixed = list->FixedFunction();
    for (std::uint32_t k = 0; k < 3; ++k) {
        // Multiples of k make the copies tell themselves apart: the third must carry 0x200 in
        // dword 1 and 0x400 in dword 3, which also shows that their order is kept.
        DeferredPacket packet{0x17000003, 0x100 * k, 0, 0x200 * k, 0};
        fixed.deferredPackets.push_back(packet);
    }
    fixed.deferredPacketsPending = 1;
    const DecodedStream first = Recorded(*list, [&] { Draw(3, 1); });
    const auto copies = All(first, "MemoryCopy");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[2]->dwords[1], 0x200u);
    EXPECT_EQ(copies[2]->dwords[3], 0x400u);
    EXPECT_EQ(fixed.deferredPacketsPending, 0u);
    EXPECT_EQ(fixed.deferredPackets.size(), 3u);   // its owners empty it
    // The three packets are still in the vector; the lowered flag alone keeps them from being
    // copied again. Raising it, as a compressed discard does, would copy them once more.
    EXPECT_TRUE(All(Recorded(*list, [&] { Draw(3, 1); }), "MemoryCopy").empty());
}

TEST_F(Draws, TheTraitsWorkaroundFollowsItsConditionAndNotEachChange)
{
    Adapter().Switches().workaround = true;
    Bound();
    Draw(3, 1);
    RecordingState& state = list->State();
    // Keeps only the writes to register 0x7000, so that other register traffic in the draw does
    // not disturb the comparison.
    const auto workaroundWrites = [](const DecodedStream& stream) {
        std::vector<std::uint32_t> values;
        for (const auto& [reg, value] : RegisterWrites(stream)) {
            if (reg == 0x7000) {
                values.push_back(value);
            }
        }
        return values;
    };

    // Set directly on the list, so the change of traits comes without a change of pipeline and its
    // packets.
    state.pipelineTraits = 0x361DE;
    const DecodedStream on = Recorded(*list, [&] { Draw(3, 1); });
    EXPECT_EQ(Flushes(on), (Words{0x00101021, 0x00002001, 0x00101021, 0x00100000}));
    EXPECT_EQ(workaroundWrites(on), (Words{0x00200020}));
    EXPECT_EQ(state.traitsWorkaroundActive, 1u);

    const DecodedStream again = Recorded(*list, [&] { Draw(3, 1); });
    // Same traits, so no step is repeated although the workaround is still active.
    EXPECT_TRUE(Flushes(again).empty());

    state.pipelineTraits = 0x361DF;   // the condition still holds
    const DecodedStream kept = Recorded(*list, [&] { Draw(3, 1); });
    EXPECT_TRUE(Flushes(kept).empty());
    // The new traits are remembered even though no packet was needed, so the next draw compares
    // against them.
    EXPECT_EQ(state.lastPipelineTraits, 0x361DFu);

    state.pipelineTraits = 0x36086 | 0x29;   // no trait of 0x9F00
    const DecodedStream off = Recorded(*list, [&] { Draw(3, 1); });
    // The same register is written again with bit 5 cleared: 0x00200020 turned the workaround on,
    // 0x00200000 turns it off.
    EXPECT_EQ(workaroundWrites(off), (Words{0x00200000}));
    EXPECT_EQ(state.traitsWorkaroundActive, 0u);

    Adapter().Switches().workaround = false;
    state.pipelineTraits = 0x361DE;
    EXPECT_TRUE(Flushes(Recorded(*list, [&] { Draw(3, 1); })).empty());
    // With the switch off the whole step is skipped: the new traits are not even noted, and the
    // value of the draw before remains.
    EXPECT_EQ(state.lastPipelineTraits, 0x36086u | 0x29u);
}

TEST_F(Draws, TheWorkaroundConditionReadsItsTraitGroups)
{
    // 0x361DE is 0x36086 | 0x58 | 0x100. The false cases below each take one piece away from it.
    EXPECT_TRUE(TraitsNeedWorkaround(0x361DE));
    // Other bits can meet the same groups: 0x29 takes the place of 0x58, and 0x8000 that of 0x100,
    // since both 0x8000 and 0x100 lie within 0x9F00.
    EXPECT_TRUE(TraitsNeedWorkaround(0x36086 | 0x29 | 0x8000));
    EXPECT_FALSE(TraitsNeedWorkaround(0x36086 | 0x18 | 0x100));       // bit 6 missing
    EXPECT_FALSE(TraitsNeedWorkaround(0x36006 | 0x58 | 0x100));       // bit 7 missing
    EXPECT_FALSE(TraitsNeedWorkaround(0x36086 | 0x58));                // no trait of 0x9F00
}

TEST_F(Draws, ThePipelinesRootSlotIsClearedOnlyWhereTheRootSignatureHasIt)
{
    // Three parameters, with the view at index 1 between two sets of constants, so that clearing a
    // neighbour by mistake would be noticed.
    auto& rootSignature = RootSignatureOf({test::ConstantsParameter(2), test::ViewParameter(), test::ConstantsParameter(1)});
    Entry<sh::SetRootSignature>(32)(Handle(0), rootSignature.Handle());
    PipelineState& pipeline = Bound();
    const std::vector<std::uint32_t>& offsets = rootSignature.object->ParameterOffsets();
    // Reads the view's 64-bit address from the current argument block. The block is looked up on
    // each call because a draw may have replaced it.
    const auto viewWords = [&] {
        const std::byte* block = list->RootArguments().graphicsBlock->cpuAddress + offsets[1];
        std::uint64_t value = 0;
        std::memcpy(&value, block, sizeof value);
        return value;
    };
    const auto setView = [&] { Entry<sh::SetRootBufferView>(40)(Handle(0), 1, 0x0000567800001000ull); };

    // None of these is a parameter of the signature: 3 is the first index past the end, the others
    // lie far beyond it.
    for (std::uint32_t slot : {0xFFFFFFFFu, 3u, 100u}) {
        pipeline.rootSlotToClear = slot;
        setView();
        Draw(3, 1);
        // Taken after a first draw has dealt with the view set above. The second draw then has no
        // reason for a fresh block, so an unchanged address shows that nothing was cleared.
        const ReservedSpace before = *list->RootArguments().graphicsBlock;
        Draw(3, 1);
        EXPECT_EQ(list->RootArguments().graphicsBlock->gpuAddress, before.gpuAddress) << slot;
        EXPECT_EQ(viewWords(), 0x0000567800001000ull) << slot;
    }
    // Index 1 exists, so the draw zeroes the address that setView has just written.
    pipeline.rootSlotToClear = 1;
    setView();
    Draw(3, 1);
    EXPECT_EQ(viewWords(), 0u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Draws, ViewportsReachingPastASmallerDepthBufferAreFittedAgain)
{
    SetSetting(46, 6);
    Bound();
    DepthStencilDescriptor depth{};
    InitDepthStencilPackets(depth);
    depth.depthBuffer[1] = 0;
    // Extents are stored less one: 99 at bit 4 is a width of 100, and 49 at bit 18 a height of 50.
    depth.depthBuffer[4] = (99u << 4) | (49u << 18);   // 100 x 50
    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE depthHandle = InHeap(pd::DescriptorHeapType::Dsv, depth);
    Entry<sh::OmSetRenderTargets>(48)(Handle(0), 0, nullptr, 0, &depthHandle);
    // Twice as wide as the depth buffer but lower than it, so only the width needs fitting.
    const pd::D3D12DDI_VIEWPORT viewport{0, 0, 200, 40, 0, 1};
    Entry<sh::RsSetViewports>(25)(Handle(0), 1, &viewport);
    Draw(3, 1);

    // The pipeline's pixel-output copy and the depth-stencil state: depth tested, not written.
    CommandBuffer& buffer = list->ModeBuffer(PipelineMode::ThreeD);
    const ReservedSpace output = buffer.Reserve(16);
    // Cleared so that dword 1, which each case sets, is the only word that can decide the outcome.
    std::memset(output.cpuAddress, 0, 16);
    list->State().pixelOutputCopy = output;
    const ReservedSpace depthState = buffer.Reserve(16);
    std::memset(depthState.cpuAddress, 0, 16);
    depthState.Dwords()[1] = 0x8;
    list->State().depthStencilState = depthState;

    struct Case {
        const char* name;
        // Going by the cases, bit 3 is the depth test and bit 1 the depth write. 0xA has both, and
        // writing depth rules out the fitting just as an absent test does.
        std::uint32_t outputDw1;
        bool refit;
    } const cases[] = {{"depth tested", 0x8, true}, {"depth written", 0xA, false}, {"not tested", 0x0, false}};
    for (const Case& c : cases) {
        output.Dwords()[1] = c.outputDw1;
        const DecodedStream stream = Recorded(*list, [&] { Draw(3, 1); });
        const auto pointers = All(stream, "SfClipViewportPointers");
        ASSERT_EQ(pointers.size(), c.refit ? 1u : 0u) << c.name;
        if (c.refit) {
            const Words record = ReadDynamicRecord(*list, pointers[0]->dwords[1], 16);
            // Word 0 of the record is the horizontal scale, half the width: 50 after fitting to
            // 100, where the 200 asked for would give 100.
            EXPECT_EQ(record[0], std::bit_cast<std::uint32_t>(50.0f)) << "the width fitted to 100";
        }
    }

    // A depth buffer as large as the viewports asks for nothing.
    list->FixedFunction().depthStencil.depthBuffer[4] = (199u << 4) | (49u << 18);
    // Back to the case that was fitted above, so only the larger depth buffer can explain that no
    // packet follows.
    output.Dwords()[1] = 0x8;
    EXPECT_TRUE(All(Recorded(*list, [&] { Draw(3, 1); }), "SfClipViewportPointers").empty());
}

// Guards the cost of a repeated draw: a step of the flush that forgot to lower its flag would show
// up here.
TEST_F(Draws, ADrawWithNothingDirtyWritesItsPrimitiveAlone)
{
    Bound();
    Draw(3, 1);
    // 28 bytes are the seven dwords of the primitive. The BatchEnd in the next check is therefore
    // not written by the draw.
    EXPECT_EQ(BytesWritten([&] { Draw(3, 1); }), 28u);
    EXPECT_EQ(Names(Recorded(*list, [&] { Draw(3, 1); })), (std::vector<std::string_view>{"Primitive", "BatchEnd"}));
}

TEST_F(Draws, MeshAndRayDispatchesOnlyFlushTransitionsAndSwitchModes)
{
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    // Starting in another mode makes it visible whether a dispatch switches.
    list->SwitchPipelineMode(PipelineMode::Blit);
    list->Pending().current.push_back({0, 0, buffer.Handle(), 0, 0, 1});
    // One group count of 0 means no work: the pending transition is still flushed, but the mode
    // stays as it was.
    Entry<sh::DispatchMesh>(67)(Handle(0), 1, 1, 0);
    EXPECT_TRUE(list->Pending().Empty());
    EXPECT_EQ(list->CurrentMode(), PipelineMode::Blit);

    Entry<sh::DispatchMesh>(67)(Handle(0), 1, 1, 1);
    EXPECT_EQ(list->CurrentMode(), PipelineMode::ThreeD);

    // Called on the spot, so that the start position is taken before the dispatch and the decoding
    // covers only what it wrote.
    const DecodedStream rays = [&] {
        CommandBuffer& compute = list->ModeBuffer(PipelineMode::Compute);
        const ReservedSpace start = compute.Reserve(0);
        Entry<sh::DispatchRays>(64)(Handle(0), nullptr);
        return DecodeFrom(compute, start);
    }();
    EXPECT_EQ(list->CurrentMode(), PipelineMode::Compute);
    EXPECT_TRUE(All(rays, "Primitive").empty());
    // Neither the mesh nor the ray dispatches took a number from the draws' counter.
    EXPECT_EQ(list->CommandCounter(), 0u);

    Entry<sh::RsSetShadingRateImage>(66)(Handle(0), buffer.Handle());
    Entry<sh::RsSetShadingRateImage>(66)({nullptr}, buffer.Handle());   // no list to report to
    EXPECT_TRUE(ListReports().empty());
}

// Eight lists, each on an allocator of its own, draw with one pipeline state at once.
TEST_F(Draws, ListsOnTheirOwnAllocatorsDrawWithOneSharedPipelineAtOnce)
{
    constexpr std::size_t kLanes = 8;
    constexpr std::uint32_t kDraws = 300;
    // The one object the lanes have in common. A draw that wrote list-specific data into it would
    // mix up the lanes.
    PipelineState& pipeline = GraphicsPipeline();
    struct Lane {
        // Optional so that the array can be created empty and each object then built in place.
        std::optional<CommandAllocator> allocator;
        // Keeps a pointer to the allocator and is declared after it, so it is destroyed first.
        std::optional<CommandRecorder> recorder;
        CommandListRyl9* list = nullptr;
    };
    std::array<Lane, kLanes> lanes;
    for (Lane& lane : lanes) {
        lane.allocator.emplace(&device, test::kDirect);
        lane.recorder.emplace(&device, test::kDirect, 0, &*lane.allocator);
        lane.list = &Create(test::kDirect, 0, 0, false);
        lane.list->Bind(*lane.recorder);
        lane.list->Binding().graphics = &pipeline;
        lane.list->State().boundPipelineState = &pipeline;
    }
    std::vector<std::thread> threads;
    for (Lane& lane : lanes) {
        // Capturing the lane by reference works because the array never moves and the threads are
        // joined before it goes out of scope.
        threads.emplace_back([this, &lane] {
            const auto draw = Entry<sh::DrawInstanced>(2);
            for (std::uint32_t i = 0; i < kDraws; ++i) {
                // The loop index goes in as the start vertex, which numbers the draws.
                draw(lane.list->Handle(), 3, 1, i, 0);
            }
            Entry<sh::CloseCommandList>(0)(lane.list->Handle());
        });
    }
    // Decoding must wait until every thread has closed its list.
    for (std::thread& t : threads) {
        t.join();
    }
    for (Lane& lane : lanes) {
        const DecodedStream stream = Decode(*lane.list);
        const auto primitives = All(stream, "Primitive");
        ASSERT_EQ(primitives.size(), kDraws);
        // Dword 3 is the start vertex, so the last primitive must read 299.
        EXPECT_EQ(primitives.back()->dwords[3], kDraws - 1);
    }
    EXPECT_TRUE(ListReports().empty());
}

// The tool's two entries, noting what they were given.
struct HookCall {
    Device* device;
    std::uint64_t a, b, c;
};
// At file level because the hooks are plain function pointers and cannot carry a fixture with
// them. The fixture's SetUp clears these containers.
std::vector<HookCall> drawHooks;
struct SubstitutionCall {
    std::uint64_t value, hash, zero;
    std::uint32_t words[4];
};
std::vector<SubstitutionCall> substitutions;
std::map<std::uint32_t, std::uint32_t> answers;   // by stage code

void VANTO_FASTCALL DrawHook(Device* device, std::uint64_t pipelineId, std::uint64_t listId, std::uint64_t drawIndex)
{
    drawHooks.push_back({device, pipelineId, listId, drawIndex});
}
// The low four bits of value are the stage code. The answer arrives as 0xFFFFFFFF, which means no
// substitute, and a code without an entry in the map leaves it so.
void VANTO_FASTCALL Substitute(Device*, std::uint32_t* answer, std::uint64_t value, std::uint64_t hash,
                               std::uint64_t zero, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    substitutions.push_back({value, hash, zero, {a, b, c, d}});
    EXPECT_EQ(*answer, 0xFFFFFFFFu);
    if (auto found = answers.find(static_cast<std::uint32_t>(value & 0xF)); found != answers.end()) {
        *answer = found->second;
    }
}

// A pipeline of all five stages whose stage packets carry their own headers and recognisable words.
class InstrumentedDraws : public Draws {
protected:
    void SetUp() override
    {
        // Must run first: it creates the list that takes index 0.
        Draws::SetUp();
        drawHooks.clear();
        substitutions.clear();
        answers.clear();
        // This second list is Handle(1), so the tests here do not use the inherited Draw helper,
        // which would draw on the other. All bytes of its id differ, which makes the order of its
        // halves visible.
        list = &Create(test::kDirect, 0, 0, true, 0x1122334455667788ull);
        pipeline = &GraphicsPipeline();
        pipeline->pipelineId = 0x42;
        pipeline->stageMask = 0x1F;
        // Dword k of each packet is its base plus k, so a value names its place: 0x5A is dword 10
        // of the pixel packet.
        Fill(pipeline->graphicsBlock.a.p36, 0x78100007, 0x10);
        Fill(pipeline->graphicsBlock.b.geometry, 0x78110008, 0x20);
        Fill(pipeline->graphicsBlock.p36, 0x781B0007, 0x30);
        Fill(pipeline->graphicsBlock.domain, 0x781D0009, 0x40);
        Fill(pipeline->graphicsBlock.c.pixel, 0x7820000A, 0x50);
        for (auto& kernel : pipeline->pixelKernels) {
            // Serves only as a non-null address, which marks the kernel as present.
            kernel.code = this;
        }
        pipeline->pixelDispatchEnable = 7;
        Bind(*list, *pipeline);
        // Writes the bound state while the hooks are off, so later draws show the instrumented
        // packets alone. It also takes draw index 0.
        Entry<sh::DrawInstanced>(2)(Handle(1), 3, 1, 0, 0);   // state bound, mode entered, hooks off
    }
    template <std::size_t N>
    static void Fill(std::uint32_t (&packet)[N], std::uint32_t header, std::uint32_t base)
    {
        packet[0] = header;
        for (std::size_t k = 1; k < N; ++k) {
            packet[k] = base + static_cast<std::uint32_t>(k);
        }
    }
    void Enable(std::uint8_t enable = 1, std::uint32_t context = 0x55)
    {
        Adapter().Instrumentation().SetDrawHooks(&DrawHook, &Substitute, enable, context);
    }
    DecodedStream DrawOnce() { return Recorded(*list, [&] { Entry<sh::DrawInstanced>(2)(Handle(1), 3, 1, 0, 0); }); }
    // Returns the stage codes in the order in which the hook was asked.
    std::vector<std::uint32_t> CodesAsked() const
    {
        std::vector<std::uint32_t> codes;
        for (const SubstitutionCall& call : substitutions) {
            codes.push_back(static_cast<std::uint32_t>(call.value & 0xF));
        }
        return codes;
    }

    PipelineState* pipeline = nullptr;
};

TEST_F(InstrumentedDraws, EachDrawCarriesItsOwnStagePacketsAndCallsTheDrawHook)
{
    Enable();
    const DecodedStream stream = DrawOnce();
    // The stage packets precede the primitive in a fixed order, with geometry ahead of hull and
    // domain.
    EXPECT_EQ(Names(stream), (std::vector<std::string_view>{"VertexShader", "GeometryShader", "HullShader",
                                                             "DomainShader", "PixelShader", "Primitive", "BatchEnd"}));
    EXPECT_EQ(Dwords(Only(stream, "DomainShader")), Words(std::begin(pipeline->graphicsBlock.domain),
                                                         std::end(pipeline->graphicsBlock.domain)));
    ASSERT_EQ(drawHooks.size(), 1u);
    EXPECT_EQ(drawHooks[0].device, &Device());
    EXPECT_EQ(drawHooks[0].a, 0x42u);
    EXPECT_EQ(drawHooks[0].b, 0x1122334455667788ull);
    EXPECT_EQ(drawHooks[0].c, 1u);   // the second draw of the list
    ASSERT_FALSE(substitutions.empty());
    const SubstitutionCall& vertex = substitutions[0];
    // The pipeline id sits above the four-bit stage code: 0x42 * 16 + 0 for the vertex stage.
    EXPECT_EQ(vertex.value, 0x42u * 16);
    EXPECT_EQ(vertex.hash, 0x42u);
    EXPECT_EQ(vertex.zero, 0u);
    // The list's id comes low half first, followed by the draw index 1 and a zero.
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(vertex.words), std::end(vertex.words)),
              (Words{0x55667788, 0x11223344, 1, 0}));
    // Codes 5 to 7 are the three pixel kernels. Code 4 belongs to the domain packet too, but is
    // asked for only under the settings of a later test.
    EXPECT_EQ(CodesAsked(), (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 6, 7}));
}

TEST_F(InstrumentedDraws, ASubstituteTakesTheKernelAddressFieldAndNoneLeavesTheCopy)
{
    Enable();
    answers[0] = 0x12345680;
    answers[2] = 0xABCDEF40;
    answers[7] = 0x00001000;
    // Answering with the value that means no substitute must have the same effect as not
    // answering.
    answers[1] = 0xFFFFFFFF;
    // The low six bits of the address dword are not part of the address, so 0x2A has to survive
    // the substitution.
    pipeline->graphicsBlock.a.p36[1] = 0x0000002A;
    const DecodedStream stream = DrawOnce();
    const Words vertex = Dwords(Only(stream, "VertexShader"));
    EXPECT_EQ(vertex[1], 0x12345680u | 0x2A);
    // A substitute is a 32-bit address, so the dword with the upper half is cleared; the old one
    // must not be combined with it.
    EXPECT_EQ(vertex[2], 0u);
    const Words hull = Dwords(Only(stream, "HullShader"));
    // 0x33 fits into six bits and is kept whole, giving 0xABCDEF73.
    EXPECT_EQ(hull[3], 0xABCDEF40u | (0x33u & 0x3F));
    EXPECT_EQ(hull[4], 0u);
    const Words pixel = Dwords(Only(stream, "PixelShader"));
    // Only the low six bits of 0x5A are kept, 0x1A, so the dword becomes 0x0000101A.
    EXPECT_EQ(pixel[10], 0x00001000u | (0x5Au & 0x3F));
    EXPECT_EQ(pixel[11], 0u);
    EXPECT_EQ(pixel[1], 0x51u);   // kernel 0 kept
    EXPECT_EQ(Dwords(Only(stream, "GeometryShader")), Words(std::begin(pipeline->graphicsBlock.b.geometry),
                                                           std::end(pipeline->graphicsBlock.b.geometry)));
    // The pipeline's own packets stay as they were.
    EXPECT_EQ(pipeline->graphicsBlock.a.p36[2], 0x12u);
}

TEST_F(InstrumentedDraws, TheEnableByteAloneGivesTheCopiesTheContextToo)
{
    Enable(1, 0);
    EXPECT_EQ(All(DrawOnce(), "VertexShader").size(), 1u);
    // Without a context the draw hook is not called, although the packets were copied.
    EXPECT_TRUE(drawHooks.empty());
    substitutions.clear();
    Enable(0, 0x55);
    // With the enable byte at 0 the draw is back to its primitive alone, whatever the context.
    EXPECT_EQ(Names(DrawOnce()), (std::vector<std::string_view>{"Primitive", "BatchEnd"}));
    EXPECT_TRUE(drawHooks.empty());
    EXPECT_TRUE(substitutions.empty());
}

TEST_F(InstrumentedDraws, TheAdaptersSwitchesAdjustTheCopies)
{
    Enable();
    SetSetting(26, 17);
    SetSetting(13, 6);
    SetSetting(41, 3);
    // At 4 output vertices a flush goes directly before the geometry packet; at 8, further down,
    // there is none.
    pipeline->geometryMaxVertices = 4;
    pipeline->pixelShaderControl = 1u << 31;
    pipeline->domainControl = 2u << 3;
    answers[4] = 0x00020000;
    const DecodedStream stream = DrawOnce();
    const std::vector<std::string_view> names = Names(stream);
    const auto geometry = std::find(names.begin(), names.end(), "GeometryShader");
    ASSERT_NE(geometry, names.begin());
    EXPECT_EQ(*(geometry - 1), "Flush");
    EXPECT_EQ(Flushes(stream), (Words{0x00101021}));
    const Words domain = Dwords(Only(stream, "DomainShader"));
    EXPECT_EQ(domain[7], 0x47u | 2u);
    // Code 4's answer goes into dword 9 of the domain packet: 0x00020000 with the low six bits of
    // 0x49 gives 0x00020009.
    EXPECT_EQ(domain[9], 0x00020000u | (0x49u & 0x3F));
    EXPECT_EQ(domain[10], 0u);
    // Bit 31 of the control word with bit 8 clear adds bit 11: 0x56 becomes 0x856.
    EXPECT_EQ(Dwords(Only(stream, "PixelShader"))[6], 0x56u | 1u << 11);
    EXPECT_EQ(CodesAsked(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Many output vertices need no flush; a pixel control word with bit 8 keeps DW6.
    pipeline->geometryMaxVertices = 8;
    pipeline->pixelShaderControl = 1u << 31 | 1u << 8;
    const DecodedStream plain = DrawOnce();
    EXPECT_TRUE(Flushes(plain).empty());
    EXPECT_EQ(Dwords(Only(plain, "PixelShader"))[6], 0x56u);
}

TEST_F(InstrumentedDraws, OnlyEnabledAndPresentPixelKernelsAreAsked)
{
    Enable();
    // With only the pixel stage left, the codes asked for are those of its kernels.
    pipeline->stageMask = 1u << static_cast<unsigned>(ShaderStage::Pixel);
    struct Case {
        std::uint32_t dispatch;
        std::uint32_t present;   // bits by kernel
        // Codes 5, 6 and 7 are kernels 0, 1 and 2. In these cases dispatch 6 and 7 ask for kernels
        // 1 and 2, and kernel 0 is wanted for each value but 6. Absent kernels then drop out:
        // dispatch 6 with only kernel 1 present gives code 6, and dispatch 0 without kernel 0
        // gives none.
        std::vector<std::uint32_t> codes;
    } const cases[] = {
        {1, 7, {5}}, {7, 7, {5, 6, 7}}, {6, 7, {6, 7}}, {2, 7, {5}}, {4, 7, {5}},
        {0, 7, {5}}, {5, 5, {5}},       {6, 2, {6}},    {0, 6, {}},
    };
    for (const Case& c : cases) {
        pipeline->pixelDispatchEnable = c.dispatch;
        for (unsigned k = 0; k < 3; ++k) {
            pipeline->pixelKernels[k].code = (c.present & (1u << k)) != 0 ? this : nullptr;
        }
        // Emptied for each case, since the hook only appends.
        substitutions.clear();
        DrawOnce();
        EXPECT_EQ(CodesAsked(), c.codes) << c.dispatch << " " << c.present;
    }
}

}  // namespace
