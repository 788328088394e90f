// The registry: an in-process tree of keys and typed values below HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, read as the driver reads it (the narrow RegOpenKeyExA family: names and string
// data are UTF-8 here). Key and value names compare without regard to ASCII case.
//
// At first use the tree is loaded from $VANTO_ROOT/registry.reg when that file exists, in the text
// export format ("Windows Registry Editor Version 5.00"). A file that cannot be read leaves the tree
// empty; GetRegistryLoadStatus says why, naming the line, and the message goes to stderr once.
//
// There is one view: the 32-bit and 64-bit view flags are accepted and logged, and both see the
// same keys.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using RegistryKey = std::uint32_t;
constexpr RegistryKey HKEY_CURRENT_USER = 0x80000001u;
constexpr RegistryKey HKEY_LOCAL_MACHINE = 0x80000002u;

// Value types.
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;
constexpr std::uint32_t REG_QWORD = 11;

// Access rights of an opened key.
constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// RegOpenKeyEx: ERROR_FILE_NOT_FOUND for a missing key. An empty subKey opens parent again.
Win32Error OpenRegistryKey(RegistryKey parent, std::string_view subKey, std::uint32_t access, RegistryKey& key);
// RegCreateKeyEx: opens the key, creating it and any missing keys above it (needs
// KEY_CREATE_SUB_KEY on parent when something is created).
Win32Error CreateRegistryKey(RegistryKey parent, std::string_view subKey, std::uint32_t access, RegistryKey& key);
Win32Error CloseRegistryKey(RegistryKey key);

// RegQueryValueEx: an empty name is the key's default value. data null: only type and size.
// A buffer smaller than the value gives ERROR_MORE_DATA with *size set to what it needs.
// String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) come as UTF-8, terminators as stored;
// REG_EXPAND_SZ is not expanded.
Win32Error QueryRegistryValue(RegistryKey key, std::string_view name, std::uint32_t* type, void* data,
                              std::uint32_t* size);
// RegSetValueEx: string types are given as UTF-8, with their terminators.
Win32Error SetRegistryValue(RegistryKey key, std::string_view name, std::uint32_t type, const void* data,
                            std::uint32_t size);
Win32Error DeleteRegistryValue(RegistryKey key, std::string_view name);
// RegDeleteKey: only a key without subkeys (ERROR_ACCESS_DENIED otherwise). Handles still open on
// it then fail with ERROR_KEY_DELETED.
Win32Error DeleteRegistryKey(RegistryKey parent, std::string_view subKey);

// RegEnumKeyEx: subkeys in name order (ASCII case folded); ERROR_NO_MORE_ITEMS past the last.
Win32Error EnumerateRegistryKey(RegistryKey key, std::uint32_t index, std::string& name);
// RegEnumValue: values in the order they were created; data as QueryRegistryValue gives it.
Win32Error EnumerateRegistryValue(RegistryKey key, std::uint32_t index, std::string& name, std::uint32_t* type,
                                  void* data, std::uint32_t* size);

// RegQueryInfoKey. Lengths are in bytes of the UTF-8 names, without the terminator.
struct RegistryKeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLength = 0;
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0;
    std::uint32_t maxValueDataSize = 0;
};
Win32Error QueryRegistryKeyInfo(RegistryKey key, RegistryKeyInfo& info);

struct RegistryLoadStatus {
    Win32Error error = ERROR_SUCCESS;  // ERROR_BADDB for a malformed file
    std::string message;               // "registry.reg line 12: ..." when error is set
};
// Loads the tree first when this is its first use.
RegistryLoadStatus GetRegistryLoadStatus();

// ---- Test hooks ----
// Back to the start: no keys, no handles, no hooks; the next use loads registry.reg again.
void ResetRegistry();
enum class RegistryOp { Open, Create, Query, Set, DeleteValue, DeleteKey, EnumKey, EnumValue, QueryInfo };
// Later calls of op on a key whose path contains keyPart (e.g. "Orvex\\Display") fail with error.
void InjectRegistryFailure(RegistryOp op, Win32Error error, std::string_view keyPart = {});
// Later QueryRegistryKeyInfo calls on a key whose path contains keyPart report info in place of the
// key's own counts, as when keys change between the query and the enumeration after it.
void OverrideRegistryKeyInfo(std::string_view keyPart, const RegistryKeyInfo& info);
// "open HKEY_LOCAL_MACHINE\Software\Orvex 0x20119", "query HKEY_CURRENT_USER\X global", ...,
// with " -> <code>" for a failed call.
std::vector<std::string> RegistryCallLog();
void ClearRegistryCallLog();
int OpenRegistryKeyCount();

}  // namespace platform
