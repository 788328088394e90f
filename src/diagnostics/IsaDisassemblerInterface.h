// The ISA disassembler library "zta32.dll": its three cdecl entries and the records they take. Each
// entry answers a 32-bit status, 0 for success. Shared with the library's stand-in.
#pragma once

#include <cstdint>

namespace VANTO::isa {

inline constexpr const char* kLibraryName = "zta32.dll";
inline constexpr const char* kCreateContextEntry = "zta_create_context";
inline constexpr const char* kReleaseContextEntry = "zta_release_context";
inline constexpr const char* kDisassembleEntry = "zta_disassemble";

using Context = void*;

// The input of "zta_create_context".
struct ContextOptions {
    std::uint32_t size = sizeof(ContextOptions);
    std::uint32_t platformCode = 0;
};
static_assert(sizeof(ContextOptions) == 8);

// The input of "zta_disassemble": its size, then five words the driver leaves 0.
struct DisassemblyOptions {
    std::uint32_t size = sizeof(DisassemblyOptions);
    std::uint32_t reserved[5] = {};
};
static_assert(sizeof(DisassemblyOptions) == 24);

// (options, out context)
using CreateContextFn = std::int32_t (*)(const ContextOptions*, Context*);
// (context, options, code, code bytes, null, null, out text): the text stays the library's.
using DisassembleFn = std::int32_t (*)(Context, const DisassemblyOptions*, const void*, std::uint32_t, void*, void*,
                                       const char**);
using ReleaseContextFn = std::int32_t (*)(Context);

}  // namespace VANTO::isa
