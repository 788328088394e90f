// Encrypted profile values: the Base64 text, the nonce, tag and ciphertext it decodes to, and the
// decrypted texts the driver looks its settings up by, in the registry below the DPRAX roots. Byte
// flips on Base64 reach the decoder only, and none on a ciphertext passes its tag, so the input may
// also be encoded or encrypted by the target before the driver reads it.
//
// Input: a mode byte, then by mode (mode % 4):
//   0  the text as stored;
//   1  bytes that are Base64-encoded first (a nonce, a tag and a ciphertext, or too few);
//   2  a plaintext encrypted under the deployment key first (it must decrypt to itself);
//   3  a DPRAX tree: a byte of flags (bit 0 the discrete root), the application subkey's name, then
//      values, each a byte of flags (bit 0 the name, bit 1 the data sent as they stand, else encrypted),
//      a name and a data text (four values at most); every text is a length byte and its bytes. The
//      driver then reads the profile DLL's two settings of the application.
#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "platform/registry/Registry.h"
#include "platform/security/Cryptography.h"
#include "profiles/DynamicProfiles.h"
#include "profiles/ProfileValueDecryption.h"
#include "profiles/ProfileValueKey.h"

#include <array>
#include <cstdlib>
#include <string>

namespace {

using namespace platform;
using fuzz::Bytes;

constexpr const char* kApplication = "fuzz_profile_value";
// Values of the tree: each name is decrypted at every look-up, and a few reach every check.
constexpr std::uint32_t kMaxValues = 4;
constexpr const char* kRoots[] = {"SOFTWARE\\ORVEX\\ZTFX\\DPRAX", "SOFTWARE\\ORVEX\\DZFX\\DPRAX"};

const std::array<std::uint8_t, 32>& DeploymentKey()
{
    static const std::array<std::uint8_t, 32> key = [] {
        std::array<std::uint8_t, 32> k{};
        for (std::size_t i = 0; i < k.size(); ++i) {
            k[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        return k;
    }();
    return key;
}

void SetDeploymentKey()
{
    RegistryKey key = 0;
    CreateRegistryKey(HKEY_LOCAL_MACHINE, VANTO::ProfileValueKey::kSettingKey, KEY_ALL_ACCESS, key);
    SetRegistryValue(key, VANTO::ProfileValueKey::kSettingValue, REG_BINARY, DeploymentKey().data(), 32);
    CloseRegistryKey(key);
}

std::string Encrypted(std::string_view plaintext, std::uint32_t nonceSeed)
{
    std::array<std::uint8_t, 12> nonce{};
    std::memcpy(nonce.data(), &nonceSeed, sizeof nonceSeed);
    const SealedText sealed = EncryptAes256Gcm(DeploymentKey(), nonce, plaintext);
    Bytes bytes(nonce.begin(), nonce.end());
    bytes.insert(bytes.end(), sealed.tag.begin(), sealed.tag.end());
    bytes.insert(bytes.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    return EncodeBase64(bytes);
}

std::string Text(fuzz::FuzzInput& input)
{
    const Bytes bytes = input.Bytes(input.Byte());
    return std::string(bytes.begin(), bytes.end());
}

void ReadTheTree(fuzz::FuzzInput& input)
{
    ResetRegistry();
    SetDeploymentKey();
    const std::uint8_t flags = input.Byte();
    const bool discrete = flags & 1;
    std::string subkey = Text(input);
    subkey = subkey.empty() ? Encrypted(VANTO::MakeQualifiedAppName(kApplication), 1) : Encrypted(subkey, 2);
    RegistryKey app = 0;
    if (CreateRegistryKey(HKEY_CURRENT_USER, std::string(kRoots[discrete]) + "\\" + subkey, KEY_ALL_ACCESS, app) !=
        ERROR_SUCCESS) {
        return;
    }
    for (std::uint32_t n = 0; input.Remaining() > 0 && n < kMaxValues; ++n) {
        const std::uint8_t valueFlags = input.Byte();
        std::string name = Text(input);
        std::string data = Text(input);
        if (!(valueFlags & 1)) {
            name = Encrypted(name, 3 + 2 * n);
        }
        if (!(valueFlags & 2)) {
            data = Encrypted(data, 4 + 2 * n);
        }
        SetRegistryValue(app, name, REG_SZ, data.c_str(), static_cast<std::uint32_t>(data.size() + 1));
    }
    CloseRegistryKey(app);
    for (const char* setting : {"PraxDllStatus", "PraxDllFullPath"}) {
        VANTO::ReadDynamicProfiles(discrete, kApplication, setting);
    }
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    static const bool keySet = (SetDeploymentKey(), true);
    (void)keySet;
    fuzz::FuzzInput input(data, size);
    const std::uint8_t mode = input.Byte();
    const Bytes rest(input.Here(), input.Here() + input.Remaining());
    const std::string text(rest.begin(), rest.end());
    switch (mode % 4) {
    case 0:
        VANTO::DecryptProfileValue(text, VANTO::ProfileValueKey::ReadSetting());
        break;
    case 1:
        VANTO::DecryptProfileValue(EncodeBase64(rest), VANTO::ProfileValueKey::ReadSetting());
        break;
    case 2:
        // A plaintext read back is the plaintext, NULs and all; an empty one reads as a failure.
        if (!text.empty() && VANTO::DecryptProfileValue(Encrypted(text, mode), VANTO::ProfileValueKey::ReadSetting()) !=
                                 text) {
            std::abort();
        }
        break;
    default:
        ReadTheTree(input);
        SetDeploymentKey();
        break;
    }
    return 0;
}

// Texts made as the maker's software stores them: the profile DLL's settings of the application, and
// the tree the driver reads them from.
std::vector<fuzz::Seed> FuzzSeeds()
{
    auto bytes = [](std::uint8_t mode, const std::string& rest) {
        Bytes b{mode};
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    auto text = [](Bytes& b, const std::string& t) {
        b.push_back(static_cast<std::uint8_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    };
    Bytes tree{3, 0, 0};  // the integrated root, the application's own subkey
    for (auto [name, value] : {std::pair{"PraxDllStatus", "1"}, std::pair{"PraxDllFullPath", "C:\\Orvex\\ztprax32.dll"}}) {
        tree.push_back(0);
        text(tree, name);
        text(tree, value);
    }
    return {
        {"stored-status", bytes(0, Encrypted("PraxDllStatus", 7))},
        {"stored-path", bytes(0, Encrypted("C:\\Orvex\\ztprax32.dll", 8))},
        {"layout", bytes(1, std::string(28, '\x5A') + "payload")},
        {"plaintext", bytes(2, std::string("PraxDllStatus\0tail", 18))},
        {"tree", tree},
    };
}
