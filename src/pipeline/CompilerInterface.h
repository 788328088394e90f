// What passes between the driver and the maker's shader compiler library "ztc32.dll": the platform
// record and blocks it is opened and initialised with, the records the callers zero for it, and the
// shapes of the entries of its 52-entry table. The compiler stand-in builds against this header too.
#pragma once

#include "core/Core.h"

#include <array>
#include <cstdint>

namespace VANTO {

// The adapter information block's 48-byte platform description (bytes 520..567): word 0 the product
// code, word 3 the core generation code; the other words pass through.
struct PlatformRecord {
    static constexpr std::uint32_t kPreviewProductCode = 0x7FFFFFFE;
    static constexpr std::uint32_t kRenamedProductCode = 1277;
    static constexpr std::uint32_t kReplacementProductCode = 1274;
    static constexpr std::uint32_t kReplacementCoreCode = 3081;

    std::array<std::uint32_t, 12> words{};

    std::uint32_t ProductCode() const { return words[0]; }
    std::uint32_t CoreCode() const { return words[3]; }
};
static_assert(sizeof(PlatformRecord) == 48);

// Which product codes the libraries are told as 1274 (with core code 3081).
enum class ProductCodePatch : std::uint8_t {
    None,         // the record as stored
    PreviewOnly,  // 0x7FFFFFFE
    Both,         // 0x7FFFFFFE and 1277
};

// A copy of the record with the patch applied; the adapter's own copy is never changed.
PlatformRecord PatchedPlatformRecord(const PlatformRecord& record, ProductCodePatch patch);

// The 56-byte argument of "OpenCompiler12" (and of the OpenCL front end's open entry).
struct CompilerOpenArgument {
    std::uint32_t interfaceVersion;
    PlatformRecord platform;
    void** table;
};
static_assert(sizeof(CompilerOpenArgument) == 56);

// The block entry 0 receives (3304 bytes): the adapter's 3072-byte hardware table (bytes 1513..4584),
// the profile flag word, a zero word, the 224-byte GPU configuration record (bytes 568..791).
struct CompilerInitBlock {
    static constexpr std::uint32_t kHardwareTableBytes = 3072;
    static constexpr std::uint32_t kGpuConfigBytes = 224;

    std::array<std::uint8_t, kHardwareTableBytes> hardwareTable{};
    std::uint32_t profileFlags = 0;
    std::uint32_t reserved = 0;
    std::array<std::uint8_t, kGpuConfigBytes> gpuConfig{};
};
static_assert(sizeof(CompilerInitBlock) == 3304);

// A zero-filled block with the two tables and the flag word (0 for the front ends).
CompilerInitBlock MakeCompilerInitBlock(const std::uint8_t* hardwareTable, const std::uint8_t* gpuConfig,
                                        std::uint32_t profileFlags);

// Byte 4: 1 when the instrumentation tool accepted the driver at adapter creation.
struct CompilerInitOptions {
    std::uint32_t reserved = 0;
    std::uint8_t instrumentationActive = 0;
    std::uint8_t padding[3] = {};
};
static_assert(sizeof(CompilerInitOptions) == 8);

// Sizes of the records callers zero before an entry fills them, and the driver headers in front of
// the compiler's part of a per-shader compile record.
namespace compiler_record {
inline constexpr std::uint32_t kLongHeader = 101;   // vertex, hull, domain, geometry
inline constexpr std::uint32_t kShortHeader = 93;   // pixel, compute kernels, StageX, StageY
inline constexpr std::uint32_t kVertexBytes = 342;
inline constexpr std::uint32_t kHullBytes = 553;
inline constexpr std::uint32_t kDomainBytes = 572;
inline constexpr std::uint32_t kGeometryBytes = 1608;
inline constexpr std::uint32_t kPixelBytes = 512;
inline constexpr std::uint32_t kPreGeometryBytes = 642;
inline constexpr std::uint32_t kStageXBytes = 188;
inline constexpr std::uint32_t kStageYBytes = 207;
inline constexpr std::uint32_t kPipelineProgramBytes = 4742;
inline constexpr std::uint32_t kKernelInfoBytes = 323;
inline constexpr std::uint32_t kProgramRecordBytes = 352;
inline constexpr std::uint32_t kRootLayoutBytes = 85;
inline constexpr std::uint32_t kLinkDescriptionBytes = 3110;
}  // namespace compiler_record

// The whole-pipeline compile's 577-byte pipeline description, passed by value.
struct PipelineProgramDescription {
    std::uint8_t bytes[577];
};
static_assert(sizeof(PipelineProgramDescription) == 577);

// Entry 39's request: the D3D12 root-signature description, the root signature's static-sampler
// binding values (null without samplers), and 1 from root-signature creation, 0 for the driver's own.
struct RootLayoutRequest {
    const void* description;
    const std::uint32_t* samplerValues;
    std::uint32_t flag;
};
static_assert(sizeof(RootLayoutRequest) == 12);

// What entry 41 points to: a built-in program of the requested kind.
struct CompilerProgramPair {
    const void* data;
    std::uint32_t size;
};
static_assert(sizeof(CompilerProgramPair) == 8);

// The shapes of the table entries. Every entry returns its 32-bit result; handle is the compiler
// handle the library wrote into the first word of the driver's compiler object.
namespace compiler_entry {
inline constexpr unsigned kCount = 52;
using Handle = std::uint32_t;

using Open = std::int32_t(VANTO_STDCALL*)(CompilerOpenArgument* argument);
// 0: non-zero = ready; stores the handle in the object's first word.
using Init = std::uint8_t(VANTO_STDCALL*)(const PlatformRecord* platform, const CompilerInitBlock* block,
                                          const CompilerInitOptions* options, void* compiler);
// 1
using Close = std::int32_t(VANTO_STDCALL*)(void* compiler);
// 2, 13
using CreateShader = std::int32_t(VANTO_STDCALL*)(Handle, const void* tokens, const void* shaderHash,
                                                  const void* layout, std::uint32_t createFlags, void* record);
// 7, 17, 21, 27, 31
using CreateStagedShader = std::int32_t(VANTO_STDCALL*)(Handle, const void* tokens, const void* shaderHash,
                                                        const void* layout, std::uint32_t stageValue,
                                                        std::uint32_t createFlags, void* record);
// 9
using CreateStreamOutShader = std::int32_t(VANTO_STDCALL*)(Handle, const void* tokens, const void* shaderHash,
                                                           const void* layout, const void* createDescription,
                                                           std::uint32_t stageValue, std::uint32_t createFlags,
                                                           void* record);
// 3, 6, 8, 14, 18, 22, 28, 32
using CompileStage = std::int32_t(VANTO_STDCALL*)(Handle, void* linkDescription, void* record);
// 4, 5, 11, 12, 15, 16, 19, 20, 23, 24, 26, 30, 34, 36, 38, 40, 45
using Release = std::int32_t(VANTO_STDCALL*)(void* record);
// 25
using CompileKernel = std::int32_t(VANTO_STDCALL*)(Handle, const void* program, const void* shaderHash,
                                                   const void* layout, std::uint32_t createFlags,
                                                   const void* overrides, void* record);
// 35
using CompilePipeline = std::int32_t(VANTO_STDCALL*)(Handle, void* linkDescription, void* output,
                                                     const void* layout, PipelineProgramDescription description);
// 37
using BuildProgram = std::int32_t(VANTO_STDCALL*)(Handle, const void* kernelInfo, void* output, const void* layout);
// 39
using CreateLayout = std::int32_t(VANTO_STDCALL*)(Handle, const RootLayoutRequest* request, void* layout);
// 41
using GetProgram = std::int32_t(VANTO_STDCALL*)(Handle, std::uint32_t kind, CompilerProgramPair** pair);
// 42
using ReleaseProgram = std::int32_t(VANTO_STDCALL*)(CompilerProgramPair* pair);
// 43
using BindingValue = std::uint32_t(VANTO_STDCALL*)(Handle, std::uint32_t address, void* record);
// 44
using BuildSignatureProgram = std::int32_t(VANTO_STDCALL*)(Handle, const void* tokens, void* signature,
                                                           const void* parameters, void* output);
}  // namespace compiler_entry

}  // namespace VANTO
