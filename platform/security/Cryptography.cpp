#include "platform/security/Cryptography.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/windows/WideString.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint32_t kKeySize = 32;
constexpr std::uint32_t kNonceSize = 12;
constexpr AuthTagLengths kGcmTagLengths = {12, 16, 1};

struct Algorithm {
    bool gcm = false;
};

struct Key {
    ~Key() { SecureZeroMemory(secret.data(), secret.size()); }
    std::array<std::uint8_t, kKeySize> secret{};
};

struct CryptoState {
    std::mutex mutex;
    std::map<CryptHandle, Algorithm> algorithms;
    std::map<CryptHandle, std::shared_ptr<Key>> keys;
    CryptHandle next = 1;
    CallRecorder<CryptoOp> recorder;
};

CryptoState& State()
{
    static auto* state = new CryptoState;
    return *state;
}

CryptHandle NewHandle(CryptoState& s)
{
    while (s.next == 0 || s.algorithms.count(s.next) != 0 || s.keys.count(s.next) != 0) {
        ++s.next;
    }
    return s.next++;
}

// One call: an injected failure stands in for the body; the line is logged with the result.
template <typename Body>
auto Run(CryptoOp op, std::string_view subject, std::string line, Body&& body)
{
    auto& s = State();
    auto injected = s.recorder.Injected(op, subject);
    auto result = injected ? static_cast<decltype(body(s))>(*injected) : body(s);
    s.recorder.Record(std::move(line), static_cast<std::uint32_t>(result));
    return result;
}

std::string Narrow(std::u16string_view s) { return Utf16ToUtf8(s); }

constexpr bool InBase64Alphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The number of '=' that end a strict Base64 text, or -1 when the text is not one.
int StrictBase64Padding(std::string_view text)
{
    if (text.size() % 4 != 0 || text.size() > INT_MAX) {
        return -1;
    }
    int padding = 0;
    while (padding < 2 && padding < static_cast<int>(text.size()) && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        if (!InBase64Alphabet(text[i])) {
            return -1;
        }
    }
    return padding;
}

NtStatus GcmDecrypt(const Key& key, const std::uint8_t* input, std::uint32_t inputSize,
                    const AuthenticatedCipherModeInfo& info, std::uint8_t* out, std::uint32_t& written)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        return STATUS_NO_MEMORY;
    }
    int n = 0;
    int last = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(info.nonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.secret.data(), info.nonce) == 1;
    if (ok && info.authDataSize != 0) {
        ok = EVP_DecryptUpdate(ctx.get(), nullptr, &n, info.authData, static_cast<int>(info.authDataSize)) == 1;
    }
    ok = ok && EVP_DecryptUpdate(ctx.get(), out, &n, input, static_cast<int>(inputSize)) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(info.tagSize),
                             const_cast<std::uint8_t*>(info.tag)) == 1;
    if (!ok) {
        SecureZeroMemory(out, inputSize);
        return STATUS_INVALID_PARAMETER;
    }
    if (EVP_DecryptFinal_ex(ctx.get(), out + n, &last) != 1) {
        SecureZeroMemory(out, inputSize);   // no plaintext of an unauthenticated message is handed out
        return STATUS_AUTH_TAG_MISMATCH;
    }
    written = static_cast<std::uint32_t>(n + last);
    return STATUS_SUCCESS;
}

bool ValidModeInfo(const AuthenticatedCipherModeInfo* info)
{
    return info != nullptr && info->size == sizeof(AuthenticatedCipherModeInfo) && info->version == 1 &&
           info->nonce != nullptr && info->nonceSize == kNonceSize && info->tag != nullptr &&
           info->tagSize >= kGcmTagLengths.minLength && info->tagSize <= kGcmTagLengths.maxLength &&
           (info->authData != nullptr || info->authDataSize == 0) && info->authDataSize <= INT_MAX &&
           info->macContext == nullptr && info->macContextSize == 0 && info->flags == 0;
}

}  // namespace

Win32Error CryptStringToBinaryA(const char* text, std::uint32_t length, std::uint32_t flags, std::uint8_t* out,
                                std::uint32_t* size)
{
    const bool sizing = out == nullptr;
    std::string_view input;
    if (text != nullptr) {
        input = length == 0 ? std::string_view(text) : std::string_view(text, length);
    }
    auto body = [&](CryptoState&) -> Win32Error {
        if (text == nullptr || size == nullptr || flags != CRYPT_STRING_BASE64) {
            return ERROR_INVALID_PARAMETER;
        }
        const int padding = StrictBase64Padding(input);
        if (padding < 0) {
            return ERROR_INVALID_DATA;
        }
        const auto block = static_cast<std::uint32_t>(input.size() / 4 * 3);
        const std::uint32_t decoded = block - static_cast<std::uint32_t>(padding);
        if (sizing) {
            *size = decoded;
            return ERROR_SUCCESS;
        }
        if (*size < decoded) {
            *size = decoded;
            return ERROR_MORE_DATA;
        }
        std::vector<std::uint8_t> whole(block);
        if (block != 0 && EVP_DecodeBlock(whole.data(), reinterpret_cast<const unsigned char*>(input.data()),
                                          static_cast<int>(input.size())) != static_cast<int>(block)) {
            return ERROR_INVALID_DATA;
        }
        if (decoded != 0) {   // an empty text decodes to nothing: no source to copy from
            std::memcpy(out, whole.data(), decoded);
        }
        *size = decoded;
        return ERROR_SUCCESS;
    };
    const char* what = sizing ? "size" : "decode";
    return Run(CryptoOp::Base64, what, std::string("base64 ") + what + " " + std::to_string(input.size()), body);
}

NtStatus BCryptOpenAlgorithmProvider(CryptHandle& algorithm, std::u16string_view name,
                                     std::u16string_view implementation, std::uint32_t flags)
{
    auto body = [&](CryptoState& s) -> NtStatus {
        if (!implementation.empty() || flags != 0) {
            return STATUS_INVALID_PARAMETER;
        }
        if (name != kAesAlgorithm) {
            return STATUS_NOT_FOUND;
        }
        std::lock_guard lock(s.mutex);
        algorithm = NewHandle(s);
        s.algorithms[algorithm] = {};
        return STATUS_SUCCESS;
    };
    return Run(CryptoOp::OpenAlgorithm, Narrow(name), "open " + Narrow(name), body);
}

NtStatus BCryptSetProperty(CryptHandle algorithm, std::u16string_view property, const void* value, std::uint32_t size,
                           std::uint32_t flags)
{
    auto body = [&](CryptoState& s) -> NtStatus {
        std::lock_guard lock(s.mutex);
        auto it = s.algorithms.find(algorithm);
        if (it == s.algorithms.end()) {
            return STATUS_INVALID_HANDLE;
        }
        if (property != kChainingModeProperty) {
            return STATUS_NOT_SUPPORTED;
        }
        if (value == nullptr || flags != 0 || size != sizeof(kChainingModeGcm) ||
            std::memcmp(value, kChainingModeGcm, size) != 0) {
            return STATUS_NOT_SUPPORTED;   // the one chaining mode served
        }
        it->second.gcm = true;
        return STATUS_SUCCESS;
    };
    return Run(CryptoOp::SetProperty, Narrow(property), "set " + Narrow(property) + " " + std::to_string(size), body);
}

NtStatus BCryptGetProperty(CryptHandle algorithm, std::u16string_view property, void* out, std::uint32_t size,
                           std::uint32_t* result, std::uint32_t flags)
{
    auto body = [&](CryptoState& s) -> NtStatus {
        std::lock_guard lock(s.mutex);
        auto it = s.algorithms.find(algorithm);
        if (it == s.algorithms.end()) {
            return STATUS_INVALID_HANDLE;
        }
        if (property != kAuthTagLengthProperty || !it->second.gcm) {
            return STATUS_NOT_SUPPORTED;
        }
        if (result == nullptr || flags != 0) {
            return STATUS_INVALID_PARAMETER;
        }
        *result = sizeof(AuthTagLengths);
        if (out == nullptr) {
            return STATUS_SUCCESS;
        }
        if (size < sizeof(AuthTagLengths)) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(out, &kGcmTagLengths, sizeof(AuthTagLengths));
        return STATUS_SUCCESS;
    };
    return Run(CryptoOp::GetProperty, Narrow(property), "get " + Narrow(property), body);
}

NtStatus BCryptGenerateSymmetricKey(CryptHandle algorithm, CryptHandle& key, const std::uint8_t* secret,
                                    std::uint32_t secretSize, std::uint32_t flags)
{
    auto body = [&](CryptoState& s) -> NtStatus {
        std::lock_guard lock(s.mutex);
        auto it = s.algorithms.find(algorithm);
        if (it == s.algorithms.end()) {
            return STATUS_INVALID_HANDLE;
        }
        if (secret == nullptr || flags != 0) {
            return STATUS_INVALID_PARAMETER;
        }
        if (secretSize != kKeySize || !it->second.gcm) {
            return STATUS_NOT_SUPPORTED;
        }
        auto object = std::make_shared<Key>();
        std::memcpy(object->secret.data(), secret, kKeySize);
        key = NewHandle(s);
        s.keys[key] = std::move(object);
        return STATUS_SUCCESS;
    };
    return Run(CryptoOp::GenerateKey, "AES", "key " + std::to_string(secretSize), body);
}

NtStatus BCryptDecrypt(CryptHandle key, const std::uint8_t* input, std::uint32_t inputSize,
                       const AuthenticatedCipherModeInfo* info, const std::uint8_t* iv, std::uint32_t ivSize,
                       std::uint8_t* out, std::uint32_t outSize, std::uint32_t* result, std::uint32_t flags)
{
    const bool sizing = out == nullptr;
    auto body = [&](CryptoState& s) -> NtStatus {
        std::shared_ptr<Key> object;
        {
            std::lock_guard lock(s.mutex);
            auto it = s.keys.find(key);
            if (it == s.keys.end()) {
                return STATUS_INVALID_HANDLE;
            }
            object = it->second;
        }
        if (result == nullptr || (input == nullptr && inputSize != 0) || inputSize > INT_MAX || iv != nullptr ||
            ivSize != 0 || flags != 0 || !ValidModeInfo(info)) {
            return STATUS_INVALID_PARAMETER;
        }
        if (sizing) {
            *result = inputSize;
            return STATUS_SUCCESS;
        }
        if (outSize < inputSize) {
            *result = inputSize;
            return STATUS_BUFFER_TOO_SMALL;
        }
        std::uint32_t written = 0;
        NtStatus status = GcmDecrypt(*object, input, inputSize, *info, out, written);
        *result = NtSuccess(status) ? written : 0;
        return status;
    };
    return Run(CryptoOp::Decrypt, sizing ? "size" : "decrypt",
               std::string(sizing ? "decrypt size " : "decrypt ") + std::to_string(inputSize), body);
}

NtStatus BCryptDestroyKey(CryptHandle key)
{
    auto body = [&](CryptoState& s) -> NtStatus {
        std::lock_guard lock(s.mutex);
        return s.keys.erase(key) != 0 ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
    };
    return Run(CryptoOp::DestroyKey, "AES", "destroy key", body);
}

NtStatus BCryptCloseAlgorithmProvider(CryptHandle algorithm, std::uint32_t flags)
{
    auto body = [&](CryptoState& s) -> NtStatus {
        std::lock_guard lock(s.mutex);
        return s.algorithms.erase(algorithm) != 0 ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
    };
    return Run(CryptoOp::CloseAlgorithm, "AES", "close AES", body);
}

void SecureZeroMemory(void* data, std::size_t size)
{
    if (data != nullptr && size != 0) {
        OPENSSL_cleanse(data, size);
    }
}

void InjectCryptoFailure(CryptoOp op, std::uint32_t status, std::string_view part)
{
    State().recorder.Inject(op, status, part);
}

std::vector<std::string> CryptoCallLog() { return State().recorder.Log(); }

void ClearCryptoCallLog() { State().recorder.ClearLog(); }

int OpenCryptoHandleCount()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.algorithms.size() + s.keys.size());
}

void ResetCrypto()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.algorithms.clear();
    s.keys.clear();
    s.recorder.Reset();
}

SealedText EncryptAes256Gcm(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce,
                            std::string_view plaintext)
{
    SealedText sealed;
    sealed.ciphertext.resize(plaintext.size());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    int last = 0;
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), sealed.ciphertext.data(), &n, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), sealed.ciphertext.data() + n, &last) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(sealed.tag.size()), sealed.tag.data()) == 1;
    if (!ok) {
        throw std::runtime_error("AES-GCM encryption failed");
    }
    return sealed;
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace platform
