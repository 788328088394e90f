// The trust stand-ins' own rules: what WinVerifyTrust accepts and leaves behind, and how the signer's
// certificate is found and its name given.
#include "platform/security/Trust.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

constexpr char16_t kPath[] = u"C:\\Signed\\file.dll";

struct Verification {
    Verification()
    {
        data.structSize = sizeof(WintrustData);
        data.uiChoice = WTD_UI_NONE;
        data.unionChoice = WTD_CHOICE_FILE;
        data.fileInfo = &file;
        data.stateAction = WTD_STATEACTION_VERIFY;
    }
    std::int32_t Run(std::uint32_t stateAction)
    {
        data.stateAction = stateAction;
        return WinVerifyTrust(nullptr, &action, &data);
    }

    WintrustFileInfo file{sizeof(WintrustFileInfo), kPath, nullptr, nullptr};
    WintrustData data{};
    ddi::GUID action = kGenericVerifyV2Action;
};

class TrustStandIn : public testing::Test {
protected:
    void SetUp() override { ResetTrust(); }
    void TearDown() override { EXPECT_EQ(LiveTrustHandleCount(), 0); }
};

TEST_F(TrustStandIn, AVerificationLeavesAStateUntilItsCloseWhateverItFound)
{
    for (const auto& [trust, result] : {std::pair{FileTrust{true, "Signer"}, 0},
                                        std::pair{FileTrust{false, "Signer"}, TRUST_E_SUBJECT_NOT_TRUSTED},
                                        std::pair{FileTrust{}, TRUST_E_NOSIGNATURE}}) {
        SetFileTrust(kPath, trust);
        Verification v;
        EXPECT_EQ(v.Run(WTD_STATEACTION_VERIFY), result);
        EXPECT_NE(v.data.stateData, nullptr);
        EXPECT_EQ(LiveTrustHandleCount(), 1);
        EXPECT_EQ(v.Run(WTD_STATEACTION_CLOSE), 0);
        EXPECT_EQ(v.data.stateData, nullptr);
    }
}

TEST_F(TrustStandIn, WrongActionsSizesOrChoicesAreBadArguments)
{
    SetFileTrust(kPath, {true, "Signer"});
    Verification wrongAction;
    wrongAction.action.Data1 ^= 1;
    Verification shortData;
    shortData.data.structSize = 48;
    Verification shortFile;
    shortFile.file.structSize = 12;
    Verification catalog;
    catalog.data.unionChoice = 2;
    for (Verification* v : {&wrongAction, &shortData, &shortFile, &catalog}) {
        EXPECT_EQ(v->Run(WTD_STATEACTION_VERIFY), TRUST_E_BAD_ARGUMENT);
        EXPECT_EQ(v->data.stateData, nullptr);
    }
    // Paths compare unit for unit.
    SetFileTrust(kPath, {});
    SetFileTrust(u"c:\\signed\\file.dll", {true, "Signer"});
    Verification other;
    EXPECT_EQ(other.Run(WTD_STATEACTION_VERIFY), TRUST_E_NOSIGNATURE);
    other.Run(WTD_STATEACTION_CLOSE);
}

TEST_F(TrustStandIn, TheCertificateIsFoundByTheSignersIssuerAndSerialAndNamedBySubject)
{
    SetFileTrust(kPath, {false, "Signer Name, US"});
    CertStoreHandle store = nullptr;
    CryptMsgHandle message = nullptr;
    ASSERT_TRUE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, kPath, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                 CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message,
                                 nullptr));
    std::uint32_t size = 0;
    ASSERT_TRUE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size));
    std::vector<std::uint32_t> buffer(size / 4 + 1);
    std::uint32_t shortSize = size - 1;
    EXPECT_FALSE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &shortSize));
    ASSERT_TRUE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size));
    const auto* signer = reinterpret_cast<const SignerInfo*>(buffer.data());

    CertInfo wanted{signer->serialNumber, signer->issuer, {}};
    std::string otherSerial(reinterpret_cast<const char*>(signer->serialNumber.data), signer->serialNumber.size);
    otherSerial[0] ^= 1;
    CertInfo wrong{{static_cast<std::uint32_t>(otherSerial.size()), reinterpret_cast<const std::uint8_t*>(otherSerial.data())},
                   signer->issuer, {}};
    constexpr std::uint32_t kEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    EXPECT_EQ(CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_SUBJECT_CERT, &wrong, nullptr), nullptr);
    EXPECT_EQ(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr),
              nullptr);
    const CertContext* certificate =
        CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    ASSERT_NE(certificate, nullptr);
    // The certificate outlives its store, as a context holds its store.
    EXPECT_TRUE(CertCloseStore(store, 0));
    EXPECT_TRUE(CryptMsgClose(message));

    const CryptBlob* subject = &certificate->certInfo->subject;
    EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, subject, CERT_SIMPLE_NAME_STR, nullptr, 0), 16u);
    char name[16];
    EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, subject, CERT_SIMPLE_NAME_STR, name, sizeof(name)), 16u);
    EXPECT_STREQ(name, "Signer Name, US");
    char cut[7];
    EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, subject, CERT_SIMPLE_NAME_STR, cut, sizeof(cut)), 7u);
    EXPECT_STREQ(cut, "Signer");
    EXPECT_EQ(CertNameToStrA(X509_ASN_ENCODING, subject, 2, name, sizeof(name)), 1u);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(LiveTrustHandleCount(), 1);
    EXPECT_TRUE(CertFreeCertificateContext(certificate));

    SetFileTrust(kPath, {true, std::nullopt});
    EXPECT_FALSE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, kPath, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                  CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message,
                                  nullptr))
        << "a file signed only through a catalogue has no embedded signer";
}

}  // namespace
}  // namespace platform
