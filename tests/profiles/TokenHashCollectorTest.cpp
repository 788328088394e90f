#include "IdentificationFixture.h"

#include "profiles/TokenHashCollector.h"

namespace profiletest {
namespace {

using namespace VANTO;
using Tokens = std::vector<std::string>;

std::vector<std::uint64_t> Hashes(const Tokens& tokens)
{
    std::vector<std::uint64_t> out;
    for (const auto& t : tokens) {
        out.push_back(Hash(t));
    }
    return out;
}

TEST(TokenHashCollector, QuotesCutFirstThenTheDelimiter)
{
    const TokenHashCollector blank{{}, TokenHashCollector::kCommandLineDelimiter};
    const TokenHashCollector backslash{{}, TokenHashCollector::kModulePathDelimiter};
    const struct {
        const TokenHashCollector& collector;
        std::string_view text;
        Tokens tokens;
    } cases[] = {
        {blank, "\"D:\\Games\\My Game\\Game.exe\" -DX12  --Mode=Fast", {"D:\\Games\\My Game\\Game.exe", "-DX12", "--Mode=Fast"}},
        {blank, "a\"b c\"d", {"a", "b c", "d"}},
        {blank, "\"\"", {}},
        {blank, "", {}},
        {blank, "   ", {}},
        {blank, "a\tb", {"a\tb"}},
        {blank, "x \"open", {"x", "open"}},
        {blank, "x\"", {"x"}},
        {backslash, "D:\\Program Files\\Game\\bin\\Engine.dll", {"D:", "Program Files", "Game", "bin", "Engine.dll"}},
        {backslash, "\\\\server\\share\\", {"server", "share"}},
        {backslash, "C:/Games/App.exe", {"C:/Games/App.exe"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitQuotedTokens(c.collector, c.text), c.tokens) << c.text;
    }

    // Each hash once, in the order first added.
    TokenHashCollector collector{{}, ' '};
    collector.Add({"a", "b", "a"});
    collector.Add({"b", "c"});
    EXPECT_EQ(collector.hashes, Hashes({"a", "b", "c"}));
}

TEST_F(Identification, TheCommandLineIsLowerCasedAndCutAt32767Bytes)
{
    const struct {
        std::string line;
        Tokens tokens;
    } cases[] = {
        {"\"D:\\Games\\My Game\\Game.exe\" -DX12  --Mode=Fast", {"d:\\games\\my game\\game.exe", "-dx12", "--mode=fast"}},
        {"GAME.EXE -Run -run -RUN", {"game.exe", "-run"}},
        {"", {}},
        {std::string(32760, ' ') + "abcdefghij", {"abcdefg"}},
    };
    for (const auto& c : cases) {
        platform::SetCommandLine(c.line);
        TokenHashCollector collector{{}, TokenHashCollector::kCommandLineDelimiter};
        CollectCommandLineHashes(collector);
        EXPECT_EQ(collector.hashes, Hashes(c.tokens)) << c.line.substr(0, 40);
    }
    platform::SetCommandLineUnavailable(true);
    TokenHashCollector none{{}, ' '};
    CollectCommandLineHashes(none);
    EXPECT_TRUE(none.hashes.empty());
}

TEST_F(Identification, ModulePathsGiveTheirComponentsOnce)
{
    Process(u"C:\\Games\\Game.exe", {u"D:\\Program Files\\Game\\bin\\Engine.dll", u"D:\\Program Files\\Game\\bin\\Audio.dll"});
    TokenHashCollector collector{{}, TokenHashCollector::kModulePathDelimiter};
    EXPECT_TRUE(CollectModulePathHashes(collector, platform::CurrentProcessId()));
    EXPECT_EQ(collector.hashes, Hashes({"C:", "Games", "Game.exe", "D:", "Program Files", "Game", "bin", "Engine.dll",
                                        "Audio.dll"}));
    const auto log = platform::ProcessModuleCallLog();
    EXPECT_EQ(log.front(), "snapshot 0x8 self");
    EXPECT_EQ(log[1], "first module 548");
    EXPECT_EQ(log.back(), "close snapshot");

    // No snapshot, or no first module: nothing, and the snapshot is closed.
    for (auto op : {platform::ProcessModuleOp::Snapshot, platform::ProcessModuleOp::FirstModule}) {
        platform::ResetProcessModules();
        platform::InjectProcessModuleFailure(op, platform::ERROR_ACCESS_DENIED);
        TokenHashCollector failed{{}, '\\'};
        EXPECT_FALSE(CollectModulePathHashes(failed, platform::CurrentProcessId()));
        EXPECT_TRUE(failed.hashes.empty());
        EXPECT_EQ(platform::OpenObjectHandleCount(), 0);
    }
}

TEST_F(Identification, TheFirstRuleSharingOneHashWins)
{
    Process(u"C:\\Games\\Game.exe", {u"D:\\Mods\\Alpha.dll", u"D:\\Mods\\Beta.dll"});
    platform::SetCommandLine("Game.exe -Alpha -Beta");
    // Rule 1 shares one hash, rule 2 two: the first in order wins. A rule that skips never matches.
    auto rules = [](std::uint32_t skipFirst) {
        std::vector<ApplicationRule> r = {Rule(69), Rule(68), Rule(3)};
        r[0].moduleNameHashes = {1, Hash("Beta.dll")};
        r[0].commandLineHashes = {1, Hash("-beta")};
        r[0].skipModuleNames = r[0].skipCommandLine = skipFirst;
        r[1].moduleNameHashes = {Hash("Alpha.dll"), Hash("Mods")};
        r[1].commandLineHashes = {Hash("-alpha"), Hash("game.exe")};
        r[2].moduleNameHashes = {Hash("alpha.dll")};   // case counts in module paths
        return r;
    };
    const struct {
        std::uint32_t skipFirst;
        std::uint32_t id;
    } cases[] = {{0, 69}, {1, 68}, {7, 68}};
    for (const auto& c : cases) {
        ApplicationIdentity modules = WithRules(rules(c.skipFirst));
        modules.MatchProcessModules();
        EXPECT_EQ(modules.applicationId, c.id) << "modules, skip " << c.skipFirst;
        ApplicationIdentity line = WithRules(rules(c.skipFirst));
        line.MatchCommandLineTokens();
        EXPECT_EQ(line.applicationId, c.id) << "command line, skip " << c.skipFirst;
    }

    // Nothing shared: the id stays as it was.
    std::vector<ApplicationRule> other = {Rule(9)};
    other[0].moduleNameHashes = {Hash("Gamma.dll")};
    other[0].commandLineHashes = {Hash("-Alpha")};   // command-line hashes are of lower-cased tokens
    ApplicationIdentity none = WithRules(other);
    none.MatchProcessModules();
    none.MatchCommandLineTokens();
    EXPECT_EQ(none.applicationId, 0u);
}

}  // namespace
}  // namespace profiletest
