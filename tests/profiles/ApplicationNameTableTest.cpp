#include "IdentificationFixture.h"

#include "profiles/ApplicationNameTable.h"
#include "profiles/ApplicationRule.h"

#include <set>

namespace profiletest {
namespace {

using namespace VANTO;

TEST(ApplicationRules, TwoBuiltInRules69First)
{
    const std::vector<ApplicationRule> rules = BuildApplicationRules();
    ASSERT_EQ(rules.size(), 2u);
    const struct {
        std::uint32_t id;
        std::vector<std::uint64_t> modules;
    } expected[] = {{69, {0xA29B6F76429D1036ull, 0xBA14A434D9881EA2ull}},
                    {68, {0xC50C0B5BB5A67A8Dull, 0xE74447F9B8407257ull}}};
    for (std::size_t i = 0; i < 2; ++i) {
        const ApplicationRule& r = rules[i];
        EXPECT_EQ(r.applicationId, expected[i].id);
        EXPECT_EQ(r.exeNameHashes, std::vector<std::uint64_t>{0xC01754B1BD30E903ull});
        EXPECT_EQ(r.moduleNameHashes, expected[i].modules);
        EXPECT_EQ(r.skipExeNames | r.skipModuleNames | r.skipCommandLine, 0u);
        EXPECT_EQ(r.originalFilenameHash | r.productNameHash | r.companyNameHash | r.productVersionHash |
                      r.fileDescriptionHash | r.fileVersionHash | r.internalNameHash,
                  0u);
        EXPECT_TRUE(r.commandLineHashes.empty());
    }
}

TEST(ApplicationNameTable, EightyRowsOf121NamesGivingNoReservedId)
{
    const auto rows = ApplicationNameTable();
    ASSERT_EQ(rows.size(), 80u);
    std::set<std::string> folded;
    std::size_t names = 0;
    std::set<std::uint32_t> ids;
    for (const NameTableRow& row : rows) {
        ids.insert(row.applicationId);
        for (std::size_t start = 0; !row.names.empty() && start <= row.names.size();) {
            const std::size_t bar = std::min(row.names.find('|', start), row.names.size());
            const std::string name(row.names.substr(start, bar - start));
            ++names;
            folded.insert(platform::ToLowerAscii(name));
            // Every name gives its own row's id, so no two rows can claim one name.
            EXPECT_EQ(MatchNameTable(name), row.applicationId) << name;
            start = bar + 1;
        }
    }
    EXPECT_EQ(names, 121u);
    EXPECT_EQ(folded.size(), 121u);
    EXPECT_EQ(ids.size(), 80u);
    for (std::uint32_t id : {24u, 41u, 49u, 51u, 52u, 53u, 54u, 63u, 68u, 69u}) {
        EXPECT_EQ(ids.count(id), 0u) << id;
    }
    EXPECT_EQ(rows[5].names, "");   // the expression row
    EXPECT_EQ(rows[5].applicationId, 5u);
}

TEST_F(Identification, ExecutablePathsGiveTheirRowsId)
{
    const struct {
        const char16_t* path;
        std::uint32_t id;
    } cases[] = {
        {u"D:\\Games\\ELDENRING.EXE", 1},
        {u"C:\\x\\FIFA19_demo.exe", 8},
        {u"C:\\x\\FIFA19_demo_x.exe", 0},
        {u"C:\\x\\chrome_proxy.exe", 0},
        {u"C:\\EldenRing\\game.exe", 0},
        {u"C:\\x\\BattlefieldGame.Main_Win64_final.exe", 13},
        {u"C:\\x\\forza_gaming.desktop.x64_release_final.exe", 58},
        {u"C:\\x\\chrome", 86},
        {u"C:\\x\\chrome.exe", 86},
        {u"C:\\x\\Chrome.EXE", 86},
        {u"C:\\x\\Call of Duty Modern Warfare.exe", 22},
        {u"C:\\x\\re8.exe", 42},
        {u"C:\\x\\Wow.exe", 5},
        {u"C:\\x\\WowClassic.exe", 5},
        {u"C:\\x\\WOWCLASSICB.exe", 5},
        {u"C:\\x\\WowT.exe", 5},
        {u"C:\\x\\wowpm.exe", 5},
        {u"C:\\x\\WowX.exe", 0},
        {u"C:\\x\\MyWow.exe", 0},
        {u"C:\\x\\Wow-64.exe", 0},
        {u"C:\\x\\WowMB.exe", 0},
        {u"C:\\x\\vivaldi.exe", 90},
        {u"C:\\x\\u4.exe", 80},
        {u"C:\\x\\ds.rtdbg.steam.exe", 31},
        {u"C:\\x\\ds.rtdbg.exe", 31},
        {u"C:\\x\\GearGame-Win64-Shipping.exe", 20},
    };
    for (const auto& c : cases) {
        platform::SetExecutablePath(c.path);
        ApplicationIdentity identity = WithRules(BuildApplicationRules());
        identity.MatchApplicationNameTable();
        EXPECT_EQ(identity.applicationId, c.id) << platform::Utf16ToUtf8(c.path);
    }
}

TEST_F(Identification, TheLastMatchingHashRuleWinsUnlessTheTableNamesTheExecutable)
{
    const std::uint64_t test = Hash("TestApp");
    auto rules = [&](std::uint32_t skipSecond) {
        std::vector<ApplicationRule> r = {Rule(69), Rule(68)};
        r[0].exeNameHashes = {1, test};
        r[1].exeNameHashes = {test};
        r[1].skipExeNames = skipSecond;
        return r;
    };
    const struct {
        const char16_t* path;
        std::uint32_t skipSecond;
        std::uint32_t id;
    } cases[] = {
        {u"C:\\x\\TestApp.exe", 0, 68},
        {u"C:\\x\\TestApp.exe", 1, 69},   // a rule that skips its names never gives its id
        {u"C:\\x\\testapp.exe", 0, 0},    // hashed as spelled
        {u"C:\\x\\Other.exe", 0, 0},
    };
    for (const auto& c : cases) {
        platform::SetExecutablePath(c.path);
        ApplicationIdentity identity = WithRules(rules(c.skipSecond));
        identity.MatchApplicationNameTable();
        EXPECT_EQ(identity.applicationId, c.id) << platform::Utf16ToUtf8(c.path) << " skip " << c.skipSecond;
    }

    // A name of the table wins over a hash of the same name.
    platform::SetExecutablePath(u"C:\\x\\EldenRing.exe");
    std::vector<ApplicationRule> named = {Rule(68)};
    named[0].exeNameHashes = {Hash("EldenRing")};
    ApplicationIdentity identity = WithRules(named);
    identity.MatchApplicationNameTable();
    EXPECT_EQ(identity.applicationId, 1u);
}

TEST_F(Identification, AFailedPathQueryHashesTheEmptyName)
{
    platform::SetExecutablePath(u"");   // GetModuleFileNameA fails
    ApplicationIdentity builtIn = WithRules(BuildApplicationRules());
    builtIn.MatchApplicationNameTable();
    EXPECT_EQ(builtIn.applicationId, 0u);

    std::vector<ApplicationRule> rules = BuildApplicationRules();
    rules.push_back(Rule(7));
    rules.back().exeNameHashes = {Hash("")};
    ApplicationIdentity empty = WithRules(rules);
    empty.MatchApplicationNameTable();
    EXPECT_EQ(empty.applicationId, 7u);
}

}  // namespace
}  // namespace profiletest
