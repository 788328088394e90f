// The compile paths that produce a compute kernel record outside the ordinary compute shader: Direct3D
// bytecode with build-option overrides, the calling thread's compute kernel request (through which
// metacommands and the ML kernels hand their kernels to a compute pipeline), and the two front-end
// paths (the OpenCL front end for Kelp, OpenCL C and precompiled kernels; the SPIR-V front end for the
// vector code generator), with the layout of the root arguments in the kernel's constant data.
//
// Compute kernel request (a record of kind 3 or 20001; offsets count from the record's byte 32):
//   36 the kernel's offset, 40 its size (above 0), 44 its type (20001), 48 the build options' offset
//   (20001), 52 a second string's offset (20001, copied, not used).
//
// The paths take the compute shader the pipeline is built from, or null: its override record and
// program record receive what the compile learns (without one, records of their own that go with
// the call). Kernels laid out by the front ends write the root signature's argument offsets and
// block size.
#pragma once

#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/ComputeProgramRecord.h"
#include "pipeline/FrontEndInterface.h"

#include <cstdint>
#include <string_view>

namespace VANTO {

class Device;
class RootSignature;
class ShaderObject;

enum class KernelType : std::uint32_t {
    Bytecode = 0,
    Kelp = 1,
    VectorCodegen = 2,
    OpenClC = 3,
    Unsupported4 = 4,
    BytecodeWithOverrides = 5,
    Precompiled = 6,
};

// What a request names, its offsets turned into pointers.
struct KernelDescription {
    const std::uint8_t* kernel = nullptr;
    std::int32_t size = 0;
    KernelType type = KernelType::Bytecode;
    std::string_view options;
    std::string_view secondString;
};

// Bit 5 of the caller's flags word: the kernel came from the thread's request.
inline constexpr std::uint32_t kRequestedKernelFlag = 0x20;

// Bytecode with the options of the description laid into the shader's overrides (when there are any)
// and compiled through entry 25; nothing for a description without kernel bytes.
void CompileKernelWithOptionOverrides(Device& device, ShaderObject* program, const RootSignature& root,
                                      CompiledKernelInfo& output, const KernelDescription& description);

// Consumes the calling thread's compute kernel request: false without one (or for another kind).
// Compiles it, sets kRequestedKernelFlag in flags and clears the request. Types 4 and above 6 are
// DXGI_ERROR_UNSUPPORTED with the request left and the flags unchanged; a request whose kernel, sizes
// or strings lie outside its record's memory is E_INVALIDARG. A request that fails is not kept.
bool CompileRequestedComputeKernel(Device& device, ShaderObject* program, RootSignature& root,
                                   CompiledKernelInfo& output, std::uint32_t& flags);

// Kernel types 1, 3 and 6 through the OpenCL front end, and type 2 through the SPIR-V front end.
void CompileFrontEndKernel(Device& device, ShaderObject* program, RootSignature& root, CompiledKernelInfo& output,
                           const KernelDescription& description);
void CompileVectorCodegenKernel(Device& device, ShaderObject* program, RootSignature& root,
                                CompiledKernelInfo& output, const KernelDescription& description);

// The root arguments of a front-end kernel: parameter i >= 1 at the layout's offset i - 1 (OpenCL C),
// or from 24 (0 with the inline-data flag) on in steps of 4, the block rounded up to 32 (64) and the
// record's constant data its per-thread part plus the block.
void LayoutRootArgumentsInPayload(RootSignature& root, const KernelArgumentLayout& layout,
                                  CompiledKernelInfo& record, std::uint32_t perThreadBytes, bool openClC,
                                  bool inlineData);

// The dispatch templates of a kernel from the SPIR-V program record: state and walker headers, the
// adapter's thread count less one, SIMD code, threads per group and right mask, shared-memory code,
// scratch code, per-thread and cross-thread lengths. A group size of 0 or an unknown SIMD code is
// E_INVALIDARG.
void BuildKernelDispatchTemplates(CompiledKernelInfo& record, const std::uint8_t* program,
                                  std::uint32_t payloadBytes, std::uint16_t threadCount);

}  // namespace VANTO
