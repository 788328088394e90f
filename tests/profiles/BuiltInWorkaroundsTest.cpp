// The built-in workarounds by application id, the adapter-dependent rules, and how they meet what the
// profile DLL delivers afterwards.
#include "ProfileLoaderFixture.h"

#include "profiles/AdapterSettingsBlock.h"
#include "profiles/BuiltInWorkarounds.h"
#include "resources/views/SurfaceFormatTable.h"

#include <array>

namespace {

using namespace profiletest;
using VANTO::AdapterSettingsBlock;
using VANTO::ApplicationProfile;
using VANTO::ShaderHash128;
namespace F = platform::ddi::AdapterRecordField;

constexpr std::uint32_t kBit18 = 1u << 18;

ShaderHash128 Key(std::array<std::uint8_t, 16> bytes)
{
    ShaderHash128 key;
    key.bytes = bytes;
    return key;
}

std::vector<bool> RecordsOn(const ApplicationProfile& p)
{
    return {p.workaround1.enabled, p.workaround2.enabled, p.workaround3.enabled, p.workaround3Alternate,
            p.workaround4.enabled, p.workaround5.enabled, p.workaround6.enabled, p.workaround7.enabled,
            p.workaround8.enabled, p.shaderSimdOverrides.enabled};
}

class BuiltInWorkarounds : public ProfileLoader {
protected:
    std::unique_ptr<platform::runtime::RuntimeAdapter> OpenAs(
        const std::u16string& exe, const std::function<void(platform::runtime::AdapterRecordView)>& setup = {})
    {
        platform::SetExecutablePath(u"C:\\Games\\" + exe + u".exe");
        return OpenAdapter(false, setup);
    }
    static std::function<void(platform::runtime::AdapterRecordView)> Family(std::uint32_t family)
    {
        return [family](platform::runtime::AdapterRecordView record) { record.Set32(F::ProductFamily, family); };
    }
};

TEST_F(BuiltInWorkarounds, RecordsFlagsAndListsByApplication)
{
    const std::vector<std::uint32_t> defaults = {55, 45, 40, 20};
    const struct {
        const char16_t* exe;
        std::uint32_t id;
        std::vector<bool> on;   // 1, 2, 3, 3 alternate, 4, 5, 6, 7, 8, SIMD table
        std::uint32_t flags;
        std::vector<std::uint32_t> formats;
    } cases[] = {
        {u"Game", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, defaults},
        {u"ROTTR", 2, {1, 1, 1, 0, 1, 0, 0, 0, 0, 0}, 0x4, defaults},
        {u"starwarsbattlefrontii", 4, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, 0, defaults},
        {u"FIFA19", 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x20, defaults},
        {u"SOTTR", 18, {1, 0, 1, 0, 1, 0, 0, 0, 0, 1}, 0, defaults},
        {u"CODMW", 22, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1u << 13, {53, 19}},
        {u"Sam4", 28, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0, defaults},
        {u"MetroExodus", 33, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, kBit18 | (1u << 28), defaults},
        {u"DummyPageValidation", 66, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, defaults},
        {u"chrome", 86, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 0, defaults},
        {u"vivaldi", 90, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 0, defaults},
    };
    for (const auto& cs : cases) {
        auto runtime = OpenAs(cs.exe);
        const ApplicationProfile& p = ProfileOf(*runtime);
        ASSERT_EQ(p.identity.applicationId, cs.id);
        EXPECT_EQ(RecordsOn(p), cs.on) << cs.id;
        EXPECT_EQ(p.profileFlags, cs.flags) << cs.id;
        EXPECT_EQ(p.workaround5.formats, cs.formats) << cs.id;
        if (cs.id != 18) {
            EXPECT_TRUE(p.shaderSimdOverrides.overrides.empty()) << cs.id;
        }
        if (cs.id != 4) {
            EXPECT_TRUE(p.workaround2.entries.empty()) << cs.id;
        }
    }
}

TEST_F(BuiltInWorkarounds, StarWarsGetsExactlyTheSeventeenEntriesInOrder)
{
    auto runtime = OpenAs(u"starwarsbattlefrontii");
    const auto& entries = ProfileOf(*runtime).workaround2.entries;
    ASSERT_EQ(entries.size(), 17u);
    EXPECT_EQ(entries.front().number, 903u);
    EXPECT_EQ(entries.front().reserved, 0u);
    EXPECT_EQ(entries.front().hash, 0xDFD79D2ADA363220u);
    EXPECT_EQ(entries[10].number, 15727u);
    EXPECT_EQ(entries.back().number, 1348u);
    EXPECT_EQ(entries.back().reserved, 0u);
    EXPECT_EQ(entries.back().hash, 0x2FDB7A57CAFA32C1u);
}

TEST_F(BuiltInWorkarounds, ThePlatformRuleNeedsFamily1270)
{
    const ShaderHash128 eight = Key({0x22, 0x66, 0x08, 0x43, 0x48, 0x24, 0xFC, 0x4E,
                                     0x9A, 0x10, 0xDA, 0x6F, 0x96, 0xBC, 0xBD, 0x23});
    const ShaderHash128 two = Key({0x63, 0x6E, 0x98, 0xBB, 0x7B, 0x7C, 0x4C, 0x9D,
                                   0x10, 0x6A, 0x70, 0xF2, 0x7A, 0xC8, 0xB9, 0x53});
    {
        auto runtime = OpenAs(u"ACValhalla");   // the stand-in's default family, 1272
        const ApplicationProfile& p = ProfileOf(*runtime);
        EXPECT_EQ(p.profileFlags, kBit18);
        EXPECT_FALSE(p.shaderSimdOverrides.enabled);
        EXPECT_TRUE(p.shaderSimdOverrides.overrides.empty());
    }
    {
        auto runtime = OpenAs(u"ACValhalla", Family(1270));
        const ApplicationProfile& p = ProfileOf(*runtime);
        EXPECT_EQ(p.profileFlags, kBit18 | 0x30000u);
        EXPECT_TRUE(p.shaderSimdOverrides.enabled);
        EXPECT_EQ(p.shaderSimdOverrides.overrides.size(), 2u);
        EXPECT_EQ(p.shaderSimdOverrides.overrides.at(eight), 8u);
        EXPECT_EQ(p.shaderSimdOverrides.overrides.at(two), 2u);
    }
    for (std::uint32_t family : {1270u, 1272u}) {
        auto runtime = OpenAs(u"FarCry6", Family(family));
        EXPECT_EQ(ProfileOf(*runtime).profileFlags, (1u << 19) | (1u << 25) | (family == 1270 ? 0x30000u : 0u));
    }
}

TEST_F(BuiltInWorkarounds, TheAlternateSwitchFollowsAdapterFlagBit2)
{
    for (bool bit2 : {false, true}) {
        auto runtime = OpenAs(u"Cyberpunk2077", [bit2](platform::runtime::AdapterRecordView record) {
            record.SetBit32(F::AdapterFlags, 2, bit2);
        });
        const ApplicationProfile& p = ProfileOf(*runtime);
        EXPECT_EQ(p.workaround3Alternate, !bit2);
        EXPECT_FALSE(p.workaround3.enabled);
        EXPECT_TRUE(p.shaderSimdOverrides.enabled);
        EXPECT_EQ(p.shaderSimdOverrides.overrides.size(), 2u);
    }
}

TEST_F(BuiltInWorkarounds, TheFormatRuleWidensWithWord68Bit9SetOrClear)
{
    for (bool bit9 : {false, true}) {
        auto runtime = OpenAs(u"WatchDogsLegion", [bit9](platform::runtime::AdapterRecordView record) {
            record.SetBit32(AdapterSettingsBlock::WordOffset(68), 9, bit9);
        });
        EXPECT_EQ(ProfileOf(*runtime).profileFlags, kBit18) << bit9;
    }
    // The word forces it without asking the table; otherwise a format lacking bit 17 does.
    static int asked = 0;
    const auto allCapable = [](VANTO::DxgiFormat) -> std::uint32_t { return ++asked, 0x20000; };
    EXPECT_TRUE(VANTO::FormatRuleWidens(true, allCapable));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(VANTO::FormatRuleWidens(false, allCapable));
    EXPECT_EQ(asked, 3);
    const auto oneLacking = [](VANTO::DxgiFormat f) -> std::uint32_t { return f == 26 ? 0 : 0x20000; };
    EXPECT_TRUE(VANTO::FormatRuleWidens(false, oneLacking));
    EXPECT_TRUE(VANTO::FormatRuleWidens(false, &VANTO::GetFormatCapsBits));
}

TEST_F(BuiltInWorkarounds, TheSameIdGivesTheSameActionsWithNineOnTwelveLoaded)
{
    platform::SetProcessModuleList({u"C:\\Games\\CODMW.exe", u"d3d9on12.dll"});
    auto runtime = OpenAs(u"CODMW");
    const ApplicationProfile& p = ProfileOf(*runtime);
    EXPECT_TRUE(p.identity.d3d9On12Loaded);
    EXPECT_EQ(p.profileFlags, 1u << 13);
    EXPECT_EQ(p.workaround5.formats, (std::vector<std::uint32_t>{53, 19}));
}

// What the DLL delivers afterwards: its SIMD pairs lose to the built-in ones, its flag entries win, and
// its settings bits land after the format rule read word 68.
TEST_F(BuiltInWorkarounds, TheProfileDllComesAfterTheBuiltInWorkarounds)
{
    platform::SetExecutablePath(u"C:\\Games\\SOTTR.exe");
    Values("SOTTR", "1");
    TrustFile(kDllPath);
    RegisterProfileDll();
    const std::array<std::uint8_t, 16> bytes = {0xDF, 0x88, 0x9F, 0xD4, 0x8B, 0x4F, 0xEA, 0x77,
                                                0xAC, 0x02, 0x94, 0x13, 0xD5, 0xFF, 0x13, 0x74};
    ServedProfile served;
    ProfileParamEntryWide pair{};
    std::copy(bytes.begin(), bytes.end(), pair.key);
    pair.value = 8;
    served.wide[1] = {pair, WideEntry(0x42, 16)};
    SetParams(served);
    {
        auto runtime = OpenAdapter();
        const auto& overrides = ProfileOf(*runtime).shaderSimdOverrides.overrides;
        EXPECT_EQ(overrides.size(), 5u);
        EXPECT_EQ(overrides.at(Key(bytes)), 32u) << "the built-in pair stays";
        EXPECT_EQ(overrides.at(ShaderHash128::From(WideEntry(0x42, 0).key)), 16u);
    }

    platform::SetExecutablePath(u"C:\\Games\\WatchDogsLegion.exe");
    Values("WatchDogsLegion", "1");
    served = {};
    served.settings[5] = {{0xbfcd6ac738c5a10b, 0}};   // flag bit 18 off
    served.settings[3] = {{0x2e91d5fdb9997093, 1}};   // setting 2185: word 68 bit 9 on
    SetParams(served);
    auto runtime = OpenAdapter(false, [](platform::runtime::AdapterRecordView record) {
        record.SetBit32(AdapterSettingsBlock::WordOffset(68), 9, false);
    });
    EXPECT_EQ(ProfileOf(*runtime).profileFlags, 0u) << "kind 5 cleared the rule's bit 18";
    EXPECT_TRUE(AdapterOf(*runtime).Setting(68, 9)) << "after the rule read it";
}

}  // namespace
