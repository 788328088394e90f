#include "profiles/ControlPanel3DSettings.h"

#include "platform/security/PackageIdentity.h"
#include "platform/windows/WideString.h"
#include "profiles/FileBaseName.h"
#include "profiles/RegistryKeyGuard.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace VANTO {

namespace {

using namespace platform;

constexpr std::size_t kRecordBytes = ControlPanel3DSettings::kWordCount * 4;
constexpr std::uint32_t kGlobalFirstRead = 12;
constexpr std::uint32_t kApplicationValueBytes = 552;
constexpr std::size_t kNameBuffer = 260;   // narrow names of at most 259 characters

// The package name, from an identifier "name_publisher!app".
std::string PackageName(std::uint32_t length)
{
    std::u16string id(length, u'\0');
    if (GetCurrentApplicationUserModelId(&length, id.data()) != ERROR_SUCCESS) {
        return {};
    }
    const std::size_t end = std::min({id.find(u'\0'), id.find(u'_'), id.size()});
    char name[kNameBuffer] = {};
    if (end == 0 || WideCharToMultiByte(CP_ACP, 0, id.data(), static_cast<int>(end), name, kNameBuffer - 1) == 0) {
        return {};
    }
    return name;
}

// Query of a value as raw bytes into size bytes at data.
Win32Error QueryRaw(const RegistryKeyGuard& key, std::string_view name, void* data, std::uint32_t& size)
{
    return QueryRegistryValue(key.Get(), name, nullptr, data, &size);
}

}  // namespace

std::string ControlPanelApplicationName()
{
    std::uint32_t length = 0;
    if (GetCurrentApplicationUserModelId(&length, nullptr) == ERROR_INSUFFICIENT_BUFFER) {
        // A packaged process never falls back to its executable's name.
        return length != 0 ? PackageName(length) : std::string();
    }
    return FileBaseName(ExecutablePathA(), kControlPanelName);
}

ControlPanel3DSettings::ControlPanel3DSettings()
{
    words_[3] = 1;
    words_[10] = 50;
    try {
        ReadKey();
    } catch (const std::bad_alloc&) {
        // The words keep what was read and the defaults.
    }
}

void ControlPanel3DSettings::ReadKey()
{
    // KEY_READ without a view flag: a 32-bit process reads the 32-bit view.
    RegistryKeyGuard key;
    if (key.Open(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ)) {
        std::uint32_t size = kGlobalFirstRead;
        if (QueryRaw(key, kGlobalValue, words_.data(), size) == ERROR_MORE_DATA) {
            // The whole value; the words take its first 56 bytes and nothing past word 13.
            std::vector<std::uint8_t> whole(size);
            if (QueryRaw(key, kGlobalValue, whole.data(), size) == ERROR_SUCCESS) {
                std::memcpy(words_.data(), whole.data(), std::min<std::size_t>(size, kRecordBytes));
            }
        }
        key.Close();
    }
    if (words_[0] == 0) {
        return;
    }
    const std::string name = ControlPanelApplicationName();
    if (!key.Open(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ)) {
        return;
    }
    std::array<std::uint32_t, kApplicationValueBytes / 4> value{};
    std::uint32_t size = kApplicationValueBytes;
    const Win32Error result = QueryRaw(key, name, value.data(), size);
    key.Close();
    if (result != ERROR_SUCCESS) {
        return;
    }
    // Value words 0-3 and 6-7; what lies past a shorter value reads 0.
    std::copy_n(value.begin(), 4, words_.begin() + 6);
    std::copy_n(value.begin() + 6, 2, words_.begin() + 12);
}

}  // namespace VANTO
