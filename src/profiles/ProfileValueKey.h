// The key of the encrypted profile texts, a deployment setting: HKEY_LOCAL_MACHINE "SOFTWARE\\VANTO",
// value "ProfileValueKey", REG_BINARY of exactly 32 bytes. No key is built in: without the setting (or
// with a value of another type or size) there is no key and no profile text decrypts. The bytes are
// never logged or handed out, and are wiped when the object dies.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace VANTO {

class ProfileValueKey {
public:
    static constexpr std::size_t kSize = 32;
    static constexpr const char* kSettingKey = "SOFTWARE\\VANTO";
    static constexpr const char* kSettingValue = "ProfileValueKey";

    ProfileValueKey() = default;   // no key
    explicit ProfileValueKey(std::span<const std::uint8_t, kSize> bytes);
    ~ProfileValueKey();
    ProfileValueKey(ProfileValueKey&& other) noexcept;
    ProfileValueKey& operator=(ProfileValueKey&&) = delete;
    ProfileValueKey(const ProfileValueKey&) = delete;
    ProfileValueKey& operator=(const ProfileValueKey&) = delete;

    // The setting as the registry holds it now.
    static ProfileValueKey ReadSetting();

    bool Present() const { return present_; }
    // Only for the cipher call.
    const std::uint8_t* Bytes() const { return bytes_.data(); }

private:
    std::array<std::uint8_t, kSize> bytes_{};
    bool present_ = false;
};

}  // namespace VANTO
