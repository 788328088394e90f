/*
 * Turns a pipeline description into stage programs, heap chunks and encoded stage state. The
 * compile record is set up first, then the stages are looked up in the stage maps, what is missing
 * is compiled, the heaps are sized and the stages placed. The result of the lookup steers the
 * compile: 4 means no lookup was made, 1 that a stage was missing, 3 that all present stages were
 * found. The compile record carries the stage records from step to step, and its flags later
 * decide how those records are released, so they must match how the records were obtained.
 */
#include "pipeline/GraphicsStageBlock.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/LinkDescriptionBuilder.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCacheClient.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/ShaderOverrides.h"
#include "pipeline/StageHashing.h"
#include "pipeline/StateObjects.h"
#include "pipeline/StageProgramCache.h"
#include "pipeline/StreamOutputState.h"
#include "pipeline/UrbPartition.h"
#include "resources/memory/ChunkPool.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

using Compiler = ShaderCompiler<AdapterTraits_Ryl9>;
using Block = PipelineDescriptionBlock;
using Kind = StageRecordKind;
namespace flag = request_flag;
namespace sl = stage_layout;

// The classic stages in the order their records lie, sizes and hardware state are made.
struct ClassicStage {
    Kind record;
    ShaderKind code;
    ShaderObject* Block::*shader;
    const StageRecordLayout* layout;
    unsigned compilerWord;   // in the link description
    std::uint32_t header;    // where the compiler's part of a shader record starts
    std::int32_t (Compiler::*destroy)(void*);
};

// The order of the rows is relied on: the construction from cached programs uses a row's position
// as the index into the cached records, vertex at 0 to pixel at 4. Pixel is the one row with the
// short header.
constexpr ClassicStage kClassicStages[] = {
    {Kind::Vertex, ShaderKind::Vertex, &Block::vertex, &sl::kVertex, 0, compiler_record::kLongHeader,
     &Compiler::DestroyVertexShader},
    {Kind::Hull, ShaderKind::Hull, &Block::hull, &sl::kHull, 1, compiler_record::kLongHeader,
     &Compiler::DestroyHullShader},
    {Kind::Domain, ShaderKind::Domain, &Block::domain, &sl::kDomain, 2, compiler_record::kLongHeader,
     &Compiler::DestroyDomainShader},
    {Kind::Geometry, ShaderKind::Geometry, &Block::geometry, &sl::kGeometry, 3, compiler_record::kLongHeader,
     &Compiler::DestroyGeometryShader},
    {Kind::Pixel, ShaderKind::Pixel, &Block::pixel, &sl::kPixel, 4, compiler_record::kShortHeader,
     &Compiler::DestroyPixelShader},
};

// A kind without a row falls back to the vertex row. Callers therefore have to deal with the
// pre-geometry program, StageX and StageY before they ask.
const ClassicStage& StageOf(Kind kind)
{
    for (const ClassicStage& stage : kClassicStages) {
        if (stage.record == kind) {
            return stage;
        }
    }
    return kClassicStages[0];
}

bool HasTokens(const ShaderObject* shader) { return shader != nullptr && shader->Tokens() != nullptr; }
// One extra stage is enough to switch the pipeline from the stage-by-stage compile to the
// whole-pipeline compile.
bool IsWholePipeline(const Block& block) { return block.stageX != nullptr || block.stageY != nullptr; }

// The stage-by-stage order: the pre-geometry program (a pixel shader and a geometry shader with a
// token stream), pixel, geometry (with a token stream), domain, hull, vertex. A stage built from the
// thread's request counts as present without a shader of the description.
struct StageStep {
    Kind kind;
    bool present;
};
// The pre-geometry step comes first because its record is entered in the link description that the
// later steps use. With just a pixel and a vertex shader, the present steps are pixel and then
// vertex.
std::array<StageStep, 6> StageSteps(const Block& block, std::uint32_t substituted)
{
    // The stricter test applies to geometry alone: a geometry shader object without a token stream
    // does not count as a stage to compile, although its stream output is still encoded later.
    const auto given = [&](ShaderObject* shader, ShaderKind code, bool tokens) {
        return (substituted & StageBit(code)) != 0 || (tokens ? HasTokens(shader) : shader != nullptr);
    };
    const bool pixel = given(block.pixel, ShaderKind::Pixel, false);
    const bool geometry = given(block.geometry, ShaderKind::Geometry, true);
    return {{{Kind::PreGeometry, pixel && geometry},
             {Kind::Pixel, pixel},
             {Kind::Geometry, geometry},
             {Kind::Domain, given(block.domain, ShaderKind::Domain, false)},
             {Kind::Hull, given(block.hull, ShaderKind::Hull, false)},
             {Kind::Vertex, given(block.vertex, ShaderKind::Vertex, false)}}};
}

// Clears a leading part of the description, as long as the caller asks. The stage-by-stage paths
// pass kStageCompileBytes and leave the rest as it was, while the whole-pipeline path clears the
// full structure.
void ClearLink(PipelineLinkDescription& link, std::uint32_t bytes)
{
    std::memset(reinterpret_cast<std::uint8_t*>(&link), 0, bytes);
}

// A fresh request of the whole graphics program, with the records it fills cleared.
void ResetProgram(GraphicsCompileRecord& record, const Block& block)
{
    // Clearing frees nothing, so the records must not own any buffers when this is called.
    std::memset(record.programRecord, 0, sizeof record.programRecord);
    std::memset(record.preGeometryRecord, 0, sizeof record.preGeometryRecord);
    // Destroying and rebuilding the request in place returns its fields to their initial values,
    // including the cacheable flag set by InitRecord. The compile paths work that flag out again.
    record.request.~StageCompileRequest();
    new (&record.request) StageCompileRequest();
    record.request.programKind = ProgramKind::GraphicsPipeline;
    record.request.requestFlags = flag::kCompile;
    // This flag picks the compile path in CompileGraphicsPipeline and the first branch of
    // ReleaseGraphicsCompileRecord, so a change to it also changes who frees the stage records.
    record.request.mapEnabled = IsWholePipeline(block) ? 0 : 1;
}

void ClearStageRecords(GraphicsCompileRecord& record)
{
    // The pre-geometry record is outside the program record and has no row in the table, so it is
    // cleared separately. Nothing is freed here, just as the release leaves records filled from
    // the maps alone.
    std::memset(record.preGeometryRecord, 0, sizeof record.preGeometryRecord);
    for (const ClassicStage& stage : kClassicStages) {
        std::memset(record.StageRecord(stage.record), 0, TraitsOf(stage.record).size);
    }
}

// A shader that has a token stream and whose compile left no kernel would draw nothing: refused.
bool HoldsItsKernel(Kind kind, const void* record, const void* description)
{
    if (kind == Kind::PreGeometry) {
        return true;   // the pre-geometry program has no kernel of its own
    }
    const ClassicStage& stage = StageOf(kind);
    // A stage with no shader in the description, or whose shader has no tokens, passes without a
    // look at its record. That includes a stage built from the thread's request that has no shader
    // of its own.
    if (!HasTokens(static_cast<const Block*>(description)->*stage.shader)) {
        return true;
    }
    return StageHasAnyKernel(*stage.layout, static_cast<const std::uint8_t*>(record));
}

void WriteCompileMode(PipelineLinkDescription& link, std::uint8_t mode)
{
    constexpr unsigned kShift = 23;
    link.compileMode = mode;
    // The mode is held twice, in its own field and in bits 23 to 30 of the flags, and both have to
    // agree. Mode 1 sets 0x00800000; bit 31 and the bits below 23 keep their values.
    link.flags = (link.flags & ~(0xFFu << kShift)) | std::uint32_t{mode} << kShift;
}

StreamOutputDescription StreamOutputOf(const ShaderObject& geometry)
{
    // The declaration array is passed on by reinterpreting its pointer, so both entry types must
    // have the same size or the second entry would already be read from the wrong place. The
    // returned description borrows the shader's arrays.
    static_assert(sizeof(StreamOutDeclaration) == sizeof(platform::ddi::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY));
    const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS& fields = geometry.StreamOutput();
    return {reinterpret_cast<const StreamOutDeclaration*>(fields.pOutputStreamDecl), fields.NumEntries,
            fields.pBufferStridesInBytes, fields.NumStrides, fields.RasterizedStream};
}

// The partition takes all four geometry-side records at once, so it runs after the last of them is
// final. PlaceStages later copies the opening bytes of the same records into the block's URB
// packets.
void EncodeUrb(GraphicsCompileRecord& record)
{
    EncodeUrbState(record.device->GetAdapter().Record(), record.request.linkDescription,
                   record.StageRecord(Kind::Vertex), record.StageRecord(Kind::Hull), record.StageRecord(Kind::Domain),
                   record.StageRecord(Kind::Geometry));
}

void CompileClassicStages(GraphicsCompileRecord& record, unsigned assembled, Block& block)
{
    Device& device = *record.device;
    StageCompileRequest& request = record.request;
    PipelineLinkDescription& link = request.linkDescription;
    // With 4 there is no link description yet, so one is built with the block's mode. With 1 the
    // lookup has left one built with mode 0, and correcting the mode is enough. With 3 nothing is
    // compiled and it stays as it is.
    if (assembled == 4) {
        ClearLink(link, PipelineLinkDescription::kStageCompileBytes);
        BuildLinkDescription(record, block, block.compileMode, link);
    } else if (assembled != 3) {
        WriteCompileMode(link, block.compileMode);
    }
    request.cacheable = IsShaderCacheableKind(device, request) ? 1 : 0;
    if (assembled != 3) {
        // One stage built from the thread's request takes the maps out of use for all stages of
        // this pipeline. The release relies on this: it then frees each classic record as the
        // pipeline's own.
        const bool useMaps = record.substitutedStages == 0;
        for (const StageStep& step : StageSteps(block, record.substitutedStages)) {
            if (!step.present) {
                continue;
            }
            // HoldsItsKernel is the check for the finished record, and the description block is
            // handed along as its context.
            RunStageProtocol(step.kind, device, request, record.runtimePipeline, useMaps,
                             record.StageRecord(step.kind), &HoldsItsKernel, &block);
            // The link must name the pre-geometry record before the pixel and geometry steps run,
            // so it is set inside the loop and not after it.
            if (step.kind == Kind::PreGeometry) {
                link.preGeometryRecord = record.preGeometryRecord;
            }
        }
    }
    if (block.geometry != nullptr && block.geometry->HasStreamOutput()) {
        const auto flag = [&](Kind kind) {
            return record.StageRecord(kind)[StageOf(kind).layout->streamOutputFlag] != 0;
        };
        // The geometry flag counts only with a token stream and the domain flag only with a domain
        // shader, while the vertex flag is always read. With neither of those two stages, the
        // vertex record alone decides.
        const bool flagged = (HasTokens(block.geometry) && flag(Kind::Geometry)) ||
                             (block.domain != nullptr && flag(Kind::Domain)) || flag(Kind::Vertex);
        // The declarations go into the geometry record even when the geometry shader has no token
        // stream and was not compiled, because that is where the geometry stage's encoder looks
        // for its input.
        EncodeStreamOutputDeclarations(record.StageRecord(Kind::Geometry), StreamOutputOf(*block.geometry), flagged);
    }
    EncodeUrb(record);
    // Tells SizeStages that the records are finished, so that it does not copy a library shader's
    // stored record over them.
    record.programsFinal = 1;
    if (record.compiler != nullptr) {
        ReleaseSubstitutedStages(*record.compiler, link, record.substitutedStages);
    }
}

// The 577 bytes the whole-pipeline entry takes by value.
PipelineProgramDescription WholePipelineDescription(const PipelineLinkDescription& link, const Block& block)
{
    struct Range {
        std::uint32_t to, from, bytes;
    };
    // The gaps between the ranges are filled below: the target count at byte 468, eight formats at
    // 472 to 503 and the sample mask at 548. Bytes 504 to 535 and those from 568 on stay zero.
    static constexpr Range kFromLink[] = {
        {0, 0, 464}, {464, 464, 4}, {536, 1308, 8}, {544, 1316, 4}, {552, 1332, 16},
    };
    PipelineProgramDescription description{};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&link);
    for (const Range& range : kFromLink) {
        std::memcpy(description.bytes + range.to, bytes + range.from, range.bytes);
    }
    const std::uint32_t count = block.renderTargetCount;
    std::memcpy(description.bytes + 468, &count, 4);
    std::memcpy(description.bytes + 472, block.renderTargetFormats.data(), 32);
    std::memcpy(description.bytes + 548, &block.sampleMask, 4);
    return description;
}

// The seven stage records, between the program record and the request's copy of it.
constexpr Kind kProgramStages[] = {Kind::Vertex, Kind::Hull,   Kind::Domain, Kind::Geometry,
                                   Kind::Pixel,  Kind::StageX, Kind::StageY};
// Both buffers use the same offsets, and just the seven stage regions are copied. Pointers inside
// a record are copied as they are, so afterwards both sides refer to the same parts.
void CopyStageRecords(std::uint8_t* to, const std::uint8_t* from)
{
    for (Kind kind : kProgramStages) {
        const StageRecordTraits& traits = TraitsOf(kind);
        std::memcpy(to + traits.programOffset, from + traits.programOffset, traits.size);
    }
}

void CompileWholePipeline(GraphicsCompileRecord& record, Block& block)
{
    Device& device = *record.device;
    StageCompileRequest& request = record.request;
    PipelineLinkDescription& link = request.linkDescription;
    ClearLink(link, sizeof link);
    const std::uint64_t seed = block.pipeline != nullptr ? block.pipeline->hashSeed : 0;
    BuildWholePipelineLinkDescription(record, block, seed, link);
    PipelineProgramDescription description = WholePipelineDescription(link, block);
    request.cacheable = IsShaderCacheableKind(device, request) ? 1 : 0;
    // With a substituted stage no pipeline key is computed, so the cache is neither asked nor
    // given the result.
    const bool cached = request.cacheable != 0 && record.substitutedStages == 0;
    if (record.substitutedStages == 0) {
        const std::uint64_t key = ComputeGraphicsPipelineKey(block, link);
        link.wholePipelineKey = key;
        request.pipelineKey = key;
        if (cached && record.programsFinal != 0) {
            ShaderCacheLookupKernel(device, request, record.runtimePipeline);
            CopyStageRecords(record.programRecord, request.programRecord);
        }
    }
    if ((request.requestFlags & flag::kCompile) != 0) {
        std::memset(record.programRecord, 0, sizeof record.programRecord);
        // A missing compiler becomes an error only here, when a compile is really needed.
        if (record.compiler == nullptr) {
            Throw(E_FAIL);
        }
        const void* layout = block.rootSignature != nullptr ? block.rootSignature->Layout() : nullptr;
        record.compiler->CompileGraphicsPipelineProgram(&link, record.programRecord, layout, description);
        // The partition must be encoded before the release that follows, which zeroes the records
        // of substituted stages that the encoding may need to read.
        EncodeUrb(record);
        ReleaseWholePipelineStages(*record.compiler, record, record.substitutedStages);
        for (const ClassicStage& stage : kClassicStages) {
            if (!HoldsItsKernel(stage.record, record.StageRecord(stage.record), &block)) {
                Throw(E_FAIL);   // the record goes with the pipeline's release of its program
            }
        }
    }
    if (cached) {
        // The store is handed the request and not the compile record, so the finished stage
        // records have to be copied into the request first.
        CopyStageRecords(request.programRecord, record.programRecord);
        ShaderCacheStoreKernel(device, request, record.runtimePipeline);
    }
}

// Adds up the heap bytes of the classic stages, notes which of them have a kernel, and derives the
// two flags. PlaceStages depends on the totals, because it reserves its chunks before any stage is
// encoded.
void SizeStages(GraphicsCompileRecord& record, const Block& block)
{
    for (const ClassicStage& stage : kClassicStages) {
        ShaderObject* shader = block.*stage.shader;
        if (shader == nullptr && (record.substitutedStages & StageBit(stage.code)) == 0) {
            continue;
        }
        std::uint8_t* data = record.StageRecord(stage.record);
        // A library shader brings its own compile record, which is used as long as no compile has
        // produced final records for this pipeline.
        if (shader != nullptr && shader->HasLibraryEntry() && record.programsFinal == 0) {
            std::memcpy(data, shader->CompileRecord(), TraitsOf(stage.record).size);
        }
        if (StageHasAnyKernel(*stage.layout, data)) {
            record.placedStages |= StageBit(stage.code);
        }
        // The helper adds to the running instruction and constant totals and reports failure by
        // returning false, which ends the construction.
        if (!AddStageHeapBytes(stage.record, *stage.layout, data, record.heapSizes[0], record.heapSizes[1])) {
            Throw(E_OUTOFMEMORY);
        }
    }
    record.heapSizes[2] = 0;
    // The two words copied from a blob are kept; in other builds they start at zero.
    if (record.fromBlob == 0) {
        record.words[0] = record.words[1] = 0;
    }
    std::uint32_t widest = 0;
    for (Kind kind : kProgramStages) {
        const std::uint8_t* data = record.StageRecord(kind);
        const bool extra = kind == Kind::StageX || kind == Kind::StageY;
        const std::uint32_t modeAt = !extra                ? StageOf(kind).layout->dispatchMode
                                     : kind == Kind::StageX ? sl::kStageXDispatchMode
                                                            : sl::kStageYDispatchMode;
        const std::uint32_t mode = ReadAt<std::uint32_t>(data, modeAt);
        // One stage in mode 2 is enough to set the flag, and later stages in other modes do not
        // clear it. It gives the second auxiliary cursor its size in PlaceStages.
        record.dispatchModeFlag = mode == 2 ? 1 : record.dispatchModeFlag;
        widest = std::max(widest, ReadAt<std::uint32_t>(data, extra ? sl::kExtraStageBindingCount
                                                                    : StageOf(kind).layout->bindingCount));
    }
    // The test is for exactly 256: binding counts of 12, 256 and 40 give 1, while a widest count
    // of 255 gives 0.
    record.wideBindingFlag = widest == 256 ? 1 : 0;
}

// For good, whether the pipeline is destroyed or its construction failed: a pipeline's pools are never
// rewound, so a chunk merely retired to them would stay allocated until the device goes. The
// instruction chunk goes back through ReleaseChunk, the others through ReleaseBufferChunk.
void ReleaseCursors(GraphicsStageBlock& block) noexcept
{
    block.instructions.ReleaseForGood(ChunkRelease::PagePool);
    block.constants.ReleaseForGood(ChunkRelease::GpuOnly);
    for (BufferChunkCursor& cursor : block.auxiliary) {
        cursor.ReleaseForGood(ChunkRelease::GpuOnly);
    }
}

// After a failed construction this runs twice, from the catch block and from the destructor.
// Resetting the record makes the second pass skip its release, which needs the record still alive
// and so comes before the reset.
void ReleaseBlock(GraphicsStageBlock& block) noexcept
{
    ReleaseCursors(block);
    if (block.record != nullptr) {
        ReleaseGraphicsCompileRecord(*block.record);
        block.record.reset();
    }
    block.recordPointer = nullptr;
}

void InitRecord(GraphicsStageBlock& block, Block& description)
{
    Device& device = *description.device;
    block.device = &device;
    // The block owns the record from the start, so a failure in any later step finds it there and
    // can release it.
    block.record = std::make_unique<GraphicsCompileRecord>();
    GraphicsCompileRecord& record = *block.record;
    InitPipelineProgramRecord(record.programRecord);
    record.device = &device;
    record.request.cacheable = 1;
    // This may be null, and the code that uses it tests for that first.
    record.compiler = device.GetAdapter().Compiler();
    record.rootSignature = description.rootSignature;
    record.runtimePipeline = description.runtimePipeline;
    // The builder replaces this copy only when it simplifies the blend.
    if (description.blend != nullptr) {
        std::copy(description.blend->blendState.begin(), description.blend->blendState.end(),
                  record.blend.blendState.begin());
        std::copy(description.blend->pixelBlend.begin(), description.blend->pixelBlend.end(),
                  record.blend.pixelBlend.begin());
    }
}

void PlaceStages(GraphicsStageBlock& block, Block& description)
{
    GraphicsCompileRecord& record = *block.record;
    Device& device = *block.device;
    // The cursors come first because the five encoders below draw their kernel and constant space
    // from them. All stages share one instruction chunk and one constant chunk, sized by the
    // totals from SizeStages or from the blob.
    InitKernelHeapCursor(block.instructions, device.InstructionPool(), record.heapSizes[0]);
    InitConstantCursor(block.constants, device.InternalBufferPool(), record.heapSizes[1]);
    InitAuxiliaryCursor(block.auxiliary[0], device.PipelineBufferPool(), record.heapSizes[2]);
    InitAuxiliaryCursor(block.auxiliary[1], device.PipelineBufferPool(),
                        record.dispatchModeFlag != 0 ? record.heapSizes[2] : 0);
    EncodeVertexStageState(block.vertex, device, description.vertex, record.StageRecord(Kind::Vertex),
                           block.instructions, block.constants);
    EncodeHullStageState(block.hull, device, description.hull, record.StageRecord(Kind::Hull), block.instructions,
                         block.constants);
    EncodeDomainStageState(block.domain, device, description.domain, record.StageRecord(Kind::Domain),
                           block.instructions, block.constants);
    EncodeGeometryStageState(block.geometry, device, description.geometry, record.StageRecord(Kind::Geometry),
                             block.instructions, block.constants);
    EncodePixelStageState(block.pixel, device, description.pixel, record.StageRecord(Kind::Pixel),
                          block.instructions, block.constants);
    block.stageX = description.stageX;
    block.stageY = description.stageY;
    block.recordPointer = &record;
    // This order fixes the order of block.urb, which the recorder blocks then copy index by index.
    // Each packet is taken from the very start of its stage's record.
    const Kind urbStages[4] = {Kind::Vertex, Kind::Hull, Kind::Domain, Kind::Geometry};
    for (unsigned i = 0; i < 4; ++i) {
        std::memcpy(block.urb[i].data(), record.StageRecord(urbStages[i]), sizeof block.urb[i]);
    }
}

}  // namespace

GraphicsStageBlock::GraphicsStageBlock() = default;

GraphicsStageBlock::~GraphicsStageBlock() { ReleaseBlock(*this); }

unsigned TryAssembleFromStageMaps(Block& block, GraphicsCompileRecord& record)
{
    // Mode 0 asks for no lookup. The record is not reset on this path, so CompileGraphicsPipeline
    // has to do it when it is given 4.
    if (block.compileMode == 0) {
        return 4;
    }
    // A pending graphics-stages request on this thread rules out the maps, and the description is
    // lowered to mode 0 so that the compile and the hash see the same mode.
    if (block.device != nullptr && IsGraphicsStagesRequest(PendingThreadRequest())) {
        block.compileMode = 0;
        return 4;
    }
    ResetProgram(record, block);
    StageCompileRequest& request = record.request;
    PipelineLinkDescription& link = request.linkDescription;
    ClearLink(link, PipelineLinkDescription::kStageCompileBytes);
    // The description is built with mode 0 for the lookup, whatever mode the block has. If a stage
    // is missing, CompileClassicStages writes the real mode in before it compiles.
    BuildLinkDescription(record, block, 0, link);
    Device& device = *record.device;
    for (const StageStep& step : StageSteps(block, record.substitutedStages)) {
        if (!step.present) {
            continue;
        }
        // The stage's hash has to be entered in the link before LinkStageKey reads the key for the
        // guard.
        HashStage(step.kind, link);
        bool found = false;
        {
            CompileKeyGuard guard(device, request, LinkStageKey(step.kind, link), false);
            if (IsShaderCacheableKind(device, request) && record.substitutedStages == 0) {
                request.cacheable = 1;
                void* data = record.StageRecord(step.kind);
                FindStageProgram(step.kind, device, request, record.runtimePipeline, data);
                // The lookup reports through the request: a cleared compile flag means that the
                // program was found and its record filled.
                found = (request.requestFlags & flag::kCompile) == 0;
                if (found) {
                    PublishStageProgram(step.kind, device, request, record.runtimePipeline, data);
                }
            }
        }
        if (step.kind == Kind::PreGeometry) {
            link.preGeometryRecord = record.preGeometryRecord;
        }
        // One missing stage discards those already found. If pixel is found and vertex is not, the
        // result is 1 and the compile goes through pixel again as well as vertex.
        if (!found) {
            ClearStageRecords(record);
            return 1;
        }
    }
    block.compileMode = 0;   // built from final programs: nothing to rebuild
    return 3;
}

void CompileGraphicsPipeline(GraphicsCompileRecord& record, unsigned assembled, Block& block)
{
    // After 1 the request and its link description are still good, so just the flags are set back
    // to a plain compile; the lookups may have changed them.
    if (assembled == 4) {
        ResetProgram(record, block);
    } else if (assembled != 3) {
        record.request.requestFlags = flag::kCompile;
    }
    if (record.request.mapEnabled != 0) {
        CompileClassicStages(record, assembled, block);
    } else if (assembled != 3) {
        // The whole-pipeline compile starts its own link description from zero, so results 1 and 4
        // are handled alike here.
        CompileWholePipeline(record, block);
    }
    SizeStages(record, block);
}

void ConstructGraphicsStageBlock(GraphicsStageBlock& block, Block& description)
{
    RequireArgument(description.device != nullptr);
    // The steps depend on each other in this order: the lookup needs the record, the compile needs
    // the lookup's result, and placing needs the heap sizes. On any failure the chunks and the
    // record are given back before the error goes on.
    try {
        InitRecord(block, description);
        const unsigned assembled = TryAssembleFromStageMaps(description, *block.record);
        CompileGraphicsPipeline(*block.record, assembled, description);
        PlaceStages(block, description);
    } catch (...) {
        ReleaseBlock(block);
        throw;
    }
}

void ConstructGraphicsStageBlock(GraphicsStageBlock& block, Block& description, const CachedStagePrograms& cached)
{
    RequireArgument(description.device != nullptr);
    try {
        InitRecord(block, description);
        GraphicsCompileRecord& record = *block.record;
        // The stored sizes and flag take the place of SizeStages, which this path calls only when
        // all stages were found in the maps.
        std::copy(std::begin(cached.heapSizes), std::end(cached.heapSizes), record.heapSizes);
        std::copy(std::begin(cached.words), std::end(cached.words), record.words);
        record.dispatchModeFlag = cached.dispatchModeFlag;
        record.fromBlob = 1;
        const unsigned assembled = TryAssembleFromStageMaps(description, record);
        if (assembled == 3) {
            CompileGraphicsPipeline(record, 3, description);
        } else {
            ResetProgram(record, description);
            // With this left at 1, the release would treat the records as the maps' and would not
            // free the copies made below. At 0 it reaches its blob branch.
            record.request.mapEnabled = 0;
            for (unsigned i = 0; i < std::size(kClassicStages); ++i) {
                const Kind kind = kClassicStages[i].record;
                if (cached.records[i] != nullptr) {
                    // The record's parts stay the reader's: the block keeps copies of its own.
                    std::memcpy(record.StageRecord(kind), cached.records[i], TraitsOf(kind).size);
                    // After the plain copy the record still points into the cached data, so its
                    // parts are duplicated at once. A null entry skips both steps and leaves that
                    // stage's record zeroed.
                    if (!CopyRecordParts(*TraitsOf(kind).format, record.StageRecord(kind))) {
                        Throw(E_OUTOFMEMORY);
                    }
                }
            }
            record.placedStages = cached.placedStages;
        }
        PlaceStages(block, description);
    } catch (...) {
        ReleaseBlock(block);
        throw;
    }
}

// Frees the compiler's object for each substituted stage without touching the pipeline's records.
// The destroy methods expect a stage record, so a blank one is made that carries just the compiler
// word from the link.
void ReleaseSubstitutedStages(Compiler& compiler, PipelineLinkDescription& link, std::uint32_t substituted)
{
    for (const ClassicStage& stage : kClassicStages) {
        if ((substituted & StageBit(stage.code)) == 0) {
            continue;
        }
        // Sized for the largest stage record, so the same buffer type serves all five stages.
        std::array<std::uint8_t, ShaderObject::kLargestRecord> data{};
        InitCompiledStageRecord(stage.record, data.data());
        WriteAt(data.data(), stage.header, link.compilerWords[stage.compilerWord]);
        (compiler.*stage.destroy)(data.data());
        // Cleared so that the link does not keep a word whose object has been destroyed.
        link.compilerWords[stage.compilerWord] = 0;
    }
}

// Here the record inside the program is itself passed to the destroy method, unlike
// ReleaseSubstitutedStages, so it has to be read by others before this call.
void ReleaseWholePipelineStages(Compiler& compiler, GraphicsCompileRecord& record, std::uint32_t stages)
{
    for (const ClassicStage& stage : kClassicStages) {
        if ((stages & StageBit(stage.code)) == 0) {
            continue;
        }
        std::uint8_t* data = record.StageRecord(stage.record);
        (compiler.*stage.destroy)(data);
        // Zeroed so that no later reader of the program record follows pointers that are gone.
        std::memset(data, 0, TraitsOf(stage.record).size);
    }
}

void ReleaseGraphicsCompileRecord(GraphicsCompileRecord& record) noexcept
{
    try {
        // The branches are tested in order, and the first that fits decides the owner. With the
        // maps in use and no substituted stage nothing is freed, because the records then belong
        // to the maps.
        if (record.request.mapEnabled != 0) {
            // Stages built from a thread request compile every stage outside the maps: those records are
            // the pipeline's own.
            if (record.substitutedStages != 0) {
                for (const ClassicStage& stage : kClassicStages) {
                    ReleaseStageProgram(record.compiler, stage.record, false, record.StageRecord(stage.record));
                }
            }
        } else if (record.fromBlob != 0) {
            // These buffers are the copies made by CopyRecordParts when the block was constructed
            // from cached programs.
            for (const ClassicStage& stage : kClassicStages) {
                ReleaseStageRecordBuffers(stage.record, record.StageRecord(stage.record));
            }
        } else if (record.request.requestFlags == flag::kLoaded) {
            ReleaseCompiledProgramBuffers(record.request);
        } else if (record.programsFinal != 0 && record.compiler != nullptr) {
            // The compiler that made the program has to free it, and the record is zeroed
            // afterwards so that it does not refer to freed memory.
            record.compiler->FreeGraphicsPipelineProgram(record.programRecord);
            std::memset(record.programRecord, 0, sizeof record.programRecord);
        }
    } catch (...) {
        // A fault in a release costs what the record held, not the pipeline's teardown.
    }
}

}  // namespace VANTO
