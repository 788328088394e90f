#include "ProfileTexts.h"

#include "platform/windows/WideString.h"
#include "profiles/DynamicProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace profiletest {
namespace {

using namespace platform;
using VANTO::MakeQualifiedAppName;
using VANTO::ReadDynamicProfiles;

const std::string kZtfx = "SOFTWARE\\ORVEX\\ZTFX\\DPRAX";
const std::string kDzfx = "SOFTWARE\\ORVEX\\DZFX\\DPRAX";

struct Value {
    std::string name;   // plaintext, encrypted when stored unless raw
    std::uint32_t type;
    std::string data;   // stored as given
    bool rawName = false;
};

class DynamicProfiles : public testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { EXPECT_EQ(OpenRegistryKeyCount(), 0) << "a registry key left open"; }

    // An empty registry holding only the key setting.
    void Fresh()
    {
        EXPECT_EQ(OpenRegistryKeyCount(), 0) << "a registry key left open";
        ResetRegistry();
        ResetCrypto();
        SetKeySetting(key);
    }

    std::string Enc(std::string_view plain) const { return Encrypt(key, plain); }

    // An application subkey named by the encryption of plainName (or plainName itself), with values.
    std::string AddApplication(RegistryKey hive, const std::string& root, const std::string& plainName,
                               const std::vector<Value>& values, bool rawName = false)
    {
        const std::string stored = rawName ? plainName : Enc(plainName);
        CreatedKey app(hive, root + "\\" + stored);
        for (const auto& v : values) {
            app.Set(v.rawName ? v.name : Enc(v.name), v.type, v.data);
        }
        return stored;
    }
    std::string AddStatus(const std::string& root, const std::string& plainName, const std::string& status)
    {
        return AddApplication(HKEY_CURRENT_USER, root, plainName, {{"PraxDllStatus", REG_SZ, Enc(status)}});
    }

    KeyBytes key = TestKey(7);
};

TEST_F(DynamicProfiles, QualifiedNamesLowerAsciiCapitalsOnly)
{
    EXPECT_EQ(MakeQualifiedAppName("MyGame"), "mygamedx1232bit");
    EXPECT_EQ(MakeQualifiedAppName("G\xC3\x84ME_1"), "g\xC3\x84me_1dx1232bit");
    EXPECT_EQ(MakeQualifiedAppName(""), "dx1232bit");
}

TEST_F(DynamicProfiles, OnlyTheExactQualifiedNameMatches)
{
    const struct {
        const char* subkey;
        bool raw;
        const char* result;
    } cases[] = {
        {"mygamedx1232bit", false, "1"},
        {"MyGamedx1232bit", false, ""},
        {"mygame", false, ""},
        {"mygamedx12", false, ""},
        {"mygamedx1232bit ", false, ""},
        {"mygamedx1232bit", true, ""},   // a plaintext name is not an encrypted text
    };
    for (const auto& c : cases) {
        Fresh();
        AddApplication(HKEY_CURRENT_USER, kZtfx, c.subkey, {{"PraxDllStatus", REG_SZ, Enc("1")}}, c.raw);
        EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), c.result) << c.subkey << (c.raw ? " raw" : "");
    }
    Fresh();
    AddStatus(kZtfx, "j\xC3\xA4gerdx1232bit", "3");
    EXPECT_EQ(ReadDynamicProfiles(false, "J\xC3\xA4GER", "PraxDllStatus"), "3");
}

TEST_F(DynamicProfiles, TheFlagChoosesOneRootOfTheCurrentUserAndNoOther)
{
    const struct {
        RegistryKey hive;
        const std::string& root;
        const char* withFlag;
        const char* withoutFlag;
    } cases[] = {
        {HKEY_CURRENT_USER, kDzfx, "2", ""},
        {HKEY_CURRENT_USER, kZtfx, "", "2"},
        {HKEY_LOCAL_MACHINE, kDzfx, "", ""},
        {HKEY_LOCAL_MACHINE, kZtfx, "", ""},
    };
    for (const auto& c : cases) {
        Fresh();
        AddApplication(c.hive, c.root, "mygamedx1232bit", {{"PraxDllStatus", REG_SZ, Enc("2")}});
        for (bool flag : {true, false}) {
            ClearRegistryCallLog();
            EXPECT_EQ(ReadDynamicProfiles(flag, "MyGame", "PraxDllStatus"), flag ? c.withFlag : c.withoutFlag)
                << c.root << " flag " << flag;
            const std::string opened = "open HKEY_CURRENT_USER\\" + (flag ? kDzfx : kZtfx) + " 0x20119";
            const auto log = RegistryCallLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front().substr(0, opened.size()), opened);
            for (const auto& line : log) {
                EXPECT_EQ(line.find(flag ? "ZTFX" : "DZFX"), std::string::npos) << line;
            }
        }
    }
}

TEST_F(DynamicProfiles, TheFirstMatchingValueDecides)
{
    const struct {
        const char* what;
        std::vector<Value> values;
        const char* result;
    } cases[] = {
        {"status 2", {{"PraxDllStatus", REG_SZ, Enc("2")}}, "2"},
        {"data stored with its NUL", {{"PraxDllStatus", REG_SZ, Enc("2") + std::string(1, '\0')}}, "2"},
        {"first match, data that does not decrypt",
         {{"PraxDllStatus", REG_SZ, "bm90IGEgcHJvZmlsZSB0ZXh0IGF0IGFsbA=="}, {"PraxDllStatus", REG_SZ, Enc("1")}},
         ""},
        {"expandable string passed over",
         {{"PraxDllStatus", REG_EXPAND_SZ, Enc("3")}, {"PraxDllStatus", REG_SZ, Enc("1")}},
         "1"},
        {"binary passed over", {{"PraxDllStatus", REG_BINARY, Enc("3")}, {"PraxDllStatus", REG_SZ, Enc("1")}}, "1"},
        {"empty data passed over", {{"PraxDllStatus", REG_SZ, ""}, {"PraxDllStatus", REG_SZ, Enc("2")}}, "2"},
        {"other settings only", {{"PraxDllFullPath", REG_SZ, Enc("C:\\prax.dll")}}, ""},
        {"name compared exactly", {{"praxdllstatus", REG_SZ, Enc("1")}}, ""},
        {"plaintext name", {{"PraxDllStatus", REG_SZ, Enc("1"), true}}, ""},
        {"no values", {}, ""},
    };
    for (const auto& c : cases) {
        Fresh();
        AddApplication(HKEY_CURRENT_USER, kZtfx, "mygamedx1232bit", c.values);
        EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), c.result) << c.what;
        EXPECT_EQ(OpenRegistryKeyCount(), 0) << c.what;
    }
    Fresh();
    AddApplication(HKEY_CURRENT_USER, kZtfx, "mygamedx1232bit",
                   {{"PraxDllStatus", REG_SZ, Enc("1")}, {"PraxDllFullPath", REG_SZ, Enc("C:\\Orvex\\prax.dll")}});
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllFullPath"), "C:\\Orvex\\prax.dll");
}

TEST_F(DynamicProfiles, TheFirstOfTwoMatchingSubkeysIsTheOnlyOneSearched)
{
    const std::string a = AddStatus(kZtfx, "mygamedx1232bit", "1");
    const std::string b = AddStatus(kZtfx, "mygamedx1232bit", "2");
    // Subkeys enumerate in case-folded name order.
    const bool aFirst = ToLowerAscii(a) < ToLowerAscii(b);
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), aFirst ? "1" : "2");
}

TEST_F(DynamicProfiles, EmptyRootsNamesThatDoNotFitAndEmptySettingsGiveNothing)
{
    { CreatedKey root(HKEY_CURRENT_USER, kZtfx); }
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "");

    // A subkey name longer than the query said is skipped; the next fits.
    const std::string name = AddStatus(kZtfx, "mygamedx1232bit", "1");
    OverrideRegistryKeyInfo(kZtfx, {1, static_cast<std::uint32_t>(name.size() - 1), 0, 0, 0});
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "");
    Fresh();
    AddStatus(kZtfx, "mygamedx1232bit", "1");
    OverrideRegistryKeyInfo(kZtfx + "\\", {0, 0, 1, 0, 64});   // the application's key: no value names
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "");

    // The path of the application's key fits 259 characters or is not opened.
    for (std::size_t length : {137u, 138u}) {
        Fresh();
        const std::string app(length, 'a');
        const std::string stored = AddStatus(kZtfx, MakeQualifiedAppName(app), "1");
        const bool fits = kZtfx.size() + 1 + stored.size() + 1 <= 259;
        EXPECT_EQ(fits, length == 137u);
        EXPECT_EQ(ReadDynamicProfiles(false, app, "PraxDllStatus"), fits ? "1" : "") << length;
    }

    // A name that does not decrypt never stands for the empty setting name.
    Fresh();
    AddApplication(HKEY_CURRENT_USER, kZtfx, "mygamedx1232bit", {{"not encrypted", REG_SZ, Enc("1"), true}});
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", ""), "");
}

TEST_F(DynamicProfiles, TheKeySettingIsReadAtEachCallAndMustBeThirtyTwoBinaryBytes)
{
    AddStatus(kZtfx, "mygamedx1232bit", "1");
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "1");

    const std::string sz(32, 'k');
    const struct {
        const char* what;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"31 bytes", REG_BINARY, std::string(reinterpret_cast<const char*>(key.data()), 31)},
        {"33 bytes", REG_BINARY, std::string(reinterpret_cast<const char*>(key.data()), 32) + "x"},
        {"a string", REG_SZ, sz},
        {"another key", REG_BINARY, std::string(32, '\x42')},
    };
    for (const auto& c : cases) {
        SetKeySetting(c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size()));
        EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "") << c.what;
    }
    SetKeySetting(key);
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "1");

    RegistryKey setting = 0;
    ASSERT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VANTO", KEY_ALL_ACCESS, setting), ERROR_SUCCESS);
    DeleteRegistryValue(setting, "ProfileValueKey");
    CloseRegistryKey(setting);
    ResetCrypto();
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "");
    EXPECT_TRUE(CryptoCallLog().empty()) << "no provider call without a key";
}

TEST_F(DynamicProfiles, ADeploymentPutsTheKeyInRegistryReg)
{
    std::string hex;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof(byte), "%02x", key[i]);
        hex += (i == 0 ? "" : i == 16 ? ",\\\n  " : ",") + std::string(byte);
    }
    const std::string name = Enc("mygamedx1232bit");
    const std::string file = std::string(std::getenv("VANTO_ROOT")) + "/registry.reg";
    std::ofstream(file)
        << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VANTO]\n\"ProfileValueKey\"=hex:"
        << hex << "\n\n[HKEY_CURRENT_USER\\" << kZtfx << "\\" << name << "]\n\"" << Enc("PraxDllStatus") << "\"=\""
        << Enc("1") << "\"\n";
    ResetRegistry();
    ASSERT_EQ(GetRegistryLoadStatus().error, ERROR_SUCCESS) << GetRegistryLoadStatus().message;
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "1");
    std::remove(file.c_str());
}

TEST_F(DynamicProfiles, TheKeyBytesAppearInNoLog)
{
    key.fill(0xD7);
    Fresh();
    AddStatus(kZtfx, "mygamedx1232bit", "1");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadDynamicProfiles(false, "MyGame", "PraxDllStatus"), "1");
    std::vector<std::string> lines = RegistryCallLog();
    const auto crypto = CryptoCallLog();
    lines.insert(lines.end(), crypto.begin(), crypto.end());
    lines.push_back(testing::internal::GetCapturedStderr());
    lines.push_back(testing::internal::GetCapturedStdout());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find('\xD7'), std::string::npos) << line;
        EXPECT_EQ(ToLowerAscii(line).find("d7d7"), std::string::npos) << line;
        EXPECT_EQ(line.find("215"), std::string::npos) << line;
    }
}

TEST_F(DynamicProfiles, ThreadsReadingAtOnceAgreeAndCloseTheirKeys)
{
    AddStatus(kZtfx, "othergamedx1232bit", "3");
    AddStatus(kZtfx, "mygamedx1232bit", "1");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                wrong += ReadDynamicProfiles(false, "MyGame", "PraxDllStatus") != "1";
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
