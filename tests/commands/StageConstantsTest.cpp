// Stage constants: the stage blocks, the five constant packets, the split of the push-constant space,
// constants through binding tables and the binding-table refresh, as the reader decodes them and as
// the GPU reads the blocks they point at.
#include "StateFixture.h"

#include "commands/CanonicalAddress.h"
#include "commands/ComputeKernelArguments.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/ShaderCompiler.h"

#include <algorithm>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
using NameList = std::vector<std::string_view>;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kAllStages = 0x1F;
constexpr std::uint32_t kVertex = 1u << 1;
constexpr std::uint32_t kPixel = 1u << 0;
constexpr std::uint32_t kGeometry = 1u << 2;

// Entry 39 of the stand-in, with the argument block made 33 bytes.
compiler_entry::CreateLayout gLayout = nullptr;
std::int32_t VANTO_STDCALL LayoutOf33Bytes(compiler_entry::Handle handle, const RootLayoutRequest* request,
                                           void* layout)
{
    const std::int32_t result = gLayout(handle, request, layout);
    WriteAt(layout, 8, std::uint32_t{33});
    return result;
}

class StageConstants : public test::StateFixture {
protected:
    DecodedStream Flushed(CommandListRyl9& list, PipelineState& pipeline)
    {
        return Recorded(list, [&] { DrawFlush(list, pipeline); });
    }
    static const DecodedPacket& Only(const DecodedStream& stream, std::string_view name)
    {
        const auto found = All(stream, name);
        EXPECT_EQ(found.size(), 1u) << name;
        return *found.at(0);
    }
};

// The five stages split the 32 units 6, 8, 6, 6, 6 in the order pixel, vertex, geometry, hull, domain;
// the adapter's reservation moves the first stage's share 4 units in.
TEST_F(StageConstants, PushConstantSpaceIsSplitAmongTheStagesInTheirBitOrder)
{
    struct Case {
        std::uint32_t mask;
        bool reservation;
        Words dw1;   // vertex, hull, domain, geometry, pixel
    };
    const Case cases[] = {
        {kAllStages, false, {0x00060008, 0x00140006, 0x001A0006, 0x000E0006, 0x00000006}},
        {kVertex | kPixel, false, {0x00100010, 0, 0, 0, 0x00000010}},
        {kVertex | kPixel, true, {0x00100010, 0, 0, 0, 0x0004000C}},
        {kVertex, false, {0x00000020, 0, 0, 0, 0}},
        {kVertex | kPixel | kGeometry, false, {0x000C000C, 0, 0, 0x00180008, 0x0000000C}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Adapter().Switches().pushConstantReservation = c.reservation;
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        const DecodedStream stream = Recorded(list, [&] {
            EmitPushConstantAllocation(list);
            PartitionPushConstants(list, c.mask);
        });
        EXPECT_EQ(Names(stream), (NameList{"PushConstantsVertex", "PushConstantsHull", "PushConstantsDomain",
                                        "PushConstantsGeometry", "PushConstantsPixel", "BatchEnd"}));
        Words dw1;
        for (std::size_t k = 0; k + 1 < stream.packets.size(); ++k) {
            dw1.push_back(stream.packets[k].dwords[1]);
        }
        EXPECT_EQ(dw1, c.dw1) << i;
    }
}

// Vertex, hull, domain, geometry, pixel; a stage of the previous pipeline that this one lacks gets a
// packet with nothing in it, which switches its constants off.
TEST_F(StageConstants, ThePacketsFollowTheStageOrderAndEmptyTheStagesNoLongerBound)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    Adapter().Switches().constantControl = 0x55;
    PipelineState& all = StagePipeline(kAllStages);
    Bind(list, all);
    const DecodedStream first = Flushed(list, all);
    EXPECT_EQ(Names(first),
              (NameList{"VsConstants", "HsConstants", "DsConstants", "GsConstants", "PsConstants", "BatchEnd"}));
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(first.packets[k].dwords[0] & 0x7F00u, 0x5500u) << k;
        EXPECT_EQ(BufferUnits(first.packets[k], 2), 1u) << "one row of driver constants";
    }

    PipelineState& noGeometry = StagePipeline(kAllStages & ~kGeometry);
    Bind(list, noGeometry);
    const DecodedStream second = Flushed(list, noGeometry);
    EXPECT_EQ(Names(second), Names(first));
    EXPECT_EQ(Only(second, "GsConstants").dwords, (Words{0x78160009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Bound before and not now only once: the next flush leaves the geometry stage out.
    list.State().constantsDirty = 1;
    EXPECT_EQ(Names(Flushed(list, noGeometry)),
              (NameList{"VsConstants", "HsConstants", "DsConstants", "PsConstants", "BatchEnd"}));
    // Nothing changed: nothing is written.
    EXPECT_EQ(Names(Flushed(list, noGeometry)), (NameList{"BatchEnd"}));
}

// Root units are the argument-block size over 32, rounded up; without a root signature the root
// buffer and its length stay empty. The compiler double answers a block of exactly 33 bytes.
TEST_F(StageConstants, ThirtyThreeBytesOfRootArgumentsAreTwoRootUnits)
{
    void** table = reinterpret_cast<void**>(reinterpret_cast<std::byte*>(Adapter().Compiler()) + 4);
    gLayout = reinterpret_cast<compiler_entry::CreateLayout>(table[39]);
    table[39] = reinterpret_cast<void*>(&LayoutOf33Bytes);
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(8), test::ConstantsParameter(1)});
    table[39] = reinterpret_cast<void*>(gLayout);
    ASSERT_EQ(rs.object->ArgumentBlockSize(), 33u);

    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertex);
    Bind(list, pipeline);
    const DecodedPacket none = Only(Flushed(list, pipeline), "VsConstants");
    EXPECT_EQ(BufferUnits(none, 1), 0u);
    EXPECT_EQ(BufferAddress(none, 1), 0u);
    EXPECT_EQ(BufferUnits(none, 2), 1u) << "the driver constants still go in";

    Entry<sh::SetRootSignature>(32)(Handle(0), rs.Handle());
    const DecodedPacket two = Only(Flushed(list, pipeline), "VsConstants");
    EXPECT_EQ(BufferUnits(two, 1), 2u);
    EXPECT_EQ(BufferAddress(two, 1), list.RootArguments().graphicsBlock->gpuAddress & 0xFFFFFFFFFFE0ull);
    EXPECT_TRUE(ListReports().empty());
}

// A flush points the stages at their blocks, which then stay as they are: the next heap change
// rebuilds the blocks with a heap slot, and only those.
TEST_F(StageConstants, ChangingOnlyTheHeapRebuildsTheBlocksThatHoldItsAddress)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertex | kPixel);
    pipeline.stages[static_cast<unsigned>(ShaderStage::Pixel)].constantLayout.heap = {};
    Bind(list, pipeline);
    HeapHandle& a = ResourceHeap();
    HeapHandle& b = ResourceHeap();
    const auto setHeap = [&](HeapHandle& h) {
        Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, std::array{h.Handle()}.data());
    };
    setHeap(a);
    const DecodedStream first = Flushed(list, pipeline);
    const std::uint64_t vertexBlock = BufferAddress(Only(first, "VsConstants"), 2);
    const std::uint64_t pixelBlock = BufferAddress(Only(first, "PsConstants"), 2);
    const std::uint64_t baseA = CanonicalAddress(a.object->BlockGpuAddress());
    EXPECT_EQ(ReadGpuDwords(vertexBlock, 4),
              (Words{static_cast<std::uint32_t>(baseA), static_cast<std::uint32_t>(baseA >> 32), 0x200, 0x1234}))
        << "the heap's base at positions 0-1, the data block's address at 2-3";

    setHeap(b);
    const DecodedStream second = Flushed(list, pipeline);
    const std::uint64_t rebuilt = BufferAddress(Only(second, "VsConstants"), 2);
    EXPECT_NE(rebuilt, vertexBlock);
    EXPECT_EQ(BufferAddress(Only(second, "PsConstants"), 2), pixelBlock) << "no heap slot, nothing to rebuild";
    const std::uint64_t baseB = CanonicalAddress(b.object->BlockGpuAddress());
    EXPECT_EQ(ReadGpuDwords(rebuilt, 4),
              (Words{static_cast<std::uint32_t>(baseB), static_cast<std::uint32_t>(baseB >> 32), 0x200, 0x1234}));
    EXPECT_EQ(ReadGpuDwords(vertexBlock, 1), (Words{static_cast<std::uint32_t>(baseA)})) << "the first draw's block";

    setHeap(b);
    EXPECT_EQ(Names(Flushed(list, pipeline)), (NameList{"BatchEnd"}));
    EXPECT_TRUE(ListReports().empty());
}

// The update family writes the slots the layout has: the extra constant, the value slot (data offset
// 40), the pixel stage's render-target count.
TEST_F(StageConstants, TheBlocksHoldTheSlotsOfTheLayout)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertex | kPixel);
    pipeline.extraConstant = 0xE0E0;
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
        GraphicsStage& g = pipeline.stages[static_cast<unsigned>(stage)];
        g.constantLayout.value = {4, 1};
        g.constantLayout.extra = {6, 1};
        g.constantLayout.stage = {7, 1};
        const std::uint64_t value = 0x0000800000000010ull;
        std::memcpy(g.constantData.data() + kStageValueOffset, &value, sizeof value);
    }
    std::array<std::uint8_t, 16> pixelOutput{};
    pixelOutput[13] = 3;
    list.State().pixelOutputCopy = ReservedSpace{reinterpret_cast<std::byte*>(pixelOutput.data()), 0, 0, 0};
    Bind(list, pipeline);
    EXPECT_EQ(list.StageConstants().hasRenderTargetCountSlot, 1);
    const DecodedStream stream = Flushed(list, pipeline);
    const Words vertex = ReadGpuDwords(BufferAddress(Only(stream, "VsConstants"), 2), 8);
    const Words pixel = ReadGpuDwords(BufferAddress(Only(stream, "PsConstants"), 2), 8);
    EXPECT_EQ(Words(vertex.begin() + 4, vertex.end()), (Words{0x10, 0xFFFF8000, 0xE0E0, 0}))
        << "no count outside pixel";
    EXPECT_EQ(Words(pixel.begin() + 4, pixel.end()), (Words{0x10, 0xFFFF8000, 0xE0E0, 3}));
    list.State().pixelOutputCopy.reset();
}

// A stage's root constant buffers read their address from the root arguments: the first goes to
// buffer 3, the second to buffer 2; an address of 0 leaves the buffer as it is.
TEST_F(StageConstants, RootConstantBuffersTakeTheirAddressFromTheRootArguments)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kPixel, 0);
    RootSignatureHandle& rs = RootSignatureOf({test::ViewParameter(), test::ViewParameter()});
    const std::uint32_t first = rs.object->ParameterOffsets()[0];
    const std::uint32_t second = rs.object->ParameterOffsets()[1];
    pipeline.stages[0].rootConstantBuffers = {{{first, 0x40, 2}, {second, 0x80, 3}}};
    Bind(list, pipeline);
    Entry<sh::SetRootSignature>(32)(Handle(0), rs.Handle());
    Entry<sh::SetRootBufferView>(40)(Handle(0), 0, 0x0000000A00005000ull);
    DecodedPacket ps = Only(Flushed(list, pipeline), "PsConstants");
    EXPECT_EQ(BufferAddress(ps, 3), 0x0000000A00005040ull);
    EXPECT_EQ(BufferUnits(ps, 3), 2u);
    EXPECT_EQ(BufferUnits(ps, 2), 0u) << "the second view is still 0";

    Entry<sh::SetRootBufferView>(40)(Handle(0), 1, 0x0000000B00006000ull);
    ps = Only(Flushed(list, pipeline), "PsConstants");
    EXPECT_EQ(BufferAddress(ps, 2), 0x0000000B00006080ull);
    EXPECT_EQ(BufferUnits(ps, 2), 3u);
    EXPECT_TRUE(ListReports().empty());
}

// The adapter's pixel switches: every 50th flush with a pixel stage writes the pixel push-constant
// allocation again; a pixel packet with no buffer at all reads one unit of the scratch buffer.
TEST_F(StageConstants, ThePixelWorkaroundsFollowTheirSwitches)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kPixel, 0);
    Bind(list, pipeline);
    EmitPushConstantAllocation(list);
    PartitionPushConstants(list, kPixel);
    Adapter().Switches().pixelPushConstantReemission = true;
    Adapter().Switches().pixelEmptyPacketBuffer = true;
    const DecodedStream stream = Recorded(list, [&] {
        for (int i = 0; i < 51; ++i) {
            list.State().constantsDirty = 1;
            DrawFlush(list, pipeline);
        }
    });
    const auto copies = All(stream, "PushConstantsPixel");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->dwords[1], 0x20u) << "a copy of the split packet";
    const auto pixel = All(stream, "PsConstants");
    ASSERT_EQ(pixel.size(), 51u);
    EXPECT_LT(copies[0]->address, pixel[49]->address);
    EXPECT_GT(copies[0]->address, pixel[48]->address);
    EXPECT_EQ(BufferUnits(*pixel[0], 3), 1u);
    EXPECT_EQ(BufferAddress(*pixel[0], 3), Device().BufferSet().GpuAddress() & 0xFFFFFFFFFFE0ull);

    pipeline.pixelShaderControl = 1u << 8;
    list.State().constantsDirty = 1;
    EXPECT_EQ(Only(Flushed(list, pipeline), "PsConstants").dwords[2], 0u) << "control bit 8 keeps it empty";
}

// Hull and geometry constants through binding tables: two buffer surface states for the root
// arguments and the driver constants, the stage's table pointer, and its constant packet emptied.
TEST_F(StageConstants, HullAndGeometryConstantsCanGoThroughBindingTables)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kAllStages);
    pipeline.hullConstantsThroughBindingTable = 1;
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(8)});
    Bind(list, pipeline);
    Entry<sh::SetRootSignature>(32)(Handle(0), rs.Handle());
    const DecodedStream stream = Flushed(list, pipeline);
    EXPECT_EQ(Names(stream), (NameList{"VsConstants", "HsConstants", "DsConstants", "GsConstants", "PsConstants",
                                    "StageTablesHull", "BatchEnd"}));
    const DecodedPacket& vs = Only(stream, "VsConstants");

    // The packet decoded is the one the GPU reads: emptied after its buffers went into the table.
    const VANTO::ReservedSpace& hull = *list.StageConstants().hullConstantPacket;
    EXPECT_EQ(ReadGpuDwords(hull.gpuAddress, 11), (Words{0x78190009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const std::uint64_t surfaceBase = list.SurfaceStates().Current()->GpuAddress();
    const std::uint32_t tableOffset = Only(stream, "StageTablesHull").dwords[1];
    const Words entries = ReadGpuDwords(surfaceBase + tableOffset, 2);
    const unsigned hullStage = static_cast<unsigned>(ShaderStage::Hull);
    const std::uint64_t hullBlock = list.StageConstants().stages[hullStage].block->gpuAddress;
    const struct {
        std::uint64_t address;
        std::uint32_t size;
    } expected[] = {{BufferAddress(vs, 1), 32 * 1 - 1}, {hullBlock, 32 * 1 - 1}};
    for (unsigned k = 0; k < 2; ++k) {
        const Words state = ReadGpuDwords(surfaceBase + entries[k], 16);
        EXPECT_EQ(state[0], 0x87FD4000u) << k;
        EXPECT_EQ(state[7], 0x09770000u) << k;
        EXPECT_EQ((std::uint64_t{state[9]} << 32 | state[8]), CanonicalAddress(expected[k].address)) << k;
        EXPECT_EQ(state[2], ((expected[k].size >> 7) << 16) | (expected[k].size & 0x7F)) << k;
    }
    EXPECT_TRUE(ListReports().empty());
}

// A surface-state heap without room moves: a flush, a new surface-state base, the render targets'
// table again in the new chunk.
TEST_F(StageConstants, AFullSurfaceStateHeapMovesWithANewBaseAddress)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kAllStages);
    pipeline.geometryConstantsThroughBindingTable = 1;
    Bind(list, pipeline);
    SurfaceStateBuffer& surfaces = list.SurfaceStates();
    const std::uint64_t oldBase = surfaces.Current()->GpuAddress();
    surfaces.Current()->upperWriteOffset = surfaces.Current()->upperSize - 64;
    const DecodedStream stream = Flushed(list, pipeline);
    const std::uint64_t newBase = surfaces.Current()->GpuAddress();
    ASSERT_NE(newBase, oldBase);
    EXPECT_EQ(Flushes(stream), (Words{0x00100404}));
    const DecodedPacket& sba = Only(stream, "StateBaseAddress");
    EXPECT_EQ((std::uint64_t{sba.dwords[5]} << 32) | (sba.dwords[4] & ~0xFFFu), CanonicalAddress(newBase));
    EXPECT_EQ(sba.dwords[4] & 1u, 1u);
    EXPECT_EQ(list.StateBaseAddressLocation()->gpuAddress, sba.address);
    EXPECT_EQ(All(stream, "StageTablesGeometry").size(), 1u);
    EXPECT_TRUE(ListReports().empty());
}

// With the refresh switch every stage of this and the previous pipeline is pointed at its table
// again; the pixel stage at a copy of the one render-target binding wrote.
TEST_F(StageConstants, TheBindingTableRefreshPointsEveryStageAgain)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    Adapter().Switches().bindingTableRefresh = true;
    PipelineState& pipeline = StagePipeline(kAllStages);
    pipeline.hullConstantsThroughBindingTable = 1;
    Bind(list, pipeline);
    Entry<sh::OmSetRenderTargets>(48)(Handle(0), 0, nullptr, 0, nullptr);
    const std::uint32_t pixelTable = list.StageConstants().pixelBindingTablePointer->Dwords()[1];
    const DecodedStream stream = Flushed(list, pipeline);
    NameList pointers;
    for (const DecodedPacket& p : stream.packets) {
        if (p.Name().starts_with("StageTables")) {
            pointers.push_back(p.Name());
        }
    }
    EXPECT_EQ(pointers, (NameList{"StageTablesHull", "StageTablesVertex", "StageTablesDomain", "StageTablesGeometry",
                               "StageTablesPixel"}));
    EXPECT_EQ(All(stream, "StageTablesPixel")[0]->dwords[1], pixelTable);
    EXPECT_EQ(All(stream, "StageTablesVertex")[0]->dwords[1], 0u);
    EXPECT_EQ(list.StageConstants().pixelBindingTablePointer->gpuAddress, All(stream, "StageTablesPixel")[0]->address);
    EXPECT_TRUE(ListReports().empty());
}

// The flush helpers: the vertex-cache invalidation (with its empty flush first when asked), the
// marker form of the switch, and the UAV clear's completion write.
TEST_F(StageConstants, TheFlushHelpersWriteTheMarkerFormWhenTheSwitchIsOn)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    const std::uint64_t scratch = Device().BufferSet().GpuAddress();
    DecodedStream plain = Recorded(list, [&] { EmitVertexCacheInvalidate(Device(), buffer); });
    EXPECT_EQ(Only(plain, "Flush").dwords, (Words{0x7A000004, 0x10, 0, 0, 0, 0}));

    Adapter().Switches().markerWrites = true;
    Adapter().Switches().emptyFlushBeforeVertexInvalidate = true;
    std::uint64_t cpu = 0;
    const DecodedStream marked = Recorded(list, [&] {
        const VANTO::ReservedSpace next = buffer.Reserve(0);
        cpu = static_cast<std::uint64_t>(static_cast<std::int64_t>(
            static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(next.cpuAddress + 24))));
        EmitVertexCacheInvalidate(Device(), buffer);
    });
    EXPECT_EQ(Flushes(marked), (Words{0, 0x4010}));
    const DecodedPacket& marker = *All(marked, "Flush")[1];
    EXPECT_EQ((std::uint64_t{marker.dwords[3]} << 32) | marker.dwords[2], CanonicalAddress(scratch));
    EXPECT_EQ((std::uint64_t{marker.dwords[5]} << 32) | marker.dwords[4], cpu) << "its own CPU address";

    const DecodedStream uav = Recorded(list, [&] { EmitUavClearCompletion(list); });
    EXPECT_EQ(Only(uav, "Flush").dwords,
              (Words{0x7A000004, 0x00105021, static_cast<std::uint32_t>(scratch) & ~3u,
                     static_cast<std::uint32_t>(CanonicalAddress(scratch) >> 32), 0, 0}));
}

// Entering 3D with a graphics pipeline state builds the five stage blocks from its layouts: the data
// block's address at the address slot, the extra constant, the value at data offset 40.
TEST_F(StageConstants, ReplayingAPipelineStateBuildsItsStageBlocks)
{
    PipelineState& state = GraphicsPipeline();
    const PipelineState& stages = StagePipeline(kVertex | kPixel);
    state.stages = stages.stages;
    state.stageMask = stages.stageMask;
    state.extraConstant = 0x77;
    for (GraphicsStage& g : state.stages) {
        g.constantLayout.extra = {4, g.constantLayout.rows != 0 ? std::uint8_t{1} : std::uint8_t{0}};
    }
    CommandListRyl9& list = Create();
    list.Binding().graphics = &state;
    list.Binding().stateChanged = 1;
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.State().stageMask = state.stageMask;
    const DecodedStream stream = Flushed(list, state);
    // After a replay every stage's packet is written: those the state lacks switch their constants off.
    EXPECT_EQ(Names(stream), (NameList{"VsConstants", "HsConstants", "DsConstants", "GsConstants", "PsConstants",
                                       "BatchEnd"}));
    EXPECT_EQ(Only(stream, "HsConstants").dwords, (Words{0x78190009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ReadGpuDwords(BufferAddress(Only(stream, "VsConstants"), 2), 5), (Words{0, 0, 0x200, 0x1234, 0x77}));
    EXPECT_EQ(ReadGpuDwords(BufferAddress(Only(stream, "PsConstants"), 2), 5), (Words{0, 0, 0x100, 0x1234, 0x77}));
    for (ShaderStage stage : {ShaderStage::Hull, ShaderStage::Domain, ShaderStage::Geometry}) {
        EXPECT_FALSE(list.StageConstants().stages[static_cast<unsigned>(stage)].block.has_value());
    }
    EXPECT_TRUE(ListReports().empty());
}

// A small kernel with two resource arguments in the bound heap: a buffer and a texture.
class KernelArguments : public test::StateFixture {
protected:
    void SetUp() override
    {
        test::StateFixture::SetUp();
        list = &Create();
        list->SwitchPipelineMode(PipelineMode::Compute);
        heap = &ResourceHeap(8);
        auto* block = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(heap->object->BlockCpuAddress()));
        // Surface states at byte offsets 384 (a buffer) and 448 (a 2D texture).
        block[96] = 4u << 29;
        block[96 + 8] = 0x00AB0000;
        block[96 + 9] = 0x7;
        block[112] = 1u << 29;
        block[112 + 8] = 0x00CD0000;
        Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, std::array{heap->Handle()}.data());
        kernel.bindings = {0, 8};
        dispatch.arguments.assign(64, 0);
        dispatch.argumentSize = 20;
        const std::uint32_t offsets[] = {384, 0, 448, 0, 0x55};
        std::memcpy(dispatch.arguments.data(), offsets, sizeof offsets);
    }
    Words Arguments(std::uint32_t dwords) const
    {
        Words w(dwords);
        std::memcpy(w.data(), dispatch.arguments.data(), 4 * dwords);
        return w;
    }
    CommandListRyl9* list = nullptr;
    HeapHandle* heap = nullptr;
    ComputeKernelRecord kernel;
    KernelDispatchRecord dispatch;
};

// A table of resources: a binding table of fresh copies; a kernel that is not buffer-only keeps only
// its buffer arguments, in a cleared area rounded up to 32 bytes.
TEST_F(KernelArguments, ATableOfResourcesGetsABindingTableOfFreshSurfaceStates)
{
    namespace ka = kernel_arguments;
    const KernelArgumentRecord record{ka::kBindingTables | ka::kEntryCount | ka::kDescriptorSize, ka::kResourceTable,
                                      {{{40, 0xA}, {44, 0xB}, {48, 0xC}}}};
    BindComputeKernelArguments(*list, kernel, dispatch, record);
    EXPECT_FALSE(kernel.bufferOnly);
    EXPECT_EQ(kernel.interfaceDescriptor[4] & 0x1F, 2u);
    const std::uint32_t table = kernel.interfaceDescriptor[4] & 0xFFE0;
    const std::uint64_t surfaceBase = list->SurfaceStates().Current()->GpuAddress();
    const Words entries = ReadGpuDwords(surfaceBase + table, 2);
    EXPECT_EQ(ReadGpuDwords(surfaceBase + entries[0], 10)[8], 0x00AB0000u);
    EXPECT_EQ(ReadGpuDwords(surfaceBase + entries[1], 10)[8], 0x00CD0000u);
    EXPECT_EQ(list->FixedFunction().stateRestoreMask & 1u, 1u);
    Words expected(16, 0);
    expected[0] = 384;   // the buffer argument is kept, the texture's and the tail are cleared
    expected[10] = 0xA;
    expected[11] = 0xB;
    expected[12] = 0xC;
    EXPECT_EQ(Arguments(16), expected);
    EXPECT_EQ(dispatch.argumentSize, 32u);
    EXPECT_EQ(kernel.interfaceDescriptor[5] >> 16, 1u);
    EXPECT_EQ(kernel.interfaceDescriptor[7] & 0xFF, 1u);
    EXPECT_TRUE(ListReports().empty());
}

// A list of resources: each argument becomes its surface's base address; offsets in 64-byte units
// are shifted first; the pairs go behind a leading block with bit 3.
TEST_F(KernelArguments, AListOfResourcesBecomesTheirAddresses)
{
    namespace ka = kernel_arguments;
    // Byte offsets with bit 2 become 64-byte units; the dword behind each is cleared.
    const std::uint32_t units[] = {384 + 5, 0x1, 448, 0x1};
    std::memcpy(dispatch.arguments.data(), units, sizeof units);
    const KernelArgumentRecord record{ka::kBindingTables | ka::kOffsetsIn64ByteUnits | ka::kLeadingBlock,
                                      ka::kResourceList, {{{0, 0xD}, {4, 0xE}, {8, 0xF}}}};
    BindComputeKernelArguments(*list, kernel, dispatch, record);
    EXPECT_EQ(Arguments(4), (Words{0x00AB0000, 0x7, 0x00CD0000, 0}));
    EXPECT_EQ(Arguments(11)[8], 0xDu);
    EXPECT_EQ(Arguments(11)[10], 0xFu);
    EXPECT_EQ(dispatch.argumentSize, 20u + 32u);
    EXPECT_EQ(kernel.interfaceDescriptor[4], 0u) << "no binding table";

    // An offset outside the heap is refused.
    const std::uint32_t outside = heap->object->BlockSize();
    std::memcpy(dispatch.arguments.data(), &outside, sizeof outside);
    try {
        BindComputeKernelArguments(*list, kernel, dispatch, {ka::kBindingTables, ka::kResourceList, {}});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_INVALIDARG);
    }
}

}  // namespace
