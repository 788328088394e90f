// The three checks before a profile DLL loads, against the registry and the trust stand-ins.
#include "ProfileTexts.h"

#include "platform/kernel/Module.h"
#include "platform/security/Trust.h"
#include "profiles/ProfileDllTrust.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace profiletest {
namespace {

using namespace platform;
using VANTO::CheckFileSignerSubject;
using VANTO::IsCertPaddingCheckDisabled;
using VANTO::VerifyFileTrust;

constexpr const char* kPath = "C:\\Orvex\\ztprax32.dll";
constexpr const char* kConfigKey = "Software\\Microsoft\\Cryptography\\Wintrust\\Config";

class ProfileDllTrust : public testing::Test {
protected:
    void SetUp() override
    {
        ResetRegistry();
        ResetTrust();
        ClearModuleCallLog();
    }
    void TearDown() override
    {
        EXPECT_EQ(LiveTrustHandleCount(), 0) << "a trust handle left open";
        EXPECT_EQ(LiveModuleReferences(), 0);
        EXPECT_EQ(OpenRegistryKeyCount(), 0);
    }

    static void Trust(std::string_view path, bool trusted, std::optional<std::string> subject)
    {
        SetFileTrust(VANTO::WidenBytes(path), {trusted, std::move(subject)});
    }
    static bool Logged(std::string_view prefix)
    {
        const auto log = TrustCallLog();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
};

TEST_F(ProfileDllTrust, OnlyTheTextZeroSwitchesThePaddingCheckOff)
{
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::uint32_t type;
        std::string data;
        bool disabled;
    } cases[] = {
        {"REG_SZ 0 with its NUL", REG_SZ, "0\0"s, true},
        {"REG_SZ 0 without", REG_SZ, "0", true},
        {"REG_DWORD 0", REG_DWORD, "\0\0\0\0"s, false},
        {"REG_EXPAND_SZ 0", REG_EXPAND_SZ, "0\0"s, false},
        {"REG_MULTI_SZ 0", REG_MULTI_SZ, "0\0\0"s, false},
        {"1", REG_SZ, "1\0"s, false},
        {"00", REG_SZ, "00\0"s, false},
        {"blank 0", REG_SZ, " 0\0"s, false},
        {"empty", REG_SZ, "\0"s, false},
        {"no bytes", REG_SZ, "", false},
        {"0 and two NULs", REG_SZ, "0\0\0"s, false},
    };
    for (const auto& c : cases) {
        ResetRegistry();
        {
            CreatedKey key(HKEY_LOCAL_MACHINE, kConfigKey);
            key.Set("EnableCertPaddingCheck", c.type, c.data);
        }
        ClearRegistryCallLog();
        EXPECT_EQ(IsCertPaddingCheckDisabled(), c.disabled) << c.name;
        const auto log = RegistryCallLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), std::string("open HKEY_LOCAL_MACHINE\\") + kConfigKey + " 0x20119") << c.name;
    }
    ResetRegistry();
    EXPECT_FALSE(IsCertPaddingCheckDisabled()) << "no key";
    {
        CreatedKey key(HKEY_LOCAL_MACHINE, kConfigKey);
        key.Set("Other", REG_SZ, "0");
    }
    EXPECT_FALSE(IsCertPaddingCheckDisabled()) << "no value";
    InjectRegistryFailure(RegistryOp::Query, ERROR_ACCESS_DENIED, "Wintrust");
    EXPECT_FALSE(IsCertPaddingCheckDisabled()) << "a failed query";
}

TEST_F(ProfileDllTrust, TheTrustProviderComesFromTheSystemDirectoryAndIsClosedAfterEveryVerification)
{
    for (const bool trusted : {true, false}) {
        ResetTrust();
        ClearModuleCallLog();
        Trust(kPath, trusted, "Orvex Corporation, US");
        EXPECT_EQ(VerifyFileTrust(kPath), trusted);
        const std::string result = trusted ? "0x0" : "0x800B0004";
        const std::vector<std::string> expected = {
            std::string("WinVerifyTrust verify ") + kPath + " data 52 file 16 ui 2 revocation 0 choice 1 -> " + result,
            std::string("WinVerifyTrust close ") + kPath + " data 52 file 16 ui 2 revocation 0 choice 1 -> 0x0"};
        EXPECT_EQ(TrustCallLog(), expected);
        EXPECT_EQ(ModuleCallLog(), (std::vector<std::string>{"load wintrust.dll 0x800", "free wintrust.dll"}));
    }
    ResetTrust();
    EXPECT_FALSE(VerifyFileTrust(kPath)) << "neither trusted nor signed by default";
    EXPECT_TRUE(Logged("WinVerifyTrust verify C:\\Orvex\\ztprax32.dll data 52 file 16 ui 2 revocation 0 choice 1 -> "
                       "0x800B0100"));
}

TEST_F(ProfileDllTrust, WithoutTheProviderOrItsEntryNothingIsTrusted)
{
    Trust(kPath, true, "Orvex Corporation");
    SetModuleLoadFailure(u"wintrust.dll", true);
    EXPECT_FALSE(VerifyFileTrust(kPath));
    SetModuleLoadFailure(u"wintrust.dll", false);
    RegisterModuleDouble(u"wintrust.dll", {});
    ClearModuleCallLog();
    EXPECT_FALSE(VerifyFileTrust(kPath));
    EXPECT_EQ(ModuleCallLog(), (std::vector<std::string>{"load wintrust.dll 0x800", "free wintrust.dll"}));
    UnregisterModuleDouble(u"wintrust.dll");
    EXPECT_TRUE(TrustCallLog().empty());
}

TEST_F(ProfileDllTrust, TheSignerMustBeTheSubjectAsAWholeNamePart)
{
    const std::string first(VANTO::kAcceptedSignerSubjects[0]);
    const std::string second(VANTO::kAcceptedSignerSubjects[1]);
    const struct {
        std::string signer;
        bool first;
        bool second;
    } cases[] = {
        {first + ", US", true, false},
        {first, true, false},
        {"orvex corporation, US", false, false},
        {"X" + first + ", US", false, false},
        {first + "X", false, false},   // a bare prefix would take this signer for the maker
        {first + ",US", false, false},
        {second + ", US", false, true},
        {second, false, true},
        {"Orvex Corp", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        ResetTrust();
        Trust(kPath, true, c.signer);
        EXPECT_EQ(CheckFileSignerSubject(kPath, first), c.first) << c.signer;
        EXPECT_EQ(CheckFileSignerSubject(kPath, second), c.second) << c.signer;
    }
}

TEST_F(ProfileDllTrust, TheSignerIsFoundWithTheDocumentedArguments)
{
    Trust(kPath, false, "Orvex Corporation, US");
    EXPECT_TRUE(CheckFileSignerSubject(kPath, "Orvex Corporation"));
    const std::vector<std::string> log = TrustCallLog();
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], std::string("CryptQueryObject 1 ") + kPath + " content 0x400 format 2 flags 0 -> ok");
    EXPECT_EQ(log[1].rfind("CryptMsgGetParam 6 index 0 size -> ", 0), 0u) << log[1];
    EXPECT_EQ(log[2].rfind("CryptMsgGetParam 6 index 0 data ", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "CertFindCertificateInStore encoding 0x10001 flags 0 type 0xB0000 -> found");
    EXPECT_EQ(log[4], "CertNameToStrA 1 1 size 0 -> 22");
    EXPECT_EQ(log[5], "CertNameToStrA 1 1 size 22 -> 22");
    EXPECT_EQ(log[6], "CertFreeCertificateContext");
    EXPECT_EQ(log[7], "CertCloseStore 0");
    EXPECT_EQ(log[8], "CryptMsgClose");
}

TEST_F(ProfileDllTrust, EveryFailingStepOfTheSignerCheckReleasesWhatCameBefore)
{
    const struct {
        TrustOp op;
        std::size_t calls;   // up to and including the failing one, before the releases
        std::size_t releases;
    } cases[] = {
        {TrustOp::QueryObject, 1, 0},
        {TrustOp::SignerInfoSize, 2, 2},
        {TrustOp::SignerInfoEmpty, 2, 2},
        {TrustOp::SignerInfo, 3, 2},
        {TrustOp::FindCertificate, 4, 2},
    };
    for (const auto& c : cases) {
        ResetTrust();
        Trust(kPath, true, "Orvex Corporation");
        InjectTrustFailure(c.op);
        EXPECT_FALSE(CheckFileSignerSubject(kPath, "Orvex Corporation")) << static_cast<int>(c.op);
        EXPECT_EQ(TrustCallLog().size(), c.calls + c.releases) << static_cast<int>(c.op);
        EXPECT_EQ(LiveTrustHandleCount(), 0) << static_cast<int>(c.op);
    }
    ResetTrust();
    Trust(kPath, true, std::nullopt);
    EXPECT_FALSE(CheckFileSignerSubject(kPath, "Orvex Corporation")) << "no embedded signer";
}

TEST_F(ProfileDllTrust, PathBytesAboveSevenFWidenBySignExtensionSoTheChecksSeeAnotherFile)
{
    EXPECT_EQ(VANTO::WidenBytes("a\x80\xFF"), std::u16string(u"a\xFF80\xFFFF"));
    const std::string path = "C:\\Orvex\\prax\x80.dll";
    // The file as a code page would name it: trusted and signed, but never asked about.
    SetFileTrust(u"C:\\Orvex\\prax\u0080.dll", {true, "Orvex Corporation"});
    EXPECT_FALSE(VerifyFileTrust(path));
    EXPECT_FALSE(CheckFileSignerSubject(path, "Orvex Corporation"));
    EXPECT_TRUE(Logged("CryptQueryObject 1 C:\\Orvex\\prax\uFF80.dll"));
}

}  // namespace
}  // namespace profiletest
