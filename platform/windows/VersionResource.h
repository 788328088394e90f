// The executable's version resource and the version library's query (FindResourceA, LoadResource,
// LockResource, FreeResource; "VerQueryValueW" of "version.dll"). A Linux executable carries no
// resources: the executable has no version resource unless a test gives it one. The resource data is
// in the stand-in's own form, which only this VerQueryValueW reads: a list of sub-block paths and their
// values. Failures are reported through the thread's last-error value, as on Windows.
#pragma once

#include "platform/kernel/Module.h"
#include "platform/windows/ErrorCodes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef VANTO_STDCALL
#define VANTO_STDCALL __attribute__((stdcall))
#endif

namespace platform {

using ResourceHandle = void*;   // HRSRC: a resource found in a module
using ResourceData = void*;     // HGLOBAL: a resource loaded

// An integer resource id in the place of a name (MAKEINTRESOURCE).
inline const char* MakeIntResourceA(std::uint16_t id) { return reinterpret_cast<const char*>(std::uintptr_t{id}); }
constexpr std::uint16_t kVersionResourceName = 1;   // VS_VERSION_INFO
constexpr std::uint16_t kVersionResourceType = 16;  // RT_VERSION

// module null is the executable. Only integer names and types are served, and only the executable's
// version resource exists: anything else is null with ERROR_RESOURCE_TYPE_NOT_FOUND (no such type in the
// module) or ERROR_RESOURCE_NAME_NOT_FOUND (a type other than the version one's name).
ResourceHandle FindResourceA(ModuleHandle module, const char* name, const char* type);
// A copy of the resource's data, held until FreeResource. Null with ERROR_INVALID_HANDLE for a handle
// FindResourceA did not give.
ResourceData LoadResource(ModuleHandle module, ResourceHandle resource);
// The loaded data; null for an unknown or released handle.
const void* LockResource(ResourceData data);
// Releases what LoadResource holds; false for an unknown handle.
bool FreeResource(ResourceData data);

// VerQueryValueW over version data from LockResource. subBlock "\\VarFileInfo\\Translation" or
// "\\StringFileInfo\\<language><code page>\\<name>", compared without regard to ASCII case. A text value
// gives its characters with the terminator in *length, a binary value its bytes. 0 when the block is
// not version data or holds no such sub-block.
int VANTO_STDCALL VerQueryValueW(const void* block, const char16_t* subBlock, void** value, std::uint32_t* length);
using VerQueryValueWFunction = decltype(&VerQueryValueW);

// ---- Test hooks ----
struct VersionResource {
    // The value of "\\VarFileInfo\\Translation", its bytes as stored (4 per translation); none when absent.
    std::optional<std::vector<std::uint8_t>> translation;
    // Text values: the whole sub-block path and the value as stored (it may hold NULs of its own).
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};
// The executable's version resource (nullopt: none, the default).
void SetExecutableVersionResource(std::optional<VersionResource> resource);

enum class ResourceOp { Find, Load, Lock, Query };
// Later calls of op whose subject contains part fail with error (FindResourceA and LoadResource set the
// last error to it). Subjects: "version" for Find, Load and Lock, the sub-block path for Query.
void InjectResourceFailure(ResourceOp op, Win32Error error, std::string_view part = {});
// "find 1 16", "load", "lock", "free", "query \\VarFileInfo\\Translation", with " -> <code>" for a
// failed call; a query that finds nothing ends in " absent".
std::vector<std::string> ResourceCallLog();
// Resources loaded and not yet freed.
int LoadedResourceCount();
// No resource, no faults, an empty log.
void ResetResources();

}  // namespace platform
