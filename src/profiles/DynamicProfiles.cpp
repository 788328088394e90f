#include "profiles/DynamicProfiles.h"

#include "profiles/ProfileValueDecryption.h"
#include "profiles/RegistryKeyGuard.h"

#include <optional>
#include <vector>

namespace VANTO {

namespace {

using namespace platform;

constexpr const char* kIntegratedRoot = "SOFTWARE\\ORVEX\\ZTFX\\DPRAX";
constexpr const char* kDiscreteRoot = "SOFTWARE\\ORVEX\\DZFX\\DPRAX";
constexpr std::uint32_t kAccess = KEY_READ | KEY_WOW64_64KEY;
// Key paths are built in a buffer of 260 characters, terminator included.
constexpr std::size_t kMaxPathLength = 259;

// A name the registry enumerated into a buffer of bufferChars characters: it must fit with its NUL.
bool FitsNameBuffer(std::size_t length, std::uint64_t bufferChars) { return length >= 1 && length < bufferChars; }

// A decrypted name matches only byte for byte; a failed decryption ("") never does.
bool NameMatches(const std::string& plain, const std::string& wanted) { return !plain.empty() && plain == wanted; }

// The application's subkey name as enumerated (still encrypted), or nullopt.
std::optional<std::string> FindApplicationSubkey(const RegistryKeyGuard& root, const RegistryKeyInfo& info,
                                                 const std::string& qualified, const ProfileValueKey& key)
{
    for (std::uint32_t index = 0; index < info.subKeys; ++index) {
        std::string name;
        if (EnumerateRegistryKey(root.Get(), index, name) != ERROR_SUCCESS ||
            !FitsNameBuffer(name.size(), std::uint64_t{info.maxSubKeyLength} + 1)) {
            continue;
        }
        if (NameMatches(DecryptProfileValue(name, key), qualified)) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string MakeQualifiedAppName(std::string applicationName)
{
    for (char& c : applicationName) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return applicationName + "dx12" + "32bit";
}

std::string ReadDynamicProfiles(bool discreteGraphics, std::string applicationName, std::string settingName)
{
    const std::string qualified = MakeQualifiedAppName(std::move(applicationName));
    std::string path = std::string(discreteGraphics ? kDiscreteRoot : kIntegratedRoot) + "\\";

    RegistryKeyGuard root;
    if (!root.Open(HKEY_CURRENT_USER, path, kAccess)) {
        return {};
    }
    RegistryKeyInfo rootInfo;
    if (QueryRegistryKeyInfo(root.Get(), rootInfo) != ERROR_SUCCESS || rootInfo.subKeys == 0) {
        return {};
    }
    const ProfileValueKey key = ProfileValueKey::ReadSetting();
    const std::optional<std::string> subkey = FindApplicationSubkey(root, rootInfo, qualified, key);
    root.Close();
    // A path that does not fit the buffer is not cut: the subkey is not read.
    if (!subkey || path.size() + subkey->size() + 1 > kMaxPathLength) {
        return {};
    }
    path += *subkey + "\\";

    RegistryKeyGuard application;
    if (!application.Open(HKEY_CURRENT_USER, path, kAccess)) {
        return {};
    }
    RegistryKeyInfo info;
    if (QueryRegistryKeyInfo(application.Get(), info) != ERROR_SUCCESS || info.values == 0 ||
        info.maxValueNameLength == 0 || info.maxValueDataSize == 0) {
        return {};
    }
    const std::uint64_t nameChars = std::uint64_t{info.maxValueNameLength} + 1;
    std::vector<std::uint8_t> data(std::size_t{info.maxValueDataSize} + 1);
    for (std::uint32_t index = 0; index < info.values; ++index) {
        std::string name;
        std::uint32_t type = REG_NONE;
        auto size = static_cast<std::uint32_t>(data.size());
        if (EnumerateRegistryValue(application.Get(), index, name, &type, data.data(), &size) != ERROR_SUCCESS ||
            type != REG_SZ || !FitsNameBuffer(name.size(), nameChars) || size == 0 || size > data.size()) {
            continue;
        }
        if (!NameMatches(DecryptProfileValue(name, key), settingName)) {
            continue;
        }
        // The first matching name decides, even when its data does not decrypt.
        return DecryptProfileValue(std::string(data.begin(), data.begin() + size), key);
    }
    return {};
}

}  // namespace VANTO
