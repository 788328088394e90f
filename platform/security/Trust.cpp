#include "platform/security/Trust.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/windows/WideString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace platform {

namespace {

constexpr std::uint32_t kBothEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr std::uint32_t kSignerInfoVersion = 1;

// Every signer the stand-in knows was issued by one authority, with a serial number of its own file.
constexpr std::string_view kIssuer = "Stand-in Code Signing Authority";

// A store of one file's signature: its certificate, the issuer and serial number the signer names.
struct SignatureStore {
    std::string subject;
    std::string serialNumber;
    CertInfo info{};
};

struct SignatureMessage {
    std::shared_ptr<const SignatureStore> signature;
};

// A certificate keeps its store's data alive, as a context holds a reference on its store.
struct HeldContext {
    CertContext context;
    std::shared_ptr<const SignatureStore> signature;
};

struct TrustState {
    std::mutex mutex;
    std::map<std::u16string, FileTrust> policies;
    std::set<TrustOp> faults;
    std::map<const void*, std::shared_ptr<SignatureStore>> stores;
    std::map<const void*, std::unique_ptr<SignatureMessage>> messages;
    std::map<const void*, std::unique_ptr<HeldContext>> contexts;
    std::map<const void*, std::unique_ptr<char>> verifyStates;
    CallRecorder<TrustOp> recorder;
};

TrustState& State()
{
    static auto* state = new TrustState;
    return *state;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

std::u16string WidePath(const void* path)
{
    return path != nullptr ? std::u16string(static_cast<const char16_t*>(path)) : std::u16string();
}

FileTrust PolicyLocked(TrustState& s, const std::u16string& path)
{
    auto it = s.policies.find(path);
    return it != s.policies.end() ? it->second : FileTrust{};
}

bool Faulted(TrustState& s, TrustOp op) { return s.faults.count(op) != 0; }

CryptBlob BlobOf(const std::string& bytes)
{
    return {static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.data())};
}

bool SameBytes(const CryptBlob& a, const CryptBlob& b)
{
    return a.size == b.size && (a.size == 0 || (a.data != nullptr && b.data != nullptr &&
                                                std::memcmp(a.data, b.data, a.size) == 0));
}

std::uint32_t SignerInfoSize(const SignatureStore& signature)
{
    return static_cast<std::uint32_t>(sizeof(SignerInfo) + kIssuer.size() + signature.serialNumber.size());
}

std::string Result(bool ok) { return ok ? " -> ok" : " -> failed"; }

}  // namespace

std::int32_t __attribute__((stdcall)) WinVerifyTrust(void* window, const ddi::GUID* action, void* data)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto* trust = static_cast<WintrustData*>(data);
    if (trust == nullptr || action == nullptr ||
        std::memcmp(action, &kGenericVerifyV2Action, sizeof(ddi::GUID)) != 0) {
        s.recorder.Record("WinVerifyTrust bad action -> " + Hex(static_cast<std::uint32_t>(TRUST_E_BAD_ARGUMENT)));
        return TRUST_E_BAD_ARGUMENT;
    }
    const WintrustFileInfo* file = trust->unionChoice == WTD_CHOICE_FILE ? trust->fileInfo : nullptr;
    const std::u16string path = file != nullptr ? WidePath(file->filePath) : std::u16string();
    const char* what = trust->stateAction == WTD_STATEACTION_VERIFY  ? "verify"
                       : trust->stateAction == WTD_STATEACTION_CLOSE ? "close"
                       : trust->stateAction == WTD_STATEACTION_IGNORE ? "check"
                                                                      : "action";
    std::string line = std::string("WinVerifyTrust ") + what + " " + Utf16ToUtf8(path) + " data " +
                       std::to_string(trust->structSize) + " file " +
                       (file != nullptr ? std::to_string(file->structSize) : std::string("none")) + " ui " +
                       std::to_string(trust->uiChoice) + " revocation " + std::to_string(trust->revocationChecks) +
                       " choice " + std::to_string(trust->unionChoice);
    std::int32_t result = 0;
    if (trust->stateAction == WTD_STATEACTION_CLOSE) {
        if (s.verifyStates.erase(trust->stateData) != 0) {
            trust->stateData = nullptr;
        }
    } else if (trust->structSize != sizeof(WintrustData) || file == nullptr ||
               file->structSize != sizeof(WintrustFileInfo) || file->filePath == nullptr ||
               (trust->stateAction != WTD_STATEACTION_VERIFY && trust->stateAction != WTD_STATEACTION_IGNORE)) {
        result = TRUST_E_BAD_ARGUMENT;
    } else {
        const FileTrust policy = PolicyLocked(s, path);
        result = policy.trusted ? 0 : policy.signerSubject ? TRUST_E_SUBJECT_NOT_TRUSTED : TRUST_E_NOSIGNATURE;
        if (trust->stateAction == WTD_STATEACTION_VERIFY) {
            // A verification leaves its state behind whatever it found; only the close releases it.
            auto state = std::make_unique<char>();
            trust->stateData = state.get();
            s.verifyStates[state.get()] = std::move(state);
        }
    }
    s.recorder.Record(line + " -> " + Hex(static_cast<std::uint32_t>(result)));
    return result;
}

bool CryptQueryObject(std::uint32_t objectType, const void* object, std::uint32_t expectedContentTypes,
                      std::uint32_t expectedFormatTypes, std::uint32_t flags, std::uint32_t* encodingType,
                      std::uint32_t* contentType, std::uint32_t* formatType, CertStoreHandle* store,
                      CryptMsgHandle* message, const void** context)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const std::u16string path = objectType == CERT_QUERY_OBJECT_FILE ? WidePath(object) : std::u16string();
    const FileTrust policy = PolicyLocked(s, path);
    const bool ok = objectType == CERT_QUERY_OBJECT_FILE && object != nullptr &&
                    (expectedContentTypes & CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED) != 0 &&
                    (expectedFormatTypes & CERT_QUERY_FORMAT_FLAG_BINARY) != 0 && policy.signerSubject &&
                    !Faulted(s, TrustOp::QueryObject);
    s.recorder.Record("CryptQueryObject " + std::to_string(objectType) + " " + Utf16ToUtf8(path) + " content " +
                      Hex(expectedContentTypes) + " format " + std::to_string(expectedFormatTypes) + " flags " +
                      std::to_string(flags) + Result(ok));
    if (!ok) {
        return false;
    }
    auto signature = std::make_shared<SignatureStore>();
    signature->subject = *policy.signerSubject;
    signature->serialNumber = "serial:" + Utf16ToUtf8(path);
    signature->info = {BlobOf(signature->serialNumber), {static_cast<std::uint32_t>(kIssuer.size()),
                                                         reinterpret_cast<const std::uint8_t*>(kIssuer.data())},
                       BlobOf(signature->subject)};
    if (encodingType != nullptr) {
        *encodingType = kBothEncodings;
    }
    if (contentType != nullptr) {
        *contentType = CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED;
    }
    if (formatType != nullptr) {
        *formatType = CERT_QUERY_FORMAT_BINARY;
    }
    if (message != nullptr) {
        auto m = std::make_unique<SignatureMessage>();
        m->signature = signature;
        *message = m.get();
        s.messages[m.get()] = std::move(m);
    }
    if (store != nullptr) {
        *store = signature.get();
        s.stores[signature.get()] = std::move(signature);
    }
    if (context != nullptr) {
        *context = nullptr;
    }
    return true;
}

bool CryptMsgGetParam(CryptMsgHandle message, std::uint32_t parameter, std::uint32_t index, void* data,
                      std::uint32_t* size)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.messages.find(message);
    std::string line = "CryptMsgGetParam " + std::to_string(parameter) + " index " + std::to_string(index);
    if (it == s.messages.end() || parameter != CMSG_SIGNER_INFO_PARAM || index != 0 || size == nullptr) {
        s.recorder.Record(line + " -> failed");
        return false;
    }
    const SignatureStore& signature = *it->second->signature;
    const std::uint32_t needed = SignerInfoSize(signature);
    if (data == nullptr) {
        const bool ok = !Faulted(s, TrustOp::SignerInfoSize);
        *size = ok && !Faulted(s, TrustOp::SignerInfoEmpty) ? needed : 0;
        s.recorder.Record(line + " size" + (ok ? " -> " + std::to_string(*size) : std::string(" -> failed")));
        return ok;
    }
    const bool ok = *size >= needed && !Faulted(s, TrustOp::SignerInfo);
    s.recorder.Record(line + " data " + std::to_string(*size) + Result(ok));
    if (!ok) {
        return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::uint8_t* issuer = bytes + sizeof(SignerInfo);
    std::uint8_t* serial = issuer + kIssuer.size();
    std::memcpy(issuer, kIssuer.data(), kIssuer.size());
    std::memcpy(serial, signature.serialNumber.data(), signature.serialNumber.size());
    const SignerInfo info{kSignerInfoVersion, {static_cast<std::uint32_t>(kIssuer.size()), issuer},
                          {static_cast<std::uint32_t>(signature.serialNumber.size()), serial}};
    std::memcpy(bytes, &info, sizeof(info));
    *size = needed;
    return true;
}

const CertContext* CertFindCertificateInStore(CertStoreHandle store, std::uint32_t encodingType,
                                              std::uint32_t findFlags, std::uint32_t findType, const void* findPara,
                                              const CertContext* previous)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.stores.find(store);
    const auto* wanted = static_cast<const CertInfo*>(findPara);
    const bool ok = it != s.stores.end() && encodingType == kBothEncodings && findType == CERT_FIND_SUBJECT_CERT &&
                    wanted != nullptr && previous == nullptr && SameBytes(wanted->issuer, it->second->info.issuer) &&
                    SameBytes(wanted->serialNumber, it->second->info.serialNumber) &&
                    !Faulted(s, TrustOp::FindCertificate);
    s.recorder.Record("CertFindCertificateInStore encoding " + Hex(encodingType) + " flags " +
                      std::to_string(findFlags) + " type " + Hex(findType) + (ok ? " -> found" : " -> none"));
    if (!ok) {
        return nullptr;
    }
    auto held = std::make_unique<HeldContext>(HeldContext{{X509_ASN_ENCODING, &it->second->info, store}, it->second});
    const CertContext* out = &held->context;
    s.contexts[out] = std::move(held);
    return out;
}

std::uint32_t CertNameToStrA(std::uint32_t encodingType, const CryptBlob* name, std::uint32_t stringType, char* out,
                             std::uint32_t size)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::string text;
    if (encodingType == X509_ASN_ENCODING && stringType == CERT_SIMPLE_NAME_STR && name != nullptr &&
        name->data != nullptr) {
        text.assign(reinterpret_cast<const char*>(name->data), name->size);
    }
    std::uint32_t result = static_cast<std::uint32_t>(text.size()) + 1;
    if (out != nullptr && size != 0) {
        const std::uint32_t n = std::min<std::uint32_t>(size - 1, static_cast<std::uint32_t>(text.size()));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        result = n + 1;
    }
    s.recorder.Record("CertNameToStrA " + std::to_string(encodingType) + " " + std::to_string(stringType) + " size " +
                      std::to_string(out != nullptr ? size : 0) + " -> " + std::to_string(result));
    return result;
}

bool CertFreeCertificateContext(const CertContext* context)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.recorder.Record("CertFreeCertificateContext");
    return context == nullptr || s.contexts.erase(context) != 0;
}

bool CertCloseStore(CertStoreHandle store, std::uint32_t flags)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.recorder.Record("CertCloseStore " + std::to_string(flags));
    return store == nullptr || s.stores.erase(store) != 0;
}

bool CryptMsgClose(CryptMsgHandle message)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.recorder.Record("CryptMsgClose");
    return message == nullptr || s.messages.erase(message) != 0;
}

void SetFileTrust(std::u16string_view widePath, FileTrust trust)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.policies[std::u16string(widePath)] = std::move(trust);
}

void InjectTrustFailure(TrustOp op)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.faults.insert(op);
}

std::vector<std::string> TrustCallLog() { return State().recorder.Log(); }

void ClearTrustCallLog() { State().recorder.ClearLog(); }

int LiveTrustHandleCount()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.verifyStates.size() + s.stores.size() + s.messages.size() + s.contexts.size());
}

void ResetTrust()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.policies.clear();
    s.faults.clear();
    s.stores.clear();
    s.messages.clear();
    s.contexts.clear();
    s.verifyStates.clear();
    s.recorder.Reset();
}

}  // namespace platform
