#include "ProfileTexts.h"

#include "profiles/ProfileValueDecryption.h"

#include <gtest/gtest.h>

#include <thread>

namespace profiletest {
namespace {

using VANTO::DecryptProfileValue;
using VANTO::ProfileValueKey;

Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class Decryption : public testing::Test {
protected:
    void SetUp() override { platform::ResetCrypto(); }
    void TearDown() override { EXPECT_EQ(platform::OpenCryptoHandleCount(), 0) << "a cipher handle left open"; }

    KeyBytes keyBytes = TestKey(1);
    ProfileValueKey key{keyBytes};
};

// The AES-256-GCM case of an all-zero key, nonce and 16-byte plaintext.
TEST_F(Decryption, PublishedVectorNeedsTheTagBeforeTheCiphertext)
{
    const KeyBytes zero{};
    const ProfileValueKey zeroKey{zero};
    const Bytes nonce(12, 0);
    const Bytes tag = FromHex("d0d1c8a799996bf0265b98b5d48ab919");
    const Bytes ciphertext = FromHex("cea7403d4d606b6e074ec5d3baf39d18");
    EXPECT_EQ(DecryptProfileValue(Base64(Join({nonce, tag, ciphertext})), zeroKey), std::string(16, '\0'));
    EXPECT_EQ(DecryptProfileValue(Base64(Join({nonce, ciphertext, tag})), zeroKey), "");
}

TEST_F(Decryption, EveryDecodedLengthBelowTwentyNineFails)
{
    const Bytes sealed = SealedBytes(keyBytes, "x");
    ASSERT_EQ(sealed.size(), 29u);
    EXPECT_EQ(DecryptProfileValue(Base64(sealed), key), "x");
    for (std::size_t length = 0; length < 29; ++length) {
        EXPECT_EQ(DecryptProfileValue(Base64(Bytes(sealed.begin(), sealed.begin() + length)), key), "") << length;
    }
}

TEST_F(Decryption, AlteredOrForeignTextsGiveTheEmptyString)
{
    const Bytes sealed = SealedBytes(keyBytes, "PraxDllStatus");
    auto flipped = [&](std::size_t byte) {
        Bytes b = sealed;
        b[byte] ^= 0x10;
        return Base64(b);
    };
    const std::string good = Base64(sealed);
    std::string badCharacter = good;
    badCharacter[5] = '*';
    std::string inner = good;
    inner.insert(8, " ");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"nonce bit", flipped(3)},
        {"tag bit", flipped(12 + 15)},
        {"ciphertext bit", flipped(sealed.size() - 1)},
        {"another key", Encrypt(TestKey(2), "PraxDllStatus")},
        {"character outside the alphabet", badCharacter},
        {"whitespace inside", inner},
        {"length not a multiple of four", good.substr(0, good.size() - 1)},
        {"padding inside", good.substr(0, 2) + "==" + good.substr(4)},
        {"three pad characters", Base64(Bytes(sealed.begin(), sealed.begin() + 28)).substr(0, 36) + "A==="},
        {"empty text", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecryptProfileValue(c.text, key), "") << c.what;
    }
    EXPECT_EQ(DecryptProfileValue(good, key), "PraxDllStatus");
}

TEST_F(Decryption, EmbeddedNulsStayAndTheTextEndsAtItsFirstNul)
{
    const std::string plain("a\0b\0", 4);
    const std::string text = Encrypt(keyBytes, plain);
    EXPECT_EQ(DecryptProfileValue(text, key), plain);
    EXPECT_EQ(DecryptProfileValue(text + std::string("\0garbage", 8), key), plain);
}

TEST_F(Decryption, WithoutAKeyNothingReachesTheProvider)
{
    const ProfileValueKey none;
    EXPECT_EQ(DecryptProfileValue(Encrypt(keyBytes, "value"), none), "");
    EXPECT_TRUE(platform::CryptoCallLog().empty());
}

TEST_F(Decryption, EachProviderFailureGivesTheEmptyStringAndClosesWhatWasOpened)
{
    using platform::CryptoOp;
    const std::string text = Encrypt(keyBytes, "C:\\Profiles\\prax.dll");
    const struct {
        CryptoOp op;
        const char* part;
    } steps[] = {
        {CryptoOp::Base64, "size"},          {CryptoOp::Base64, "decode"},
        {CryptoOp::OpenAlgorithm, ""},       {CryptoOp::SetProperty, "ChainingMode"},
        {CryptoOp::GenerateKey, ""},         {CryptoOp::GetProperty, "AuthTagLength"},
        {CryptoOp::Decrypt, "size"},         {CryptoOp::Decrypt, "decrypt"},
    };
    for (const auto& step : steps) {
        platform::ResetCrypto();
        platform::InjectCryptoFailure(step.op, static_cast<std::uint32_t>(platform::STATUS_NOT_SUPPORTED), step.part);
        EXPECT_EQ(DecryptProfileValue(text, key), "") << static_cast<int>(step.op) << " " << step.part;
        EXPECT_EQ(platform::OpenCryptoHandleCount(), 0) << static_cast<int>(step.op) << " " << step.part;
    }
    platform::ResetCrypto();
    EXPECT_EQ(DecryptProfileValue(text, key), "C:\\Profiles\\prax.dll");
    const std::vector<std::string> calls = {"base64 size 64",  "base64 decode 64",  "open AES",   "set ChainingMode 32",
                                            "key 32",          "get AuthTagLength", "decrypt size 20", "decrypt 20",
                                            "destroy key",     "close AES"};
    EXPECT_EQ(platform::CryptoCallLog(), calls);
}

TEST_F(Decryption, ThreadsDecryptingAtOnceAgree)
{
    const std::string text = Encrypt(keyBytes, "mygamedx1232bit");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                wrong += DecryptProfileValue(text, key) != "mygamedx1232bit";
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace profiletest
