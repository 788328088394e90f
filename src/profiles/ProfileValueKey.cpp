#include "profiles/ProfileValueKey.h"

#include "platform/security/Cryptography.h"
#include "profiles/RegistryKeyGuard.h"

#include <cstring>

namespace VANTO {

ProfileValueKey::ProfileValueKey(std::span<const std::uint8_t, kSize> bytes) : present_(true)
{
    std::memcpy(bytes_.data(), bytes.data(), kSize);
}

ProfileValueKey::~ProfileValueKey() { platform::SecureZeroMemory(bytes_.data(), bytes_.size()); }

ProfileValueKey::ProfileValueKey(ProfileValueKey&& other) noexcept : bytes_(other.bytes_), present_(other.present_)
{
    platform::SecureZeroMemory(other.bytes_.data(), other.bytes_.size());
    other.present_ = false;
}

ProfileValueKey ProfileValueKey::ReadSetting()
{
    RegistryKeyGuard key;
    if (!key.Open(platform::HKEY_LOCAL_MACHINE, kSettingKey, platform::KEY_READ)) {
        return {};
    }
    std::array<std::uint8_t, kSize> bytes{};
    std::uint32_t type = platform::REG_NONE;
    std::uint32_t size = kSize;
    const bool exact = platform::QueryRegistryValue(key.Get(), kSettingValue, &type, bytes.data(), &size) ==
                           platform::ERROR_SUCCESS &&
                       type == platform::REG_BINARY && size == kSize;
    ProfileValueKey result = exact ? ProfileValueKey(bytes) : ProfileValueKey();
    platform::SecureZeroMemory(bytes.data(), bytes.size());
    return result;
}

}  // namespace VANTO
