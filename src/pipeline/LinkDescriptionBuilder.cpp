/*
 * Turns a pipeline description block into the link description handed to the shader compiler, in a
 * stage-by-stage and a whole-pipeline form. Both forms walk one stage table for compiler words and
 * shader hashes, copy the fixed-function state, then replace the copied blend with a simplified
 * one. That simplified blend, not the block's, feeds the blend codes, pixel outputs and flags, so
 * these steps follow the analysis. The link keeps pointers into the compile record and extension
 * arrays, which must therefore outlive its use.
 */
#include "pipeline/LinkDescriptionBuilder.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/BlendAnalysis.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/ShaderOverrides.h"
#include "pipeline/StateObjects.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using Link = PipelineLinkDescription;
using Block = PipelineDescriptionBlock;

constexpr std::uint32_t kMaxRenderTargets = 8;
constexpr std::uint32_t kChannelWord = 15;
constexpr std::uint32_t kFormatWord = 384;
constexpr std::uint32_t kBackCull = 3;
constexpr unsigned kCompileModeShift = 23;

namespace flag_bit {
constexpr unsigned kCompilerSwitch = 1;
constexpr unsigned kAlphaToCoverage = 2;
constexpr unsigned kNoSecondSource = 3;
// With the target number added, targets 1 to 7 take bits 5 to 11, right below the stencil bit; bit
// 4 itself is not set here.
constexpr unsigned kPlainTargets = 4;   // + render target 1..7
constexpr unsigned kStencil = 12;
constexpr unsigned kAllSamples = 15;
constexpr unsigned kStencilOnly = 16;
constexpr unsigned kAlways = 20;
constexpr unsigned kStreamOutput = 21;
}  // namespace flag_bit

// The flags switch of the settings block: bit 14 of its word at adapter byte 944.
constexpr unsigned kSwitchWord = 38;
constexpr unsigned kSwitchBit = 14;

// The stages in the link description's order: their objects, records, compiler-word headers, the
// linkage block the link points into, and their hash slots.
struct LinkStage {
    // Members are named by pointer-to-member, so one loop can serve every stage of any block and
    // link.
    ShaderObject* Block::*object;
    StageRecordKind record;
    std::uint32_t header;
    std::uint32_t linkage;   // only the first five
    StageHashSlot Link::*slot;
};
// The position in this table is also the index into the link's compiler words, hashes, record
// pointers and extensions. Reordering rows would break kPixelStage, kExtensionArrayOf and the rule
// that the classic stages are the first five.
constexpr LinkStage kStages[] = {
    {&Block::vertex, StageRecordKind::Vertex, compiler_record::kLongHeader, 334, &Link::vertexSlot},
    {&Block::hull, StageRecordKind::Hull, compiler_record::kLongHeader, 291, &Link::hullSlot},
    {&Block::domain, StageRecordKind::Domain, compiler_record::kLongHeader, 308, &Link::domainSlot},
    {&Block::geometry, StageRecordKind::Geometry, compiler_record::kLongHeader, 1343, &Link::geometrySlot},
    {&Block::pixel, StageRecordKind::Pixel, compiler_record::kShortHeader, 376, &Link::pixelSlot},
    {&Block::stageX, StageRecordKind::StageX, compiler_record::kShortHeader, 0, &Link::stageXSlot},
    {&Block::stageY, StageRecordKind::StageY, compiler_record::kShortHeader, 0, &Link::stageYSlot},
};
constexpr unsigned kClassicStages = 5;
constexpr unsigned kPixelStage = 4;

// The extension-record array of each classic stage's first extension array.
constexpr unsigned kExtensionArrayOf[kClassicStages] = {1, 2, 3, 4, 0};

// The stage's header value serves as the byte offset of the word in the object's compile record,
// so a row with the wrong header kind would read a different word.
std::uint32_t CompilerWord(const ShaderObject& object, const LinkStage& stage)
{
    return ReadAt<std::uint32_t>(object.CompileRecord(), stage.header);
}

// Only ORs the bit in and never clears one, so flags have to start at zero.
void SetFlag(std::uint32_t& flags, unsigned bit, bool on) { flags |= (on ? 1u : 0u) << bit; }

bool PlainTarget(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target)
{
    // Plain means no blending, no logic operation and all four colour channels written. A zeroed
    // description has write mask 0 and so is not plain.
    return target.BlendEnable == 0 && target.LogicOpEnable == 0 && (target.RenderTargetWriteMask & 0xFF) == 0xF;
}

bool UsesSecondSource(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target)
{
    // In D3D12 these four values are the SRC1 colour and alpha factors and their inverses, the
    // ones that read the pixel shader's second output.
    const auto second = [](std::uint32_t factor) { return factor >= 16 && factor <= 19; };
    return second(target.SrcBlend) || second(target.DestBlend) || second(target.SrcBlendAlpha) ||
           second(target.DestBlendAlpha);
}

// The descriptions of the state objects; an object not given reads as zeros.
struct FixedFunction {
    pd::D3D12DDI_RASTERIZER_DESC rasterizer{};
    pd::D3D12DDI_BLEND_DESC blend{};
    pd::D3D12DDI_DEPTH_STENCIL_DESC depthStencil{};

    // Copies the descriptions, so later steps need no null checks. Without a depth-stencil object,
    // for example, StencilEnable stays 0 and Stencil() is false.
    explicit FixedFunction(const Block& block)
    {
        if (block.rasterizer != nullptr) {
            rasterizer = block.rasterizer->description;
        }
        if (block.blend != nullptr) {
            blend = block.blend->description;
        }
        if (block.depthStencil != nullptr) {
            depthStencil = block.depthStencil->description;
        }
    }
    bool Stencil() const { return depthStencil.StencilEnable != 0; }
};

void WriteBlend(Link& link, const pd::D3D12DDI_BLEND_DESC& blend)
{
    // The copy runs across several neighbouring link members at once, from alphaToCoverage up to
    // depthStencil. The assertion stops the build if that span and the description ever differ in
    // size, before the copy could spill into the depth-stencil bytes.
    static_assert(sizeof blend == offsetof(Link, depthStencil) - offsetof(Link, alphaToCoverage));
    std::memcpy(reinterpret_cast<std::uint8_t*>(&link) + offsetof(Link, alphaToCoverage), &blend, sizeof blend);
}

// What both builders copy: the three descriptions, topology, render targets and view instancing.
void CopyFixedFunction(Link& link, const Block& block, const FixedFunction& state)
{
    static_assert(sizeof state.rasterizer == sizeof link.rasterizer);
    static_assert(sizeof state.depthStencil == sizeof link.depthStencil);
    std::memcpy(link.rasterizer, &state.rasterizer, sizeof link.rasterizer);
    WriteBlend(link, state.blend);
    std::memcpy(link.depthStencil, &state.depthStencil, sizeof link.depthStencil);
    link.topologyType = block.topologyType;
    link.renderTargetCount = block.renderTargetCount;
    // The full format array is copied whatever the render-target count, so entries past the count
    // hold what the block has there.
    std::memcpy(link.renderTargetFormats, block.renderTargetFormats.data(), sizeof link.renderTargetFormats);
    link.viewInstanceCount = block.viewInstanceCount;
    link.viewInstanceLocations = block.viewInstanceLocations;
    link.viewInstancingFlags = block.viewInstancingFlags;
}

// The blend simplification and the pixel outputs; a changed blend is encoded again into the record's
// copy of the hardware blend state.
pd::D3D12DDI_BLEND_DESC AnalyseBlend(GraphicsCompileRecord& record, const Block& block, const FixedFunction& state,
                                     Link& link)
{
    // Works on a copy, since the state passed in is const and keeps the blend as the application
    // gave it.
    pd::D3D12DDI_BLEND_DESC blend = state.blend;
    const std::uint32_t* formats = block.renderTargetFormats.data();
    const bool changed = SimplifyBlend(blend, formats, block.renderTargetCount);
    // Overwrites the unsimplified blend that CopyFixedFunction put in the link. Calling that
    // function after this one would bring the old blend back.
    WriteBlend(link, blend);
    AnalysePixelOutputs(link.pixelOutputMasks, blend, formats, block.renderTargetCount);
    if (changed) {
        // The encoder needs a whole BlendState, but only its two encoded arrays are taken over;
        // the other members of the record's blend stay as they are.
        BlendState scratch(nullptr);
        EncodeBlendState(scratch, blend);
        std::copy(scratch.blendState.begin(), scratch.blendState.end(), record.blend.blendState.begin());
        std::copy(scratch.pixelBlend.begin(), scratch.pixelBlend.end(), record.blend.pixelBlend.begin());
    }
    // Written in both cases, so a 1 left from an earlier build does not survive an unchanged
    // blend.
    record.blendChanged = changed ? 1 : 0;
    return blend;
}

// The flags both builders compute; bits 0 and 14 are the compiler's.
std::uint32_t LinkFlags(const Adapter& adapter, const Block& block, const FixedFunction& state,
                        const pd::D3D12DDI_BLEND_DESC& blend)
{
    std::uint32_t flags = 0;
    SetFlag(flags, flag_bit::kCompilerSwitch, adapter.Setting(kSwitchWord, kSwitchBit) &&
                                                  state.rasterizer.CullMode == kBackCull &&
                                                  state.rasterizer.Word11 == 1);
    const bool alphaToCoverage = blend.AlphaToCoverageEnable != 0;
    SetFlag(flags, flag_bit::kAlphaToCoverage, alphaToCoverage);
    const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& first = blend.RenderTarget[0];
    // Only target 0 is examined. With its blending off the flag is set whatever the factors say,
    // because they are then not used.
    SetFlag(flags, flag_bit::kNoSecondSource, first.BlendEnable == 0 || !UsesSecondSource(first));
    // Target 0 is the gate: if it is not plain, bits 5 to 11 all stay clear. If targets 0 and 3
    // alone are plain, only bit 7 is set.
    if (PlainTarget(first)) {
        for (unsigned i = 1; i < kMaxRenderTargets; ++i) {
            SetFlag(flags, flag_bit::kPlainTargets + i, PlainTarget(blend.RenderTarget[i]));
        }
    }
    SetFlag(flags, flag_bit::kStencil, state.Stencil());
    const std::uint32_t samples = block.sampleCount;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Four samples give 0xF:
    // a sample mask of 0xFFFFFFFF sets the flag, a mask of 0x7 does not.
    const std::uint32_t all = samples >= 32 ? 0xFFFFFFFFu : (1u << samples) - 1;
    SetFlag(flags, flag_bit::kAllSamples, (block.sampleMask & all) == all);
    SetFlag(flags, flag_bit::kStencilOnly,
            state.Stencil() && block.renderTargetCount == 0 && samples == 1 && !alphaToCoverage);
    SetFlag(flags, flag_bit::kAlways, true);
    return flags;
}

void CopyInstrumentationAndDevice(Link& link, const Device& device)
{
    const InstrumentationBridge& bridge = device.GetAdapter().Instrumentation();
    const bool active = bridge.Active() != 0;
    // The tool's word is passed on only while the bridge is active; otherwise both fields are 0.
    link.instrumentationValue = active ? bridge.ToolWord() : 0;
    link.instrumentationActive = active ? 1 : 0;
    link.deviceSwitch = device.LinkSwitch();
    link.deviceWord = device.LinkWord();
}

// The link description's per-target words are unaligned: they are written one by one.
void ChannelWords(Link& link)
{
    for (unsigned i = 0; i < kMaxRenderTargets; ++i) {
        link.channelWords[i] = kChannelWord;
    }
}

// The eight blend codes into the (unaligned) words at offset.
void BlendModeCodes(Link& link, std::uint32_t offset, const Block& block, const pd::D3D12DDI_BLEND_DESC& blend)
{
    // The classifier writes through an ordinary word pointer, so the codes go to an aligned local
    // array first and are then copied to their place in the link.
    std::array<std::uint32_t, kMaxRenderTargets> codes;
    ClassifyRenderTargetBlends(blend, block.renderTargetFormats.data(), codes.data());
    WriteAt(&link, offset, codes);
}

}  // namespace

void BuildLinkDescription(GraphicsCompileRecord& record, const Block& block, std::uint8_t compileMode, Link& link)
{
    // Tested before the first write, so a refusal leaves the record and the link untouched. The
    // device is dereferenced right below and therefore has to be present.
    RequireArgument(block.renderTargetCount <= kMaxRenderTargets && block.device != nullptr);
    Device& device = *block.device;
    const Adapter& adapter = device.GetAdapter();
    const FixedFunction state(block);

    CopyFixedFunction(link, block, state);
    link.sampleCount = block.sampleCount;
    link.sampleQuality = block.sampleQuality;
    link.sampleMask = block.sampleMask;
    for (unsigned i = 0; i < std::size(kStages); ++i) {
        const LinkStage& stage = kStages[i];
        const ShaderObject* object = block.*stage.object;
        // A stage without a shader leaves its entries as the caller zeroed them.
        if (object == nullptr) {
            continue;
        }
        link.compilerWords[i] = CompilerWord(*object, stage);
        std::memcpy(link.shaderHashes[i], object->ShaderHash().bytes.data(), sizeof link.shaderHashes[i]);
        // Program hashes and record pointers exist for the five classic stages only; stageX and
        // stageY get just a compiler word and a shader hash.
        if (i < kClassicStages) {
            (link.*stage.slot).programHash = object->TokenHash();
            // Points into the compile record rather than copying, so the linkage block is seen as
            // it stands when the link is read.
            link.stageRecordPointers[i] = record.StageRecord(stage.record) + stage.linkage;
        }
    }

    // Runs after the stage loop, so the link already holds the compiler words, hashes and record
    // pointers. Without a root signature no stage is compiled here.
    if (block.rootSignature != nullptr) {
        CompileRequestedGraphicsStages(device, *block.rootSignature, link, record.substitutedStages);
    }
    const ShaderSimdOverrideTable& simd = adapter.AppProfile().shaderSimdOverrides;
    std::uint32_t width = 0;
    // The lookup reads the pixel hash that the stage loop stored, so it cannot move above that
    // loop. Without a match forcedPixelSimd is left alone.
    if (simd.enabled && FindForcedSimd(simd, ShaderHash128::From(link.shaderHashes[kPixelStage]), width)) {
        link.forcedPixelSimd = width;
    }
    link.rootLayout = block.rootSignature != nullptr ? block.rootSignature->Layout() : nullptr;
    ChannelWords(link);

    const pd::D3D12DDI_BLEND_DESC blend = AnalyseBlend(record, block, state, link);

    BlendModeCodes(link, offsetof(Link, blendModeCodes), block, blend);
    link.formatWord = kFormatWord;
    if (block.extensions != nullptr) {
        for (unsigned i = 0; i < kClassicStages; ++i) {
            const std::vector<ExtensionEntry>& array = (*block.extensions)[kExtensionArrayOf[i]];
            if (!array.empty()) {
                // The link borrows the block's own array here, so the vector must not grow or be
                // freed while the link is in use.
                link.extensions[i].arrays[0] = {array.data(), static_cast<std::uint32_t>(array.size())};
            }
        }
    }
    link.controlPanelScale = adapter.ControlPanel().ShaderCompileScale();
    std::uint32_t flags = LinkFlags(adapter, block, state, blend);
    SetFlag(flags, flag_bit::kStreamOutput, block.geometry != nullptr && block.geometry->HasStreamOutput());
    // The shift binds tighter than the OR. Mode 2 adds 0x1000000, and even mode 255 reaches no
    // lower than bit 23, clear of the highest flag at bit 21.
    link.flags = flags | std::uint32_t{compileMode} << kCompileModeShift;
    link.compileMode = compileMode;
    CopyInstrumentationAndDevice(link, device);
    link.hashSeed = block.pipeline != nullptr ? block.pipeline->hashSeed : 0;
}

void BuildWholePipelineLinkDescription(GraphicsCompileRecord& record, const Block& block, std::uint64_t hashSeed,
                                       Link& link)
{
    RequireArgument(block.renderTargetCount <= kMaxRenderTargets && block.device != nullptr);
    Device& device = *block.device;
    const Adapter& adapter = device.GetAdapter();
    const FixedFunction state(block);

    // Called before any compiler word or hash is in the link, unlike in the stage-by-stage form.
    // The substituted-stage mask passed here is read again below, so this has to come first.
    if (block.rootSignature != nullptr) {
        CompileRequestedGraphicsStagesWithoutHashes(device, *block.rootSignature, link, record.substitutedStages);
    }
    // The stages' own records are final unless every shader after the vertex stage comes from a library.
    if (block.vertex != nullptr) {
        record.programsFinal = 1;
    }
    // Starts at 1 because a vertex shader has already set the flag, with or without a library
    // entry. Neither step clears it, so a nonzero value the record came with also opens the block
    // below.
    for (unsigned i = 1; i < std::size(kStages); ++i) {
        const ShaderObject* object = block.*kStages[i].object;
        if (object != nullptr && !object->HasLibraryEntry()) {
            record.programsFinal = 1;
        }
    }
    if (record.programsFinal != 0) {
        for (unsigned i = 0; i < std::size(kStages); ++i) {
            const ShaderObject* object = block.*kStages[i].object;
            if (object == nullptr) {
                continue;
            }
            // A substituted stage keeps the compiler word the link already has; the object's own
            // word would overwrite it. The shader hash is still taken from the object.
            if ((record.substitutedStages & StageBit(object->Kind())) == 0) {
                link.compilerWords[i] = CompilerWord(*object, kStages[i]);
            }
            std::memcpy(link.shaderHashes[i], object->ShaderHash().bytes.data(), sizeof link.shaderHashes[i]);
        }
        link.hashSeed = hashSeed;
        if (block.extensions != nullptr) {
            for (unsigned i = 0; i < kClassicStages; ++i) {
                const unsigned index = kExtensionArrayOf[i];
                const std::vector<ExtensionEntry>& array = (*block.extensions)[index];
                if (array.empty()) {
                    continue;
                }
                std::vector<ExtensionEntry>& copy = record.extensions[index];
                // The block may already refer to the record's own arrays, and then there is
                // nothing to copy.
                if (&copy != &array) {
                    copy = array;
                }
                // The pointer is taken after the assignment, which may reallocate the vector.
                // Pointing at the record's copy makes the link independent of the block's array.
                link.extensions[i].arrays[0] = {copy.data(), static_cast<std::uint32_t>(copy.size())};
            }
        }
    }

    link.compilerHandle = adapter.Compiler() != nullptr ? adapter.Compiler()->Handle() : 0;
    link.rootLayout = block.rootSignature != nullptr ? block.rootSignature->Layout() : nullptr;
    CopyFixedFunction(link, block, state);

    const pd::D3D12DDI_BLEND_DESC blend = AnalyseBlend(record, block, state, link);

    link.wholeSampleCount = block.sampleCount;
    // Filled only when there are no render targets: 4 samples give 4 without a target and 0 with
    // one.
    link.noTargetSampleCount = block.renderTargetCount == 0 ? block.sampleCount : 0;
    link.controlPanelScale = adapter.ControlPanel().ShaderCompileScale();
    // Neither the stream-output flag nor a compile mode is added here, so bits 21 and 23 to 30
    // stay clear in this form.
    link.flags = LinkFlags(adapter, block, state, blend);
    BlendModeCodes(link, offsetof(Link, wholeBlendModeCodes), block, blend);
    ChannelWords(link);
    link.rasterizerWord10 = state.rasterizer.ConservativeMode;
    link.formatWord = kFormatWord;
    // With stencil off, the masks and operations keep the caller's zeros, whatever the
    // depth-stencil description holds.
    if (state.Stencil()) {
        link.stencilReadMask = state.depthStencil.StencilReadMask;
        link.stencilWriteMask = state.depthStencil.StencilWriteMask;
        const pd::D3D12DDI_DEPTH_STENCILOP_DESC* faces[2] = {&state.depthStencil.FrontFace,
                                                               &state.depthStencil.BackFace};
        for (unsigned face = 0; face < 2; ++face) {
            const std::uint32_t ops[4] = {faces[face]->StencilFailOp, faces[face]->StencilDepthFailOp,
                                          faces[face]->StencilPassOp, faces[face]->StencilFunc};
            for (unsigned i = 0; i < 4; ++i) {
                // The front face fills words 0 to 3 and the back face 4 to 7, in the order fail,
                // depth fail, pass, function. The back face's pass operation lands at 4 * 1 + 2 =
                // 6.
                link.stencilOperations[4 * face + i] = ops[i];
            }
        }
    }
    CopyInstrumentationAndDevice(link, device);
}

}  // namespace VANTO
