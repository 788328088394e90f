/*
 * Exercises the platform layer's versions of the Windows base64 and BCrypt calls: strict decoding,
 * AES-256-GCM decryption, and the hooks for logging, handle counting and fault injection. Output
 * sizes are asked for with a null buffer first, then the same call is made with a real one. The
 * AES tests share a fixture that opens a provider, selects GCM and makes a key, and whose teardown
 * demands that no handle is left open.
 */
#include "platform/security/Cryptography.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// Makes the call twice, once for the size and once for the bytes. On failure the result is empty,
// so the failing cases below expect empty bytes along with their error.
std::vector<std::uint8_t> Decode(std::string_view text, Win32Error* error = nullptr)
{
    // The call takes a C string and a string_view need not end in a NUL. For empty text the length
    // passed is 0, which means read up to the NUL, so the terminator matters there most.
    std::string copy(text);
    std::uint32_t size = 0;
    Win32Error e = CryptStringToBinaryA(copy.c_str(), static_cast<std::uint32_t>(copy.size()), CRYPT_STRING_BASE64,
                                        nullptr, &size);
    std::vector<std::uint8_t> out(size);
    if (e == ERROR_SUCCESS) {
        e = CryptStringToBinaryA(copy.c_str(), static_cast<std::uint32_t>(copy.size()), CRYPT_STRING_BASE64,
                                 out.data(), &size);
        // Trims to the size the second call reported, in case it is less than the first one's.
        out.resize(size);
    }
    if (error != nullptr) {
        *error = e;
    }
    return e == ERROR_SUCCESS ? out : std::vector<std::uint8_t>{};
}

TEST(Base64, OnlyStrictTextsDecode)
{
    // The text of only plus signs and slashes covers the alphabet's last two values, 62 and 63:
    // 111110 111111 111110 111111 regroups into the bytes FB FF BF. The expected bytes are
    // compared as C strings, so a case whose output holds a zero byte would not work here.
    const struct {
        const char* text;
        Win32Error error;
        const char* bytes;
    } cases[] = {
        {"", ERROR_SUCCESS, ""},
        {"TWFu", ERROR_SUCCESS, "Man"},
        {"TWE=", ERROR_SUCCESS, "Ma"},
        {"TQ==", ERROR_SUCCESS, "M"},
        {"+/+/", ERROR_SUCCESS, "\xFB\xFF\xBF"},
        {"TQ=", ERROR_INVALID_DATA, ""},     // length
        {"T===", ERROR_INVALID_DATA, ""},    // three pads
        {"TQ=A", ERROR_INVALID_DATA, ""},    // pad inside
        {"TW u", ERROR_INVALID_DATA, ""},    // whitespace
        {"TWFu\n", ERROR_INVALID_DATA, ""},  // line end
        {"TW-_", ERROR_INVALID_DATA, ""},    // the URL alphabet
    };
    for (const auto& c : cases) {
        Win32Error error = 0;
        auto bytes = Decode(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.text;
    }
    // Length 0 reads up to the NUL; a short buffer asks for more.
    std::uint8_t out[2] = {};
    std::uint32_t size = sizeof(out);
    // The literal holds a second text after an embedded NUL. The size of 3, for the first text
    // alone, shows that reading stopped there; it also exceeds the 2 bytes offered.
    EXPECT_EQ(CryptStringToBinaryA("TWFu\0TQ==", 0, CRYPT_STRING_BASE64, out, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    // A format other than base64 is refused, even when only the size is asked for.
    EXPECT_EQ(CryptStringToBinaryA("TWFu", 0, 7, nullptr, &size), ERROR_INVALID_PARAMETER);
    // An empty text into a buffer decodes to nothing and copies nothing (the sanitizer build sees no
    // copy from a null source).
    size = sizeof(out);
    EXPECT_EQ(CryptStringToBinaryA("", 0, CRYPT_STRING_BASE64, out, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
}

class AesProvider : public testing::Test {
protected:
    // The order matters: the reset clears handles, log and faults left by an earlier test, and the
    // chaining mode is set on the provider before a key is made from it.
    void SetUp() override
    {
        ResetCrypto();
        ASSERT_EQ(BCryptOpenAlgorithmProvider(algorithm, kAesAlgorithm, {}, 0), STATUS_SUCCESS);
        // The size counts bytes including the 16-bit terminator, 32 in all; a later test shows
        // that 30 is refused.
        ASSERT_EQ(BCryptSetProperty(algorithm, kChainingModeProperty, kChainingModeGcm, sizeof(kChainingModeGcm), 0),
                  STATUS_SUCCESS);
        ASSERT_EQ(BCryptGenerateSymmetricKey(algorithm, key, secret.data(), 32, 0), STATUS_SUCCESS);
    }
    // The key goes before the provider it came from. A test that opens a further handle must close
    // it itself, or the count here is not 0.
    void TearDown() override
    {
        EXPECT_EQ(BCryptDestroyKey(key), STATUS_SUCCESS);
        EXPECT_EQ(BCryptCloseAlgorithmProvider(algorithm, 0), STATUS_SUCCESS);
        EXPECT_EQ(OpenCryptoHandleCount(), 0);
    }

    std::array<std::uint8_t, 32> secret{};
    std::array<std::uint8_t, 12> nonce{};
    CryptHandle algorithm = 0;
    CryptHandle key = 0;
};

TEST_F(AesProvider, ReportsGcmTagLengthsAndRefusesWhatItDoesNotServe)
{
    AuthTagLengths lengths{};
    std::uint32_t got = 0;
    ASSERT_EQ(BCryptGetProperty(algorithm, kAuthTagLengthProperty, &lengths, sizeof(lengths), &got, 0), STATUS_SUCCESS);
    // Three 32-bit fields make 12 bytes, which is why the call below with a size of 8 is refused.
    EXPECT_EQ(got, 12u);
    EXPECT_EQ(lengths.minLength, 12u);
    EXPECT_EQ(lengths.maxLength, 16u);
    EXPECT_EQ(lengths.increment, 1u);
    EXPECT_EQ(BCryptGetProperty(algorithm, kAuthTagLengthProperty, &lengths, 8, &got, 0), STATUS_BUFFER_TOO_SMALL);

    CryptHandle other = 0;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(other, u"RSA", {}, 0), STATUS_NOT_FOUND);
    // Without its terminator the mode's size is 30: not the value that selects GCM.
    EXPECT_EQ(BCryptSetProperty(algorithm, kChainingModeProperty, kChainingModeGcm, 30, 0), STATUS_NOT_SUPPORTED);
    // Only the 32-byte secret of AES-256 is accepted; 16 bytes would be a valid AES-128 key
    // elsewhere.
    EXPECT_EQ(BCryptGenerateSymmetricKey(algorithm, other, secret.data(), 16, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(BCryptDestroyKey(0x7777), STATUS_INVALID_HANDLE);
    // Just the fixture's provider and key: none of the refused calls opened or closed a handle.
    EXPECT_EQ(OpenCryptoHandleCount(), 2);
}

TEST_F(AesProvider, DecryptsOnlyWhatItsTagVouchesFor)
{
    // Sealed with the same secret and nonce the fixture's key and the info below use, so the
    // decryption can succeed.
    const auto sealed = EncryptAes256Gcm(secret, nonce, "profile");
    AuthenticatedCipherModeInfo info;
    info.nonce = nonce.data();
    info.nonceSize = 12;
    info.tag = sealed.tag.data();
    info.tagSize = 16;
    std::uint32_t size = 0;
    // A null output buffer asks for the size. GCM adds no padding, so it equals the 7 bytes of
    // ciphertext, with the tag kept apart.
    ASSERT_EQ(BCryptDecrypt(key, sealed.ciphertext.data(), 7, &info, nullptr, 0, nullptr, 0, &size, 0), STATUS_SUCCESS);
    EXPECT_EQ(size, 7u);
    std::uint8_t out[7] = {};
    EXPECT_EQ(BCryptDecrypt(key, sealed.ciphertext.data(), 7, &info, nullptr, 0, out, 6, &size, 0),
              STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(BCryptDecrypt(key, sealed.ciphertext.data(), 7, &info, nullptr, 0, out, 7, &size, 0), STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "profile");

    auto tag = sealed.tag;
    // A single flipped bit must be enough to fail. The info holds a pointer, so this copy has to
    // outlive the calls that use it.
    tag[0] ^= 1;
    info.tag = tag.data();
    // Overwrites the plaintext of the successful call, so the zeros checked below can only have
    // been written by the failing one.
    std::memset(out, 0x55, sizeof(out));
    EXPECT_EQ(BCryptDecrypt(key, sealed.ciphertext.data(), 7, &info, nullptr, 0, out, 7, &size, 0),
              STATUS_AUTH_TAG_MISMATCH);
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](std::uint8_t b) { return b == 0; }))
        << "no unauthenticated plaintext is left behind";
    // The altered tag is still in place, yet the error is about the parameter: the nonce size is
    // judged before the tag. The buffer has only 12 bytes, so 16 must not be read from it.
    info.nonceSize = 16;
    EXPECT_EQ(BCryptDecrypt(key, sealed.ciphertext.data(), 7, &info, nullptr, 0, out, 7, &size, 0),
              STATUS_INVALID_PARAMETER);
}

TEST_F(AesProvider, TheLogNamesSizesNeverSecrets)
{
    // Gives the secret a pattern that is easy to find. The fixture's key was made before this, so
    // a second key is needed to send the pattern through a logged call.
    secret.fill(0xA5);
    CryptHandle second = 0;
    ASSERT_EQ(BCryptGenerateSymmetricKey(algorithm, second, secret.data(), 32, 0), STATUS_SUCCESS);
    BCryptDestroyKey(second);
    for (const auto& line : CryptoCallLog()) {
        // Looks for the pattern as hex in either case and as the raw byte.
        EXPECT_EQ(line.find("a5"), std::string::npos) << line;
        EXPECT_EQ(line.find("A5"), std::string::npos) << line;
        EXPECT_EQ(line.find('\xA5'), std::string::npos) << line;
    }
    InjectCryptoFailure(CryptoOp::Decrypt, static_cast<std::uint32_t>(STATUS_NO_MEMORY), "size");
    std::uint32_t size = 0;
    AuthenticatedCipherModeInfo info;
    // Succeeds or fails by the injected fault alone, as there is no ciphertext, nonce or tag. The
    // log entry must still give the size and the status, as an unsigned decimal.
    EXPECT_EQ(BCryptDecrypt(key, nullptr, 0, &info, nullptr, 0, nullptr, 0, &size, 0), STATUS_NO_MEMORY);
    EXPECT_EQ(CryptoCallLog().back(), "decrypt size 0 -> " + std::to_string(static_cast<std::uint32_t>(STATUS_NO_MEMORY)));
}

// Long runs that never read the log empty it: the handles stay open and an injected fault still applies.
TEST_F(AesProvider, EmptyingTheLogKeepsHandlesAndFaults)
{
    // The fixture's own calls have filled the log, so the emptiness checked after clearing is a
    // real change.
    ASSERT_FALSE(CryptoCallLog().empty());
    InjectCryptoFailure(CryptoOp::Decrypt, static_cast<std::uint32_t>(STATUS_NO_MEMORY), "size");
    ClearCryptoCallLog();
    EXPECT_TRUE(CryptoCallLog().empty());
    EXPECT_EQ(OpenCryptoHandleCount(), 2);
    std::uint32_t size = 0;
    AuthenticatedCipherModeInfo info;
    EXPECT_EQ(BCryptDecrypt(key, nullptr, 0, &info, nullptr, 0, nullptr, 0, &size, 0), STATUS_NO_MEMORY);
    // Comparing the whole log shows that it starts again from the new call, with no old entry
    // kept.
    EXPECT_EQ(CryptoCallLog(), std::vector<std::string>{"decrypt size 0 -> " +
                                                        std::to_string(static_cast<std::uint32_t>(STATUS_NO_MEMORY))});
}

}  // namespace
}  // namespace platform
