// Module loading under Windows names: "ztc32.dll" is the stand-in library ztc32.so, the driver
// "ztd12umd32.dll" is libvanto_ryl9.so. A bare name is found on the library search path (the folder
// all our libraries are built into); a full Windows path maps through the drive mapping. System
// libraries the platform serves itself ("version.dll", see SystemLibraries.h) load from any folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ModuleHandle = void*;

// LoadLibraryEx flags the loader serves. LOAD_LIBRARY_SEARCH_SYSTEM32 finds only what the system
// directory holds: the platform's own system libraries (and doubles standing in for them), never a
// library file. Other flags are logged and change nothing.
constexpr std::uint32_t LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800;

// LoadLibraryEx (flags 0: LoadLibrary): adds a reference; null when the module cannot be found or loaded.
ModuleHandle LoadModule(std::u16string_view name, std::uint32_t flags = 0);
ModuleHandle LoadModule(std::string_view name, std::uint32_t flags = 0);
// FreeLibrary: drops a reference; false for an unknown handle.
bool FreeModule(ModuleHandle module);
// GetProcAddress. A decorated name such as "_OpenDxva12@12" is looked up as "OpenDxva12".
void* GetProcAddress(ModuleHandle module, std::string_view entryName);
// GetModuleHandle: a module already in the process, without adding a reference; null when absent.
// Matched by file name: a path's folder is not compared; a name without extension has ".dll" added.
ModuleHandle GetModuleHandle(std::u16string_view name);
// GetModuleHandleA: a null name gives the executable's module.
ModuleHandle GetModuleHandleA(const char* name);
// Whether a handle is the executable's module (GetModuleHandleA(nullptr)).
bool IsExecutableModule(ModuleHandle module);

// GetModuleFileName: the Windows path of a module; null gives the executable's path.
std::u16string GetModuleFileName(ModuleHandle module);
// GetModuleFileNameA: that path in UTF-8 (standing for the ANSI code page) into size bytes. A longer
// path is cut to size - 1 bytes and a terminator, and the result is size; otherwise the result is the
// length without the terminator. 0 for an unknown module or a size of 0.
std::uint32_t GetModuleFileNameA(ModuleHandle module, char* buffer, std::uint32_t size);
// The copy of GetModuleFileNameA, shared by the other narrow module-path queries: 0 when path is empty.
std::uint32_t CopyModulePathA(std::u16string_view path, char* buffer, std::uint32_t size);
// The Windows path of the module that contains an address (the driver finds its own folder this way).
std::u16string GetModuleFileNameForAddress(const void* address);
// The Windows paths of the modules in the process, the executable first. By default the loaded objects
// as Z: paths (each .so under its Windows name); once a test sets a list, that list. Modules served
// by doubles or by the platform itself follow, as bare names.
std::vector<std::u16string> EnumerateProcessModules();

// Windows module name <-> Linux file name.
std::string ModuleNameToLinux(std::string_view windowsName);
std::string ModuleNameToWindows(std::string_view linuxName);
// "_Name@12" -> "Name"; other names unchanged.
std::string UndecorateEntryName(std::string_view entryName);

// ---- Test hooks ----
// An in-process double found under a Windows module name before any real library.
void RegisterModuleDouble(std::u16string_view name, std::map<std::string, void*> entries);
void UnregisterModuleDouble(std::u16string_view name);
// The executable's Windows path and the process's module list are the real ones until set. The list
// holds Windows paths; a bare name is a path without folder.
void SetExecutablePath(std::u16string_view windowsPath);
void SetProcessModuleList(std::vector<std::u16string> paths);
// While set, GetModuleHandleA(nullptr) finds no executable module.
void SetExecutableModuleUnavailable(bool unavailable);
void ResetProcessIdentityOverrides();
// Loads of this name fail until cleared.
void SetModuleLoadFailure(std::u16string_view name, bool fail);
// References currently held through LoadModule, over all modules.
int LiveModuleReferences();
// Every LoadModule/FreeModule call, as "load <name>" / "free <name>" ("fail" for a failed load), a load
// with flags followed by them ("load wintrust.dll 0x800").
std::vector<std::string> ModuleCallLog();
void ClearModuleCallLog();

}  // namespace platform
