/*
 * Looks up environment variables through three sources: overrides set by a test, the process's own
 * variables, and a default for LOCALAPPDATA. An override hides the real variable until the
 * overrides are cleared, and a real variable wins over the default. Names match whatever their
 * case, and results reach callers as Windows paths.
 */
#include "platform/security/ProcessIdentity.h"
#include "platform/windows/Environment.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

TEST(Environment, LocalAppDataDefaultsBelowDriveCAndExists)
{
    // Nothing here sets the variable, so the default is expected; a LOCALAPPDATA already present
    // in the process would win over it.
    auto value = GetEnvironmentVariable(u"LOCALAPPDATA");
    ASSERT_TRUE(value.has_value());
    const std::u16string expected = u"C:\\Users\\" + Utf8ToUtf16(ProcessUserName()) + u"\\AppData\\Local";
    EXPECT_EQ(*value, expected);
    const std::string linux = ToLinuxPath(*value).value_or("");
    EXPECT_EQ(linux, VantoRoot() + "/C/Users/" + ProcessUserName() + "/AppData/Local");
    EXPECT_TRUE(std::filesystem::is_directory(linux));
    // The shader cache's folder: LocalAppData\..\LocalLow.
    const std::string low = ToLinuxPath(*value + u"\\..\\LocalLow").value_or("");
    EXPECT_EQ(low, VantoRoot() + "/C/Users/" + ProcessUserName() + "/AppData/LocalLow");
    EXPECT_TRUE(std::filesystem::is_directory(low));
}

TEST(Environment, RealVariablesWinAndNamesIgnoreCase)
{
    setenv("LocalAppData", "D:\\Profiles\\someone\\Local", 1);
    EXPECT_EQ(GetEnvironmentVariable("localappdata"), "D:\\Profiles\\someone\\Local");
    // A Linux path comes back on drive Z, whereas the drive path above was returned unchanged.
    setenv("LocalAppData", "/home/someone/.local", 1);
    EXPECT_EQ(GetEnvironmentVariable(u"LocalAppData"), u"Z:\\home\\someone\\.local");
    setenv("VANTO_PROBE_Name", "x", 1);
    EXPECT_EQ(GetEnvironmentVariable(u"vanto_probe_name"), u"x");
    EXPECT_EQ(GetEnvironmentVariable(u"VANTO_NOT_SET"), std::nullopt);
}

TEST(Environment, OverridesStandInForTheRealEnvironment)
{
    // An override of nullopt makes the variable look unset, which differs from having no override.
    SetEnvironmentOverride(u"LocalAppData", std::nullopt);
    EXPECT_EQ(GetEnvironmentVariable(u"LOCALAPPDATA"), std::nullopt);
    SetEnvironmentOverride(u"localappdata", u"C:\\Elsewhere");
    EXPECT_EQ(GetEnvironmentVariable("LocalAppData"), "C:\\Elsewhere");
    ClearEnvironmentOverrides();
    EXPECT_TRUE(GetEnvironmentVariable(u"LocalAppData").has_value());
    // The log keeps the spelling each caller used, and clearing the overrides leaves it alone.
    EXPECT_EQ(EnvironmentLookups(), (std::vector<std::string>{"LOCALAPPDATA", "LocalAppData", "LocalAppData"}));
}

}  // namespace
}  // namespace platform
