// How pipeline states are made and unmade: the arguments of each construction path, the named
// constructors (each constructs in memory the caller allocated, 16-byte aligned), the rules they share
// (compile mode, forced sample count, the pipeline hash) and the destruction by kind.
#pragma once

#include "pipeline/PipelineState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace VANTO {

// The arguments of the compute constructors. Internal pipelines (variants) carry an extension record.
struct ComputePipelineArgs {
    Device* device = nullptr;
    ShaderObject* program = nullptr;
    RootSignature* rootSignature = nullptr;
    void* runtimeHandle = nullptr;
    std::uint32_t compileMode = 0;
    PipelineExtensionRecord* extensions = nullptr;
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
