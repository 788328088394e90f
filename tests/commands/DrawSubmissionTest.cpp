// A triangle recorded through the direct table, closed and executed on a queue: the command-stream
// reader finds its state and its primitive in what the fake kernel driver was given.
#include "SubmissionFixture.h"

#include "platform/ddi/FixedFunctionArgs.h"
#include "commands/TimingRecord.h"
#include "platform/runtime/ResourceDescriptions.h"
#include "resources/Resource.h"

#include <algorithm>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

class DrawSubmission : public test::SubmissionFixture {
protected:
    // A render target, a viewport and scissor of 64 x 64, three vertices of 12 bytes, a triangle list and
    // DrawInstanced(3, 1, 0, 0).
    void RecordTriangle(CommandListRyl9& list, TestResource& vertices)
    {
        const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE noTarget{0};
        Slot<sh::OmSetRenderTargets>(direct, 48)(list.Handle(), 1, &noTarget, 0, nullptr);
        const pd::D3D12DDI_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
        Slot<sh::RsSetViewports>(direct, 25)(list.Handle(), 1, &viewport);
        const pd::D3D12DDI_RECT scissor{0, 0, 64, 64};
        Slot<sh::RsSetScissorRects>(direct, 26)(list.Handle(), 1, &scissor);
        const pd::D3D12DDI_VERTEX_BUFFER_VIEW view{vertices.Object().GpuAddress(), 3 * 12, 12};
        Slot<sh::IaSetVertexBuffers>(direct, 46)(list.Handle(), 0, 1, &view);
        Slot<sh::IaSetTopology>(direct, 24)(list.Handle(), 4);
        Slot<sh::DrawInstanced>(direct, 2)(list.Handle(), 3, 1, 0, 0);
    }
    // Executes the closed list on its own: what its one submission ran.
    DecodedStream Run(Queue& queue, CommandListRyl9& list)
    {
        const std::size_t from = Submissions().size();
        Execute(queue, {&list});
        const auto submitted = SubmissionsFrom(from);
        EXPECT_EQ(submitted.size(), 1u);
        return submitted.empty() ? DecodedStream{} : Decode(submitted[0]);
    }
};

TEST_F(DrawSubmission, ARecordedTriangleIsExecutedAndItsPrimitiveDecoded)
{
    Queue& queue = MakeQueue();
    TestResource& vertices = MakeResource(platform::runtime::BufferResource(4096));
    CommandListRyl9& list = Create();
    PipelineState& pipeline = GraphicsPipeline();
    list.Binding().graphics = &pipeline;
    list.State().boundPipelineState = &pipeline;
    RecordTriangle(list, vertices);
    Close(list);

    const DecodedStream stream = Run(queue, list);
    const auto primitives = All(stream, "Primitive");
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>(primitives[0]->dwords.begin() + 2, primitives[0]->dwords.begin() + 6),
              (std::vector<std::uint32_t>{3, 0, 1, 0}));

    // The scissors wait for the draw; the topology and the vertex buffer come before it.
    const std::vector<std::string_view> names = Work(stream);
    const auto at = [&names](std::string_view name) { return std::find(names.begin(), names.end(), name); };
    EXPECT_LT(at("VfTopology"), at("Primitive"));
    EXPECT_LT(at("VertexBuffers"), at("Primitive"));
    EXPECT_LT(at("ScissorStatePointers"), at("Primitive"));
    EXPECT_EQ(All(stream, "VertexBuffers")[0]->dwords[2], static_cast<std::uint32_t>(vertices.Object().GpuAddress()));
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
    EXPECT_TRUE(ListReports().empty());
    EXPECT_TRUE(DeviceErrors().empty());
}

// A pipeline's stream-output declaration list as pipelines write it: 128 declarations, 259 dwords, a length
// wider than one byte. Going back to the 3D pipeline after metacommand work (in the middle of the list, or
// at the close of a list that keeps a timing record) copies it: whole, or the GPU runs on over the rest.
TEST_F(DrawSubmission, ATriangleAndMetaCommandWorkOnOneListRunToTheBatchEndInEitherOrder)
{
    Adapter().SetMetaCommandCapsQueried();
    Queue& queue = MakeQueue();
    TestResource& vertices = MakeResource(platform::runtime::BufferResource(4096));
    PipelineState& pipeline = GraphicsPipeline();
    const PacketInfo& declarations = PacketOf(Packet::StreamOutDeclList);
    pipeline.graphicsBlock.b.pairCount = 128;
    pipeline.graphicsBlock.b.registerPairs.assign(declarations.dwords, 0);
    pipeline.graphicsBlock.b.registerPairs[0] = declarations.header;

    for (const bool drawFirst : {true, false}) {
        SCOPED_TRACE(drawFirst ? "draw, then metacommand work" : "metacommand work, then draw");
        CommandListRyl9& list = Create(test::kDirect, kTimingFlags);
        list.Binding().graphics = &pipeline;
        list.State().boundPipelineState = &pipeline;
        const auto metaCommandWork = [&] {
            list.SwitchPipelineMode(PipelineMode::MetaCommand);
            EmitRegisterWrite(list.CurrentCommandBuffer(), kTagRegister, 4);
        };
        if (drawFirst) {
            RecordTriangle(list, vertices);
            metaCommandWork();
        } else {
            metaCommandWork();
            RecordTriangle(list, vertices);
        }
        Close(list);

        const DecodedStream stream = Run(queue, list);
        ASSERT_FALSE(stream.packets.empty());
        EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
        EXPECT_EQ(All(stream, "Primitive").size(), 1u);
        EXPECT_EQ(Tags(stream), (std::vector<std::uint32_t>{4}));
        const auto lists = All(stream, "StreamOutDeclList");
        ASSERT_FALSE(lists.empty());
        for (const DecodedPacket* p : lists) {
            EXPECT_EQ(p->dwords.size(), declarations.dwords);
        }
        EXPECT_TRUE(ListReports().empty());
        EXPECT_TRUE(DeviceErrors().empty());
    }
}

}  // namespace
