// Encrypted profile texts made the way the maker's software stores them (Base64 of nonce, tag and
// AES-256-GCM ciphertext), under a key of the test's own, and the registry filled with them.
#pragma once

#include "platform/registry/Registry.h"
#include "platform/security/Cryptography.h"
#include "profiles/ProfileValueKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace profiletest {

using Bytes = std::vector<std::uint8_t>;
using KeyBytes = std::array<std::uint8_t, 32>;

inline KeyBytes TestKey(std::uint8_t seed)
{
    KeyBytes key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
    }
    return key;
}

// Nonce, tag and ciphertext of plaintext; each text gets a nonce of its own from the counter.
inline Bytes SealedBytes(const KeyBytes& key, std::string_view plaintext)
{
    static std::uint32_t counter = 0;
    std::array<std::uint8_t, 12> nonce{};
    ++counter;
    for (int i = 0; i < 4; ++i) {
        nonce[i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    const auto sealed = platform::EncryptAes256Gcm(key, nonce, plaintext);
    Bytes out(nonce.size() + sealed.tag.size() + sealed.ciphertext.size());
    auto at = std::copy(nonce.begin(), nonce.end(), out.begin());
    at = std::copy(sealed.tag.begin(), sealed.tag.end(), at);
    std::copy(sealed.ciphertext.begin(), sealed.ciphertext.end(), at);
    return out;
}

inline std::string Base64(const Bytes& bytes) { return platform::EncodeBase64(bytes); }
inline std::string Encrypt(const KeyBytes& key, std::string_view plaintext) { return Base64(SealedBytes(key, plaintext)); }

// The key setting in HKEY_LOCAL_MACHINE "SOFTWARE\\VANTO", of any type and size.
inline void SetKeySetting(std::uint32_t type, const void* data, std::uint32_t size)
{
    platform::RegistryKey key = 0;
    ASSERT_EQ(platform::CreateRegistryKey(platform::HKEY_LOCAL_MACHINE, VANTO::ProfileValueKey::kSettingKey,
                                          platform::KEY_ALL_ACCESS, key),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::SetRegistryValue(key, VANTO::ProfileValueKey::kSettingValue, type, data, size),
              platform::ERROR_SUCCESS);
    platform::CloseRegistryKey(key);
}
inline void SetKeySetting(const KeyBytes& key) { SetKeySetting(platform::REG_BINARY, key.data(), key.size()); }

// A key below a hive, created with every missing key above it; closed when the object dies.
class CreatedKey {
public:
    CreatedKey(platform::RegistryKey hive, const std::string& path)
    {
        EXPECT_EQ(platform::CreateRegistryKey(hive, path, platform::KEY_ALL_ACCESS, key_), platform::ERROR_SUCCESS)
            << path;
    }
    ~CreatedKey() { platform::CloseRegistryKey(key_); }
    CreatedKey(const CreatedKey&) = delete;
    CreatedKey& operator=(const CreatedKey&) = delete;

    void Set(std::string_view name, std::uint32_t type, std::string_view data)
    {
        EXPECT_EQ(platform::SetRegistryValue(key_, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
                  platform::ERROR_SUCCESS)
            << name;
    }
    void SetWords(std::string_view name, const std::vector<std::uint32_t>& words)
    {
        Set(name, platform::REG_BINARY,
            std::string_view(reinterpret_cast<const char*>(words.data()), words.size() * 4));
    }

private:
    platform::RegistryKey key_ = 0;
};

}  // namespace profiletest
