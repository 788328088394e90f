#include "profiles/ProfileDllTrust.h"

#include "platform/kernel/Module.h"
#include "platform/registry/Registry.h"
#include "platform/security/Trust.h"
#include "profiles/RegistryKeyGuard.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace VANTO {

namespace {

constexpr const char* kWintrustConfigKey = "Software\\Microsoft\\Cryptography\\Wintrust\\Config";
constexpr const char* kPaddingCheckValue = "EnableCertPaddingCheck";
// KEY_READ in the registry's 64-bit view, which a 32-bit process must ask for.
constexpr std::uint32_t kReadAccess64 = platform::KEY_READ | platform::KEY_WOW64_64KEY;
constexpr std::string_view kNamePartSeparator = ", ";

// The library and its state, released on every path.
class WintrustLibrary {
public:
    WintrustLibrary() : module_(platform::LoadModule("wintrust.dll", platform::LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    ~WintrustLibrary()
    {
        if (module_ != nullptr) {
            platform::FreeModule(module_);
        }
    }
    WintrustLibrary(const WintrustLibrary&) = delete;
    WintrustLibrary& operator=(const WintrustLibrary&) = delete;

    platform::WinVerifyTrustFn Entry() const
    {
        return module_ != nullptr
                   ? reinterpret_cast<platform::WinVerifyTrustFn>(platform::GetProcAddress(module_, "WinVerifyTrust"))
                   : nullptr;
    }

private:
    platform::ModuleHandle module_;
};

// What CryptQueryObject and the certificate search hand out, released in this order on every path.
struct SignerHandles {
    SignerHandles() = default;
    ~SignerHandles()
    {
        if (certificate != nullptr) {
            platform::CertFreeCertificateContext(certificate);
        }
        if (store != nullptr) {
            platform::CertCloseStore(store, 0);
        }
        if (message != nullptr) {
            platform::CryptMsgClose(message);
        }
    }
    SignerHandles(const SignerHandles&) = delete;
    SignerHandles& operator=(const SignerHandles&) = delete;

    const platform::CertContext* certificate = nullptr;
    platform::CertStoreHandle store = nullptr;
    platform::CryptMsgHandle message = nullptr;
};

}  // namespace

std::u16string WidenBytes(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        wide.push_back(static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(c))));
    }
    return wide;
}

bool SubjectNameMatches(std::string_view name, std::string_view subject)
{
    if (subject.empty() || name.substr(0, subject.size()) != subject) {
        return false;
    }
    // A bare prefix would let through every signer whose name merely starts with the maker's.
    const std::string_view rest = name.substr(subject.size());
    return rest.empty() || rest.substr(0, kNamePartSeparator.size()) == kNamePartSeparator;
}

bool IsCertPaddingCheckDisabled()
{
    RegistryKeyGuard key;
    if (!key.Open(platform::HKEY_LOCAL_MACHINE, kWintrustConfigKey, kReadAccess64)) {
        return false;
    }
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (platform::QueryRegistryValue(key.Get(), kPaddingCheckValue, &type, nullptr, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_SZ || size == 0) {
        return false;
    }
    std::vector<char> data(size);
    if (platform::QueryRegistryValue(key.Get(), kPaddingCheckValue, &type, data.data(), &size) !=
        platform::ERROR_SUCCESS) {
        return false;
    }
    data.resize(std::min<std::size_t>(size, data.size()));
    if (!data.empty() && data.back() == '\0') {
        data.pop_back();
    }
    return data.size() == 1 && data[0] == '0';
}

bool VerifyFileTrust(std::string path)
{
    const WintrustLibrary library;
    const platform::WinVerifyTrustFn verify = library.Entry();
    if (verify == nullptr) {
        return false;
    }
    const std::u16string widePath = WidenBytes(path);
    platform::WintrustFileInfo file{sizeof(platform::WintrustFileInfo), widePath.c_str(), nullptr, nullptr};
    platform::WintrustData data{};
    data.structSize = sizeof(platform::WintrustData);
    data.uiChoice = platform::WTD_UI_NONE;
    data.revocationChecks = platform::WTD_REVOKE_NONE;
    data.unionChoice = platform::WTD_CHOICE_FILE;
    data.fileInfo = &file;
    data.stateAction = platform::WTD_STATEACTION_VERIFY;
    platform::ddi::GUID action = platform::kGenericVerifyV2Action;
    const bool trusted = verify(nullptr, &action, &data) == 0;
    // The close releases what the verification left in the data, whatever it found.
    data.stateAction = platform::WTD_STATEACTION_CLOSE;
    verify(nullptr, &action, &data);
    return trusted;
}

bool CheckFileSignerSubject(std::string path, std::string subject)
{
    const std::u16string widePath = WidenBytes(path);
    SignerHandles handles;
    std::uint32_t encoding = 0;
    std::uint32_t content = 0;
    std::uint32_t format = 0;
    if (!platform::CryptQueryObject(platform::CERT_QUERY_OBJECT_FILE, widePath.c_str(),
                                    platform::CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                    platform::CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format,
                                    &handles.store, &handles.message, nullptr)) {
        return false;
    }
    std::uint32_t size = 0;
    if (!platform::CryptMsgGetParam(handles.message, platform::CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) ||
        size == 0) {
        return false;
    }
    // Words, so the signer record at the buffer's start is aligned.
    std::vector<std::uint32_t> signerBuffer((std::max<std::size_t>(size, sizeof(platform::SignerInfo)) + 3) / 4, 0);
    if (!platform::CryptMsgGetParam(handles.message, platform::CMSG_SIGNER_INFO_PARAM, 0, signerBuffer.data(),
                                    &size)) {
        return false;
    }
    const auto* signer = reinterpret_cast<const platform::SignerInfo*>(signerBuffer.data());
    platform::CertInfo wanted{};
    wanted.issuer = signer->issuer;
    wanted.serialNumber = signer->serialNumber;
    handles.certificate = platform::CertFindCertificateInStore(
        handles.store, platform::X509_ASN_ENCODING | platform::PKCS_7_ASN_ENCODING, 0,
        platform::CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    if (handles.certificate == nullptr) {
        return false;
    }
    const platform::CryptBlob* subjectName = &handles.certificate->certInfo->subject;
    const std::uint32_t length = platform::CertNameToStrA(platform::X509_ASN_ENCODING, subjectName,
                                                          platform::CERT_SIMPLE_NAME_STR, nullptr, 0);
    if (length == 0) {
        return false;
    }
    std::vector<char> name(length, '\0');
    platform::CertNameToStrA(platform::X509_ASN_ENCODING, subjectName, platform::CERT_SIMPLE_NAME_STR, name.data(),
                             length);
    return SubjectNameMatches(std::string_view(name.data()), subject);
}

}  // namespace VANTO
