// The modules of a process as the process-status and tool-help calls list them (OpenProcess,
// K32EnumProcessModules, K32GetModuleFileNameExA; CreateToolhelp32Snapshot, Module32First,
// Module32Next; CloseHandle for both kinds of handle). Only the current process is served; its modules
// are the list of EnumerateProcessModules (Module.h), in that order. Narrow paths are UTF-8, standing
// for the ANSI code page. Failures are reported through the thread's last-error value.
#pragma once

#include "platform/kernel/Module.h"
#include "platform/windows/ErrorCodes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A process or snapshot handle (HANDLE).
using ObjectHandle = void*;
inline const ObjectHandle kInvalidHandleValue = reinterpret_cast<ObjectHandle>(~std::uintptr_t{0});

constexpr std::uint32_t PROCESS_VM_READ = 0x0010;
constexpr std::uint32_t PROCESS_QUERY_INFORMATION = 0x0400;
constexpr std::uint32_t TH32CS_SNAPMODULE = 0x8;

// MODULEENTRY32, the ANSI module entry of the tool-help calls.
struct ModuleEntry32 {
    std::uint32_t dwSize;          // set by the caller to sizeof(ModuleEntry32)
    std::uint32_t th32ModuleID;    // always 1
    std::uint32_t th32ProcessID;
    std::uint32_t GlblcntUsage;
    std::uint32_t ProccntUsage;
    std::uint8_t* modBaseAddr;
    std::uint32_t modBaseSize;
    ModuleHandle hModule;
    char szModule[256];            // the file name, cut to 255 bytes
    char szExePath[260];           // the path, cut to 259 bytes
};
static_assert(sizeof(ModuleEntry32) == 548);
static_assert(offsetof(ModuleEntry32, szModule) == 32 && offsetof(ModuleEntry32, szExePath) == 288);

// Null on failure: ERROR_INVALID_PARAMETER for a process other than the current one.
ObjectHandle OpenProcess(std::uint32_t access, bool inheritHandle, std::uint32_t processId);
// false with ERROR_INVALID_HANDLE for a handle that is not open.
bool CloseHandle(ObjectHandle handle);
// Writes the handles of the first bytes / 4 modules and sets *bytesNeeded to 4 per module. Needs
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ (ERROR_ACCESS_DENIED). The handles stay valid for
// K32GetModuleFileNameExA on this process handle until its next enumeration.
bool K32EnumProcessModules(ObjectHandle process, ModuleHandle* modules, std::uint32_t bytes,
                           std::uint32_t* bytesNeeded);
// The module's path with the copy of GetModuleFileNameA (module null: the executable); 0 with
// ERROR_INVALID_HANDLE for a module the process handle did not enumerate.
std::uint32_t K32GetModuleFileNameExA(ObjectHandle process, ModuleHandle module, char* buffer, std::uint32_t size);

// Only TH32CS_SNAPMODULE is served; processId 0 is the current process. kInvalidHandleValue on failure.
ObjectHandle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t processId);
// The snapshot's first and next module. entry->dwSize must be at least 548 (ERROR_BAD_LENGTH); past the
// last module ERROR_NO_MORE_FILES.
bool Module32First(ObjectHandle snapshot, ModuleEntry32* entry);
bool Module32Next(ObjectHandle snapshot, ModuleEntry32* entry);

// ---- Test hooks ----
enum class ProcessModuleOp { OpenProcess, EnumModules, ModuleFileName, Snapshot, FirstModule, NextModule };
// Later calls of op whose subject contains part fail with error. Subjects: the module path for
// ModuleFileName, FirstModule and NextModule (the module the call would return), "" for the others.
void InjectProcessModuleFailure(ProcessModuleOp op, Win32Error error, std::string_view part = {});
// "open process 0x410 inherit 0 self", "enum modules 4096", "module file name <path> 260",
// "snapshot 0x8 self", "first module 548", "next module 548", "close process", "close snapshot", with
// " -> <code>" for a failed call (a process other than the current one is named by its id).
std::vector<std::string> ProcessModuleCallLog();
// Process and snapshot handles open now.
int OpenObjectHandleCount();
// No handles, no faults, an empty log.
void ResetProcessModules();

}  // namespace platform
