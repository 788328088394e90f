// Where the driver's shader caches live and what their files are called, and whether this process may
// have a cache at all. One file per GPU identity, application and API client, so that the processes of
// one application share it.
#pragma once

#include "shadercache/DeviceIdentifier.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace VANTO {

// The API on whose behalf a cache exists; the driver always passes D3D12.
enum class ApiClient : std::uint32_t {
    D3D11Profiler = 0,
    D3D11 = 1,
    Vulkan = 2,
    D3D12 = 3,
    OpenGL = 4,
    None = 5,  // a handle before its create
};

// The client's text in file names; empty for a value outside the table.
std::string_view GetApiClientName(std::uint32_t apiClient);

// The levels the cache adds below the user's LocalLow folder: the ones that are the cache's own.
inline constexpr std::u16string_view kShaderCacheSubfolder = u"\\Orvex\\ShaderCache";

// The user's cache folder: kShaderCacheSubfolder below the LocalLow sibling of "LocalAppData". False
// when "LocalAppData" is unset, names nothing, is relative, or makes a path longer than 259 units.
// The folder itself is neither tested nor created here.
bool GetShaderCacheFolder(std::u16string& folder);

// 64 lower-case hexadecimal digits, no extension: the CityHashCrc256 of the UTF-16LE text
// "<identifier text>_AppName=<name>_ApiClient=<client text>".
std::u16string MakeShaderCacheFileName(const std::u16string& applicationName, std::uint32_t apiClient,
                                       const ShaderCache::DeviceIdentifier& device);
// Whether name has the form MakeShaderCacheFileName gives.
bool IsShaderCacheFileName(std::u16string_view name);

// False when the process token cannot be read or its user is LocalSystem (S-1-5-18).
bool IsShaderCacheAllowedForProcess();

}  // namespace VANTO
