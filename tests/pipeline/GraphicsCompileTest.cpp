// Graphics pipelines' stage blocks built from shader objects of the compiler stand-in: what is
// compiled, looked up and placed, and what a failure leaves behind.
#include "KernelCompileFixture.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/FixedFunctionBlocks.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineDescriptionBlock.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/StateObjects.h"
#include "pipeline/SerialisedRecords.h"
#include "platform/runtime/CommandStreamReader.h"
#include "resources/memory/ChunkPool.h"

#include <gtest/gtest.h>

#include <list>
#include <thread>
#include <vector>
#include <memory>

namespace pipelinetest {
namespace {

using K = VANTO::StageRecordKind;
using VANTO::GraphicsStageBlock;
using VANTO::ShaderKind;

// Compile entries of the stand-in.
constexpr unsigned kVertexCompile = 3;
constexpr unsigned kPreGeometryCompile = 6;
constexpr unsigned kGeometryCompile = 8;
constexpr unsigned kPixelCompile = 14;

// Each test fills in the shared description and builds from it. The stage block, the shaders and
// the root signature are members so that TearDown can release them in a fixed order, even after a
// failed assertion.
class GraphicsCompile : public ShaderFixture {
protected:
    // Keeps the base set-up from running, so that a test can pick the interface version in Start
    // before any device exists.
    void SetUp() override {}
    void Start(std::uint32_t interface = test::kNewestInterface)
    {
        MakeDevice(interface);
        MakeRoot(root);
        // A minimal description: one sample, a full sample mask and one render target. Tests add
        // shaders to it and change the compile mode.
        block.device = &TheDevice();
        block.rootSignature = root.Object();
        block.sampleCount = 1;
        block.sampleMask = 0xFFFFFFFF;
        block.renderTargetCount = 1;
        block.renderTargetFormats[0] = 28;
    }
    void TearDown() override
    {
        // The order matters. A parked request belongs to the thread and would reach the next test;
        // the stage block goes before the shaders and the root signature it was built from; the
        // base tears down last.
        VANTO::ClearThreadRequest();
        stages.reset();
        for (ShaderHandle& handle : shaders_) {
            DestroyShader(handle);
        }
        // A first word of 0xCDCDCDCD is taken to mean that no root signature was created, so there
        // is nothing to destroy.
        if (root.words[0] != 0xCDCDCDCD) {
            DestroyIfStanding(root);
        }
        ShaderFixture::TearDown();
    }

    VANTO::ShaderObject* Shader(unsigned slot, std::uint32_t flags = 0, const Words* words = nullptr)
    {
        auto fields = Fields(words != nullptr ? words : &tokens, root, 0, flags);
        // A list never moves its elements, so this handle stays valid while later shaders are
        // added.
        ShaderHandle& handle = shaders_.emplace_back();
        CreateShader(slot, &fields, handle);
        // An ASSERT would not compile here, because it returns without a value; callers receive
        // the null pointer instead.
        EXPECT_NE(handle.Ptr(), nullptr);
        return handle.Ptr();
    }

    // Replacing stages destroys the pipeline built before, ahead of the new construction. The
    // member description is passed itself, not a copy, so tests can read back the compile mode
    // that the construction leaves in it.
    GraphicsStageBlock& Build()
    {
        stages = std::make_unique<GraphicsStageBlock>();
        VANTO::ConstructGraphicsStageBlock(*stages, block);
        return *stages;
    }

    // The count runs on through the whole test, so a second build that finds its program leaves it
    // unchanged.
    std::uint32_t Compiles(unsigned entry) { return Ztc().Calls(entry).count; }

    RootHandle root;
    Words tokens = TokenStream(16);   // a 64-byte kernel
    VANTO::PipelineDescriptionBlock block;
    std::unique_ptr<GraphicsStageBlock> stages;
    std::list<ShaderHandle> shaders_;
};

TEST_F(GraphicsCompile, AVertexOnlyPipelinePlacesOneKernel)
{
    Start();
    block.vertex = Shader(16);
    GraphicsStageBlock& built = Build();
    EXPECT_EQ(Compiles(kVertexCompile), 1u);
    // The 512 bytes are room kept after the kernel, so one 64-byte kernel takes 576 bytes in all.
    EXPECT_EQ(built.record->heapSizes[0], 64u + 512) << "align64(0) + kernel + 512";
    EXPECT_EQ(built.record->placedStages, VANTO::StageBit(ShaderKind::Vertex));
    EXPECT_EQ(built.instructions.used, 576u);
    const std::uint64_t at = built.instructions.chunk.gpuAddress;
    EXPECT_EQ(built.vertex.vs[0], 0x78100007u);
    // The kernel address is split over two words. The low six bits of the first are no part of it,
    // which works only because kernels are 64-byte aligned.
    EXPECT_EQ(built.vertex.vs[1], static_cast<std::uint32_t>(at) & ~0x3Fu);
    EXPECT_EQ(built.vertex.vs[2], static_cast<std::uint32_t>(at >> 32));
    EXPECT_EQ(built.pixel.ps[6], 0x800002u) << "no pixel shader: the disabled form";
    EXPECT_EQ(built.geometry.declarationCount, 128u);
    // All four entry allocation packets are written, even though only the vertex stage is placed.
    EXPECT_EQ(built.urb[0][0], 0x78300000u);
    EXPECT_EQ(built.urb[3][0], 0x78330000u);
    EXPECT_NE(built.urb[0][1], 0u);
    // The raw pointer has to name the same record that the block owns.
    EXPECT_EQ(built.recordPointer, built.record.get());
}

TEST_F(GraphicsCompile, APixelStageOfThreeWidthsPlacesThreeKernels)
{
    Start();
    block.vertex = Shader(16);
    block.pixel = Shader(17, 0x7);
    GraphicsStageBlock& built = Build();
    // One vertex kernel and three pixel kernels at 576 bytes each make 2304.
    EXPECT_EQ(built.record->heapSizes[0], 4u * 576);
    EXPECT_EQ(built.pixel.dispatchWidths, 7u);
    // Where each kernel's address starts in the pixel packet; the high half is in the word after
    // it.
    const unsigned words[3] = {1, 8, 10};
    for (unsigned slot = 0; slot < 3; ++slot) {
        // The pixel kernels follow the vertex kernel, each 64-aligned after 512 bytes of room.
        const std::uint64_t at = built.instructions.chunk.gpuAddress + 576 * (slot + 1);
        // 576 is already a multiple of 64, so aligning adds nothing and the offsets are 576, 1152
        // and 1728.
        EXPECT_EQ(built.pixel.kernels[slot].offset, 576u * (slot + 1)) << slot;
        EXPECT_EQ(built.pixel.ps[words[slot]], static_cast<std::uint32_t>(at)) << slot;
        EXPECT_EQ(built.pixel.ps[words[slot] + 1], static_cast<std::uint32_t>(at >> 32)) << slot;
    }
    EXPECT_EQ(built.instructions.used, built.record->heapSizes[0]) << "the sizes suffice exactly";
}

TEST_F(GraphicsCompile, AStreamOutputOnlyGeometryObjectCompilesNoGeometryProgram)
{
    Start();
    // Mask 0xF writes four 32-bit components, which is the 16-byte stride given below.
    const pd::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY declarations[1] = {{0, 0, 1, 0xF, {}}};
    const std::uint32_t strides[1] = {16};
    // No token stream is passed, so the object carries stream output declarations but no program
    // to compile.
    pd::D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT args{Fields(nullptr, root),
                                                                   {declarations, 1, strides, 1, 0}};
    ShaderHandle& geometry = shaders_.emplace_back();
    // The Shader helper passes only the plain fields, so this object is created directly with the
    // larger argument structure.
    CreateShader(21, &args, geometry);
    ASSERT_NE(geometry.Ptr(), nullptr);
    block.vertex = Shader(16);
    block.pixel = Shader(17);
    block.geometry = geometry.Ptr();
    GraphicsStageBlock& built = Build();
    // Neither of the two geometry compile entries may be called, while the other stages still
    // compile as usual.
    EXPECT_EQ(Compiles(kPreGeometryCompile), 0u);
    EXPECT_EQ(Compiles(kGeometryCompile), 0u);
    EXPECT_EQ(Compiles(kPixelCompile), 1u);
    EXPECT_EQ(built.geometry.gs[6], 0x20000u) << "no geometry kernel";
    EXPECT_EQ(built.geometry.streamOut[0], 0x781E0003u);
    // The low half of the header is masked off because it holds the packet's length.
    EXPECT_EQ(built.geometry.declList[0] & 0xFFFF0000u, 0x79170000u);
    // Compare the vertex-only pipeline, where no geometry object exists and the count is 128.
    EXPECT_EQ(built.geometry.declarationCount, 1u) << "the declarations come from the object";
}

TEST_F(GraphicsCompile, AFastPipelineWhoseFinalProgramsAreInTheMapsNeedsNoRebuild)
{
    Start();
    block.vertex = Shader(16);
    block.pixel = Shader(17);
    Build();
    EXPECT_EQ(Compiles(kVertexCompile), 1u);
    // Mode 3 is the fast, deferred compile. If every stage's final program is already in the maps,
    // the construction sets the description's mode back to 0.
    block.compileMode = 3;
    // A separate block keeps the first pipeline alive in stages, so the two can be compared below.
    GraphicsStageBlock second;
    VANTO::ConstructGraphicsStageBlock(second, block);
    EXPECT_EQ(block.compileMode, 0u);
    EXPECT_EQ(Compiles(kVertexCompile), 1u) << "found, not compiled";
    EXPECT_EQ(Compiles(kPixelCompile), 1u);
    EXPECT_EQ(second.record->placedStages, stages->record->placedStages);
    // The programs are shared through the maps, but each pipeline copies the kernels into a chunk
    // of its own.
    EXPECT_NE(second.instructions.chunk.gpuAddress, stages->instructions.chunk.gpuAddress) << "its own kernels";

    // A third pipeline of mode 3 with another pixel program misses and compiles in mode 3.
    block.compileMode = 3;
    block.pixel = Shader(17, 0, &tokens);
    // Different tokens give the pixel shader another key, so the look-up misses and the mode stays
    // 3.
    Words other = TokenStream(32, 7);
    block.pixel = Shader(17, 0, &other);
    GraphicsStageBlock third;
    VANTO::ConstructGraphicsStageBlock(third, block);
    EXPECT_EQ(block.compileMode, 3u);
    EXPECT_EQ(Compiles(kPixelCompile), 2u);
    // The vertex shader is unchanged, yet it compiles again: the mode is part of the key, so the
    // program stored for mode 0 does not answer a mode 3 request.
    EXPECT_EQ(Compiles(kVertexCompile), 2u) << "keyed for mode 3";
}

TEST_F(GraphicsCompile, AnUncacheableRequestAssemblesNothing)
{
    Start(0xC000A);   // below the shader-cache interface: its shader description has no hash
    // The create arguments are spelled out by hand in the form this interface uses, which ends
    // without the shader hash.
    struct {
        pd::D3D12DDI_HROOTSIGNATURE root;
        const std::uint32_t* tokens;
        std::uint32_t stage, flags;
        const void* library;
        std::uint32_t index;
        pd::D3D12DDIARG_STREAM_OUTPUT_FIELDS so;
    } args{root.Handle(), tokens.data(), 0, 0, nullptr, 0, {nullptr, 0, nullptr, 0, 0}};
    // Eleven fields of four bytes each, pointers included, so the size also pins the 32-bit
    // layout.
    static_assert(sizeof args == 44);
    ShaderHandle& vertex = shaders_.emplace_back();
    CreateShader(16, &args, vertex);
    ASSERT_NE(vertex.Ptr(), nullptr);
    block.vertex = vertex.Ptr();
    block.compileMode = 3;
    // The look-up is called directly here, not through a stage block's construction, so the test
    // fills in the device and compiler itself.
    auto record = std::make_unique<VANTO::GraphicsCompileRecord>();
    record->device = &TheDevice();
    record->compiler = GetAdapter().Compiler();
    // The request cannot be keyed, so the look-up gives up with 1, leaves the mode at 3 and
    // compiles nothing.
    EXPECT_EQ(VANTO::TryAssembleFromStageMaps(block, *record), 1u);
    EXPECT_EQ(block.compileMode, 3u);
    EXPECT_EQ(Compiles(kVertexCompile), 0u);
    block.compileMode = 0;
    EXPECT_EQ(VANTO::TryAssembleFromStageMaps(block, *record), 4u) << "mode 0 needs no look-up";
}

TEST_F(GraphicsCompile, AFaultOrAMissingKernelFailsTheBuildAndLeavesNothingTaken)
{
    Start();
    block.vertex = Shader(16);
    block.pixel = Shader(17);
    VANTO::ChunkPool& pool = TheDevice().InstructionPool();
    // Free and retired chunks are compared as a sum, since a chunk that was taken and given back
    // may move from one group to the other.
    const std::size_t free = pool.FreeCount();
    const std::size_t retired = pool.RetiredCount();
    struct Case {
        const char* what;
        bool fault;
        unsigned entry;
    };
    // The pixel stage comes first: a record refused for its missing kernel is not published.
    const Case cases[] = {{"a pixel compile without kernel", false, kPixelCompile},
                          {"a fault in the vertex compile", true, kVertexCompile}};
    for (const Case& c : cases) {
        // Each knob is a mask with one bit per compile entry, so the pixel entry is bit 14.
        // Setting both knobs in every pass also switches off the previous case's failure.
        Ztc().knobs.faultingEntries = c.fault ? 1ull << c.entry : 0;
        Ztc().knobs.kernellessEntries = c.fault ? 0 : 1ull << c.entry;
        // Declared outside the try block so that it can still be inspected after the throw.
        GraphicsStageBlock failed;
        try {
            VANTO::ConstructGraphicsStageBlock(failed, block);
            ADD_FAILURE() << c.what << ": no throw";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_FAIL) << c.what;
        }
        EXPECT_EQ(failed.record, nullptr) << c.what << ": the record is released";
        EXPECT_FALSE(failed.instructions.HasChunk()) << c.what;
        EXPECT_EQ(pool.FreeCount() + pool.RetiredCount(), free + retired) << c.what;
    }
    // No guard stays held: the same keys compile now.
    Ztc().knobs.faultingEntries = 0;
    Ztc().knobs.kernellessEntries = 0;
    // Repeats the pipeline with the same shaders, so it needs the keys on which the two failed
    // builds stopped.
    EXPECT_NO_THROW(Build());
    EXPECT_TRUE(stages->Placed(ShaderKind::Pixel));
}

// A stage built from the thread's request: no stage of the pipeline goes to or comes from the maps, and
// the records compiled outside them go with the pipeline.
TEST_F(GraphicsCompile, AStageBuiltFromTheThreadsRequestKeepsEveryStageOutOfTheMaps)
{
    Start();
    // The description gets no vertex shader at all; that stage can come only from the request.
    block.pixel = Shader(17);
    const Bytes vertex = ComputeContainer(kShex, 6, 1);
    RequestRecord request(2);
    // The request refers to the container through two fields, its place at 44 and its byte size at
    // 48.
    request.Set(44, request.Append(vertex));
    request.Set(48, std::uint32_t(vertex.size()));
    // Parking ties the request to this thread, so it must happen before Build and on the same
    // thread.
    request.Park();
    // Taken before the build, so that any rise comes from records the pipeline itself holds.
    const std::size_t live = Ztc().LiveAttachments();
    block.compileMode = 3;
    GraphicsStageBlock& built = Build();
    EXPECT_EQ(block.compileMode, 0u) << "a request skips the deferred path";
    // Only the vertex stage counts as substituted, although the pixel stage is kept out of the
    // maps as well.
    EXPECT_EQ(built.record->substitutedStages, VANTO::StageBit(ShaderKind::Vertex));
    EXPECT_TRUE(built.Placed(ShaderKind::Vertex)) << "the request's vertex stage is placed";
    EXPECT_TRUE(built.Placed(ShaderKind::Pixel));
    EXPECT_EQ(Ztc().Calls(4).count, 1u) << "the request's vertex object is destroyed after the compile";
    for (K kind : {K::Vertex, K::Pixel}) {
        EXPECT_TRUE(TheDevice().Programs().Map(kind).programs.empty());
    }
    EXPECT_GT(Ztc().LiveAttachments(), live);
    // No map holds these records, so releasing the pipeline has to release them too, which brings
    // the count back to its starting value.
    stages.reset();
    EXPECT_EQ(Ztc().LiveAttachments(), live) << "the pipeline's own records are given back";
}

// Pipelines of the same shaders built on many threads at once: each stage is compiled once, and every
// pipeline places its own copy of the kernels.
TEST_F(GraphicsCompile, PipelinesBuiltAtOnceCompileEachStageOnce)
{
    Start();
    block.vertex = Shader(16, 0x200);   // with scratch space
    block.pixel = Shader(17, 0x7 | 0x100);
    // Sized before any thread starts: each thread keeps a pointer to its slot, and growing the
    // vector would move the slots.
    std::vector<std::unique_ptr<GraphicsStageBlock>> built(8);
    std::vector<std::thread> threads;
    for (auto& slot : built) {
        threads.emplace_back([&, target = &slot] {
            // Construction may write the compile mode back into the description, so threads
            // sharing one would race on it.
            VANTO::PipelineDescriptionBlock mine = block;
            *target = std::make_unique<GraphicsStageBlock>();
            VANTO::ConstructGraphicsStageBlock(**target, mine);
        });
    }
    // The results are read only after every thread has been joined, so the checks need no lock.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(Compiles(kVertexCompile), 1u);
    EXPECT_EQ(Compiles(kPixelCompile), 1u);
    for (const auto& one : built) {
        EXPECT_EQ(one->record->heapSizes[0], 4u * 576);
        // The low ten bits of this word are not part of the scratch address, so they are masked
        // off before comparing with the first pipeline.
        EXPECT_EQ(one->vertex.vs[4] & ~0x3FFu, built[0]->vertex.vs[4] & ~0x3FFu) << "one scratch chunk";
        EXPECT_NE(one->constants.chunk.size, 0u);
    }
}

// Every packet a vertex-only pipeline's blocks hold, laid end to end as binding copies them, decodes
// at its length through the reader's table.
TEST_F(GraphicsCompile, TheBlocksPacketsDecodeAsTheyAreWritten)
{
    Start();
    block.vertex = Shader(16);
    GraphicsStageBlock& built = Build();
    VANTO::VertexInputStateBlock input;
    VANTO::RasterStateBlock raster;
    VANTO::BlendStateBlock blend;
    VANTO::DepthStencilStateBlock depth;
    // Null state objects select the builders' defaults, so the vertex input has exactly one
    // element.
    VANTO::BuildVertexInputState(input, nullptr, built, 2);
    VANTO::BuildRasterState(raster, nullptr, built, 0xFFFFFFFF, 1, 0);
    VANTO::BuildBlendState(blend, nullptr, built, 1);
    VANTO::BuildDepthStencilState(depth, nullptr, built);

    Words words;
    // A count of 0 copies the whole array; any other count copies just that many leading words,
    // for arrays larger than the packet they hold.
    const auto add = [&](const auto& packet, std::size_t count = 0) {
        words.insert(words.end(), packet.begin(), count != 0 ? packet.begin() + count : packet.end());
    };
    for (const auto& urb : built.urb) {
        add(urb);
    }
    add(built.vertex.vs), add(built.vertex.sgvs), add(built.vertex.componentPacking), add(built.vertex.statistics);
    add(built.hull.hs), add(built.hull.te), add(built.domain.ds);
    add(built.geometry.gs), add(built.geometry.streamOut), add(built.geometry.declList);
    add(built.pixel.ps), add(built.pixel.extra), add(built.pixel.wm), add(built.pixel.sbe), add(built.pixel.sbeSwizzle);
    // One default element makes a packet of 3 words. Copying the rest of the array would put stray
    // zero words into the stream.
    add(input.vertexElements, 3), add(input.instancing[0]), add(input.vf);
    add(raster.clip), add(raster.raster), add(raster.sf), add(raster.multisample), add(raster.samplePattern);
    add(raster.sampleMask), add(blend.psBlend), add(depth.wmDepthStencil);
    words.push_back(0x05000000);   // batch end

    VANTO::ChunkPool& pool = TheDevice().InstructionPool();
    VANTO::BufferChunk chunk = pool.AcquireChunk(std::uint32_t(4 * words.size()));
    // Stops the test here if no chunk was given, because the copy below writes straight to its
    // address.
    ASSERT_NE(chunk.cpuAddress, 0u);
    std::memcpy(chunk.Cpu(), words.data(), 4 * words.size());
    // The pool keeps its chunks' addresses relative to its window.
    const auto stream = platform::runtime::CommandStreamReader(host.kmd).Read(pool.WindowBase() + chunk.gpuAddress);
    const char* expected[] = {
        "EntryAllocation", "EntryAllocation", "EntryAllocation", "EntryAllocation", "VertexShader", "VfSgvs",
        "VfComponentPacking", "VfStatistics", "HullShader", "Tessellator", "DomainShader", "GeometryShader",
        "StreamOut", "StreamOutDeclList", "PixelShader", "PsExtra", "Windower", "SetupBackend",
        "SetupBackendSwizzle", "VertexElements", "VfInstancing", "VfState", "Clip", "Raster", "StripsFans",
        "Multisample", "SamplePattern", "SampleMask", "PsBlend", "DepthStencilState", "BatchEnd"};
    // An assertion, because the loop below indexes by the expected list. A header with a wrong
    // length would shift the packets after it and usually shows up here first.
    ASSERT_EQ(stream.packets.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(stream.packets[i].Name(), expected[i]) << i;
    }
    // No stage block owns this chunk, so the test has to hand it back itself.
    pool.Retire(chunk);
}

// A pipeline with a StageY object is one whole-pipeline program: compiled in one call, sized from its
// records and given back through the program release with the pipeline.
TEST_F(GraphicsCompile, AWholePipelineIsCompiledInOneCallAndReleasedWithThePipeline)
{
    Start();
    block.vertex = Shader(16);
    // One flag bit means one dispatch width, so the heap needs two kernels: 2 * 576 = 1152 bytes.
    block.pixel = Shader(17, 0x4);
    block.stageY = Shader(119);
    const std::size_t live = Ztc().LiveAttachments();
    GraphicsStageBlock& built = Build();
    // Entry 35 compiles the whole pipeline, and entry 36, checked after the reset, releases that
    // program.
    EXPECT_EQ(Ztc().Calls(35).count, 1u);
    EXPECT_EQ(Compiles(kVertexCompile), 0u) << "no stage-by-stage compile";
    EXPECT_EQ(built.record->request.mapEnabled, 0u);
    // Copied to a local because the expectation macros bind their arguments to references, which a
    // packed field does not allow.
    const std::uint64_t key = built.record->request.linkDescription.wholePipelineKey;   // a packed field
    EXPECT_NE(key, 0u);
    EXPECT_EQ(built.record->placedStages, VANTO::StageBit(ShaderKind::Vertex) | VANTO::StageBit(ShaderKind::Pixel));
    EXPECT_EQ(built.record->heapSizes[0], 2u * 576);
    EXPECT_EQ(built.stageY, block.stageY);
    EXPECT_EQ(built.urb[0][0], 0x78300000u);
    stages.reset();
    EXPECT_EQ(Ztc().Calls(36).count, 1u);
    EXPECT_EQ(Ztc().LiveAttachments(), live);
}

// A vertex record as a blob's reader leaves it: its kernel in a buffer the reader allocated.
std::vector<std::uint8_t> ReadVertexRecord(const std::vector<std::uint8_t>& code)
{
    std::vector<std::uint8_t> written(342), read(342);
    // The kernel pointer is at byte 149 and its size at 153, which leaves four bytes for the
    // pointer.
    WriteAt(written.data(), 149, static_cast<const void*>(code.data()));
    WriteAt(written.data(), 153, std::uint32_t(code.size()));
    Bytes value(VANTO::SerialisedRecordSize(VANTO::record_format::kVertex, written.data()));
    std::uint32_t offset = 0;
    VANTO::WriteSerialisedRecord(VANTO::record_format::kVertex, written.data(), value.data(), offset);
    VANTO::ValueSource source(value.data(), std::uint32_t(value.size()));
    EXPECT_TRUE(VANTO::ReadSerialisedRecord(VANTO::record_format::kVertex, read.data(), source));
    return read;
}

// A pipeline from a cached blob places the records the blob's reader made, and frees their buffers
// with the pipeline (the sanitizer build sees a leak or a second free).
TEST_F(GraphicsCompile, ACachedBlobsRecordsArePlacedWithoutACompile)
{
    Start();
    block.vertex = Shader(16);
    std::vector<std::uint8_t> code(100);
    for (std::size_t i = 0; i < code.size(); ++i) {
        // A changing pattern, wrapping at 256, makes a shifted or partial copy show up in the
        // comparison.
        code[i] = static_cast<std::uint8_t>(3 * i);
    }
    const std::vector<std::uint8_t> read = ReadVertexRecord(code);
    VANTO::CachedStagePrograms cached;
    // The same rule as for compiled kernels: the 100 code bytes and 512 bytes of room, 612 in all.
    cached.heapSizes[0] = 100 + 512;
    // Only a pointer is stored, so the vector must stay alive while the stage block is
    // constructed.
    cached.records[0] = read.data();
    cached.placedStages = VANTO::StageBit(ShaderKind::Vertex);
    stages = std::make_unique<GraphicsStageBlock>();
    VANTO::ConstructGraphicsStageBlock(*stages, block, cached);
    EXPECT_EQ(Compiles(kVertexCompile), 0u);
    EXPECT_EQ(stages->record->fromBlob, 1u);
    EXPECT_TRUE(stages->Placed(ShaderKind::Vertex));
    // The only kernel starts at the very beginning of the chunk.
    EXPECT_EQ(stages->vertex.vs[1], static_cast<std::uint32_t>(stages->instructions.chunk.gpuAddress) & ~0x3Fu);
    EXPECT_EQ(std::memcmp(stages->vertex.kernel.cpuAddress, code.data(), code.size()), 0);

    // A blob whose sizes leave too little room for its kernel is refused, not written past.
    const std::vector<std::uint8_t> large = ReadVertexRecord(std::vector<std::uint8_t>(20000, 7));
    // The heap size is still 612 from the first blob while this kernel has 20000 bytes, so the
    // sizes and the record disagree.
    cached.records[0] = large.data();
    const std::size_t live = host.kmd.Live().allocations;
    GraphicsStageBlock small;
    try {
        VANTO::ConstructGraphicsStageBlock(small, block, cached);
        ADD_FAILURE() << "no throw";
    } catch (const VANTO::Exception& e) {
        // Bad blob contents are reported as an invalid argument, unlike a failed compile, which
        // gives E_FAIL.
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
    EXPECT_FALSE(small.instructions.HasChunk());
    EXPECT_EQ(host.kmd.Live().allocations, live) << "its chunk was released, not kept by the pool";
    // The records' parts stay the reader's: the block copied what it kept.
    for (const std::vector<std::uint8_t>* record : {&read, &large}) {
        // Freeing changes the record, hence the cast. Both records are freed here, including the
        // one whose pipeline was refused.
        VANTO::FreeRecordParts(VANTO::record_format::kVertex, const_cast<std::uint8_t*>(record->data()));
    }
}

}  // namespace
}  // namespace pipelinetest
