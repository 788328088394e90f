#include "ProfileTexts.h"

#include "platform/kernel/Module.h"
#include "platform/security/PackageIdentity.h"
#include "profiles/ControlPanel3DSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace profiletest {
namespace {

using namespace platform;
using VANTO::ControlPanel3DSettings;
using VANTO::ControlPanelApplicationName;
using Words = std::vector<std::uint32_t>;

const std::string kKey = ControlPanel3DSettings::kKeyPath;

Words Sequence(std::uint32_t first, std::size_t count)
{
    Words w(count);
    for (std::size_t i = 0; i < count; ++i) {
        w[i] = first + static_cast<std::uint32_t>(i);
    }
    return w;
}

Words ReadWords()
{
    const ControlPanel3DSettings settings;
    Words w(ControlPanel3DSettings::kWordCount);
    for (unsigned i = 0; i < w.size(); ++i) {
        w[i] = settings.Word(i);
    }
    return w;
}

class ControlPanel : public testing::Test {
protected:
    void SetUp() override
    {
        ResetRegistry();
        SetExecutablePath(u"C:\\Games\\Game.exe");
    }
    void TearDown() override
    {
        ResetProcessIdentityOverrides();
        SetApplicationUserModelId(std::nullopt);
        SetApplicationUserModelIdReadFailure(ERROR_SUCCESS);
        EXPECT_EQ(OpenRegistryKeyCount(), 0);
    }
};

TEST_F(ControlPanel, GlobalAndApplicationValuesFillTheWords)
{
    const Words defaults = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0};
    const Words global56 = Sequence(0x100, 14);
    auto with = [](Words w, std::initializer_list<std::pair<unsigned, std::uint32_t>> changes) {
        for (auto [i, v] : changes) {
            w[i] = v;
        }
        return w;
    };
    const struct {
        const char* what;
        std::optional<Words> global;
        std::optional<Words> application;
        Words expected;
    } cases[] = {
        {"no key", std::nullopt, std::nullopt, defaults},
        {"global 1, four bytes", Words{1}, Sequence(21, 8), with(defaults, {{0, 1}, {6, 21}, {7, 22}, {8, 23}, {9, 24}, {12, 27}, {13, 28}})},
        {"global of 20 bytes", Words{0, 2, 3, 4, 5}, Sequence(21, 8), with(defaults, {{1, 2}, {2, 3}, {3, 4}, {4, 5}})},
        {"global of 60 bytes", Sequence(1, 15), std::nullopt, Sequence(1, 14)},
        {"global word 0 clear", with(global56, {{0, 0}}), Sequence(21, 8), with(global56, {{0, 0}})},
        {"application of 8 bytes", global56, Words{16, 7}, with(global56, {{6, 16}, {7, 7}, {8, 0}, {9, 0}, {12, 0}, {13, 0}})},
        {"application of 600 bytes", global56, Sequence(21, 150), global56},
        {"application of 552 bytes", global56, Sequence(21, 138),
         with(global56, {{6, 21}, {7, 22}, {8, 23}, {9, 24}, {12, 27}, {13, 28}})},
    };
    for (const auto& c : cases) {
        ResetRegistry();
        if (c.global || c.application) {
            CreatedKey key(HKEY_LOCAL_MACHINE, kKey);
            if (c.global) {
                key.SetWords("global", *c.global);
            }
            if (c.application) {
                key.SetWords("GAME.EXE", *c.application);   // value names match without regard to case
            }
        }
        EXPECT_EQ(ReadWords(), c.expected) << c.what;
        EXPECT_EQ(OpenRegistryKeyCount(), 0) << c.what;
    }
}

TEST_F(ControlPanel, TheKeyIsReadWithoutAViewFlagAndTheApplicationOnlyWhenAsked)
{
    {
        CreatedKey key(HKEY_LOCAL_MACHINE, kKey);
        key.SetWords("global", Words{1, 0, 0, 1, 0});
    }
    ClearRegistryCallLog();
    ReadWords();
    const std::string open = "open HKEY_LOCAL_MACHINE\\" + kKey + " 0x20019";
    const std::string query = "query HKEY_LOCAL_MACHINE\\" + kKey;
    const std::vector<std::string> calls = {open,  query + " global -> 234", query + " global", "close HKEY_LOCAL_MACHINE\\" + kKey,
                                            open,  query + " Game.exe -> 2", "close HKEY_LOCAL_MACHINE\\" + kKey};
    EXPECT_EQ(RegistryCallLog(), calls);
}

TEST_F(ControlPanel, TheApplicationIsNamedByItsPackageOrItsExecutable)
{
    const struct {
        const char* what;
        std::optional<std::u16string> package;
        bool unreadable;
        const char16_t* executable;
        std::string name;
    } cases[] = {
        {"package name", u"name_publisher!app", false, u"C:\\Games\\Game.exe", "name"},
        {"identifier without '_'", u"whole!app", false, u"C:\\Games\\Game.exe", "whole!app"},
        {"package name over 259 bytes", std::u16string(260, u'p') + u"_pub!app", false, u"C:\\Games\\Game.exe", ""},
        {"package name of 259 bytes", std::u16string(259, u'p') + u"_pub!app", false, u"C:\\Games\\Game.exe",
         std::string(259, 'p')},
        {"identity unreadable", u"name_publisher!app", true, u"C:\\Games\\Game.exe", ""},
        {"executable", std::nullopt, false, u"C:\\x\\Game.exe", "Game.exe"},
        {"slashes and dots in folders", std::nullopt, false, u"C:/x.y/App.Main.exe", "App.Main.exe"},
        {"no extension", std::nullopt, false, u"C:\\x.y\\Game", "Game"},
        {"extension of four with its dot", std::nullopt, false, u"C:\\x\\Game.bin", "Game.bin"},
        {"extension over four with its dot", std::nullopt, false, u"C:\\x\\Game.exten", ""},
    };
    for (const auto& c : cases) {
        SetApplicationUserModelId(c.package);
        SetApplicationUserModelIdReadFailure(c.unreadable ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
        SetExecutablePath(c.executable);
        EXPECT_EQ(ControlPanelApplicationName(), c.name) << c.what;
    }

    // An empty name reads the key's unnamed value.
    SetApplicationUserModelId(std::nullopt);
    SetApplicationUserModelIdReadFailure(ERROR_SUCCESS);
    SetExecutablePath(u"C:\\x\\Game.exten");
    {
        CreatedKey key(HKEY_LOCAL_MACHINE, kKey);
        key.SetWords("global", Words{1});
        key.SetWords("", Words{9});
    }
    EXPECT_EQ(ReadWords()[6], 9u);
}

TEST_F(ControlPanel, AdaptersOpenedOnSeveralThreadsReadTheSameWords)
{
    {
        CreatedKey key(HKEY_LOCAL_MACHINE, kKey);
        key.SetWords("global", Words{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 50, 1});
        key.SetWords("Game.exe", Words{8, 0, 4});
    }
    const Words expected = {1, 0, 0, 1, 0, 0, 8, 0, 4, 0, 50, 1, 0, 0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                wrong += ReadWords() != expected;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ControlPanel, AccessorsReadTheirWords)
{
    ControlPanel3DSettings settings;
    const struct {
        unsigned word2, word10;
        float scale;
    } scales[] = {{0, 50, 1.0f}, {1, 0, 1.0f}, {1, 50, 0.5f}, {3, 250, 2.5f}};
    for (const auto& s : scales) {
        settings.SetWord(2, s.word2);
        settings.SetWord(10, s.word10);
        EXPECT_FLOAT_EQ(settings.ShaderCompileScale(), s.scale) << s.word2 << " " << s.word10;
    }
    settings.SetWord(6, 16);
    settings.SetWord(11, 1);
    settings.SetWord(13, 250);
    EXPECT_EQ(settings.ForcedAnisotropy(), 16u);
    EXPECT_EQ(settings.LodBiasClampMode(), 1u);
    EXPECT_EQ(settings.SharpenStrength(), 100u);
}

}  // namespace
}  // namespace profiletest
