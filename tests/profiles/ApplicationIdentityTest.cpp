#include "IdentificationFixture.h"

#include "platform/windows/LastError.h"
#include "profiles/VersionStrings.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace profiletest {
namespace {

using namespace VANTO;
using platform::VersionResource;

std::vector<std::string> Matching(const std::vector<std::string>& log, std::string_view prefix)
{
    std::vector<std::string> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out), [&](const std::string& l) { return l.starts_with(prefix); });
    return out;
}

TEST_F(Identification, TheScanFindsD3d9On12ByWholeBaseName)
{
    const struct {
        const char16_t* module;
        std::uint8_t loaded;
    } cases[] = {
        {u"D:\\Windows\\SysWOW64\\D3D9On12.DLL", 1},
        {u"d3d9on12", 1},
        {u"C:\\x\\d3d9on12_x.dll", 0},
        {u"C:\\x\\d3d9on12.old.dll", 0},
        {u"C:\\d3d9on12\\other.dll", 0},
    };
    for (const auto& c : cases) {
        Process(u"C:\\Games\\Game.exe", {c.module, u"C:\\Windows\\System32\\dxgi.dll"});
        ApplicationIdentity identity;
        identity.ScanForD3d9On12();
        EXPECT_EQ(identity.d3d9On12Loaded, c.loaded) << platform::Utf16ToUtf8(c.module);
    }
    EXPECT_EQ(platform::ProcessModuleCallLog().front(), "open process 0x410 inherit 0 self");
}

TEST_F(Identification, TheScanLooksAtTheFirst1024ModulesOnly)
{
    for (std::size_t position : {1024u, 1025u}) {
        std::vector<std::u16string> modules;
        for (std::size_t i = 2; i <= 1100; ++i) {   // the executable is module 1
            modules.push_back(i == position ? u"C:\\Windows\\d3d9on12.dll" : u"C:\\m\\m" + platform::Utf8ToUtf16(std::to_string(i)) + u".dll");
        }
        Process(u"C:\\Games\\Game.exe", modules);
        ApplicationIdentity identity;
        identity.ScanForD3d9On12();
        EXPECT_EQ(identity.d3d9On12Loaded, position <= 1024 ? 1 : 0) << position;
    }
}

TEST_F(Identification, AFailingScanLeavesTheFlagAndClosesWhatItOpened)
{
    Process(u"C:\\Games\\Game.exe", {u"C:\\Windows\\d3d9on12.dll"});
    const struct {
        platform::ProcessModuleOp op;
        const char* part;
        std::uint8_t loaded;
    } cases[] = {
        {platform::ProcessModuleOp::OpenProcess, "", 0},
        {platform::ProcessModuleOp::EnumModules, "", 0},
        {platform::ProcessModuleOp::ModuleFileName, "d3d9on12", 0},
        {platform::ProcessModuleOp::ModuleFileName, "Game.exe", 1},   // one module skipped, the rest seen
    };
    for (const auto& c : cases) {
        platform::ResetProcessModules();
        platform::InjectProcessModuleFailure(c.op, platform::ERROR_ACCESS_DENIED, c.part);
        ApplicationIdentity identity;
        identity.ScanForD3d9On12();
        EXPECT_EQ(identity.d3d9On12Loaded, c.loaded) << static_cast<int>(c.op) << c.part;
        EXPECT_EQ(platform::OpenObjectHandleCount(), 0);
    }
}

class VersionStrings : public Identification {
protected:
    // A resource with one ProductName per language.
    static VersionResource Resource(std::optional<std::vector<std::uint8_t>> translation)
    {
        VersionResource r;
        r.translation = std::move(translation);
        r.strings = {{u"\\StringFileInfo\\040904B0\\ProductName", u"English Game"},
                     {u"\\StringFileInfo\\040704B0\\ProductName", u"Deutsches Spiel"},
                     {u"\\StringFileInfo\\040904B0\\CompanyName", u"Maker"},
                     {u"\\StringFileInfo\\040904E4\\ProductName", u"Ansi Game"}};
        return r;
    }
};

TEST_F(VersionStrings, TheTranslationChoosesThePath)
{
    const struct {
        const char* what;
        std::optional<std::vector<std::uint8_t>> translation;
        std::uint16_t language;
        const char* expected;
        const char* path;
    } cases[] = {
        {"one translation", std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}, 0x0407, "English Game",
         "query \\StringFileInfo\\040904B0\\ProductName"},
        {"another code page", std::vector<std::uint8_t>{0x09, 0x04, 0xE4, 0x04}, 0x0407, "Ansi Game",
         "query \\StringFileInfo\\040904E4\\ProductName"},
        {"two translations", std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04, 0x09, 0x04, 0xE4, 0x04}, 0x0407,
         "Deutsches Spiel", "query \\StringFileInfo\\040704B0\\ProductName"},
        {"no translation", std::nullopt, 0x0409, "English Game", "query \\StringFileInfo\\040904B0\\ProductName"},
    };
    for (const auto& c : cases) {
        platform::ResetResources();
        platform::SetExecutableVersionResource(Resource(c.translation));
        platform::SetUserDefaultLangId(c.language);
        const VersionQueryFunctions functions;
        EXPECT_TRUE(VersionStringMatches(functions, "ProductName", Hash(c.expected))) << c.what;
        const auto queries = Matching(platform::ResourceCallLog(), "query");
        ASSERT_EQ(queries.size(), 2u) << c.what;
        EXPECT_EQ(queries[1], c.path) << c.what;
        EXPECT_EQ(platform::ResourceCallLog().back(), "free") << c.what;
    }
}

TEST_F(VersionStrings, UnreadableValuesAreAbsent)
{
    const std::u16string path = u"\\StringFileInfo\\040904B0\\ProductName";
    const struct {
        const char* what;
        std::u16string value;
        bool matches;
    } cases[] = {
        {"255 bytes", std::u16string(255, u'x'), true},
        {"256 bytes", std::u16string(256, u'x'), false},
        {"a character of 255", u"Caf\u00e9\u00ff", true},
        {"a character above 255", u"Caf\u0100", false},
        {"empty", u"", false},
        {"an inner NUL ends it", std::u16string(u"ab\0cd", 5), true},
    };
    for (const auto& c : cases) {
        VersionResource r;
        r.translation = std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04};
        r.strings = {{path, c.value}};
        platform::SetExecutableVersionResource(r);
        std::string narrow;
        for (char16_t ch : c.value) {
            if (ch == u'\0') {
                break;
            }
            narrow += static_cast<char>(ch);
        }
        const VersionQueryFunctions functions;
        EXPECT_EQ(VersionStringMatches(functions, "ProductName", Hash(narrow)), c.matches) << c.what;
    }
    const VersionQueryFunctions functions;
    EXPECT_FALSE(VersionStringMatches(functions, "ProductName", 0));   // 0 is no condition, never a match
    EXPECT_FALSE(VersionStringMatches(functions, "FileVersion", Hash("")));
}

TEST_F(VersionStrings, FailuresOnTheWayMakeTheValueAbsent)
{
    // No resource: the last error is left at 0, whatever it was.
    {
        const VersionQueryFunctions functions;
        platform::SetLastError(platform::ERROR_ACCESS_DENIED);
        EXPECT_FALSE(VersionStringMatches(functions, "ProductName", Hash("English Game")));
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
    }
    const struct {
        const char* what;
        std::function<void()> fault;
        std::vector<std::string> resourceCalls;
    } cases[] = {
        {"no executable module", [] { platform::SetExecutableModuleUnavailable(true); }, {}},
        {"no version.dll", [] { platform::SetModuleLoadFailure(u"version.dll", true); }, {}},
        {"no VerQueryValueW", [] { platform::RegisterModuleDouble(u"version.dll", {}); }, {}},
        {"load fails", [] { platform::InjectResourceFailure(platform::ResourceOp::Load, platform::ERROR_NOT_ENOUGH_MEMORY); },
         {"find 1 16", "load -> 8"}},
        {"lock fails", [] { platform::InjectResourceFailure(platform::ResourceOp::Lock, platform::ERROR_GEN_FAILURE); },
         {"find 1 16", "load", "lock -> 31", "free"}},
        {"the string is missing", [] {
             platform::InjectResourceFailure(platform::ResourceOp::Query, platform::ERROR_GEN_FAILURE, "ProductName");
         },
         {"find 1 16", "load", "lock", "query \\VarFileInfo\\Translation", "query \\StringFileInfo\\040904B0\\ProductName -> 31",
          "free"}},
    };
    for (const auto& c : cases) {
        platform::ResetResources();
        platform::SetExecutableVersionResource(Resource(std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}));
        c.fault();
        {
            const VersionQueryFunctions functions;
            EXPECT_FALSE(VersionStringMatches(functions, "ProductName", Hash("English Game"))) << c.what;
        }
        EXPECT_EQ(platform::ResourceCallLog(), c.resourceCalls) << c.what;
        platform::ResetProcessIdentityOverrides();
        Process(u"C:\\Games\\Unknown.exe", {});
        platform::SetModuleLoadFailure(u"version.dll", false);
        platform::UnregisterModuleDouble(u"version.dll");
    }
}

TEST_F(VersionStrings, ARuleNeedsEveryNonZeroHashToMatch)
{
    platform::SetExecutableVersionResource(Resource(std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}));
    auto rule = [](std::uint32_t id, std::uint64_t product, std::uint64_t company) {
        ApplicationRule r = Rule(id);
        r.productNameHash = product;
        r.companyNameHash = company;
        return r;
    };
    const struct {
        const char* what;
        std::vector<ApplicationRule> rules;
        std::uint32_t id;
    } cases[] = {
        {"one hash", {rule(4, Hash("English Game"), 0)}, 4},
        {"two hashes", {rule(4, Hash("English Game"), Hash("Maker"))}, 4},
        {"one of two differs", {rule(4, Hash("English Game"), Hash("Other")), rule(5, 0, Hash("Maker"))}, 5},
        {"seven zeros", {rule(4, 0, 0)}, 0},
        {"the first of two", {rule(4, 0, Hash("Maker")), rule(5, Hash("English Game"), 0)}, 4},
    };
    for (const auto& c : cases) {
        ApplicationIdentity identity = WithRules(c.rules);
        identity.ReadExecutableVersionInfo();
        EXPECT_EQ(identity.applicationId, c.id) << c.what;
    }
}

TEST_F(Identification, TheChainStopsAtTheFirstId)
{
    Process(u"C:\\Games\\EldenRing.exe", {u"D:\\Windows\\SysWOW64\\d3d9on12.dll", u"D:\\Mods\\Alpha.dll"});
    platform::SetCommandLine("EldenRing.exe -alpha");
    std::vector<ApplicationRule> rules = {Rule(69), Rule(68)};
    rules[0].moduleNameHashes = {Hash("Alpha.dll")};
    rules[1].commandLineHashes = {Hash("-alpha")};

    // The table names the executable: the scan still runs, no fallback does.
    ApplicationIdentity named = WithRules(rules);
    named.RunIdentificationSteps();
    EXPECT_EQ(named.applicationId, 1u);
    EXPECT_EQ(named.d3d9On12Loaded, 1);
    EXPECT_TRUE(Matching(platform::ProcessModuleCallLog(), "snapshot").empty());

    // Unnamed: the module step gives 69; the command-line step, which would give 68, does not run.
    Process(u"C:\\Games\\Unknown.exe", {u"D:\\Mods\\Alpha.dll"});
    ApplicationIdentity modules = WithRules(rules);
    modules.RunIdentificationSteps();
    EXPECT_EQ(modules.applicationId, 69u);
    EXPECT_EQ(modules.d3d9On12Loaded, 0);

    // Without module hashes the version step runs (and finds nothing), then the command line gives 68.
    rules[0].moduleNameHashes = {Hash("Gamma.dll")};
    platform::ClearModuleCallLog();
    ApplicationIdentity line = WithRules(rules);
    line.RunIdentificationSteps();
    EXPECT_EQ(line.applicationId, 68u);
    EXPECT_EQ(platform::ModuleCallLog(), (std::vector<std::string>{"load version.dll", "free version.dll"}));
}

TEST_F(Identification, WithTheBuiltInRulesNothingKnownStaysZero)
{
    Process(u"C:\\Games\\Unknown.exe", {u"D:\\Mods\\Alpha.dll"});
    platform::SetExecutableVersionResource(VersionResource{std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04},
                                                           {{u"\\StringFileInfo\\040904B0\\ProductName", u"Game"}}});
    ApplicationIdentity identity;
    identity.applicationId = 12;
    identity.d3d9On12Loaded = 1;
    EXPECT_EQ(&IdentifyApplication(identity), &identity);
    EXPECT_EQ(identity.applicationId, 0u);
    EXPECT_EQ(identity.d3d9On12Loaded, 0);
    ASSERT_EQ(identity.matchRecords.size(), 2u);
    EXPECT_EQ(identity.matchRecords[0].applicationId, 69u);

    // The built-in rules compare no version string: the resource is never opened.
    EXPECT_TRUE(platform::ResourceCallLog().empty());

    // The real process, as the driver meets it by default, is no known application.
    platform::ResetProcessIdentityOverrides();
    platform::SetCommandLine(std::nullopt);
    ApplicationIdentity real;
    IdentifyApplication(real);
    EXPECT_EQ(real.applicationId, 0u);
}

TEST_F(Identification, AdaptersOpenedOnSeveralThreadsIdentifyAlike)
{
    // Every step runs to the last one: the id comes from the command line.
    Process(u"C:\\Games\\Unknown.exe", {u"D:\\Windows\\SysWOW64\\d3d9on12.dll", u"D:\\Mods\\Alpha.dll"});
    platform::SetExecutableVersionResource(VersionResource{std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04},
                                                           {{u"\\StringFileInfo\\040904B0\\ProductName", u"Game"}}});
    platform::SetCommandLine("Unknown.exe -fast");
    std::vector<ApplicationRule> rules = {Rule(69), Rule(68)};
    rules[0].moduleNameHashes = {Hash("Gamma.dll")};
    rules[0].productNameHash = Hash("Other");
    rules[1].commandLineHashes = {Hash("-fast")};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                ApplicationIdentity identity = WithRules(rules);
                identity.RunIdentificationSteps();
                wrong += identity.applicationId != 68 || identity.d3d9On12Loaded != 1;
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
