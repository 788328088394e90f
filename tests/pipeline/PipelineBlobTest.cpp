// Pipeline blobs: the sizes against what the writers write, the header fields, the checked reader
// (whole blobs read back; truncated ones and ones whose offsets or sizes lie are refused without a
// read past their end), a stored blob's construction, and libraries that serialise added pipelines.
#include "PipelineFixture.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/BackgroundCompilation.h"
#include "pipeline/PipelineBlob.h"
#include "pipeline/PipelineBlobReader.h"
#include "pipeline/PipelineLibrary.h"

#include <cstdlib>
#include <memory>

namespace pipelinetest {
namespace {

// The writers hand over a buffer that must be released with free; the default deleter of an array
// unique_ptr would call delete[] on it.
struct FreeBlob {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using BlobBytes = std::unique_ptr<std::uint8_t[], FreeBlob>;

// The two lengths can differ: the buffer is sized by the first, while the second counts the
// content. Readers and comparisons below use written, so spare bytes at the end don't count. Copy
// must not be asked for more than size.
struct Written {
    BlobBytes bytes;
    std::uint32_t size = 0;      // the size function's
    std::uint32_t written = 0;   // the writer's running offset
    Bytes Copy(std::uint32_t n) const { return Bytes(bytes.get(), bytes.get() + n); }
};

// The buffer goes in null and comes back set by the writer, and the result then owns it. The size
// is asked for before writing, the order a library uses too; the last test shows that the size
// query can settle which version of a pipeline gets written.
Written Write(VANTO::PipelineState& state)
{
    Written w;
    std::uint8_t* buffer = nullptr;
    if (state.IsGraphics()) {
        w.size = VANTO::GetGraphicsPipelineBlobSize(state);
        VANTO::WriteGraphicsPipelineBlob(state, w.written, buffer, true);
    } else {
        w.size = VANTO::GetComputePipelineBlobSize(state);
        VANTO::WriteComputePipelineBlob(state, w.written, buffer, true);
    }
    w.bytes.reset(buffer);
    return w;
}

class PipelineBlobs : public PipelineFixture {
protected:
    // The pixel shaders are this class's own, so they go before the base fixture takes down what
    // it made.
    void TearDown() override
    {
        for (ShaderHandle& handle : pixelShaders_) {
            DestroyShader(handle);
        }
        PipelineFixture::TearDown();
    }

    VANTO::OwnedPipelineState ComputeState() { return Compute(&ComputeShader(TokenStream(24))); }

    // A vertex and a pixel stage: a blob that carries the packet images of both.
    VANTO::GraphicsPipelineArgs VertexAndPixelArgs()
    {
        auto args = GraphicsArgs();
        auto fields = Fields(&pixelTokens_, root);
        // The arguments returned hold a plain pointer to this shader. The list keeps the handle in
        // place and TearDown destroys it, so the arguments can be used for the whole test but no
        // longer.
        ShaderHandle& handle = pixelShaders_.emplace_back();
        CreateShader(17, &fields, handle);
        EXPECT_NE(handle.Ptr(), nullptr);
        args.objects.pixel = handle.Ptr();
        return args;
    }

private:
    Words pixelTokens_ = TokenStream(16, 7);
    std::list<ShaderHandle> pixelShaders_;
};

// The blob starts with a 248-byte header of offsets and sizes, and the blend section follows
// directly. That section takes 76 bytes, so the raster section starts at 324.
TEST_F(PipelineBlobs, AGraphicsBlobIsOneByteLongerThanItsContentWithTheHeaderFieldsInPlace)
{
    auto args = GraphicsArgs();
    // A non-zero value is chosen so that the check of byte 188 can't pass on a byte that was
    // merely left zero.
    args.forceSingleSample = 1;
    auto state = VANTO::MakePipelineState(args);
    const Written w = Write(*state);
    EXPECT_EQ(w.size, w.written + 1) << "no stage record adds extras";
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 0), 0u);
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 76), 248u);
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 80), 248u + 76u);
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 160), 0u) << "no optional vertex-element packet";
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 168), 0u);
    EXPECT_EQ(w.bytes[188], state->forceSingleSample);
    EXPECT_EQ(w.bytes[188], 1u);
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 8), 1u);
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 32), 28u);
    // The vertex-input section begins with the main vertex-element packet.
    const std::uint32_t vertexAt = ReadAt<std::uint32_t>(w.bytes.get(), 88);
    // The header holds the vertex-input offset twice, at 88 and 92, and the reader refuses a blob
    // in which the two differ.
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 92), vertexAt);
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), vertexAt), state->vertexInputBlock.vertexElements[0]);
    // The packet's byte length is worked out from its own first dword, so the size in the header
    // and the packet must agree.
    EXPECT_EQ(ReadAt<std::uint32_t>(w.bytes.get(), 156), VANTO::ElementPacketBytes(state->vertexInputBlock.vertexElements[0]));
    EXPECT_EQ(w.bytes[w.written], 0u) << "the tail past the content is zero";
}

// A compute blob is the same 248-byte header plus the kernel record and whatever variable parts it
// has. With those parts gone, 571 - 248 = 323 bytes remain for the record itself.
TEST_F(PipelineBlobs, AComputeBlobWithoutVariablePartsIs571Bytes)
{
    auto state = ComputeState();
    VANTO::ComputeCompileBlock& block = *state->computeBlock;
    VANTO::CompiledKernelInfo& kernel = block.Kernel();
    const Written full = Write(*state);
    EXPECT_GE(full.size, full.written);
    EXPECT_EQ(ReadAt<std::uint32_t>(full.bytes.get(), 0), 1u);
    EXPECT_EQ(ReadAt<std::uint32_t>(full.bytes.get(), 196), 248u);
    EXPECT_EQ(full.bytes[233], kernel.kernelCode == nullptr ? 1u : 0u);

    // A record with no variable parts, and a block with no constant or dispatch bytes.
    const VANTO::CompiledKernelInfo kept = kernel;
    const std::uint32_t constants = block.constantSize, dispatch = block.dispatchDataSize;
    // Clearing the pointers isn't enough: the counts that go with them must become zero too, or
    // the size function would still reserve room for parts that are no longer there.
    VANTO::ClearRecordPartPointers(VANTO::record_format::kKernelInfo, &kernel);
    kernel.kernelSize = 0;
    VANTO::WriteAt<std::uint32_t>(&kernel, 16, 0);
    VANTO::WriteAt<std::uint32_t>(&kernel, 254, 0);
    kernel.subRecord.secondBufferSize = 0;
    block.constantSize = block.dispatchDataSize = 0;
    const Written bare = Write(*state);
    kernel = kept;
    block.constantSize = constants;
    block.dispatchDataSize = dispatch;
    EXPECT_EQ(bare.size, 571u);
    EXPECT_EQ(bare.written, 571u);
    EXPECT_EQ(bare.bytes[233], 1u) << "no kernel code";
}

// The reader is given written and not size, so it has to manage without the spare byte. Each
// reader is then offered the other kind of blob, which the kind word at offset 0 tells apart: 0
// for graphics, 1 for compute.
TEST_F(PipelineBlobs, WrittenBlobsReadBackWhole)
{
    auto graphics = GraphicsPipeline(VANTO::kCompileWithRebuild);
    const Written g = Write(*graphics);
    VANTO::StoredGraphicsBlob readG;
    ASSERT_TRUE(readG.Read(g.bytes.get(), g.written));
    EXPECT_EQ(readG.cached.values.renderTargetCount, 1u);
    EXPECT_EQ(readG.cached.values.sampleMask, 0xFFFFFFFFu);
    EXPECT_EQ(readG.cached.compileMode, graphics->CompileMode());
    EXPECT_EQ(readG.cached.raster.samplePattern, graphics->rasterBlock.samplePattern);
    EXPECT_EQ(readG.cached.blend.blendState, graphics->blendBlock.blendState);
    EXPECT_EQ(readG.cached.depthStencil.wmDepthStencil, graphics->depthStencilBlock.wmDepthStencil);
    EXPECT_EQ(readG.cached.vertexInput.vertexElements, graphics->vertexInputBlock.vertexElements);
    EXPECT_EQ(readG.cached.vertexInput.instancing, graphics->vertexInputBlock.instancing);
    EXPECT_EQ(readG.cached.stages.placedStages, graphics->stageBlock->record->placedStages);
    ASSERT_NE(readG.cached.stages.records[0], nullptr);
    // The length is four bytes at an odd offset inside the record, so the bytes are compared
    // instead of reading an integer through a pointer.
    EXPECT_EQ(std::memcmp(readG.cached.stages.records[0] + 153, graphics->stageBlock->StageRecord(VANTO::StageRecordKind::Vertex) + 153, 4), 0)
        << "the vertex kernel's length";

    auto compute = ComputeState();
    const Written c = Write(*compute);
    VANTO::StoredComputeBlob readC;
    ASSERT_TRUE(readC.Read(c.bytes.get(), c.written));
    // The record's fields are packed: compare copies.
    EXPECT_EQ(std::uint32_t{readC.cached.kernel.kernelSize}, std::uint32_t{compute->computeBlock->Kernel().kernelSize});
    EXPECT_EQ(std::memcmp(readC.cached.kernel.kernelCode, compute->computeBlock->Kernel().kernelCode,
                          readC.cached.kernel.kernelSize),
              0);
    EXPECT_EQ(readC.cached.instructionSize, compute->computeBlock->instructionSize);
    EXPECT_FALSE(readC.Read(g.bytes.get(), g.written)) << "a graphics blob is no compute blob";
    EXPECT_FALSE(readG.Read(c.bytes.get(), c.written));
}

// Every length from 0 to one byte short is tried, so losing even the last byte must be noticed. At
// length 0 the vector is empty and its data() may be null, so the reader has to check the length
// before it looks at the bytes. ASSERT stops at the first accepted cut, and the message gives its
// length.
TEST_F(PipelineBlobs, EveryTruncationOfAValidBlobIsRefused)
{
    auto graphics = GraphicsPipeline();
    auto compute = ComputeState();
    const Written g = Write(*graphics);
    const Written c = Write(*compute);
    // Each cut is copied into a buffer of exactly its length, so a read past it is the sanitizer's.
    for (std::uint32_t n = 0; n < g.written; ++n) {
        const Bytes cut = g.Copy(n);
        VANTO::StoredGraphicsBlob blob;
        ASSERT_FALSE(blob.Read(cut.data(), n)) << n;
    }
    for (std::uint32_t n = 0; n < c.written; ++n) {
        const Bytes cut = c.Copy(n);
        VANTO::StoredComputeBlob blob;
        ASSERT_FALSE(blob.Read(cut.data(), n)) << n;
    }
}

// What a hostile or damaged store could hand over: every count, offset and packet the reader uses is
// checked, and each lie is refused.
TEST_F(PipelineBlobs, BlobsWhoseOffsetsSizesFieldsOrPacketsLieAreRefused)
{
    // Both stages are needed: the pixel-stage lies below must land on real packets and not on an
    // unused area.
    auto graphics = VANTO::MakePipelineState(VertexAndPixelArgs());
    const Written g = Write(*graphics);
    // Offsets are read from the blob itself, so the lies stay aimed at the right packets if a
    // section grows.
    const auto word = [&g](std::uint32_t at) { return ReadAt<std::uint32_t>(g.bytes.get(), at); };
    const std::uint32_t rasterAt = word(80), depthAt = word(84), inputAt = word(88);
    const std::uint32_t elements = word(156);
    const std::uint32_t vertexAt = word(96), hullAt = word(100), pixelAt = word(112);
    const std::uint32_t placed = word(184);
    // The stage bits matter to the table: 0x1 and 0x2 are the two stages here, 0x4 is the geometry
    // stage, claimed below without a kernel, and 0x20 is a bit that the reader must refuse.
    ASSERT_EQ(placed, 0x3u) << "a vertex and a pixel stage";
    ASSERT_EQ(word(164), 1u) << "one instancing packet";
    // One lie is one 32-bit overwrite at a byte offset from the blob's start; the offset need not
    // be aligned.
    struct Lie {
        const char* what;
        std::uint32_t at;
        std::uint32_t value;
    };
    // A packet's first dword holds its length in dwords less two. The clip packet's 0x78120002
    // means 4 dwords, so the next packet starts 16 bytes on, at rasterAt + 16; a changed length
    // would shift whatever follows. Some values aim at 32-bit overflow: with 8 bytes of locations
    // per view, 0x20000001 views come to 0x100000008, which wraps to 8 and looks small. The reader
    // must therefore check counts before multiplying and offsets before adding.
    const Lie graphicsLies[] = {
        {"blend offset", 76, 252},
        {"raster offset past the end", 80, g.written - 50},
        {"raster offset at the header's start", 80, 0},
        {"raster offset into the header", 80, 32},
        {"raster offset at the header's heap sizes", 80, 128},
        {"depth-stencil offset wrapping", 84, 0xFFFFFFF0u},
        {"depth-stencil offset at the header's start", 84, 0},
        {"depth-stencil offset into the header", 84, 32},
        {"depth-stencil offset at the header's heap sizes", 84, 128},
        {"vertex-input offsets that differ", 92, rasterAt},
        {"vertex-input offset past the end", 88, 0xFFFFFF00u},
        {"vertex record past the end", 96, g.written},
        {"hull record over the vertex record", 100, vertexAt},
        {"pixel record past the end", 112, 0xFFFFFFFFu},
        {"element bytes beside the packet's own", 156, elements + 8},
        {"element bytes beyond a packet", 156, 4096},
        {"an optional packet it does not hold", 160, 12},
        {"instancing packets it does not hold", 164, 0x20000000u},
        {"optional instancing without the packet", 168, 1},
        {"an instruction heap too small for the kernels", 128, 1},
        {"unknown placed stages", 184, 0x20},
        {"a placed geometry stage without a kernel", 184, placed | 0x4},
        {"nine render targets", 8, 9},
        {"no samples", 12, 0},
        {"three samples", 12, 3},
        {"64 samples", 12, 64},
        {"all-ones samples", 12, 0xFFFFFFFFu},
        {"five view instances", 64, 5},
        {"view instances whose locations wrap", 64, 0x20000001u},
        {"a blend packet one dword longer", 248 + 68, 0x784D0001},
        {"a clip packet sixteen dwords longer", rasterAt, 0x78120002 + 16},
        {"a raster packet of another opcode", rasterAt + 16, 0x78120003},
        {"a strips-and-fans packet that is no packet", rasterAt + 36, 0},
        {"a multisample packet one dword longer", rasterAt + 52, 0x780D0001},
        {"a sample pattern one dword shorter", rasterAt + 60, 0x791C0006},
        {"a sample-mask packet one dword longer", rasterAt + 96, 0x78180001},
        {"a depth-stencil packet one dword longer", depthAt, 0x784E0003},
        {"an instancing packet one dword longer", inputAt + elements, 0x78490002},
        {"a vertex-fetch packet one dword longer", inputAt + elements + 12, 0x780C0201},
        {"a vertex-stage packet one dword longer", vertexAt + 105, 0x78100008},
        {"a vertex-element generation packet that is no packet", vertexAt + 141, 0x12345678},
        {"a vertex URB packet one dword longer", vertexAt, 0x78300001},
        {"a vertex URB packet of the hull stage", vertexAt, 0x78310000},
        {"no URB packet for the absent hull stage", hullAt, 0},
        {"a pixel-stage packet one dword shorter", pixelAt + 97, 0x78200009},
        {"a pixel extra packet one dword longer", pixelAt + 145, 0x784F0001},
        {"a windower packet that is no packet", pixelAt + 153, 0},
        {"a setup-backend packet of another opcode", pixelAt + 161, 0x78510009},
    };
    for (const Lie& lie : graphicsLies) {
        // A fresh copy for each entry, so the blob differs from the good one in a single word and
        // a refusal can be put down to that lie.
        Bytes bytes = g.Copy(g.written);
        VANTO::WriteAt(bytes.data(), lie.at, lie.value);
        VANTO::StoredGraphicsBlob blob;
        EXPECT_FALSE(blob.Read(bytes.data(), std::uint32_t(bytes.size()))) << lie.what;
    }
    // The control: if the unchanged blob were refused as well, the refusals above would prove
    // nothing.
    VANTO::StoredGraphicsBlob whole;
    EXPECT_TRUE(whole.Read(g.bytes.get(), g.written)) << "the blob as written";

    auto compute = ComputeState();
    const Written c = Write(*compute);
    // Two of the lies change this byte, and setting it to 1 is a lie just while the kernel does
    // have code.
    ASSERT_EQ(c.bytes[233], 0u) << "a kernel with code";
    // Offsets written as 248 + n fall inside the kernel record. The length rule holds here too:
    // the front-end template is 0x70000007 when intact, so 9 dwords or 36 bytes, and 129 + 36 =
    // 165 is where the walker template begins. An entry for byte 233 overwrites four bytes: the
    // value goes into 233 and zeros into 234 to 236.
    const Lie computeLies[] = {
        {"kernel record elsewhere", 196, 252},
        {"dispatch bytes past the end", 212, 0x7FFFFFFFu},
        {"an instruction heap below the kernel", 200, 0},
        {"kernel length past the end", 248 + 229, 0x10000000u},
        {"39-byte entries past the end", 248 + 16, 0x01000000u},
        {"kind 2", 0, 2},
        {"kind all ones", 0, 0xFFFFFFFFu},
        {"the no-code byte set for a kernel with code", 233, 1},
        {"a no-code byte that is neither 0 nor 1", 233, 2},
        {"a front-end state template one dword longer", 248 + 129, 0x70000008},
        {"a walker template of another opcode", 248 + 165, 0x7104000D},
    };
    for (const Lie& lie : computeLies) {
        Bytes bytes = c.Copy(c.written);
        VANTO::WriteAt(bytes.data(), lie.at, lie.value);
        VANTO::StoredComputeBlob blob;
        EXPECT_FALSE(blob.Read(bytes.data(), std::uint32_t(bytes.size()))) << lie.what;
    }
}

// The locations of the views stay out of the blob: their address means nothing to another process.
// A pipeline made from it takes the create's locations, for the same number of views.
TEST_F(PipelineBlobs, ABlobOfTwoViewInstancesHoldsNoAddressAndReadsTheSameAfterItsWriterIsGone)
{
    // Two words for each view, so two views take 16 bytes, the length compared further down.
    const std::vector<std::uint32_t> locations = {1, 2, 3, 4};
    auto args = GraphicsArgs();
    args.viewInstanceCount = 2;
    args.viewInstanceLocations = locations.data();
    args.viewInstancingFlags = 1;
    auto writer = VANTO::MakePipelineState(args);
    auto twin = VANTO::MakePipelineState(args);
    // The comparison of the two blobs means something just when the addresses differ; with equal
    // ones, a stored address would go unnoticed.
    ASSERT_NE(writer->viewInstanceLocations, twin->viewInstanceLocations) << "each keeps a copy of its own";
    const Written w = Write(*writer);
    const Bytes blob = w.Copy(w.written);
    EXPECT_EQ(ReadAt<std::uint32_t>(blob.data(), 64), 2u);
    EXPECT_EQ(ReadAt<std::uint32_t>(blob.data(), 68), 0u) << "no address of the writer's heap";
    EXPECT_EQ(Write(*twin).Copy(w.written), blob) << "the same blob wherever the writer kept its locations";
    // Both writers go before the blob is read, so a pointer into their memory that had slipped
    // into the blob would be dangling by now.
    writer.reset();
    twin.reset();

    VANTO::StoredGraphicsBlob stored;
    ASSERT_TRUE(stored.Read(blob.data(), std::uint32_t(blob.size())));
    EXPECT_EQ(stored.cached.viewInstanceCount, 2u);
    EXPECT_EQ(stored.cached.viewInstancingFlags, 1u);
    // Equal values at a new address: the rebuilt pipeline must take its locations from these
    // arguments, and its blob must still come out the same.
    const std::vector<std::uint32_t> again = locations;
    auto fromBlob = args;
    // The arguments refer to the reader's data and don't own it, so stored has to stay alive while
    // pipelines are made from it.
    fromBlob.blob = &stored.cached;
    fromBlob.viewInstanceLocations = again.data();
    auto rebuilt = VANTO::MakePipelineState(fromBlob);
    EXPECT_EQ(std::memcmp(rebuilt->viewInstanceLocations, again.data(), 16), 0) << "the create's locations";
    EXPECT_EQ(Write(*rebuilt).Copy(w.written), blob) << "it reads and writes back the same";

    // Counted while the rebuilt pipeline exists, so the later comparison covers the failed creates
    // alone: each must give back whatever it had allocated before it threw.
    const std::size_t live = LiveAllocations();
    // The stored count is 2, and any other must be refused. For 3 the check has to come before the
    // locations are copied: three views need six words and the vector has four.
    for (const std::uint32_t count : {0u, 1u, 3u}) {
        fromBlob.viewInstanceCount = count;
        EXPECT_EQ(ResultOf([&] { VANTO::MakePipelineState(fromBlob); }), VANTO::E_INVALIDARG) << count;
    }
    EXPECT_EQ(LiveAllocations(), live);
}

TEST_F(PipelineBlobs, APipelineBuiltFromItsBlobPlacesTheStoredKernels)
{
    // The inner block makes both pipelines and the reader go out of scope before the count is
    // taken again; without it they would still be alive and the numbers couldn't match.
    const std::size_t live = LiveAllocations();
    {
        auto graphics = GraphicsPipeline();
        const Written g = Write(*graphics);
        VANTO::StoredGraphicsBlob stored;
        ASSERT_TRUE(stored.Read(g.bytes.get(), g.written));
        auto objects = GraphicsArgs().objects;
        // The constructor builds into storage from AllocatePipelineState, and the owner then takes
        // the result. The stage objects are passed in beside the blob, because the blob holds
        // kernels and state but not the shader objects themselves.
        auto rebuilt = VANTO::OwnedPipelineState(VANTO::ConstructGraphicsPipelineStateFromCachedBlob(
            VANTO::AllocatePipelineState(), TheDevice(), stored.cached, objects, 0, nullptr, nullptr));
        EXPECT_EQ(rebuilt->stageBlock->record->fromBlob, 1u);
        EXPECT_EQ(rebuilt->vertexKernel.size, graphics->vertexKernel.size);
        // Writing the rebuilt pipeline again is a broad check: a stored part dropped on the way in
        // would make the second blob shorter.
        const Written again = Write(*rebuilt);
        EXPECT_EQ(again.written, g.written);
    }
    EXPECT_EQ(LiveAllocations(), live) << "nothing of either pipeline or the reader stays";
}

// A blob's stored heap sizes ask for memory per pipeline and per serialisation: a pipeline built from
// one that asks for more than its records take gets what the driver's own sizing gives them, and
// serialises as its writer did.
TEST_F(PipelineBlobs, StoredHeapSizesAboveWhatTheRecordsTakeAreCutToIt)
{
    const auto args = VertexAndPixelArgs();
    auto graphics = VANTO::MakePipelineState(args);
    const Written g = Write(*graphics);
    Bytes inflated = g.Copy(g.written);
    // The words at 128, 132 and 136 are the stored heap sizes. The values are far above need, the
    // second being 0x5000000 bytes or 80 MiB, but they break no rule of the reader: one too small
    // for the kernels is refused, while a larger one passes. Cutting it down is left to the
    // construction.
    for (const auto& [at, value] : {std::pair{128u, 0x463840u}, {132u, 0x5000000u}, {136u, 0x1000000u}}) {
        VANTO::WriteAt(inflated.data(), at, value);
    }
    VANTO::StoredGraphicsBlob stored;
    ASSERT_TRUE(stored.Read(inflated.data(), std::uint32_t(inflated.size())));
    auto rebuilt = VANTO::OwnedPipelineState(VANTO::ConstructGraphicsPipelineStateFromCachedBlob(
        VANTO::AllocatePipelineState(), TheDevice(), stored.cached, args.objects, 0, nullptr, nullptr));
    const VANTO::GraphicsStageBlock& original = *graphics->stageBlock;
    // The yardstick is the pipeline compiled directly, whose capacities come from the driver's own
    // sizing. The rebuilt one must match it heap by heap, not merely stay below the inflated
    // figures.
    EXPECT_EQ(rebuilt->stageBlock->instructions.capacity, original.instructions.capacity);
    EXPECT_EQ(rebuilt->stageBlock->constants.capacity, original.constants.capacity);
    EXPECT_EQ(rebuilt->stageBlock->auxiliary[0].capacity, original.auxiliary[0].capacity);
    EXPECT_EQ(VANTO::GetGraphicsPipelineBlobSize(*rebuilt), g.size);
    // The header's heap sizes are part of this comparison, so it also shows that the inflated
    // numbers aren't passed on to the next blob.
    EXPECT_EQ(Write(*rebuilt).Copy(g.written), g.Copy(g.written)) << "the heap sizes its writer stored";

    VANTO::ShaderObject& program = ComputeShader(TokenStream(24));
    auto compute = Compute(&program);
    const Written c = Write(*compute);
    // Without code the instruction heap would be empty, and there would be no real size to cut
    // back to.
    ASSERT_NE(compute->computeBlock->instructionSize, 0u) << "a kernel with code";
    Bytes inflatedC = c.Copy(c.written);
    // The compute header keeps its heap sizes elsewhere, at 200, 204 and 216, but the same three
    // excessive values are used.
    for (const auto& [at, value] : {std::pair{200u, 0x463840u}, {204u, 0x5000000u}, {216u, 0x1000000u}}) {
        VANTO::WriteAt(inflatedC.data(), at, value);
    }
    VANTO::StoredComputeBlob storedC;
    ASSERT_TRUE(storedC.Read(inflatedC.data(), std::uint32_t(inflatedC.size())));
    auto rebuiltC = VANTO::OwnedPipelineState(VANTO::ConstructComputePipelineStateFromCachedBlob(
        VANTO::AllocatePipelineState(), TheDevice(), storedC.cached, &program, root.Object(), nullptr));
    const VANTO::ComputeCompileBlock& originalC = *compute->computeBlock;
    EXPECT_EQ(rebuiltC->computeBlock->instructionCursor.capacity, originalC.instructionCursor.capacity);
    EXPECT_EQ(rebuiltC->computeBlock->constantCursor.capacity, originalC.constantCursor.capacity);
    EXPECT_EQ(rebuiltC->computeBlock->auxiliaryCursors[0].capacity, originalC.auxiliaryCursors[0].capacity);
    EXPECT_EQ(VANTO::GetComputePipelineBlobSize(*rebuiltC), c.size);
    EXPECT_EQ(Write(*rebuiltC).Copy(c.written), c.Copy(c.written));
}

TEST_F(PipelineBlobs, ALibraryWithAnAddedPipelineKeepsItsPayloadAndAppendsTheNewBlob)
{
    // Two stored pipelines give a header of 4 + 2 * 8 = 20 bytes: the count, then a pair of words
    // for each entry.
    const Bytes loaded = LibraryBlobOf({PipelineBlob({{0, 0}}, Bytes(40, 1)), PipelineBlob({{0, 1}}, Bytes(24, 2))});
    LibraryHandle library;
    ASSERT_EQ(CreateLibrary(&loaded, library), VANTO::S_OK);
    auto state = GraphicsPipeline();
    // The DDI handle is the address of this array, whose first element is the pipeline. That
    // address is also what the library writes as the new entry's first word, so the array must
    // stay in place until the serialisation is done.
    std::array<void*, 3> handle{state.get(), nullptr, nullptr};
    // The last argument is the new entry's index: 2 here, following the loaded entries 0 and 1.
    ASSERT_EQ(Slot<sh::AddPipelineStateToLibrary>(88)(DeviceHandle(), library.Get(), {handle.data()}, 2), VANTO::S_OK);
    const std::size_t size = Slot<sh::GetSerializedLibrarySize>(89)(DeviceHandle(), library.Get());
    const Written blob = Write(*state);
    // An added pipeline costs 8 bytes in the table plus its blob's full size, spare bytes
    // included.
    EXPECT_EQ(size, loaded.size() + 8 + blob.size);
    Bytes out(size, 0xEE);
    ASSERT_EQ(Slot<sh::SerializeLibrary>(90)(DeviceHandle(), library.Get(), out.data()), VANTO::S_OK);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 0), 3u);
    const std::uint32_t payload = std::uint32_t(loaded.size()) - 20;
    // The old entries are copied unchanged although the payload moves from byte 20 to byte 28.
    // That works because their offsets count from the start of the payload and not of the library,
    // which is also why the new blob's offset equals the old payload's size.
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 20), Bytes(loaded.begin() + 4, loaded.begin() + 20));
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 20), Address(handle.data()));
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 24), payload) << "the new blob at the old payload's size";
    EXPECT_EQ(Bytes(out.begin() + 28, out.begin() + 28 + payload), Bytes(loaded.begin() + 20, loaded.end()));
    EXPECT_EQ(Bytes(out.begin() + 28 + payload, out.begin() + 28 + payload + blob.written), blob.Copy(blob.written));
    DestroyLibrary(library);
}

TEST_F(PipelineBlobs, ALibrarySizedAfterTheRebuildWritesTheReplacement)
{
    TheDevice().SetBackgroundMode(0);
    auto state = GraphicsPipeline(VANTO::kCompileWithRebuild);
    VANTO::ScheduleGraphicsPipelineBuild(TheDevice(), *state, false);
    // The rebuild sits in the host's work queue until this call runs it on the test's own thread,
    // so the state can be checked right after it without waiting. ASSERT is used because the rest
    // needs a finished replacement.
    ASSERT_TRUE(host.work.RunOne());
    ASSERT_EQ(state->BuildState(), VANTO::PipelineBuildState::Built);
    LibraryHandle library;
    ASSERT_EQ(CreateLibrary(nullptr, library), VANTO::S_OK);
    std::array<void*, 3> handle{state.get(), nullptr, nullptr};
    ASSERT_EQ(Slot<sh::AddPipelineStateToLibrary>(88)(DeviceHandle(), library.Get(), {handle.data()}, 0), VANTO::S_OK);
    Bytes out(Slot<sh::GetSerializedLibrarySize>(89)(DeviceHandle(), library.Get()));
    // The original and its replacement may differ in size. The choice is therefore fixed when the
    // size is asked for and remembered in the flag, so that the later write fills the buffer with
    // the version it was measured for.
    EXPECT_EQ(state->link.flag, 1u) << "the size query marked its choice";
    ASSERT_EQ(Slot<sh::SerializeLibrary>(90)(DeviceHandle(), library.Get(), out.data()), VANTO::S_OK);
    // With one entry the library's header is 4 + 8 = 12 bytes, so the blob starts at 12, and the
    // word at 192 inside it holds the compile mode. The original was made with
    // kCompileWithRebuild, so kCompileNow identifies the replacement.
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 12 + 192), VANTO::kCompileNow) << "the replacement's blob";
    DestroyLibrary(library);
}

}  // namespace
}  // namespace pipelinetest
