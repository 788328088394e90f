// What passes between the driver and the maker's compiler front-end library "Tresvane32.dll": the
// SPIR-V open argument, the OpenCL compile request and the shapes of both instances' entries. The
// front-end stand-in builds against this header too.
#pragma once

#include "pipeline/CompilerInterface.h"

#include <cstdint>

namespace VANTO {

// The 52-byte argument of "OpenCompilerSPRV"; the OpenCL open takes a CompilerOpenArgument.
struct SprvOpenArgument {
    PlatformRecord platform;
    void** entries;
};
static_assert(sizeof(SprvOpenArgument) == 52);

// The request entry 1 of the OpenCL instance receives.
struct OpenClCompileRequest {
    const void* source;
    std::uint32_t sourceSize;      // one less when the options hold "-kelpc"
    const char* options;           // not terminated by the count
    std::uint32_t optionsLength;
    const char* commandLine;
    std::uint32_t commandLineLength;
    std::uint8_t directAccess;
    std::uint8_t reserved;
};
static_assert(sizeof(OpenClCompileRequest) == 28);

// The SPIR-V program record's fields the vector path reads (byte offsets in that record).
namespace sprv_program {
inline constexpr std::uint32_t kModeWord = 12;
inline constexpr std::uint32_t kScratchSize = 20;
inline constexpr std::uint32_t kSecondWord = 24;
inline constexpr std::uint32_t kFrontEndWords = 48;
inline constexpr std::uint32_t kArguments = 56;       // 12-byte entries: byte 1 the type, 4..7 the offset
inline constexpr std::uint32_t kArgumentCount = 60;
inline constexpr std::uint32_t kKernelCode = 76;
inline constexpr std::uint32_t kKernelSize = 80;
inline constexpr std::uint32_t kSimdCode = 84;
inline constexpr std::uint32_t kBarrier = 89;
inline constexpr std::uint32_t kSharedMemory = 100;
inline constexpr std::uint32_t kGroupSize = 104;
inline constexpr std::uint32_t kThirdBuffer = 108;
inline constexpr std::uint32_t kHasThirdBuffer = 112;
inline constexpr std::uint32_t kPerThreadSize = 120;
inline constexpr std::uint32_t kPayloadChannels = 240;
inline constexpr std::uint32_t kCrossThreadSize = 244;
// Data sections 1-3: presence byte, offset, value.
inline constexpr std::uint32_t kSectionPresent[3] = {248, 260, 272};
inline constexpr std::uint32_t kSectionOffset[3] = {252, 264, 276};
inline constexpr std::uint32_t kSectionValue[3] = {284, 288, 292};
inline constexpr std::uint32_t kBytes = 296;
inline constexpr std::uint32_t kArgumentEntryBytes = 12;
// The SPIR-V result: word 4 the program record, word 5 non-zero when there is one.
inline constexpr std::uint32_t kResultProgram = 16;
inline constexpr std::uint32_t kResultHasProgram = 20;
}  // namespace sprv_program

namespace front_end_entry {
inline constexpr unsigned kSprvCount = 5;
inline constexpr unsigned kOclCount = 6;
using Handle = std::uint32_t;

// "OpenCompilerSPRV" takes a SprvOpenArgument, "OpenCompilerDX_OCL" a CompilerOpenArgument.
using Open = std::int32_t(VANTO_STDCALL*)(void* argument);
// SPIR-V entry 0: 0 = ready; stores the handle in the instance's first word.
using InitSprv = std::int32_t(VANTO_STDCALL*)(const PlatformRecord* platform, const CompilerInitBlock* block,
                                              void* instance);
// OpenCL entry 0, likewise.
using InitOcl = std::int32_t(VANTO_STDCALL*)(const PlatformRecord* platform, const CompilerInitBlock* block,
                                             const CompilerInitOptions* options, void* instance);
// OpenCL entry 1: the 85-byte layout and the 352-byte output are the caller's.
using CompileOcl = std::int32_t(VANTO_STDCALL*)(Handle, const OpenClCompileRequest* request, void* layout,
                                                void* output, void* extraOutput);
// OpenCL entry 3: a copy of the output record's address, the instance, the layout, 12 zero bytes.
using ReleaseOcl = std::int32_t(VANTO_STDCALL*)(void* const* output, void* instance, void* layout, void* scratch);
// SPIR-V entry 1: the result pointer is written through the last argument.
using CompileSprv = std::int32_t(VANTO_STDCALL*)(Handle, const void* source, std::uint32_t sourceSize,
                                                 const char* options, std::uint32_t optionsLength,
                                                 std::uint32_t reserved1, std::uint32_t reserved2, void** result);
// SPIR-V entry 3, in its three forms: (pointer to the result pointer, pointer to the handle), (pointer
// to the result pointer, pointer to a zero word), (a program pointer, pointer to the handle).
using ReleaseSprv = std::int32_t(VANTO_STDCALL*)(void* resultOrProgram, const std::uint32_t* handle);
// Entry 4 of either instance.
using Close = std::int32_t(VANTO_STDCALL*)(void* instance);
}  // namespace front_end_entry

}  // namespace VANTO
