// The application-profile DLL stand-in found, checked, loaded and negotiated with while the runtime
// opens the adapter of the driver library, as an installation would set it up.
#include "ProfileDllSetup.h"

#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/RuntimeAdapter.h"
#include "platform/siblings/ztprax32/ProfileStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace profiletest;
namespace prax = platform::siblings::prax;
using platform::runtime::DriverLibrary;
using platform::runtime::RuntimeAdapter;
using e2e::kProfileDllPath;

class ProfileDll : public testing::Test {
protected:
    void SetUp() override
    {
        e2e::InstallProfileStandIn(key);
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
    EXPECT_EQ(Logged(std::string("load ") + kProfileDllPath), 1);
    EXPECT_EQ(Logged("free ztprax32.dll"), 0);
    const platform::ModuleHandle dll = platform::GetModuleHandle(u"ztprax32.dll");
    ASSERT_NE(dll, nullptr);
    const auto calls = reinterpret_cast<prax::CallsFn>(platform::GetProcAddress(dll, prax::kCallsEntry))();
    EXPECT_EQ(calls.availability, 2u);
    // The three kind-3 entries in two calls, kinds 4 and 5 in one each, the four SIMD entries in two, the
    // replacement in one.
    EXPECT_EQ(calls.params, 7u);
}

TEST_F(ProfileDll, WithThePaddingCheckSwitchedOffTheOpenSucceedsAndNothingLoads)
{
    CreatedKey config(platform::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Cryptography\\Wintrust\\Config");
    config.Set("EnableCertPaddingCheck", platform::REG_SZ, std::string("0\0", 2));
    RuntimeAdapter rt(driver.OpenAdapter());
    ASSERT_EQ(rt.Open(), 0);
    EXPECT_EQ(platform::GetModuleHandle(u"ztprax32.dll"), nullptr);
    EXPECT_EQ(Logged(std::string("load ") + kProfileDllPath), 0);
    EXPECT_TRUE(platform::TrustCallLog().empty());
}

}  // namespace
