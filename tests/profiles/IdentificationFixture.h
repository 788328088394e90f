// A process as identification sees it: its executable's path, its module list, its command line and
// its version resource are the test's own, and every stand-in starts clean.
#pragma once

#include "platform/kernel/CommandLine.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ProcessModules.h"
#include "platform/windows/Locale.h"
#include "platform/windows/WideString.h"
#include "platform/windows/VersionResource.h"
#include "profiles/ApplicationIdentity.h"
#include "shadercache/CityHash.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace profiletest {

inline std::uint64_t Hash(std::string_view text)
{
    return CityHash64(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A rule with no hashes yet.
inline VANTO::ApplicationRule Rule(std::uint32_t id)
{
    VANTO::ApplicationRule rule;
    rule.applicationId = id;
    return rule;
}

class Identification : public testing::Test {
protected:
    void SetUp() override
    {
        Process(u"C:\\Games\\Unknown.exe", {u"C:\\Windows\\System32\\kernel32.dll"});
        platform::SetCommandLine("Unknown.exe");
    }
    void TearDown() override
    {
        EXPECT_EQ(platform::OpenObjectHandleCount(), 0);
        EXPECT_EQ(platform::LoadedResourceCount(), 0);
        EXPECT_EQ(platform::LiveModuleReferences(), 0);
        platform::ResetProcessModules();
        platform::ResetResources();
        platform::ResetProcessIdentityOverrides();
        platform::SetCommandLine(std::nullopt);
        platform::SetCommandLineUnavailable(false);
        platform::SetUserDefaultLangId(platform::kDefaultUserLangId);
    }

    // The executable comes first in the module list, as in a real process.
    static void Process(const std::u16string& executable, std::vector<std::u16string> modules)
    {
        platform::SetExecutablePath(executable);
        modules.insert(modules.begin(), executable);
        platform::SetProcessModuleList(std::move(modules));
    }

    static VANTO::ApplicationIdentity WithRules(std::vector<VANTO::ApplicationRule> rules)
    {
        VANTO::ApplicationIdentity identity;
        identity.matchRecords = std::move(rules);
        return identity;
    }
};

}  // namespace profiletest
