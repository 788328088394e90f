// Variants built for real: pipelines made by their constructors on a device of the compiler stand-in,
// a list recording on that device, and the build task run as the runtime's worker would run it.
#include "pipeline/PipelineFixture.h"

#include "commands/CommandAllocator.h"
#include "commands/CommandList.h"
#include "commands/CommandRecorder.h"
#include "commands/PipelineBinding.h"
#include "commands/PipelineVariants.h"
#include "commands/RootArguments.h"

#include <array>
#include <list>
#include <memory>

namespace {

using namespace VANTO;
using pipelinetest::ShaderHandle;
using pipelinetest::TokenStream;
using pipelinetest::Words;

constexpr std::uint32_t kDirect = 1;
constexpr unsigned kVertexSlot = 16;

// The list is created straight on the fixture's device, without the runtime's entry points, and a
// queued build waits in host.work until a test runs it.
class PipelineVariantBuild : public pipelinetest::PipelineFixture {
protected:
    void SetUp() override
    {
        PipelineFixture::SetUp();
        // Mode 0 lets selection queue builds; PipelineVariantTest.cpp shows modes 2 and 3 leaving
        // a key's entry null with nothing queued.
        TheDevice().SetBackgroundMode(0);
        allocator = std::make_unique<CommandAllocator>(&TheDevice().Memory(), kDirect);
        recorder = std::make_unique<CommandRecorder>(&TheDevice().Memory(), kDirect, 0, allocator.get());
        // The list takes the recorder through this array, so the slot must be filled before
        // CreateCommandListState is called.
        recorderMemory[0] = recorder.get();
        list = CreateCommandListState(TheDevice(), 0, listMemory.data(), {&runtimeList}, {recorderMemory.data()},
                                      kDirect, 0, 0, 0);
    }
    void TearDown() override
    {
        // Builds still queued are dropped first, while the objects they may refer to exist. The
        // list then goes before its recorder, the recorder before its allocator, and the base
        // fixture last.
        host.work.CancelAll();
        DestroyCommandListState(list);
        recorder.reset();
        allocator.reset();
        for (ShaderHandle& handle : graphicsShaders) {
            DestroyShader(handle);
        }
        PipelineFixture::TearDown();
    }

    // Every draw's key holds one entry: the root-argument block with no field (value 0), worth a variant.
    static std::unique_ptr<StageKeyDescription> Description()
    {
        auto description = std::make_unique<StageKeyDescription>();
        VariantKeyItem& item = description->items.emplace_back();
        item.location.kind = static_cast<std::uint32_t>(TrackedLocationKind::RootArguments);
        item.records.push_back({kNoField, 1, {0}});
        description->published = 1;
        return description;
    }
    // Makes a pipeline with a vertex shader alone, then adds what selection needs: the mode and a
    // description. The fixture keeps the shader handle so that it outlives the returned state.
    OwnedPipelineState Graphics()
    {
        auto fields = Fields(&tokens, root);
        ShaderHandle& handle = graphicsShaders.emplace_back();
        CreateShader(kVertexSlot, &fields, handle);
        GraphicsPipelineArgs args;
        args.device = &TheDevice();
        args.objects.rootSignature = root.Object();
        args.objects.vertex = handle.Ptr();
        args.values.sampleMask = 0xFFFFFFFF;
        args.values.renderTargetCount = 1;
        args.values.renderTargetFormats[0] = 28;
        args.values.sampleCount = 1;
        args.runtimeHandle = &runtimePipeline_;
        OwnedPipelineState p = MakePipelineState(args);
        p->variantMode = 1;
        // The description sits in the Pixel slot although no pixel shader is given; its item reads
        // the root arguments, not a shader.
        p->stageKeyDescriptions[static_cast<unsigned>(VariantSlot::Pixel)] = Description();
        return p;
    }

    // Selects, runs the queued build, selects again: the variant the second draw takes.
    PipelineState& BuildAndSelect(PipelineState& base)
    {
        SetPipelineState(*list, base);
        // The first selection finds no entry for the key, queues one build and stays on the base.
        // RunAll then runs that build on this thread, so the second selection finds the finished
        // variant.
        EXPECT_EQ(&SelectPipelineVariant(*list, base), &base);
        EXPECT_EQ(host.work.RunAll(), 1u);
        return SelectPipelineVariant(*list, base);
    }

    std::unique_ptr<CommandAllocator> allocator;
    std::unique_ptr<CommandRecorder> recorder;
    std::array<void*, 3> recorderMemory{};
    std::array<void*, 3> listMemory{};
    int runtimeList = 0;
    CommandListRyl9* list = nullptr;
    Words tokens = TokenStream(16);
    // A std::list never moves its elements, so a pointer taken from a handle stays valid when
    // later pipelines add more.
    std::list<ShaderHandle> graphicsShaders;
};

TEST_F(PipelineVariantBuild, AGraphicsVariantIsBuiltFromTheBasesObjectsAndTakenByTheNextDraw)
{
    OwnedPipelineState base = Graphics();
    // Selection forms no key without root arguments, so the block and its signature are set
    // directly before the first draw.
    ResetGraphicsRootArguments(*list, *root.Object());
    list->RootArguments().graphicsRootSignature = root.Object();
    PipelineState& variant = BuildAndSelect(*base);
    ASSERT_NE(&variant, base.get());
    EXPECT_TRUE(variant.IsGraphics());
    EXPECT_EQ(variant.variantSource, base.get());
    EXPECT_EQ(variant.description.vertex, base->description.vertex);
    EXPECT_EQ(variant.description.extensions, nullptr) << "the key went with the task";
    EXPECT_EQ(variant.CompileMode(), kCompileNow);
    EXPECT_EQ(base->variants.size(), 1u);
    // A count of one means the finished task has released the build record it shared with the
    // base.
    EXPECT_EQ(base->variantMeta.use_count(), 1);

    // The variant goes with its base.
    const std::size_t withVariant = LiveAllocations();
    base.reset();
    EXPECT_LT(LiveAllocations(), withVariant);
}

TEST_F(PipelineVariantBuild, AComputeVariantIsCompiledFromTheBasesProgram)
{
    ShaderObject& program = ComputeShader(TokenStream(24));
    OwnedPipelineState base = Compute(&program);
    ASSERT_NE(base->computeKernel.code, nullptr);
    base->stageKeyDescriptions[static_cast<unsigned>(VariantSlot::Compute)] = Description();
    list->RootArguments().computeRootSignature = root.Object();
    ResetComputeRootArguments(*list, *root.Object());
    PipelineState& variant = BuildAndSelect(*base);
    ASSERT_NE(&variant, base.get());
    EXPECT_FALSE(variant.IsGraphics());
    EXPECT_EQ(variant.variantSource, base.get());
    ASSERT_NE(variant.computeBlock, nullptr);
    // The variant refers to the same ShaderObject as its base, not to a copy.
    EXPECT_EQ(variant.computeBlock->program, &program);
    EXPECT_EQ(&SelectPipelineVariant(*list, variant), &variant) << "a variant's draws keep it";
}

}  // namespace
