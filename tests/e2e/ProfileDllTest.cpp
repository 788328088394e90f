// The application-profile DLL stand-in found, checked, loaded and negotiated with while the runtime
// opens the adapter of the driver library, as an installation would set it up: the DLL below C:\, its
// registry values encrypted under the deployment's key, and a signature the trust policy accepts.
#include "profiles/ProfileTexts.h"

#include "platform/kernel/Module.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/RuntimeAdapter.h"
#include "platform/security/Trust.h"
#include "platform/siblings/ztprax32/ProfileStandIn.h"
#include "platform/windows/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace profiletest;
namespace prax = platform::siblings::prax;
using platform::runtime::DriverLibrary;
using platform::runtime::RuntimeAdapter;

constexpr const char* kDllPath = "C:\\Orvex\\Profiles\\ztprax32.dll";
constexpr char16_t kWideDllPath[] = u"C:\\Orvex\\Profiles\\ztprax32.dll";

class ProfileDll : public testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path folder = platform::VantoRoot() + "/C/Orvex/Profiles";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VANTO_LIB_DIR "/ztprax32.so", folder / "ztprax32.so");
        platform::SetExecutablePath(u"C:\\Games\\vanto_demo.exe");
        SetKeySetting(key);
        CreatedKey app(platform::HKEY_CURRENT_USER,
                       "SOFTWARE\\ORVEX\\ZTFX\\DPRAX\\" + Encrypt(key, "vanto_demodx1232bit"));
        app.Set(Encrypt(key, "PraxDllStatus"), platform::REG_SZ, Encrypt(key, "1"));
        app.Set(Encrypt(key, "PraxDllFullPath"), platform::REG_SZ, Encrypt(key, kDllPath));
        platform::SetFileTrust(kWideDllPath, {true, "Orvex Corporation, US"});
        platform::ClearModuleCallLog();
    }

    static int Logged(const std::string& line)
    {
        const auto log = platform::ModuleCallLog();
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }

    KeyBytes key = TestKey(3);
    DriverLibrary driver;
};

TEST_F(ProfileDll, TheRuntimesAdapterOpenLoadsAndNegotiatesItAndItStaysLoaded)
{
    {
        RuntimeAdapter rt(driver.OpenAdapter());
        ASSERT_EQ(rt.Open(), 0);
        EXPECT_EQ(rt.Close(), 0);
    }
    EXPECT_EQ(Logged(std::string("load ") + kDllPath), 1);
    EXPECT_EQ(Logged("free ztprax32.dll"), 0);
    const platform::ModuleHandle dll = platform::GetModuleHandle(u"ztprax32.dll");
    ASSERT_NE(dll, nullptr);
    const auto calls = reinterpret_cast<prax::CallsFn>(platform::GetProcAddress(dll, prax::kCallsEntry))();
    EXPECT_EQ(calls.availability, 2u);
    // Kinds 3, 4 and 5 in one call each, the four SIMD entries in two, the replacement in one.
    EXPECT_EQ(calls.params, 6u);
}

TEST_F(ProfileDll, WithThePaddingCheckSwitchedOffTheOpenSucceedsAndNothingLoads)
{
    CreatedKey config(platform::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Cryptography\\Wintrust\\Config");
    config.Set("EnableCertPaddingCheck", platform::REG_SZ, std::string("0\0", 2));
    RuntimeAdapter rt(driver.OpenAdapter());
    ASSERT_EQ(rt.Open(), 0);
    EXPECT_EQ(platform::GetModuleHandle(u"ztprax32.dll"), nullptr);
    EXPECT_EQ(Logged(std::string("load ") + kDllPath), 0);
    EXPECT_TRUE(platform::TrustCallLog().empty());
}

}  // namespace
