/*
 * Works out the folder and file name of a cache and tells whether the process may use one. The
 * folder comes from an environment variable and the file name from a hash over the identifier,
 * application and client texts. Failures are reported by return value, and the folder argument is
 * written only on success.
 */
#include "shadercache/ShaderCacheNaming.h"

#include "platform/kernel/FileStatus.h"
#include "platform/security/ProcessIdentity.h"
#include "platform/windows/Environment.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"
#include "shadercache/Hash.h"

#include <algorithm>
#include <array>

namespace VANTO {

namespace {

// Indexed by the ApiClient value, so the order must follow that enum: 3 gives "D3D12", while None
// (5) lies past the end.
constexpr std::array<std::string_view, 5> kApiClientNames = {"D3D11_PROFILER", "D3D11", "VULKAN", "D3D12", "OPENGL"};
constexpr std::size_t kMaxPath = 260;  // UTF-16 units, terminator included
constexpr std::u16string_view kLocalLowStep = u"\\..\\LocalLow";

}  // namespace

std::string_view GetApiClientName(std::uint32_t apiClient)
{
    return apiClient < kApiClientNames.size() ? kApiClientNames[apiClient] : std::string_view();
}

bool GetShaderCacheFolder(std::u16string& folder)
{
    auto localAppData = platform::GetEnvironmentVariable(u"LocalAppData");
    if (!localAppData || platform::GetFileAttributes(*localAppData) == platform::kInvalidFileAttributes) {
        return false;
    }
    std::u16string localLow = *localAppData + std::u16string(kLocalLowStep);
    // The step adds 12 units: a variable of 247 gives 259 and passes, one of 248 gives 260 and is
    // refused.
    if (localAppData->size() >= kMaxPath || localLow.size() >= kMaxPath) {
        return false;
    }
    // Resolves the "..", so "C:\U\Local\..\LocalLow" becomes "C:\U\LocalLow".
    auto canonical = platform::CanonicalizePath(localLow);
    if (!canonical || canonical->empty()) {
        return false;
    }
    folder = *canonical + std::u16string(kShaderCacheSubfolder);
    return true;
}

std::u16string MakeShaderCacheFileName(const std::u16string& applicationName, std::uint32_t apiClient,
                                       const ShaderCache::DeviceIdentifier& device)
{
    // Changing any part of this text, even a label, changes the name, and existing files are no
    // longer found.
    std::u16string text = platform::Utf8ToUtf16(device.ToString()) + u"_AppName=" + applicationName +
                          u"_ApiClient=" + platform::Utf8ToUtf16(GetApiClientName(apiClient));
    return platform::Utf8ToUtf16(ShaderCache::Hash256(text).ToString());
}

bool IsShaderCacheFileName(std::u16string_view name)
{
    // 256 bits at four bits per digit.
    constexpr std::size_t kNameLength = 64;
    auto lowerHex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); };
    return name.size() == kNameLength && std::all_of(name.begin(), name.end(), lowerHex);
}

bool IsShaderCacheAllowedForProcess()
{
    std::string sid;
    return platform::QueryProcessUserSid(sid) == platform::ERROR_SUCCESS && sid != platform::kLocalSystemSid;
}

}  // namespace VANTO
