// The compute constructors: the head, the compute body, the compute compile block, the pre-encoded
// dispatch values command lists read, the announcement, the usage records and the hash.
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/KernelAnnouncements.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/ShaderObject.h"

#include <algorithm>
#include <new>

namespace VANTO {

namespace {

// The values the command lists take from the block at dispatch.
void CopyDispatchValues(PipelineState& state, const ComputeCompileBlock& block)
{
    // Runs after the block is fully built; the values are copies, so later changes to the block do
    // not reach the pipeline.
    state.noDispatch = block.noProgram;
    std::copy(std::begin(block.frontEndState), std::end(block.frontEndState), state.frontEndState.begin());
    std::copy(std::begin(block.interfaceDescriptor), std::end(block.interfaceDescriptor),
              state.interfaceDescriptor.begin());
    std::copy(std::begin(block.walker), std::end(block.walker), state.walker.begin());
    // Reads the pipeline's own frontEndState, so it must follow the copy above. The front-end
    // state and the descriptor are kept a second time in dispatchState, each at its fixed
    // position.
    std::copy(state.frontEndState.begin(), state.frontEndState.end(),
              state.dispatchState.begin() + PipelineState::kDispatchStateFrontEnd);
    std::copy(state.interfaceDescriptor.begin(), state.interfaceDescriptor.end(),
              state.dispatchState.begin() + PipelineState::kDispatchStateDescriptor);
    state.dispatchDataSize = block.dispatchDataSize;
    // Only the low byte of descriptor word 7 counts: 0x00000103 gives 3 blocks.
    state.crossThreadBlocks = block.interfaceDescriptor[7] & 0xFF;
    state.kernelHash = block.kernelKey;
    state.kernelInfoDataSize = block.constantBytes;
    const CompiledKernelInfo& kernel = block.Kernel();
    // Without kernel code the pipeline gets an empty kernel, whatever size the record holds.
    state.computeKernel = kernel.kernelCode != nullptr ? PipelineState::Kernel{kernel.kernelCode, kernel.kernelSize}
                                                       : PipelineState::Kernel{};
}

}  // namespace

PipelineState::PipelineState(const ComputePipelineArgs& args) : kind_(Kind::Compute)
{
    RequireArgument(args.device != nullptr);
    Device& device = *args.device;
    ConstructPipelineHead(*this, device);
    rootSignature = args.rootSignature;
    // A blob's stored mode wins over the argument. Set before the compile block is built, because
    // TryAssembleComputeKernel may reset the pipeline's mode to 0.
    compileMode = args.blob != nullptr ? args.blob->compileMode : args.compileMode;
    if (args.blob != nullptr) {
        hashSeed = args.blob->hashSeed;
    }
    rebuiltProgram.reset();
    link.state = static_cast<std::uint32_t>(PipelineBuildState::Initial);
    link.alternative = nullptr;
    // The block receives this pipeline while it is still under construction, so the members
    // assigned above must be in place first. With a blob, it also takes over the stored kernel's
    // buffers.
    computeBlock = std::make_unique<ComputeCompileBlock>(device, *this, args.program, args.rootSignature,
                                                         args.runtimeHandle, args.extensions, args.blob);
    CopyDispatchValues(*this, *computeBlock);
    {
        // The compute chunk of the chunk map: nothing is pre-recorded for compute.
        std::lock_guard lock(recordingMutex);
        CommandSegment& segment = segments.emplace_back(stateBuffer, static_cast<std::uint32_t>(kFullStateKey), 0);
        segment.Close(false);
        // The map entry keeps the segment's address, so the segment must not move while the entry
        // is in use.
        transitions.emplace(kFullStateKey, RecordedBlock{&segment, 0});
    }
    AnnounceComputeKernel(*this);
    // Pipelines built with an extension record are left out of the usage records, even when
    // tracking is on.
    if (device.UsageTracking() && args.extensions == nullptr) {
        const CompiledKernelInfo& kernel = computeBlock->Kernel();
        RecordStageUsage(device, kComputeStageCode,
                         {static_cast<const std::uint8_t*>(kernel.entries), kernel.entryCount}, args.program,
                         args.rootSignature, usage.usage[0], usage.identity[0], usage.trackedStageMask);
    }
    // Passes the member, not args.compileMode, so a mode taken from the blob or reset while the
    // kernel was assembled is the one hashed. The extension record enters by its address, not its
    // contents.
    ComputePipelineHash(*this, compileMode, reinterpret_cast<std::uintptr_t>(args.extensions));
}

PipelineState* ConstructComputePipelineStateCompiled(void* memory, Device& device, ShaderObject* program,
                                                     RootSignature* rootSignature, void* runtimeHandle,
                                                     std::uint32_t compileMode)
{
    // Builds in the caller's memory, which must be large enough and aligned for a PipelineState;
    // the caller must end the object by its destructor, not by a plain delete.
    return new (memory) PipelineState(ComputePipelineArgs{&device, program, rootSignature, runtimeHandle, compileMode});
}

PipelineState* ConstructInternalComputePipelineState(void* memory, Device& device, ShaderObject* program,
                                                     RootSignature* rootSignature, void* runtimeHandle,
                                                     std::uint32_t compileMode, PipelineExtensionRecord* extensions)
{
    return new (memory)
        PipelineState(ComputePipelineArgs{&device, program, rootSignature, runtimeHandle, compileMode, extensions});
}

PipelineState* ConstructComputePipelineStateFromCachedBlob(void* memory, Device& device, CachedComputeBlob& blob,
                                                          ShaderObject* program, RootSignature* rootSignature,
                                                          void* runtimeHandle)
{
    // No compile mode is passed, since the constructor reads it from the blob.
    ComputePipelineArgs args{&device, program, rootSignature, runtimeHandle};
    // Only the address is kept, so the blob must live until the constructor returns.
    args.blob = &blob;
    return new (memory) PipelineState(args);
}

}  // namespace VANTO
