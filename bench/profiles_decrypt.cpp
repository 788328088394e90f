// Profile value decryption runs once per registry name the reader enumerates: DecryptProfileValue of
// a 64-byte value against bare EVP decryption of the same bytes, and ReadDynamicProfiles over 1, 100
// and 1,000 subkeys (none of them the application's, so every name is decrypted) against that many
// DecryptProfileValue calls alone.
#include "platform/registry/Registry.h"
#include "platform/security/Cryptography.h"
#include "profiles/DynamicProfiles.h"
#include "profiles/ProfileValueDecryption.h"

#include "BenchRoot.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 32> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

struct Sealed {
    std::array<std::uint8_t, 12> nonce{};
    platform::SealedText sealed;
    std::string text;   // Base64 of nonce, tag, ciphertext
};

Sealed Seal(std::string_view plaintext, std::uint32_t n)
{
    Sealed s;
    std::memcpy(s.nonce.data(), &n, sizeof n);
    s.sealed = platform::EncryptAes256Gcm(kKey, s.nonce, plaintext);
    std::vector<std::uint8_t> bytes(s.nonce.begin(), s.nonce.end());
    bytes.insert(bytes.end(), s.sealed.tag.begin(), s.sealed.tag.end());
    bytes.insert(bytes.end(), s.sealed.ciphertext.begin(), s.sealed.ciphertext.end());
    s.text = platform::EncodeBase64(bytes);
    return s;
}

// The registry and cryptography stand-ins log every call for the tests to read. Long runs empty the
// logs now and then, outside the timing: kept, they would hold every call the run made, which a 32-bit
// process cannot hold for long (a few repetitions exhaust its address space).
class StandInLogs {
public:
    // After `decryptions` more decryptions.
    void Forget(benchmark::State& state, std::uint64_t decryptions)
    {
        pending_ += decryptions;
        if (pending_ >= kDecryptionsKept) {
            state.PauseTiming();
            platform::ClearCryptoCallLog();
            platform::ClearRegistryCallLog();
            pending_ = 0;
            state.ResumeTiming();
        }
    }

private:
    static constexpr std::uint64_t kDecryptionsKept = 4096;
    std::uint64_t pending_ = 0;
};

void BM_DecryptProfileValue64(benchmark::State& state)
{
    const VANTO::ProfileValueKey key{kKey};
    const Sealed s = Seal(std::string(64, 'v'), 1);
    StandInLogs logs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VANTO::DecryptProfileValue(s.text, key));
        logs.Forget(state, 1);
    }
}
BENCHMARK(BM_DecryptProfileValue64);

// The baseline: the same ciphertext through EVP alone, no Base64 and no provider handles.
void BM_BareEvpDecrypt64(benchmark::State& state)
{
    const Sealed s = Seal(std::string(64, 'v'), 1);
    std::vector<std::uint8_t> out(64 + 16);
    for (auto _ : state) {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        int n = 0;
        int last = 0;
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kKey.data(), s.nonce.data());
        EVP_DecryptUpdate(ctx.get(), out.data(), &n, s.sealed.ciphertext.data(), static_cast<int>(s.sealed.ciphertext.size()));
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(s.sealed.tag.data()));
        benchmark::DoNotOptimize(EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &last));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareEvpDecrypt64);

// N subkeys below the root, each an encrypted name of another application; the texts are returned.
std::vector<std::string> FillRoot(std::uint32_t count)
{
    using namespace platform;
    ResetRegistry();
    RegistryKey key = 0;
    CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTO", KEY_ALL_ACCESS, key);
    SetRegistryValue(key, "ProfileValueKey", REG_BINARY, kKey.data(), kKey.size());
    CloseRegistryKey(key);
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < count; ++i) {
        texts.push_back(Seal("otherapp" + std::to_string(i) + "dx1232bit", i + 1).text);
        CreateRegistryKey(HKEY_CURRENT_USER, "SOFTWARE\\ORVEX\\ZTFX\\DPRAX\\" + texts.back(), KEY_ALL_ACCESS, key);
        CloseRegistryKey(key);
    }
    return texts;
}

void BM_ReadDynamicProfiles(benchmark::State& state)
{
    FillRoot(static_cast<std::uint32_t>(state.range(0)));
    StandInLogs logs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VANTO::ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"));
        logs.Forget(state, static_cast<std::uint64_t>(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDynamicProfiles)->Arg(1)->Arg(100)->Arg(1000);

// The baseline: the decryptions alone, with the key already in hand.
void BM_DecryptNamesAlone(benchmark::State& state)
{
    const auto texts = FillRoot(static_cast<std::uint32_t>(state.range(0)));
    const VANTO::ProfileValueKey key{kKey};
    StandInLogs logs;
    for (auto _ : state) {
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(VANTO::DecryptProfileValue(text, key));
        }
        logs.Forget(state, texts.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecryptNamesAlone)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
