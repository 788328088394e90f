// Graphics pipeline states: the compile-mode and sample-count rules, the description block, the
// full-state recording as the command-stream reader decodes it, the kernel announcements and
// destruction.
#include "PipelineFixture.h"

#include "commands/FailingAllocation.h"
#include "commands/GraphicsStateReplay.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/KernelAnnouncements.h"
#include "pipeline/ShaderObject.h"
#include "platform/runtime/CommandStreamReader.h"
#include "shadercache/HashDwords64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pipelinetest {
namespace {

constexpr unsigned kVertexSlot = 16;
constexpr unsigned kPixelSlot = 17;

class GraphicsPipelines : public PipelineFixture {
protected:
    VANTO::ShaderObject* Shader(unsigned slot, std::uint32_t flags = 0)
    {
        auto fields = Fields(&tokens_, root, 0, flags);
        ShaderHandle& handle = graphicsShaders_.emplace_back();
        CreateShader(slot, &fields, handle);
        EXPECT_NE(handle.Ptr(), nullptr);
        return handle.Ptr();
    }
    void TearDown() override
    {
        if (!batch_.Empty()) {
            TheDevice().InternalBufferPool().ReleaseBufferChunk(batch_, true);
        }
        for (ShaderHandle& handle : graphicsShaders_) {
            DestroyShader(handle);
        }
        PipelineFixture::TearDown();
    }

    VANTO::GraphicsPipelineArgs Args(std::uint32_t mode = VANTO::kCompileNow)
    {
        return GraphicsArgs(mode, vertex_ != nullptr ? vertex_ : (vertex_ = Shader(kVertexSlot)));
    }

    // The recorded full state, copied into GPU memory behind which a batch end follows, as the reader
    // decodes it.
    platform::runtime::DecodedStream DecodeFullState(VANTO::PipelineState& state)
    {
        const VANTO::CommandSegment& segment = VANTO::FullStateRecording(state, TheAdapter());
        std::vector<std::byte> bytes;
        for (VANTO::CommandBufferNode* node = segment.startNode; node != nullptr; node = segment.buffer->Next(node)) {
            const bool last = node == segment.endNode;
            if (node->HasMemory()) {
                const std::uint32_t from = node == segment.startNode ? segment.startOffset : 0;
                const std::uint32_t to = last ? segment.endOffset : node->Size();
                bytes.insert(bytes.end(), node->Cpu() + from, node->Cpu() + to);
            }
            if (last) {
                break;
            }
        }
        const std::uint32_t end = 0x05000000;   // MI_BATCH_BUFFER_END
        batch_ = TheDevice().InternalBufferPool().CreateInternalBuffer(static_cast<std::uint32_t>(bytes.size()) + 64);
        std::memcpy(batch_.Cpu(), bytes.data(), bytes.size());
        std::memcpy(batch_.Cpu() + bytes.size(), &end, 4);
        return platform::runtime::CommandStreamReader(host.kmd).Read(batch_.gpuAddress);
    }

    static std::vector<std::uint32_t> Headers(const platform::runtime::DecodedStream& stream)
    {
        std::vector<std::uint32_t> headers;
        for (const auto& packet : stream.packets) {
            headers.push_back(packet.dwords.at(0));
        }
        return headers;
    }

    Words tokens_ = TokenStream(16);
    VANTO::ShaderObject* vertex_ = nullptr;
    std::list<ShaderHandle> graphicsShaders_;
    VANTO::BufferChunk batch_{};
};

TEST_F(GraphicsPipelines, CompileModeIsZeroWithAnExtraStageBackgroundWorkOffOrANewPlatform)
{
    VANTO::ShaderObject* named = Shader(kVertexSlot);
    struct Case {
        bool stageX, stageY;
        std::uint32_t background, platform;
        std::uint32_t mode;
    };
    const Case cases[] = {
        {false, false, 0, 0, 3}, {true, false, 0, 0, 0}, {false, true, 0, 0, 0},   {false, false, 1, 3080, 3},
        {false, false, 2, 0, 0}, {false, false, 3, 0, 0}, {false, false, 0, 3081, 0}, {false, false, 0, 9000, 0},
    };
    for (const Case& c : cases) {
        TheDevice().SetBackgroundMode(c.background);
        TheAdapter().Record().SetU32(532, c.platform);
        EXPECT_EQ(VANTO::GetPipelineCompileMode(TheDevice(), c.stageY ? named : nullptr, c.stageX ? named : nullptr),
                  c.mode)
            << c.stageX << c.stageY << " " << c.background << " " << c.platform;
    }
}

TEST_F(GraphicsPipelines, TheForcedSampleCountRule)
{
    struct Case {
        std::uint32_t forced, requested, kept;
    };
    const Case cases[] = {{0, 2, 2}, {4, 2, 4}, {4, 1, 1}, {4, 0, 0}, {1, 1, 1}, {1, 8, 1},
                          {3, 2, 2}, {3, 1, 1}, {16, 4, 16}, {8, 2, 8}, {6, 4, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(VANTO::ApplyForcedSampleCount(c.forced, c.requested), c.kept) << c.forced << " " << c.requested;
    }
    // On a pipeline: a forced count of 1 makes the description block single-sampled.
    TheAdapter().ControlPanel().SetWord(8, 1);
    auto args = Args();
    args.values.sampleCount = 4;
    args.values.sampleQuality = 2;
    auto state = VANTO::MakePipelineState(args);
    EXPECT_EQ(state->sampleCount, 1u);
    EXPECT_EQ(state->description.sampleCount, 1u);
    EXPECT_EQ(state->description.sampleQuality, 0u);
    EXPECT_EQ(state->forceSingleSample, 1u);
    // The create path's single-sample byte: the block is single-sampled, the pipeline keeps its count.
    TheAdapter().ControlPanel().SetWord(8, 4);
    args.values.sampleCount = 2;
    args.forceSingleSample = 1;
    auto forced = VANTO::MakePipelineState(args);
    EXPECT_EQ(forced->sampleCount, 4u);
    EXPECT_EQ(forced->sampleQuality, 2u);
    EXPECT_EQ(forced->description.sampleCount, 1u);
    EXPECT_EQ(forced->description.sampleQuality, 0u);
    EXPECT_EQ(forced->rasterBlock.sampleCount, 1u);
}

TEST_F(GraphicsPipelines, AGraphicsPipelinesFullStateDecodesIntoItsStageUrbAndFixedFunctionPackets)
{
    auto args = Args(VANTO::kCompileWithRebuild);
    args.objects.pixel = Shader(kPixelSlot, 0x1);
    auto state = VANTO::MakePipelineState(args);
    EXPECT_EQ(state->GetKind(), VANTO::PipelineState::Kind::Graphics);
    EXPECT_EQ(state->selectBlock.pipeline, VANTO::HardwarePipeline::ThreeD);
    EXPECT_EQ(state->CompileMode(), 3u);
    EXPECT_EQ(state->description.pipeline, state.get());
    ASSERT_NE(state->stageBlock, nullptr);
    EXPECT_NE(state->stageMask & (1u << 1), 0u) << "vertex";
    EXPECT_NE(state->stageMask & 1u, 0u) << "pixel";

    const auto headers = Headers(DecodeFullState(*state));
    const auto at = [&headers](std::uint32_t header) {
        return std::find(headers.begin(), headers.end(), header) - headers.begin();
    };
    const std::uint32_t expected[] = {
        0x78100007,   // 3DSTATE_VS
        0x781B0007,   // 3DSTATE_HS (disabled)
        0x781C0002,   // 3DSTATE_TE
        0x78110008,   // 3DSTATE_GS (disabled)
        0x78200000 | (state->graphicsBlock.c.pixel[0] & 0xFF),   // 3DSTATE_PS
        0x78300000, 0x78310000, 0x78320000, 0x78330000,          // 3DSTATE_URB_VS .. _GS
    };
    std::ptrdiff_t previous = -1;
    for (const std::uint32_t header : expected) {
        const std::ptrdiff_t position = at(header);
        ASSERT_LT(position, static_cast<std::ptrdiff_t>(headers.size())) << std::hex << header;
        EXPECT_GT(position, previous) << std::hex << header << " in the recording's order";
        previous = position;
    }
    EXPECT_EQ(state->graphicsBlock.a.p36[0], 0x78100007u);
    EXPECT_EQ(state->blockD.p16a[0], state->rasterBlock.clip[0]);
    EXPECT_EQ(std::memcmp(state->blendRecord.data(), state->blendBlock.blendState.data(), 68), 0);
    EXPECT_EQ(state->depthStencil[0], state->depthStencilBlock.wmDepthStencil[0]);
    EXPECT_EQ(headers.back(), 0x05000000u);
}

TEST_F(GraphicsPipelines, ViewInstanceLocationsAreCopiedWheneverThereAreAny)
{
    std::vector<std::uint32_t> locations = {1, 2, 3, 4, 5, 6};
    for (const std::uint32_t mode : {VANTO::kCompileNow, VANTO::kCompileWithRebuild}) {
        auto args = Args(mode);
        args.viewInstanceCount = 3;
        args.viewInstanceLocations = locations.data();
        auto state = VANTO::MakePipelineState(args);
        ASSERT_NE(state->description.viewInstanceLocations, nullptr);
        EXPECT_NE(state->description.viewInstanceLocations, locations.data()) << "a copy of its own";
        EXPECT_EQ(state->description.ownsViewInstanceLocations, 1u);
        EXPECT_EQ(std::memcmp(state->description.viewInstanceLocations, locations.data(), 24), 0);
    }
    auto args = Args();
    args.viewInstanceCount = 2;
    args.viewInstanceLocations = nullptr;
    EXPECT_THROW(VANTO::MakePipelineState(args), VANTO::Exception) << "a count without locations";
    // At most four views: a larger count would copy past the caller's locations (or wrap its size).
    const std::size_t live = LiveAllocations();
    args.viewInstanceLocations = locations.data();
    for (const std::uint32_t count : {5u, 0x20000001u}) {
        args.viewInstanceCount = count;
        EXPECT_EQ(ResultOf([&] { VANTO::MakePipelineState(args); }), VANTO::E_INVALIDARG) << count;
    }
    EXPECT_EQ(LiveAllocations(), live);
}

TEST_F(GraphicsPipelines, TheCompactDescriptionOfEveryLayoutIsReadAtItsWords)
{
    platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE description{};
    std::uint32_t words[34];
    for (std::uint32_t i = 0; i < 34; ++i) {
        words[i] = 100 + i;
    }
    std::memcpy(&description, words, sizeof words);
    const VANTO::CompactGraphicsDescription newest = VANTO::ReadCompactDescription(description, false);
    EXPECT_EQ(newest.sampleMask, 108u);
    EXPECT_EQ(newest.stripCutValue, 112u);
    EXPECT_EQ(newest.topologyType, 113u);
    EXPECT_EQ(newest.renderTargetCount, 114u);
    EXPECT_EQ(newest.renderTargetFormats[0], 115u);
    EXPECT_EQ(newest.renderTargetFormats[7], 122u);
    EXPECT_EQ(newest.depthStencilFormat, 123u);
    EXPECT_EQ(newest.sampleCount, 124u);
    EXPECT_EQ(newest.sampleQuality, 125u);
    const VANTO::CompactGraphicsDescription oldest = VANTO::ReadCompactDescription(description, true);
    EXPECT_EQ(oldest.sampleMask, 109u);
    EXPECT_EQ(oldest.sampleQuality, 126u);
}

TEST_F(GraphicsPipelines, PixelKernelSlotsFollowTheHardwaresAssignment)
{
    struct Case {
        std::uint32_t flags;
        std::array<std::uint32_t, 3> widths;
    };
    const Case cases[] = {{0, {0, 0, 0}},   {1, {8, 0, 0}},  {2, {16, 0, 0}},  {4, {32, 0, 0}},
                          {3, {8, 0, 16}},  {5, {8, 32, 0}}, {6, {0, 32, 16}}, {7, {8, 32, 16}}};
    for (const Case& c : cases) {
        const VANTO::PixelSlotWidths widths = VANTO::PixelKernelSlotWidths(c.flags);
        for (unsigned slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(widths.widths[slot], c.widths[slot]) << c.flags << " slot " << slot;
        }
    }
}

TEST_F(GraphicsPipelines, KernelsAreAnnouncedInStageOrderWithTheirIds)
{
    AnnounceTo(true);
    auto args = Args();
    args.objects.pixel = Shader(kPixelSlot, 0x7);
    auto state = VANTO::MakePipelineState(args);
    ASSERT_EQ(g_announced.size(), 4u) << "vertex, then three pixel widths";
    const std::uint64_t id = state->pipelineId;
    EXPECT_EQ(g_announced[0].stageKind, 3u);
    EXPECT_EQ(g_announced[0].simdWidth, 8u);
    EXPECT_EQ(g_announced[0].kernelId, id << 4);
    const std::uint32_t widths[3] = {8, 32, 16};
    for (unsigned slot = 0; slot < 3; ++slot) {
        const VANTO::KernelNotification& record = g_announced[1 + slot];
        EXPECT_EQ(record.stageKind, 4u);
        EXPECT_EQ(record.simdWidth, widths[slot]);
        EXPECT_EQ(record.kernelId, id << 4 | (5 + slot));
        EXPECT_EQ(record.pipelineId, id);
        EXPECT_EQ(record.codeAddress,
                  reinterpret_cast<std::uintptr_t>(state->stageBlock->pixel.kernels[slot].cpuAddress));
        EXPECT_NE(record.codeSize, 0u);
        EXPECT_EQ(state->pixelKernels[slot].code, state->stageBlock->pixel.kernels[slot].cpuAddress);
        EXPECT_EQ(state->pixelKernels[slot].size, record.codeSize);
    }
    EXPECT_EQ(state->pixelDispatchEnable, 7u);
    EXPECT_EQ(state->vertexKernel.code, state->stageBlock->vertex.kernel.cpuAddress);
    EXPECT_EQ(state->hullKernel.code, nullptr);
}

TEST_F(GraphicsPipelines, DestructionReturnsTheStageChunksOfThePipelineItsVariantsAndItsReplacement)
{
    const auto taken = [](const VANTO::PipelineState& state) {
        const VANTO::GraphicsStageBlock& stages = *state.stageBlock;
        return std::size_t{stages.instructions.HasChunk()} + stages.constants.HasChunk() +
               stages.auxiliary[0].HasChunk() + stages.auxiliary[1].HasChunk();
    };
    auto args = Args();
    args.objects.pixel = Shader(kPixelSlot, 0x1);
    const std::size_t allocations = LiveAllocations();
    auto state = VANTO::MakePipelineState(args);
    auto variant = VANTO::MakePipelineState(Args());
    auto replacement = VANTO::MakePipelineState(Args());
    ASSERT_GE(taken(*state) + taken(*variant) + taken(*replacement), 3u);
    EXPECT_GT(LiveAllocations(), allocations);
    std::shared_ptr<VANTO::AsyncMeta> meta = state->variantMeta;
    meta->owner = state.get();
    state->variants.emplace(7, std::move(variant));
    state->link.alternative = replacement.release();
    state.reset();
    EXPECT_EQ(meta->owner, nullptr);
    EXPECT_EQ(LiveAllocations(), allocations) << "every stage chunk of all three pipelines released";
}

TEST_F(GraphicsPipelines, AStoredBlobsValuesAndBlocksReplaceTheDescriptionsAndKeepTheirSampleCount)
{
    // A mode-0 pipeline (as a rebuild is) puts the stages in the maps, so the stored one assembles.
    auto args = Args(VANTO::kCompileNow);
    args.values.sampleCount = 2;
    args.values.topologyType = 3;
    auto first = VANTO::MakePipelineState(args);
    VANTO::CachedGraphicsBlob blob;
    blob.values = args.values;   // 2 samples: no forced-count rule for a stored count
    blob.compileMode = VANTO::kCompileWithRebuild;
    blob.hashSeed = 0;   // the seed enters the stage keys: the first pipeline's is 0
    blob.forceSingleSample = 0;
    blob.additiveBlendOnly = 1;
    blob.raster = first->rasterBlock;
    blob.raster.clip[1] = 0x12345678;
    blob.blend = first->blendBlock;
    blob.depthStencil = first->depthStencilBlock;
    blob.vertexInput = first->vertexInputBlock;
    TheAdapter().ControlPanel().SetWord(8, 4);
    auto state = VANTO::OwnedPipelineState(VANTO::ConstructGraphicsPipelineStateFromCachedBlob(
        VANTO::AllocatePipelineState(), TheDevice(), blob, args.objects, 0, nullptr, nullptr));
    EXPECT_EQ(state->sampleCount, 2u);
    EXPECT_EQ(state->topologyType, 3u);
    EXPECT_EQ(state->additiveBlendOnly, 1u);
    EXPECT_EQ(state->blockD.p16a[1], 0x12345678u) << "the stored raster packet is recorded";
    EXPECT_EQ(state->CompileMode(), 0u) << "every stage in the maps";
    const std::uint32_t mode = 0, present = 0;
    EXPECT_EQ(state->pipelineHash, ::HashDwords64Seeded(&present, 1, ::HashDwords64Seeded(&mode, 1, 0)));
}

// A stage compiled but not published (the map's copy of it could not be had) is no map's to release:
// the failed construction releases it, and everything else it took.
TEST_F(GraphicsPipelines, AStageThatCannotBePublishedGoesBackWithTheFailedConstruction)
{
    auto args = Args();
    const std::size_t attached = Ztc().LiveAttachments();
    const std::size_t live = LiveAllocations();
    test::FailNextAllocationOf(VANTO::TraitsOf(VANTO::StageRecordKind::Vertex).size);
    EXPECT_THROW(VANTO::MakePipelineState(args), std::bad_alloc);
    EXPECT_EQ(Ztc().LiveAttachments(), attached) << "the compiled vertex stage's outputs";
    EXPECT_EQ(LiveAllocations(), live);
    auto state = VANTO::MakePipelineState(args);
    EXPECT_NE(state->vertexKernel.size, 0u) << "the stage compiles again";
}

// A construction that fails after its stages were placed gives back their chunks, and the memory of
// its own head (the sanitizer build sees what a leak would keep).
TEST_F(GraphicsPipelines, AConstructionFailingAfterItsStagesWerePlacedGivesEverythingBack)
{
    auto args = Args();
    const std::size_t live = LiveAllocations();
    const std::uint32_t compiles = Ztc().Calls(3).count;
    // The recorders' copy of the declaration list, taken once the stage block stands.
    test::FailNextAllocationOf(4 * VANTO::GeometryStageState::kDeclListWords);
    EXPECT_THROW(VANTO::MakePipelineState(args), std::bad_alloc);
    EXPECT_EQ(Ztc().Calls(3).count, compiles + 1) << "the vertex stage was compiled";
    EXPECT_EQ(LiveAllocations(), live);
}

TEST_F(GraphicsPipelines, AConstructionThatSawAnElementLayoutRequestLeavesTheThreadsSlotClear)
{
    for (const std::uint32_t kind : {2u, 10000u}) {
        RequestRecord request(kind);
        request.Park();
        try {
            auto state = VANTO::MakePipelineState(Args());
        } catch (const VANTO::Exception&) {
            // Whatever the request made of the compile, the slot is cleared.
        }
        EXPECT_FALSE(VANTO::PendingThreadRequest()) << kind;
    }
    // A request of another kind is not a graphics pipeline's to take.
    RequestRecord compute(3);
    compute.Park();
    auto state = VANTO::MakePipelineState(Args());
    EXPECT_TRUE(VANTO::PendingThreadRequest());
}

}  // namespace
}  // namespace pipelinetest
