#include "profiles/ProfileValueDecryption.h"

#include "platform/security/Cryptography.h"

#include <vector>

namespace VANTO {

namespace {

using namespace platform;

constexpr std::uint32_t kNonceSize = 12;

// The provider and key handles of one call, released on every path.
struct CipherHandles {
    CipherHandles() = default;
    CipherHandles(const CipherHandles&) = delete;
    CipherHandles& operator=(const CipherHandles&) = delete;
    ~CipherHandles()
    {
        if (key != 0) {
            BCryptDestroyKey(key);
        }
        if (algorithm != 0) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }

    bool Open(const ProfileValueKey& secret)
    {
        return NtSuccess(BCryptOpenAlgorithmProvider(algorithm, kAesAlgorithm, {}, 0)) &&
               NtSuccess(BCryptSetProperty(algorithm, kChainingModeProperty, kChainingModeGcm,
                                           sizeof(kChainingModeGcm), 0)) &&
               NtSuccess(BCryptGenerateSymmetricKey(algorithm, key, secret.Bytes(), ProfileValueKey::kSize, 0));
    }

    CryptHandle algorithm = 0;
    CryptHandle key = 0;
};

bool DecodeBase64(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    std::uint32_t size = 0;
    if (CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    bytes.assign(size, 0);
    if (CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &size) != ERROR_SUCCESS) {
        return false;
    }
    bytes.resize(size);
    return true;
}

}  // namespace

std::string DecryptProfileValue(std::string text, const ProfileValueKey& key)
{
    if (!key.Present()) {
        return {};
    }
    std::vector<std::uint8_t> bytes;
    if (!DecodeBase64(text, bytes)) {
        return {};
    }
    CipherHandles cipher;
    if (!cipher.Open(key) || bytes.size() < kNonceSize) {
        return {};
    }
    AuthTagLengths tagLengths{};
    std::uint32_t got = 0;
    if (!NtSuccess(BCryptGetProperty(cipher.algorithm, kAuthTagLengthProperty, &tagLengths, sizeof(tagLengths), &got, 0))) {
        return {};
    }
    // Nonce, tag, then a ciphertext that is never empty.
    const std::uint64_t tagSize = tagLengths.maxLength;
    if (bytes.size() <= kNonceSize + tagSize) {
        return {};
    }
    AuthenticatedCipherModeInfo info;
    info.nonce = bytes.data();
    info.nonceSize = kNonceSize;
    info.tag = bytes.data() + kNonceSize;
    info.tagSize = static_cast<std::uint32_t>(tagSize);
    const std::uint8_t* ciphertext = info.tag + tagSize;
    const auto ciphertextSize = static_cast<std::uint32_t>(bytes.size() - kNonceSize - tagSize);

    std::uint32_t plainSize = 0;
    if (!NtSuccess(BCryptDecrypt(cipher.key, ciphertext, ciphertextSize, &info, nullptr, 0, nullptr, 0, &plainSize, 0))) {
        return {};
    }
    std::string plain(plainSize, '\0');
    std::uint32_t written = 0;
    if (!NtSuccess(BCryptDecrypt(cipher.key, ciphertext, ciphertextSize, &info, nullptr, 0,
                                 reinterpret_cast<std::uint8_t*>(plain.data()), plainSize, &written, 0))) {
        return {};
    }
    plain.resize(written < plainSize ? written : plainSize);
    return plain;
}

}  // namespace VANTO
