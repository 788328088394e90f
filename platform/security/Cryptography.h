// Cryptography: the Base64 decoder of CryptStringToBinaryA and an AES cipher provider shaped like the
// CNG calls (BCryptOpenAlgorithmProvider and the rest), with OpenSSL inside. It serves what the driver
// asks of it: "AES" in "ChainingModeGCM", 256-bit keys, one-shot authenticated decryption.
//
// Nothing here logs or keeps a secret past its handle: the call log names calls and sizes only, and a
// key's bytes are wiped when its handle is destroyed.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// NTSTATUS: negative is failure.
using NtStatus = std::int32_t;
constexpr NtStatus STATUS_SUCCESS = 0;
constexpr NtStatus STATUS_INVALID_HANDLE = static_cast<NtStatus>(0xC0000008);
constexpr NtStatus STATUS_INVALID_PARAMETER = static_cast<NtStatus>(0xC000000D);
constexpr NtStatus STATUS_NO_MEMORY = static_cast<NtStatus>(0xC0000017);
constexpr NtStatus STATUS_BUFFER_TOO_SMALL = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus STATUS_NOT_SUPPORTED = static_cast<NtStatus>(0xC00000BB);
constexpr NtStatus STATUS_NOT_FOUND = static_cast<NtStatus>(0xC0000225);
constexpr NtStatus STATUS_AUTH_TAG_MISMATCH = static_cast<NtStatus>(0xC000A002);
constexpr bool NtSuccess(NtStatus status) { return status >= 0; }

// ---- Base64 (CryptStringToBinaryA) ----
constexpr std::uint32_t CRYPT_STRING_BASE64 = 1;   // Base64 without header lines

// length 0: the text up to its NUL. out null: *size receives the decoded size. Otherwise *size is the
// buffer's size on entry (ERROR_MORE_DATA when short) and the bytes decoded on return. The text is
// strict RFC 4648 Base64: its alphabet, a length that is a multiple of 4, at most two '=' at the end,
// no whitespace; anything else is ERROR_INVALID_DATA. Only CRYPT_STRING_BASE64 is served.
Win32Error CryptStringToBinaryA(const char* text, std::uint32_t length, std::uint32_t flags, std::uint8_t* out,
                                std::uint32_t* size);

// ---- The AES provider ----
using CryptHandle = std::uint32_t;   // 0 is no handle

inline constexpr std::u16string_view kAesAlgorithm = u"AES";
inline constexpr std::u16string_view kChainingModeProperty = u"ChainingMode";
inline constexpr std::u16string_view kAuthTagLengthProperty = u"AuthTagLength";
// The value of "ChainingMode": UTF-16 with its terminator, 32 bytes.
inline constexpr char16_t kChainingModeGcm[] = u"ChainingModeGCM";
static_assert(sizeof(kChainingModeGcm) == 32);

// The "AuthTagLength" record: tag lengths in bytes.
struct AuthTagLengths {
    std::uint32_t minLength;
    std::uint32_t maxLength;
    std::uint32_t increment;
};
static_assert(sizeof(AuthTagLengths) == 12);

// What an authenticated decryption is given, version 1: nonce, associated data and tag. The MAC context
// and chaining flags (several calls over one message) are not served.
struct AuthenticatedCipherModeInfo {
    std::uint32_t size = sizeof(AuthenticatedCipherModeInfo);
    std::uint32_t version = 1;
    const std::uint8_t* nonce = nullptr;
    std::uint32_t nonceSize = 0;
    const std::uint8_t* authData = nullptr;
    std::uint32_t authDataSize = 0;
    const std::uint8_t* tag = nullptr;
    std::uint32_t tagSize = 0;
    std::uint8_t* macContext = nullptr;
    std::uint32_t macContextSize = 0;
    std::uint32_t flags = 0;
};

// implementation must be empty (the default one) and flags 0; only "AES" is known (STATUS_NOT_FOUND).
NtStatus BCryptOpenAlgorithmProvider(CryptHandle& algorithm, std::u16string_view name,
                                     std::u16string_view implementation, std::uint32_t flags);
// "ChainingMode" = kChainingModeGcm with size 32 is the one property that can be set.
NtStatus BCryptSetProperty(CryptHandle algorithm, std::u16string_view property, const void* value, std::uint32_t size,
                           std::uint32_t flags);
// "AuthTagLength" in GCM mode: {12, 16, 1}; *result receives the bytes written.
NtStatus BCryptGetProperty(CryptHandle algorithm, std::u16string_view property, void* out, std::uint32_t size,
                           std::uint32_t* result, std::uint32_t flags);
// A key of the algorithm in its current chaining mode (GCM must be set); the provider keeps the key
// object. Only 32-byte secrets are served.
NtStatus BCryptGenerateSymmetricKey(CryptHandle algorithm, CryptHandle& key, const std::uint8_t* secret,
                                    std::uint32_t secretSize, std::uint32_t flags);
// One-shot authenticated decryption with a 12-byte nonce and a 12- to 16-byte tag. out null: *result
// receives the plaintext size. Otherwise the tag is checked (STATUS_AUTH_TAG_MISMATCH, nothing left in
// out) and *result receives the bytes written. iv must be null: GCM takes its nonce from info.
NtStatus BCryptDecrypt(CryptHandle key, const std::uint8_t* input, std::uint32_t inputSize,
                       const AuthenticatedCipherModeInfo* info, const std::uint8_t* iv, std::uint32_t ivSize,
                       std::uint8_t* out, std::uint32_t outSize, std::uint32_t* result, std::uint32_t flags);
NtStatus BCryptDestroyKey(CryptHandle key);
NtStatus BCryptCloseAlgorithmProvider(CryptHandle algorithm, std::uint32_t flags);

// Overwrites memory that held a secret, in a way the compiler keeps.
void SecureZeroMemory(void* data, std::size_t size);

// ---- Test hooks ----
enum class CryptoOp { Base64, OpenAlgorithm, SetProperty, GetProperty, GenerateKey, Decrypt, DestroyKey, CloseAlgorithm };
// Later calls of op whose subject contains part fail with status (for Base64 a Win32 error). Subjects:
// Base64 "size" / "decode", SetProperty and GetProperty the property name, Decrypt "size" / "decrypt",
// the others the algorithm name.
void InjectCryptoFailure(CryptoOp op, std::uint32_t status, std::string_view part = {});
// "base64 size 44", "open AES", "set ChainingMode 32", "key 32", "get AuthTagLength", "decrypt size 17",
// "decrypt 17", "destroy key", "close AES", with " -> <code>" for a failed call. Sizes only, no bytes.
std::vector<std::string> CryptoCallLog();
// Empties the log only (long runs that never read it).
void ClearCryptoCallLog();
// Algorithm and key handles open now.
int OpenCryptoHandleCount();
// No handles, no faults, an empty log.
void ResetCrypto();

// The encrypting side, for tests and benchmarks that make their own texts (the driver only decrypts):
// AES-256-GCM of plaintext with a 16-byte tag, no associated data; and Base64 with padding.
struct SealedText {
    std::vector<std::uint8_t> ciphertext;
    std::array<std::uint8_t, 16> tag{};
};
SealedText EncryptAes256Gcm(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce,
                            std::string_view plaintext);
std::string EncodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace platform
