// Signature trust: WinVerifyTrust, which the system library "wintrust.dll" serves, and the queries of a
// file's embedded signer and its certificate (CryptQueryObject, CryptMsgGetParam,
// CertFindCertificateInStore, CertNameToStrA and their releases). No signature is read: every answer
// comes from one policy that tests set per file, by the wide path the caller passes (compared as it
// stands, unit for unit): whether the file's signature is trusted, and the subject of its signer if it
// has one. By default a file is neither. Every call is logged with its arguments, single steps can be
// made to fail, and the handles the calls hand out are counted until released.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- WinVerifyTrust ----
constexpr std::uint32_t WTD_UI_NONE = 2;
constexpr std::uint32_t WTD_REVOKE_NONE = 0;
constexpr std::uint32_t WTD_CHOICE_FILE = 1;
constexpr std::uint32_t WTD_STATEACTION_IGNORE = 0;
constexpr std::uint32_t WTD_STATEACTION_VERIFY = 1;
constexpr std::uint32_t WTD_STATEACTION_CLOSE = 2;
constexpr std::int32_t TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<std::int32_t>(0x800B0004u);
constexpr std::int32_t TRUST_E_NOSIGNATURE = static_cast<std::int32_t>(0x800B0100u);
constexpr std::int32_t TRUST_E_BAD_ARGUMENT = static_cast<std::int32_t>(0x80070057u);

// The generic Authenticode verification action.
inline constexpr ddi::GUID kGenericVerifyV2Action = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

struct WintrustFileInfo {
    std::uint32_t structSize;
    const char16_t* filePath;
    void* file;
    const ddi::GUID* knownSubject;
};
static_assert(sizeof(WintrustFileInfo) == 16);

struct WintrustData {
    std::uint32_t structSize;
    void* policyCallbackData;
    void* sipClientData;
    std::uint32_t uiChoice;
    std::uint32_t revocationChecks;
    std::uint32_t unionChoice;
    WintrustFileInfo* fileInfo;
    std::uint32_t stateAction;
    void* stateData;
    char16_t* urlReference;
    std::uint32_t providerFlags;
    std::uint32_t uiContext;
    void* signatureSettings;
};
static_assert(sizeof(WintrustData) == 52 && offsetof(WintrustData, stateAction) == 28 &&
              offsetof(WintrustData, signatureSettings) == 48);

// The verify action answers 0 for a trusted file, TRUST_E_SUBJECT_NOT_TRUSTED for an untrusted signed
// one, TRUST_E_NOSIGNATURE for one without signer; it leaves a state in the data (also when it fails)
// that the close action releases. A wrong action, sizes other than 52 and 16, or a choice other than
// the file give TRUST_E_BAD_ARGUMENT.
using WinVerifyTrustFn = std::int32_t(__attribute__((stdcall)) *)(void* window, const ddi::GUID* action, void* data);
std::int32_t __attribute__((stdcall)) WinVerifyTrust(void* window, const ddi::GUID* action, void* data);

// ---- The embedded signer ----
using CertStoreHandle = void*;
using CryptMsgHandle = void*;

constexpr std::uint32_t CERT_QUERY_OBJECT_FILE = 1;
constexpr std::uint32_t CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED = 0x400;
constexpr std::uint32_t CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED = 10;
constexpr std::uint32_t CERT_QUERY_FORMAT_FLAG_BINARY = 2;
constexpr std::uint32_t CERT_QUERY_FORMAT_BINARY = 1;
constexpr std::uint32_t CMSG_SIGNER_INFO_PARAM = 6;
constexpr std::uint32_t X509_ASN_ENCODING = 1;
constexpr std::uint32_t PKCS_7_ASN_ENCODING = 0x10000;
constexpr std::uint32_t CERT_FIND_SUBJECT_CERT = 0xB0000;
constexpr std::uint32_t CERT_SIMPLE_NAME_STR = 1;

struct CryptBlob {
    std::uint32_t size;
    const std::uint8_t* data;
};
static_assert(sizeof(CryptBlob) == 8);

// The signer's information as CMSG_SIGNER_INFO_PARAM gives it; the bytes of its blobs follow it in the
// same buffer.
struct SignerInfo {
    std::uint32_t version;
    CryptBlob issuer;
    CryptBlob serialNumber;
};

// What CERT_FIND_SUBJECT_CERT compares (issuer and serial number) and the certificate's subject, whose
// bytes here are its simple-name text.
struct CertInfo {
    CryptBlob serialNumber;
    CryptBlob issuer;
    CryptBlob subject;
};

struct CertContext {
    std::uint32_t encodingType;
    const CertInfo* certInfo;
    CertStoreHandle store;
};

// Succeeds for a file whose policy names a signer, with the embedded-signature content and the binary
// format among the expected ones; store and message are handed out where their outputs are given.
bool CryptQueryObject(std::uint32_t objectType, const void* object, std::uint32_t expectedContentTypes,
                      std::uint32_t expectedFormatTypes, std::uint32_t flags, std::uint32_t* encodingType,
                      std::uint32_t* contentType, std::uint32_t* formatType, CertStoreHandle* store,
                      CryptMsgHandle* message, const void** context);
// CMSG_SIGNER_INFO_PARAM of signer 0: data null asks for the size; a short buffer fails.
bool CryptMsgGetParam(CryptMsgHandle message, std::uint32_t parameter, std::uint32_t index, void* data,
                      std::uint32_t* size);
// CERT_FIND_SUBJECT_CERT with both encodings: the store's certificate when issuer and serial number equal
// those of findPara (a CertInfo), else null.
const CertContext* CertFindCertificateInStore(CertStoreHandle store, std::uint32_t encodingType,
                                              std::uint32_t findFlags, std::uint32_t findType, const void* findPara,
                                              const CertContext* previous);
// The name's text with its terminator: out null (or size 0) asks for the length, which counts the
// terminator; otherwise at most size - 1 characters and the terminator, and the count written. An
// encoding or string type other than X509 and simple name gives an empty text (1).
std::uint32_t CertNameToStrA(std::uint32_t encodingType, const CryptBlob* name, std::uint32_t stringType, char* out,
                             std::uint32_t size);
bool CertFreeCertificateContext(const CertContext* context);
bool CertCloseStore(CertStoreHandle store, std::uint32_t flags);
bool CryptMsgClose(CryptMsgHandle message);

// ---- Test hooks ----
struct FileTrust {
    bool trusted = false;
    std::optional<std::string> signerSubject;   // none: no embedded signer
};
void SetFileTrust(std::u16string_view widePath, FileTrust trust);

enum class TrustOp {
    QueryObject,       // CryptQueryObject finds no signature
    SignerInfoSize,    // the size query fails
    SignerInfoEmpty,   // the size query answers 0
    SignerInfo,        // the data query fails
    FindCertificate,   // no certificate is found
};
// Later calls of that step fail.
void InjectTrustFailure(TrustOp op);

// "WinVerifyTrust verify C:\x.dll data 52 file 16 ui 2 revocation 0 choice 1 -> 0x0",
// "CryptQueryObject 1 C:\x.dll content 0x400 format 2 flags 0 -> ok", "CryptMsgGetParam 6 index 0 size -> 36",
// "CryptMsgGetParam 6 index 0 data 36 -> ok", "CertFindCertificateInStore encoding 0x10001 flags 0 type 0xB0000
// -> found", "CertNameToStrA 1 1 size 0 -> 22", "CertFreeCertificateContext", "CertCloseStore 0", "CryptMsgClose".
// Paths are shown in UTF-8.
std::vector<std::string> TrustCallLog();
void ClearTrustCallLog();
// WinVerifyTrust states, stores, messages and certificate contexts not released yet.
int LiveTrustHandleCount();
// No policies, faults, log or live handles.
void ResetTrust();

}  // namespace platform
