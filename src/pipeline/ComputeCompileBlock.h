// The compute compile block of a compute pipeline: the kernel the pipeline dispatches (from the shader
// cache, compiled from the compute program and converted for the pipeline's root signature, from the
// program's pipeline-library entry or from the calling thread's compute kernel request), where it was
// placed, and the pre-encoded dispatch state: L3 and URB configuration, MEDIA_VFE_STATE, the interface
// descriptor and GPGPU_WALKER.
#pragma once

#include "core/AdapterTraits.h"
#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/ComputeProgramRecord.h"
#include "pipeline/BufferChunkCursor.h"
#include "pipeline/PipelineDescriptionBlock.h"
#include "pipeline/StageCompileRequest.h"

#include <cstdint>

namespace VANTO {

class Adapter;
class Device;
class PipelineState;
class RootSignature;
class ShaderObject;
struct PipelineSelectBlock;
template <typename Traits>
class ShaderCompiler;

namespace compute_link_flag {
inline constexpr std::uint32_t kFromRequest = 0x20;   // built from the thread's request, not specialised
}

// What TryAssembleComputeKernel answers: compile and store (1), found in the shader cache (3), compile
// without the cache (4).
namespace compute_assembly {
inline constexpr std::uint32_t kCompile = 1;
inline constexpr std::uint32_t kCached = 3;
inline constexpr std::uint32_t kUncached = 4;
}  // namespace compute_assembly

// The compute dispatch packets, as EncodeComputeDispatchState writes them.
struct ComputeDispatchPackets {
    std::uint32_t frontEndState[9] = {};   // MEDIA_VFE_STATE
    std::uint32_t stateFlush[2] = {};      // MEDIA_STATE_FLUSH
    std::uint32_t descriptorLoad[4] = {};  // MEDIA_INTERFACE_DESCRIPTOR_LOAD
    std::uint32_t walker[15] = {};         // GPGPU_WALKER
};

// What a stored compute pipeline blob gives its construction; the blob reader fills it. The kernel
// record's buffers are the reader's allocations: the construction takes them over.
struct CachedComputeBlob {
    std::uint32_t compileMode = 0;
    std::uint32_t instructionSize = 0;
    std::uint32_t constantSize = 0;
    std::uint32_t constantDataSize = 0;   // the kernel record's CURBE bytes
    std::uint32_t dispatchDataSize = 0;
    std::uint32_t auxiliarySize = 0;
    std::uint32_t words[2] = {};
    std::uint8_t dispatchModeFlag = 0;
    std::uint8_t noKernelCode = 0;
    std::uint64_t hashSeed = 0;
    CompiledKernelInfo kernel{};
};

class ComputeCompileBlock {
public:
    // ConstructComputeCompileBlock: compiles or loads the kernel, places it and pre-encodes the
    // dispatch state; with a blob, the stored kernel is placed without compiling unless the shader
    // cache has it. Failures throw; what was taken is given back first.
    ComputeCompileBlock(Device& device, PipelineState& pipeline, ShaderObject* program, RootSignature* root,
                        void* runtimeHandle, PipelineExtensionRecord* extensions, CachedComputeBlob* blob = nullptr);
    // Returns the chunks and releases the kernel by how it was obtained.
    ~ComputeCompileBlock();
    ComputeCompileBlock(const ComputeCompileBlock&) = delete;
    ComputeCompileBlock& operator=(const ComputeCompileBlock&) = delete;

    CompiledKernelInfo& Kernel() { return compiledKernel.info; }
    const CompiledKernelInfo& Kernel() const { return compiledKernel.info; }

    Device* device;
    FrontEndKernelRecord compiledKernel{};   // the 352-byte kernel record
    StageCompileRequest request;
    ShaderObject* program;
    Device* deviceAgain;
    // Instruction, constant, dispatch-data and auxiliary bytes.
    std::uint32_t instructionSize = 0;
    std::uint32_t constantSize = 0;
    std::uint32_t dispatchDataSize = 0;
    std::uint32_t auxiliarySize = 0;
    std::uint32_t words[2] = {};
    std::uint8_t dispatchModeFlag = 0;
    std::uint8_t fromBlob = 0;
    void* runtimeHandle;
    std::uint32_t linkFlags = 0;
    ShaderCompiler<AdapterTraits_Ryl9>* compiler;
    ComputeProgramRecord programRecord;
    BufferChunkCursor instructionCursor;
    BufferChunkCursor constantCursor;
    BufferChunkCursor auxiliaryCursors[2];
    CursorReservation kernelReservation{};
    std::uint32_t frontEndState[9] = {};      // MEDIA_VFE_STATE
    std::uint32_t frontEndTemplate[9] = {};   // the same before the URB fields
    std::uint32_t interfaceDescriptor[8] = {};
    std::uint32_t walker[15] = {};            // GPGPU_WALKER
    CursorReservation constantReservation{};
    std::uint32_t constantBytes = 0;          // the kernel's CURBE bytes
    std::uint8_t noProgram = 0;
    std::uint64_t kernelKey = 0;              // the request key the kernel was compiled under

private:
    void TakeStoredValues(const CachedComputeBlob& blob);
    void TakeStoredKernel(CachedComputeBlob& blob, bool fromCache);
    void TakeChunks(Device& device);
    void PlaceKernel(Device& device, PipelineState& pipeline);
    void ReturnChunks() noexcept;
    void ReleaseKernel() noexcept;
};

// 1, 3 or 4 (compute_assembly); sets the pipeline's compile mode to 0 for 3 and 4.
std::uint32_t TryAssembleComputeKernel(PipelineState& pipeline, RootSignature* root, PipelineExtensionRecord* extensions,
                                       ComputeCompileBlock& block, void* runtimeHandle);
void CompileComputePipeline(ComputeCompileBlock& block, std::uint32_t assembly, Device& device, PipelineState& pipeline,
                            RootSignature* root, PipelineExtensionRecord* extensions, void* runtimeHandle);
// Whether a kernel record's dispatch templates, which a pipeline copies into command buffers, open
// their packets at their own lengths (a record without kernel code has none that are used).
bool KernelTemplatesAreWhole(const CompiledKernelInfo& kernel);
// What a kernel record takes of its pipeline's heaps, grown from the sizes given: the kernel placed by
// the instruction heap's rule, twice the constant data. False when a size leaves 32 bits. The one
// sizing of a compile and of a stored blob's record.
bool GrowKernelHeapSizes(const CompiledKernelInfo& kernel, std::uint32_t& instructionSize, std::uint32_t& constantSize);
// The program's token hash is one of the adapter's built-in compute program hashes.
bool IsInComputeKernelMap(const Adapter& adapter, const ShaderObject* program);
// Whether the shader cache holds the request's key (the file-backed cache for kind 4, the runtime's
// find callback for the others), without reading the value.
bool ProbeComputeKernelCache(Device& device, const StageCompileRequest& request, void* runtimeHandle);

// The L3 configuration (into both register-write slots of the select block) and the URB entries.
void ComputeL3AndUrb(std::uint32_t* frontEndState, std::uint32_t* frontEndTemplate, Device& device,
                     PipelineSelectBlock& select, const CompiledKernelInfo& kernel);
// The same URB rule for an internal compute program, given the L3 value of its pipeline switch.
void CalcComputeUrbAllocation(ComputeDispatchPackets& packets, Device& device, std::uint32_t l3Value,
                              const CompiledKernelInfo& kernel);
// Pre-encodes the dispatch packets of an internal compute program; the interface descriptor goes on
// the cursor, 64-byte aligned.
void EncodeComputeDispatchState(ComputeDispatchPackets& packets, BufferChunkCursor& cursor,
                                const CompiledKernelInfo& kernel);

}  // namespace VANTO
