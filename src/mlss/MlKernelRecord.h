// The record of one GPU kernel a metacommand runs: where its source is and what kind it is, the kernel
// the compiler front end returned and the layout of its argument data, its dispatch size and scalar
// words, its pre-encoded dispatch state, its entries for the shader cache and its kernel id. The
// metacommand holds one per kernel; the kernel creators fill a local record and copy it there.
#pragma once

#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/ComputeProgramRecord.h"
#include "pipeline/StageCompileRequest.h"
#include "resources/memory/BufferChunk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VANTO {

// The descriptor's DW7 bits 7:0: the kernel's cross-thread argument data in 32-byte registers.
inline std::uint32_t CrossThreadRegisters(const CompiledKernelInfo& info) { return info.interfaceDescriptor[7] & 0xFF; }

// What an ML kernel's cache key is computed over, beside the key data: a kernel's normalised create
// description, or its option string.
struct KernelCacheKeyBlock {
    std::uint32_t sourceHashLow = 0;
    std::uint32_t sourceHashHigh = 0;
    std::uint32_t sourceLength = 0;
    std::uint32_t productFamily = 0;
    const void* keyData = nullptr;
    std::uint32_t keyDataLength = 0;
};

// The entry handed to the shader-cache front ends for one kernel: a kind-3 request (its request state,
// its 8-byte key, the copies of the kernel and its layout) and the key block the key was computed from.
struct CompiledProgramRecord {
    CompiledProgramRecord() { request.programKind = ProgramKind{}; }

    StageCompileRequest request;
    KernelCacheKeyBlock keyBlock;
};

// A build through CompileKernelFromOptions (a precompiled binary or a Kelp text): the program
// information of the compute-kernel paths (its source kind the build kind, its flags the build flags,
// its pairs the work-size patches), then the Kelp build's own cache entry.
struct KernelBuildState : KernelProgramInfo {
    std::uint32_t reserved2 = 0;
    CompiledProgramRecord kelpCacheEntry;
};

// The kernel's state as the dispatch writes it: its code and scratch chunks and its packets, patched
// with their addresses.
struct KernelDispatchTemplate {
    BufferChunk kernelChunk{};
    BufferChunk scratchChunk{};                  // zero when the kernel needs no scratch space
    std::array<std::uint32_t, 9> vfeState{};     // MEDIA_VFE_STATE
    std::array<std::uint32_t, 9> vfeStateCopy{}; // taken before the URB fields are set
    std::array<std::uint32_t, 15> walker{};      // GPGPU_WALKER
    std::array<std::uint32_t, 8> interfaceDescriptor{};
    std::uint32_t crossThreadRegisters = 0;
    std::uint32_t surfaceShift = 0;              // 6: buffer values go into the payload shifted by it
    std::uint32_t payloadClearSize = 0;          // the indirect-data length
};
static_assert(sizeof(KernelDispatchTemplate) == 320);

// Source kinds of a record.
namespace ml_source_kind {
inline constexpr std::uint32_t kOpenClText = 0;
inline constexpr std::uint32_t kFromOptions = 2;      // a precompiled binary or a Kelp text, by the options
inline constexpr std::uint32_t kFromOptionsAlt = 5;
}  // namespace ml_source_kind

struct MlKernelRecord {
    const void* source = nullptr;        // an embedded text or binary; not owned
    std::uint32_t sourceLength = 0;      // what the compiler is handed
    std::uint64_t sourceHash = 0;        // HashDwords64 of the first sourceLength / 4 words
    std::uint32_t sourceKind = 0;
    FrontEndKernelRecord compiledKernel{};
    KernelArgumentLayout argumentLayout{};
    std::uint32_t threadGroupsX = 0;
    std::uint32_t threadGroupsY = 0;
    std::uint32_t threadGroupsZ = 0;
    std::vector<std::uint32_t> extraWords;   // the scalar arguments, after the buffers
    KernelDispatchTemplate dispatchTemplate;
    CompiledProgramRecord cacheEntry;
    KernelBuildState buildState;
    std::uint64_t kernelId = 0;              // 0 until compiled from OpenCL C or found in the cache
    std::uint32_t preprocessAtExecute = 0;   // the convolution kernel's flush before its dispatch
    std::uint32_t variantFlag = 0;           // chooses a helper kernel's precompiled variant

    std::uint32_t SourceHashLow() const { return static_cast<std::uint32_t>(sourceHash); }
    std::uint32_t SourceHashHigh() const { return static_cast<std::uint32_t>(sourceHash >> 32); }
};

// The convolution's record: the kernel selection's four words follow.
struct ConvolutionKernelRecord : MlKernelRecord {
    std::uint32_t reorderKind = 0;
    std::uint32_t inputTransformKind = 0;
    std::uint32_t selectionWord = 0;
    std::uint32_t algorithmKind = 0;
};

// Every field zero: no source, no kernel, an empty vector, kernel id 0.
void InitMlKernelRecord(MlKernelRecord& record);

// What every kernel creator does: prepares a fresh local record and copies it into the caller's, whose
// scalar words it leaves empty (the execution writes them).
template <typename Prepare>
void CreateKernelRecord(MlKernelRecord& record, Prepare&& prepare)
{
    MlKernelRecord local;
    prepare(local);
    record = local;
    record.extraWords.clear();
}

}  // namespace VANTO
