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
