// The graphics constructors: the head, the description block, the stage block (the graphics compile),
// the fixed-function blocks, the pre-encoded state chunk, the announcements, the usage records and
// the hash.
#include "commands/GraphicsStateReplay.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/FixedFunctionBlocks.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/KernelAnnouncements.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/ShaderOverrides.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VANTO {

namespace {

// Word positions in the newest create description; the oldest has every field after the shader
// handles one word further on.
constexpr unsigned kFirstFieldAfterShaders = 6;
constexpr unsigned kSampleMaskWord = 8;
constexpr unsigned kStripCutWord = 12;
constexpr unsigned kTopologyWord = 13;
constexpr unsigned kRenderTargetCountWord = 14;
constexpr unsigned kRenderTargetFormatsWord = 15;
// The eight render target format words fill positions 15 to 22, so the depth-stencil format comes
// directly after them at 23.
constexpr unsigned kDepthStencilFormatWord = 23;
constexpr unsigned kSampleCountWord = 24;
constexpr unsigned kSampleQualityWord = 25;

constexpr std::uint32_t kStencilWriteBit = 1u << 2;   // 3DSTATE_WM_DEPTH_STENCIL DW1

// A construction that saw an element-layout request (kinds 2 and 10000) leaves the thread's slot clear.
class ElementLayoutRequestScope {
public:
    // The slot is looked at once, at the start of the construction, so the clearing at the end
    // does not depend on what the build does with the request in between.
    ElementLayoutRequestScope() : seen_(IsGraphicsStagesRequest(PendingThreadRequest())) {}
    ~ElementLayoutRequestScope()
    {
        // As the scope object is a local of the pipeline's constructor, this runs on a throw as
        // well as on a normal return. A slot that held another kind of request, or none, at the
        // start is left alone.
        if (seen_) {
            ClearThreadRequest();
        }
    }
    // A copy would clear the slot a second time, at the end of its own lifetime, so copying is
    // ruled out.
    ElementLayoutRequestScope(const ElementLayoutRequestScope&) = delete;
    ElementLayoutRequestScope& operator=(const ElementLayoutRequestScope&) = delete;

private:
    bool seen_;
};

// The word count N comes from the destination array, not from the source. The source must hold at
// least N words, and any words beyond that are dropped without notice.
template <std::size_t N, typename Source>
void CopyWords(std::uint32_t (&to)[N], const Source& from)
{
    std::copy_n(from.begin(), N, to);
}

// The recorders' blocks from the stage block and the fixed-function blocks: what the full-state
// recording writes, in the order of its packets.
void FillRecorderBlocks(PipelineState& state)
{
    // The stage block and the vertex input, raster, blend and depth-stencil blocks must all be
    // finished before this runs, whether they were built or taken from a blob, because it copies
    // values and keeps no link back to them.
    const GraphicsStageBlock& stages = *state.stageBlock;
    GraphicsStateBlock& g = state.graphicsBlock;
    CopyWords(g.a.p36, stages.vertex.vs);
    CopyWords(g.a.p8, stages.vertex.sgvs);
    CopyWords(g.a.p20, stages.vertex.componentPacking);
    CopyWords(g.a.p4, stages.vertex.statistics);
    CopyWords(g.p36, stages.hull.hs);
    CopyWords(g.p16, stages.hull.te);
    CopyWords(g.domain, stages.domain.ds);
    CopyWords(g.b.geometry, stages.geometry.gs);
    CopyWords(g.b.p20, stages.geometry.streamOut);
    // The declaration list is a packet of 2k + 3 words for k declarations.
    g.b.pairCount = std::min<std::uint32_t>(stages.geometry.declarationCount, 128);
    // Three declarations give 2 * 3 + 3 = 9 words, and the cap of 128 gives 259. The second bound
    // keeps the copy inside the encoded list if that array is shorter than the count asks for.
    const std::size_t listWords = std::min<std::size_t>(2 * g.b.pairCount + 3, stages.geometry.declList.size());
    g.b.registerPairs.assign(stages.geometry.declList.begin(), stages.geometry.declList.begin() + listWords);
    CopyWords(g.c.pixel, stages.pixel.ps);
    CopyWords(g.c.p, stages.pixel.extra);
    CopyWords(g.c.q, stages.pixel.wm);
    CopyWords(g.c.run24, stages.pixel.sbe);
    CopyWords(g.c.p44, stages.pixel.sbeSwizzle);
    // The four packets keep the order in which the stage block stores them: vertex, hull, domain,
    // geometry.
    for (unsigned i = 0; i < 4; ++i) {
        CopyWords(g.tail[i], stages.urb[i]);
    }
    const RasterStateBlock& raster = state.rasterBlock;
    CopyWords(state.blockD.p16a, raster.clip);
    CopyWords(state.blockD.p20, raster.raster);
    CopyWords(state.blockD.p16b, raster.sf);
    CopyWords(state.blockD.p8a, raster.multisample);
    CopyWords(state.blockD.p36, raster.samplePattern);
    CopyWords(state.blockD.p8b, raster.sampleMask);
    CopyWords(state.blockE.p8, state.blendBlock.psBlend);
    // The byte count is the size of the destination, so the encoded blend state must be at least
    // as long as blendRecord.
    std::memcpy(state.blendRecord.data(), state.blendBlock.blendState.data(), state.blendRecord.size());
    CopyWords(state.depthStencil, state.depthStencilBlock.wmDepthStencil);
    state.stencilConditions[0] = state.depthStencilBlock.pixelFlagBit5;
    state.stencilConditions[1] = state.depthStencilBlock.words[0];
    state.stencilConditions[2] = state.depthStencilBlock.words[1];
    // This tests the pipeline's own copy of the packet, so it has to come after the CopyWords call
    // that fills depthStencil.
    state.stencilWrite = (state.depthStencil[1] & kStencilWriteBit) != 0 ? 1 : 0;
    // The two idle flags are zero tests of the same two words that stencilConditions keeps at
    // positions 1 and 2, so the three fields have to be updated together.
    state.stencilIdleAtReference0 = state.depthStencilBlock.words[0] == 0 ? 1 : 0;
    state.stencilIdleAtReference255 = state.depthStencilBlock.words[1] == 0 ? 1 : 0;
    // The low byte of the packet header holds the packet's length in words minus two. With two
    // elements of two words each the packet has 5 words, the byte is 3, and 3 + 2 gives 5 again.
    // The copy below is also bounded by the array's size.
    const std::uint32_t elementWords = (state.vertexInputBlock.vertexElements[0] & 0xFF) + 2;
    state.vertexElements.assign(state.vertexInputBlock.vertexElements.begin(),
                                state.vertexInputBlock.vertexElements.begin() +
                                    std::min<std::size_t>(elementWords, state.vertexInputBlock.vertexElements.size()));
}

// Which of the command lists' stages the pipeline has, a non-zero program identifier for each, and
// the placed kernels (code and size) the diagnostics read.
void FillStages(PipelineState& state)
{
    const GraphicsStageBlock& stages = *state.stageBlock;
    // A kernel is reported only when it has both a CPU address and a non-zero size. Otherwise an
    // empty Kernel is returned, so a reader does not meet an address without a length or a length
    // without an address.
    const auto kernel = [&stages](const CursorReservation& placed, StageRecordKind kind,
                                  const StageRecordLayout& layout, unsigned slot) {
        const std::uint32_t bytes = StageKernelBytes(layout, stages.StageRecord(kind), slot);
        return placed.cpuAddress != nullptr && bytes != 0 ? PipelineState::Kernel{placed.cpuAddress, bytes}
                                                           : PipelineState::Kernel{};
    };
    namespace sl = stage_layout;
    state.vertexKernel = kernel(stages.vertex.kernel, StageRecordKind::Vertex, sl::kVertex, 0);
    state.hullKernel = kernel(stages.hull.kernel, StageRecordKind::Hull, sl::kHull, 0);
    state.domainKernel = kernel(stages.domain.kernel, StageRecordKind::Domain, sl::kDomain, 0);
    state.geometryKernel = kernel(stages.geometry.kernel, StageRecordKind::Geometry, sl::kGeometry, 0);
    // The pixel stage can have up to three kernels, each with its own reservation and its own size
    // in the one pixel record. The other four stages use slot 0.
    for (unsigned slot = 0; slot < 3; ++slot) {
        state.pixelKernels[slot] = kernel(stages.pixel.kernels[slot], StageRecordKind::Pixel, sl::kPixel, slot);
    }
    state.pixelDispatchEnable = stages.pixel.dispatchWidths;
    // The table is indexed by the numeric value of ShaderKind, so its order has to follow that
    // enumeration: pixel, vertex, geometry, hull, domain. It differs from the order in which the
    // stages are encoded.
    const CursorReservation* kernels[kShaderStageCount] = {&stages.pixel.kernels[0], &stages.vertex.kernel,
                                                           &stages.geometry.kernel, &stages.hull.kernel,
                                                           &stages.domain.kernel};
    state.stageMask = 0;
    for (unsigned stage = 0; stage < kShaderStageCount; ++stage) {
        if (stages.Placed(static_cast<ShaderKind>(stage))) {
            // Pixel is index 0 and vertex index 1, so a pipeline with just these two placed ends
            // with a mask of 1 | 2 = 3.
            state.stageMask |= 1u << stage;
            // A placed stage whose listed GPU address is 0 gets 1 instead, which keeps its
            // identifier non-zero. For the pixel stage the table lists slot 0 alone, so the
            // addresses in slots 1 and 2 do not count here.
            state.stages[stage].programIdentifier = kernels[stage]->gpuAddress != 0 ? kernels[stage]->gpuAddress : 1;
        }
    }
}

// The graphics stage records' 39-byte binding lists, by their record format.
BindingDescriptions BindingListOf(StageRecordKind kind, const std::uint8_t* record)
{
    const RecordFormat& format = *TraitsOf(kind).format;
    // The list is recognised by the size of its elements, not by a fixed position, and the first
    // part that matches is taken. A record format with a second part of 39-byte elements ahead of
    // it would give the wrong list.
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        const RecordPart& part = format.parts[i];
        if (part.elementSize == kBindingDescriptionBytes) {
            // The result points to the list the stage record refers to and copies nothing, so it
            // must not be used after that record has been released.
            return {ReadAt<const std::uint8_t*>(record, part.pointerOffset), ReadAt<std::uint32_t>(record, part.lengthOffset)};
        }
    }
    // A format without such a part gives an empty list, so the caller needs no check of its own.
    return {};
}

// Walks a fixed table that ties each usage code to its stage record and to its shader in the
// description, and has one usage slot recorded per row. The stage block must be complete, since
// the binding lists come out of its records.
void BuildGraphicsUsageRecords(PipelineState& state)
{
    struct UsageStage {
        std::uint32_t code;
        StageRecordKind record;
        ShaderObject* PipelineDescriptionBlock::*shader;
    };
    static constexpr UsageStage kStages[] = {
        {1, StageRecordKind::Vertex, &PipelineDescriptionBlock::vertex},
        {3, StageRecordKind::Hull, &PipelineDescriptionBlock::hull},
        {4, StageRecordKind::Domain, &PipelineDescriptionBlock::domain},
        {2, StageRecordKind::Geometry, &PipelineDescriptionBlock::geometry},
        {13, StageRecordKind::StageY, &PipelineDescriptionBlock::stageY},
        {14, StageRecordKind::StageX, &PipelineDescriptionBlock::stageX},
        {0, StageRecordKind::Pixel, &PipelineDescriptionBlock::pixel},
    };
    for (const UsageStage& stage : kStages) {
        // The slot is the position of the code in kGraphicsUsageSlotCodes. A code that is not in
        // that list would give the list's length as its slot, so a row added to kStages needs its
        // code there as well.
        const auto slot = static_cast<std::size_t>(
            std::find(kGraphicsUsageSlotCodes.begin(), kGraphicsUsageSlotCodes.end(), stage.code) -
            kGraphicsUsageSlotCodes.begin());
        // Stages the pipeline does not have are passed on too, with a null shader from the
        // description. The one trackedStageMask is handed to all of the calls.
        RecordStageUsage(*state.device, stage.code, BindingListOf(stage.record, state.stageBlock->StageRecord(stage.record)),
                         state.description.*stage.shader, state.description.rootSignature, state.usage.usage[slot],
                         state.usage.identity[slot], state.usage.trackedStageMask);
    }
}

}  // namespace

// A throw below runs no destructor of the pipeline, only its members': the stage block's gives back
// the chunks it took and the state buffer's its own.
PipelineState::PipelineState(const GraphicsPipelineArgs& args) : kind_(Kind::Graphics)
{
    // Declared ahead of the argument checks, so that a construction refused by one of them also
    // leaves the slot clear.
    const ElementLayoutRequestScope requestScope;
    RequireArgument(args.device != nullptr);
    // The locations are always the create's: a stored blob holds none, so it must have been written
    // for the same number of views.
    const std::uint32_t instances = args.viewInstanceCount;
    RequireArgument(instances <= kMaxViewInstances &&
                    (args.blob == nullptr || args.blob->viewInstanceCount == instances));
    Device& device = *args.device;
    ConstructPipelineHead(*this, device);

    const CachedGraphicsBlob* blob = args.blob;
    const std::uint32_t forced = device.GetAdapter().ControlPanel().ForcedSampleCount();
    const CompactGraphicsDescription& values = blob != nullptr ? blob->values : args.values;
    // A stored pipeline keeps its stored sample count, quality and single-sample byte.
    sampleCount = blob != nullptr ? values.sampleCount : ApplyForcedSampleCount(forced, values.sampleCount);
    sampleQuality = values.sampleQuality;
    // A forced sample count of 1 sets the byte whatever the caller passed; with any other forced
    // value the caller's byte stands. A blob's byte is used as stored, without regard to the
    // forced count.
    const std::uint8_t singleSample =
        blob != nullptr ? blob->forceSingleSample : (forced == 1 ? 1 : args.forceSingleSample);
    const std::uint32_t mode = blob != nullptr ? blob->compileMode : args.compileMode;
    // The stored seed is put in place before the stage block and the hash are made, as both are
    // given access to this pipeline.
    if (blob != nullptr) {
        hashSeed = blob->hashSeed;
    }

    PipelineDescriptionBlock& d = description;
    const GraphicsPipelineObjects& o = args.objects;
    d.device = &device;
    d.elementLayout = o.elementLayout;
    d.vertex = o.vertex;
    d.hull = o.hull;
    d.domain = o.domain;
    d.geometry = o.geometry;
    d.rasterizer = o.rasterizer;
    d.pixel = o.pixel;
    d.stageX = o.stageX;
    d.stageY = o.stageY;
    d.blend = o.blend;
    d.depthStencil = o.depthStencil;
    d.rootSignature = o.rootSignature;
    d.stripCutValue = values.stripCutValue;
    d.topologyType = values.topologyType;
    d.renderTargetCount = values.renderTargetCount;
    d.renderTargetFormats = values.renderTargetFormats;
    d.depthStencilFormat = values.depthStencilFormat;
    // In single-sample mode the description gets count 1 and quality 0, while the pipeline's own
    // members keep their values. With sampleCount 4 and quality 2 and the byte set, the compile
    // sees 1 and 0, but the members still read 4 and 2.
    d.sampleCount = singleSample != 0 ? 1 : sampleCount;
    d.sampleQuality = singleSample != 0 ? 0 : sampleQuality;
    d.sampleMask = values.sampleMask;
    d.viewInstanceCount = instances;
    d.viewInstancingFlags = blob != nullptr ? blob->viewInstancingFlags : args.viewInstancingFlags;
    d.runtimePipeline = args.runtimeHandle;
    d.forceSingleSample = singleSample;
    d.compileMode = static_cast<std::uint8_t>(mode);
    d.extensions = args.extensions;
    // The whole-pipeline compile reads hashSeed through this pointer and takes a seed of 0 when it
    // is null, so it must be set before the stage block is constructed.
    d.pipeline = this;
    if (instances != 0) {
        // Background builds read the locations after the caller's memory is gone: the block keeps a copy.
        RequireArgument(args.viewInstanceLocations != nullptr);
        // The product is formed in 64 bits. The check against kMaxViewInstances at the top of the
        // constructor has already bounded the count.
        const std::uint64_t bytes = std::uint64_t{instances} * kViewInstanceLocationBytes;
        // The non-throwing form returns null on failure, so running out of memory leaves here as
        // E_OUTOFMEMORY like other failures of the construction, not as std::bad_alloc.
        viewInstanceCopy.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
        if (viewInstanceCopy == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
        std::memcpy(viewInstanceCopy.get(), args.viewInstanceLocations, static_cast<std::size_t>(bytes));
        // From here on the description refers to the pipeline's copy. The copy belongs to
        // viewInstanceCopy, so it lives as long as the pipeline does.
        d.viewInstanceLocations = viewInstanceCopy.get();
        d.ownsViewInstanceLocations = 1;
    }

    link.state = static_cast<std::uint32_t>(PipelineBuildState::Initial);
    link.alternative = nullptr;

    stageBlock = std::make_unique<GraphicsStageBlock>();
    if (blob != nullptr) {
        // The stage programs may still come from the stage maps, with the blob's own records used
        // when a stage is not found there. The four fixed-function blocks are copied as stored and
        // are not encoded again.
        ConstructGraphicsStageBlock(*stageBlock, d, blob->stages);
        vertexInputBlock = blob->vertexInput;
        rasterBlock = blob->raster;
        blendBlock = blob->blend;
        depthStencilBlock = blob->depthStencil;
    } else {
        // The stage block has to be complete first, because each of the four builders after it is
        // given the block along with its own state object.
        ConstructGraphicsStageBlock(*stageBlock, d);
        BuildVertexInputState(vertexInputBlock, o.elementLayout, *stageBlock, values.stripCutValue);
        // The raster state gets the same effective sample pair as the description: 1 and 0 in
        // single-sample mode, otherwise the pipeline's count and quality.
        BuildRasterState(rasterBlock, o.rasterizer, *stageBlock, values.sampleMask,
                         singleSample != 0 ? 1 : sampleCount, singleSample != 0 ? 0 : sampleQuality);
        BuildBlendState(blendBlock, o.blend, *stageBlock, values.renderTargetCount);
        BuildDepthStencilState(depthStencilBlock, o.depthStencil, *stageBlock);
    }

    // These members repeat the description's values, so the locations pointer is that of the
    // pipeline's own copy and not the caller's.
    viewInstanceCount = d.viewInstanceCount;
    viewInstanceLocations = d.viewInstanceLocations;
    viewInstancingFlags = d.viewInstancingFlags;
    topologyType = values.topologyType;
    renderTargetCount = values.renderTargetCount;
    depthStencilFormat = values.depthStencilFormat;
    forceSingleSample = singleSample;
    // The byte used below lies in the vertex stage record, so this can be read only once the stage
    // block exists. With a blob the stored answer is taken and the record is not consulted.
    const std::uint8_t* vertexRecord = stageBlock->StageRecord(StageRecordKind::Vertex);
    additiveBlendOnly = blob != nullptr ? blob->additiveBlendOnly
                                        : (IsAdditiveBlendOnly(vertexRecord[stage_layout::kVertexAdditiveBlend], o.blend,
                                                               o.depthStencil, values.depthStencilFormat)
                                               ? 1
                                               : 0);
    renderTargetFormats = values.renderTargetFormats;

    // The order of these three calls matters. The full-state recording works from the recorder
    // blocks, so they must be filled before it runs.
    FillRecorderBlocks(*this);
    FillStages(*this);
    FullStateRecording(*this, device.GetAdapter());

    GraphicsStageBlock& stages = *stageBlock;
    AnnounceGraphicsKernels(*this, {stages.record.get(), &stages.vertex, &stages.hull, &stages.domain,
                                    &stages.geometry, &stages.pixel});
    // A pipeline made with an extension record gets no usage records, even while the device tracks
    // usage.
    if (device.UsageTracking() && args.extensions == nullptr) {
        BuildGraphicsUsageRecords(*this);
    }
    // The mode the pipeline ends with: a compile that found every program lowered it to 0.
    ComputePipelineHash(*this, CompileMode(), reinterpret_cast<std::uintptr_t>(args.extensions));
}

namespace {

// The shared end of the paths that start from a description and not from a blob: it packs the
// parameters into one argument record, leaves its blob field at the default, and runs the
// constructor.
PipelineState* ConstructGraphics(void* memory, Device& device, const CompactGraphicsDescription& values,
                                 const GraphicsPipelineObjects& objects, std::uint32_t viewInstanceCount,
                                 const void* viewInstanceLocations, std::uint32_t viewInstancingFlags,
                                 void* runtimeHandle, std::uint8_t forceSingleSample, std::uint32_t compileMode,
                                 PipelineExtensionRecord* extensions)
{
    GraphicsPipelineArgs args;
    args.device = &device;
    args.objects = objects;
    args.values = values;
    args.viewInstanceCount = viewInstanceCount;
    args.viewInstanceLocations = viewInstanceLocations;
    args.viewInstancingFlags = viewInstancingFlags;
    args.runtimeHandle = runtimeHandle;
    args.forceSingleSample = forceSingleSample;
    args.compileMode = compileMode;
    args.extensions = extensions;
    // Placement construction: the caller supplies memory of sufficient size and alignment and
    // keeps ownership of it. If the constructor throws, the memory is not freed here and holds no
    // pipeline.
    return new (memory) PipelineState(args);
}

}  // namespace

// Reads the newest layout, hence the false, and passes StageX and StageY through as given. No
// extension record is involved, so the pipeline can have usage records.
PipelineState* ConstructGraphicsPipelineStateAsync(void* memory, Device& device,
                                                   const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                                   const GraphicsPipelineObjects& objects, std::uint32_t viewInstanceCount,
                                                   const void* viewInstanceLocations, std::uint32_t viewInstancingFlags,
                                                   void* runtimeHandle, std::uint8_t forceSingleSample,
                                                   std::uint32_t compileMode)
{
    return ConstructGraphics(memory, device, ReadCompactDescription(description, false), objects, viewInstanceCount,
                             viewInstanceLocations, viewInstancingFlags, runtimeHandle, forceSingleSample, compileMode,
                             nullptr);
}

namespace {

// The older layouts name neither StageX nor StageY.
PipelineState* ConstructWithoutExtraStages(void* memory, Device& device,
                                           const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                           bool oldestLayout, GraphicsPipelineObjects objects,
                                           std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
                                           std::uint32_t viewInstancingFlags, void* runtimeHandle,
                                           std::uint8_t forceSingleSample, std::uint32_t compileMode)
{
    // The objects were taken by value, so clearing the two pointers does not touch the caller's
    // set. With both null the compile goes stage by stage and not through the whole-pipeline
    // entry.
    objects.stageX = nullptr;
    objects.stageY = nullptr;
    return ConstructGraphics(memory, device, ReadCompactDescription(description, oldestLayout), objects,
                             viewInstanceCount, viewInstanceLocations, viewInstancingFlags, runtimeHandle,
                             forceSingleSample, compileMode, nullptr);
}

}  // namespace

// Uses the same word positions as the newest layout and differs from it in dropping the two extra
// stages.
PipelineState* ConstructGraphicsPipelineStateAsync_001E(
    void* memory, Device& device, const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
    GraphicsPipelineObjects objects, std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
    std::uint32_t viewInstancingFlags, void* runtimeHandle, std::uint8_t forceSingleSample, std::uint32_t compileMode)
{
    return ConstructWithoutExtraStages(memory, device, description, false, objects, viewInstanceCount,
                                       viewInstanceLocations, viewInstancingFlags, runtimeHandle, forceSingleSample,
                                       compileMode);
}

// The true selects the layout in which the fields after the shader handles lie one word further
// on.
PipelineState* ConstructGraphicsPipelineStateAsync_0002(
    void* memory, Device& device, const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
    GraphicsPipelineObjects objects, std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
    std::uint32_t viewInstancingFlags, void* runtimeHandle, std::uint8_t forceSingleSample, std::uint32_t compileMode)
{
    return ConstructWithoutExtraStages(memory, device, description, true, objects, viewInstanceCount,
                                       viewInstanceLocations, viewInstancingFlags, runtimeHandle, forceSingleSample,
                                       compileMode);
}

// Takes values that are already in compact form, so no create description is read. The mode is
// fixed to kCompileNow, which leaves the caller no choice of compile mode.
PipelineState* ConstructDeferredGraphicsPipelineState(void* memory, Device& device, const CompactGraphicsDescription& values,
                                                      const GraphicsPipelineObjects& objects,
                                                      std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
                                                      std::uint32_t viewInstancingFlags, void* runtimeHandle,
                                                      std::uint8_t forceSingleSample)
{
    return ConstructGraphics(memory, device, values, objects, viewInstanceCount, viewInstanceLocations,
                             viewInstancingFlags, runtimeHandle, forceSingleSample, kCompileNow, nullptr);
}

// Differs from the deferred form in the extension record alone. That pointer is stored in the
// description, suppresses the usage records, and its address is an input to the pipeline hash.
PipelineState* ConstructInternalGraphicsPipelineState(void* memory, Device& device, const CompactGraphicsDescription& values,
                                                      const GraphicsPipelineObjects& objects,
                                                      std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
                                                      std::uint32_t viewInstancingFlags, void* runtimeHandle,
                                                      std::uint8_t forceSingleSample, PipelineExtensionRecord* extensions)
{
    return ConstructGraphics(memory, device, values, objects, viewInstanceCount, viewInstanceLocations,
                             viewInstancingFlags, runtimeHandle, forceSingleSample, kCompileNow, extensions);
}

// Builds a second pipeline from the description block kept in the first one. The sample pair is
// the effective one, so a pipeline made in single-sample mode is rebuilt from count 1 and quality
// 0.
PipelineState* ReconstructGraphicsPipelineState(void* memory, const PipelineState& made,
                                                PipelineExtensionRecord* extensions)
{
    const PipelineDescriptionBlock& d = made.description;
    CompactGraphicsDescription values;
    values.sampleMask = d.sampleMask;
    values.stripCutValue = d.stripCutValue;
    values.topologyType = d.topologyType;
    values.renderTargetCount = d.renderTargetCount;
    values.renderTargetFormats = d.renderTargetFormats;
    values.depthStencilFormat = d.depthStencilFormat;
    values.sampleCount = d.sampleCount;
    values.sampleQuality = d.sampleQuality;
    // The initialisers go by position, so they must follow the field order of
    // GraphicsPipelineObjects. Five or more of them share the type ShaderObject*, and two of those
    // swapped would still compile.
    const GraphicsPipelineObjects objects{d.elementLayout, d.vertex, d.hull,  d.domain, d.geometry, d.rasterizer,
                                          d.pixel,         d.stageX, d.stageY, d.blend, d.depthStencil, d.rootSignature};
    // Either branch passes the first pipeline's view instance locations, which the new constructor
    // copies. The two pipelines therefore share no location memory.
    if (extensions == nullptr) {
        return ConstructDeferredGraphicsPipelineState(memory, *made.device, values, objects, d.viewInstanceCount,
                                                      d.viewInstanceLocations, d.viewInstancingFlags,
                                                      d.runtimePipeline, d.forceSingleSample);
    }
    return ConstructInternalGraphicsPipelineState(memory, *made.device, values, objects, d.viewInstanceCount,
                                                  d.viewInstanceLocations, d.viewInstancingFlags, d.runtimePipeline,
                                                  d.forceSingleSample, extensions);
}

// Sample state, formats, compile mode, view instancing flags and the single-sample byte all come
// from the blob, so they are not parameters here. The count and the locations are, and the
// constructor refuses a count that differs from the blob's.
PipelineState* ConstructGraphicsPipelineStateFromCachedBlob(void* memory, Device& device, const CachedGraphicsBlob& blob,
                                                           const GraphicsPipelineObjects& objects,
                                                           std::uint32_t viewInstanceCount,
                                                           const void* viewInstanceLocations, void* runtimeHandle)
{
    GraphicsPipelineArgs args;
    args.device = &device;
    args.objects = objects;
    args.viewInstanceCount = viewInstanceCount;
    args.viewInstanceLocations = viewInstanceLocations;
    args.runtimeHandle = runtimeHandle;
    args.blob = &blob;
    return new (memory) PipelineState(args);
}

CompactGraphicsDescription ReadCompactDescription(const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                                  bool oldestLayout)
{
    const auto word = [&description, oldestLayout](unsigned index) {
        // For the sample mask, index 8, the newest layout is read at byte 4 * 8 = 32 and the
        // oldest at word 9, byte 36. An index below 6 would be the same in both.
        const unsigned at = oldestLayout && index >= kFirstFieldAfterShaders ? index + 1 : index;
        std::uint32_t value;
        // One structure type stands for both layouts, so the field is fetched by its byte
        // position. Copying the bytes avoids reading the structure through a pointer of another
        // type.
        std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&description) + 4 * at, 4);
        return value;
    };
    CompactGraphicsDescription values;
    values.sampleMask = word(kSampleMaskWord);
    values.stripCutValue = word(kStripCutWord);
    values.topologyType = word(kTopologyWord);
    values.renderTargetCount = word(kRenderTargetCountWord);
    // The formats take consecutive words, 15 to 22 in the newest layout. In the oldest each is
    // shifted by one, giving 16 to 23.
    for (unsigned i = 0; i < values.renderTargetFormats.size(); ++i) {
        values.renderTargetFormats[i] = word(kRenderTargetFormatsWord + i);
    }
    values.depthStencilFormat = word(kDepthStencilFormatWord);
    values.sampleCount = word(kSampleCountWord);
    values.sampleQuality = word(kSampleQualityWord);
    return values;
}

}  // namespace VANTO
