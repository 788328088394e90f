// How pipeline states are made and unmade: the arguments of each construction path, the named
// constructors (each constructs in memory the caller allocated, 16-byte aligned), the rules they share
// (compile mode, forced sample count, the pipeline hash) and the destruction by kind.
#pragma once

#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineState.h"
#include "platform/ddi/PipelineArgs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace VANTO {

struct CachedComputeBlob;

// The arguments of the compute constructors. Internal pipelines (variants) carry an extension record;
// a pipeline built from a stored blob carries the blob's values (and takes its compile mode from there).
struct ComputePipelineArgs {
    Device* device = nullptr;
    ShaderObject* program = nullptr;
    RootSignature* rootSignature = nullptr;
    void* runtimeHandle = nullptr;
    std::uint32_t compileMode = 0;
    PipelineExtensionRecord* extensions = nullptr;
    CachedComputeBlob* blob = nullptr;
};

// The fixed-function values of a graphics description, in the order of the compact description of the
// deferred and internal constructors (fifteen words).
struct CompactGraphicsDescription {
    std::uint32_t sampleMask = 0;
    std::uint32_t stripCutValue = 0;
    std::uint32_t topologyType = 0;
    std::uint32_t renderTargetCount = 0;
    std::array<std::uint32_t, 8> renderTargetFormats{};
    std::uint32_t depthStencilFormat = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleQuality = 0;
};
static_assert(sizeof(CompactGraphicsDescription) == 15 * 4);

// The driver objects a graphics pipeline is made of (any may be null but the device).
struct GraphicsPipelineObjects {
    ElementLayout* elementLayout = nullptr;
    ShaderObject* vertex = nullptr;
    ShaderObject* hull = nullptr;
    ShaderObject* domain = nullptr;
    ShaderObject* geometry = nullptr;
    RasterizerState* rasterizer = nullptr;
    ShaderObject* pixel = nullptr;
    ShaderObject* stageX = nullptr;
    ShaderObject* stageY = nullptr;
    BlendState* blend = nullptr;
    DepthStencilState* depthStencil = nullptr;
    RootSignature* rootSignature = nullptr;
};

// What a stored graphics pipeline blob gives its construction; the blob reader fills it (the stage
// records' buffers are the reader's allocations, which the stage block takes over).
struct CachedGraphicsBlob {
    CompactGraphicsDescription values;
    std::uint32_t viewInstanceCount = 0;
    std::uint32_t viewInstancingFlags = 0;
    CachedStagePrograms stages;
    BlendStateBlock blend;              // the blend section's words
    RasterStateBlock raster;            // the raster section's packets
    DepthStencilStateBlock depthStencil;   // the depth-stencil section's packet and words
    VertexInputStateBlock vertexInput;  // the vertex-input section
    std::uint8_t forceSingleSample = 0;
    std::uint8_t additiveBlendOnly = 0;
    std::uint32_t compileMode = 0;
    std::uint64_t hashSeed = 0;
};

// The arguments of the graphics constructors: the objects, the fixed-function values, view
// instancing, the runtime handle, the create path's force-single-sample byte, the compile mode and, in
// a pipeline variant, the extension record.
struct GraphicsPipelineArgs {
    Device* device = nullptr;
    GraphicsPipelineObjects objects;
    CompactGraphicsDescription values;
    std::uint32_t viewInstanceCount = 0;
    const void* viewInstanceLocations = nullptr;
    std::uint32_t viewInstancingFlags = 0;
    void* runtimeHandle = nullptr;
    std::uint8_t forceSingleSample = 0;
    std::uint32_t compileMode = 0;
    PipelineExtensionRecord* extensions = nullptr;
    // A pipeline built from a stored blob: its values and blocks replace those of the description
    // (view instancing comes from the create path's arguments; the blob must have the same count).
    const CachedGraphicsBlob* blob = nullptr;
};

// The fixed-function values of a create description: the newest layout and those up to 0xC003C, or
// the oldest (0xC0002), where every field after the shader handles sits one word further on.
CompactGraphicsDescription ReadCompactDescription(const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                                  bool oldestLayout);

// Every pipeline state's first step: kind, device, pipeline switch, memory pool, state buffer with its
// first chunk (E_OUTOFMEMORY when it cannot be had), id, async metas, parent and hash seed.
void ConstructPipelineHead(PipelineState& state, Device& device);

// The next process-wide pipeline id: the first is 1.
std::uint64_t NextPipelineId();

// 3 when neither StageX nor StageY is named, the device's background-processing mode is neither 2 nor
// 3 and the platform identifier is below 3081; else 0. Compute passes null for both stages.
std::uint32_t GetPipelineCompileMode(const Device& device, const ShaderObject* stageY, const ShaderObject* stageX);

// The sample count a graphics pipeline keeps under the adapter's forced sample count.
std::uint32_t ApplyForcedSampleCount(std::uint32_t forced, std::uint32_t requested);

// hash = HashDwords64Seeded(first, seed) then HashDwords64Seeded(second != 0, hash).
void ComputePipelineHash(PipelineState& state, std::uint32_t first, std::uintptr_t second);

// Compute construction (ConstructComputePipelineStateCompiled, ConstructInternalComputePipelineState).
PipelineState* ConstructComputePipelineStateCompiled(void* memory, Device& device, ShaderObject* program,
                                                     RootSignature* rootSignature, void* runtimeHandle,
                                                     std::uint32_t compileMode);
PipelineState* ConstructInternalComputePipelineState(void* memory, Device& device, ShaderObject* program,
                                                     RootSignature* rootSignature, void* runtimeHandle,
                                                     std::uint32_t compileMode, PipelineExtensionRecord* extensions);

// The create's view instancing (count and locations) with a blob written for that count.
PipelineState* ConstructGraphicsPipelineStateFromCachedBlob(void* memory, Device& device, const CachedGraphicsBlob& blob,
                                                           const GraphicsPipelineObjects& objects,
                                                           std::uint32_t viewInstanceCount,
                                                           const void* viewInstanceLocations, void* runtimeHandle);
PipelineState* ConstructComputePipelineStateFromCachedBlob(void* memory, Device& device, CachedComputeBlob& blob,
                                                          ShaderObject* program, RootSignature* rootSignature,
                                                          void* runtimeHandle);

// Graphics construction: the three create layouts, the background rebuild and the variant.
PipelineState* ConstructGraphicsPipelineStateAsync(void* memory, Device& device,
                                                   const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                                   const GraphicsPipelineObjects& objects, std::uint32_t viewInstanceCount,
                                                   const void* viewInstanceLocations, std::uint32_t viewInstancingFlags,
                                                   void* runtimeHandle, std::uint8_t forceSingleSample,
                                                   std::uint32_t compileMode);
PipelineState* ConstructGraphicsPipelineStateAsync_001E(
    void* memory, Device& device, const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
    GraphicsPipelineObjects objects, std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
    std::uint32_t viewInstancingFlags, void* runtimeHandle, std::uint8_t forceSingleSample, std::uint32_t compileMode);
PipelineState* ConstructGraphicsPipelineStateAsync_0002(
    void* memory, Device& device, const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
    GraphicsPipelineObjects objects, std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
    std::uint32_t viewInstancingFlags, void* runtimeHandle, std::uint8_t forceSingleSample, std::uint32_t compileMode);
PipelineState* ConstructDeferredGraphicsPipelineState(void* memory, Device& device, const CompactGraphicsDescription& values,
                                                      const GraphicsPipelineObjects& objects,
                                                      std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
                                                      std::uint32_t viewInstancingFlags, void* runtimeHandle,
                                                      std::uint8_t forceSingleSample);
PipelineState* ConstructInternalGraphicsPipelineState(void* memory, Device& device, const CompactGraphicsDescription& values,
                                                      const GraphicsPipelineObjects& objects,
                                                      std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
                                                      std::uint32_t viewInstancingFlags, void* runtimeHandle,
                                                      std::uint8_t forceSingleSample, PipelineExtensionRecord* extensions);
// A graphics pipeline made again from the description block of one already made: without extensions
// the deferred constructor (the background rebuild), with them the internal one (a variant).
PipelineState* ReconstructGraphicsPipelineState(void* memory, const PipelineState& made,
                                                PipelineExtensionRecord* extensions);

// Teardown in order, then the memory freed when bit 0 of the flag is set (memory from
// AllocatePipelineState or the create entry's handle protocol).
void DestroyGraphicsPipelineState(PipelineState* state, std::uint32_t deleteFlag);
void DestroyComputePipelineState(PipelineState* state, std::uint32_t deleteFlag);
// By the kind word.
void DestroyPipelineState(PipelineState* state, std::uint32_t deleteFlag);

// Memory for one pipeline state, 16-byte aligned as the create entry allocates it (E_OUTOFMEMORY).
void* AllocatePipelineState();
void FreePipelineState(void* memory) noexcept;

// An owned pipeline state (variants, replacements): destroyed by kind and freed.
template <typename Args>
OwnedPipelineState MakePipelineState(const Args& args)
{
    void* memory = AllocatePipelineState();
    try {
        return OwnedPipelineState(new (memory) PipelineState(args));
    } catch (...) {
        FreePipelineState(memory);
        throw;
    }
}

}  // namespace VANTO
