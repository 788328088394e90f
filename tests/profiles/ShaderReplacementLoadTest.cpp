// The profile DLL's shader replacements filed into the profile's replacement table.
#include "ProfileLoaderFixture.h"

#include "core/Exception.h"
#include "pipeline/ShaderOverrides.h"

namespace {

using namespace profiletest;
using VANTO::ShaderHash128;
using VANTO::ShaderReplacementTable;

ShaderHash128 KeyOf(const ProfileParamEntryWide& entry) { return ShaderHash128::From(entry.key); }

ProfileParamEntryWide WithUnused(ProfileParamEntryWide entry, std::uint32_t unused)
{
    entry.unused = unused;
    return entry;
}

TEST_F(ProfileLoader, ReplacementsKeepTheLastAddressPerKeyAndNameTheirSource)
{
    TrustedDll();
    ProfileParamEntryWide oneByteApart = WideEntry(0xA1, 0x3000);
    oneByteApart.key[15] = 0xA2;
    const struct {
        const char* name;
        std::vector<ProfileParamEntryWide> entries;
        std::vector<std::pair<ShaderHash128, std::uint32_t>> records;
    } cases[] = {
        {"A then B", {WideEntry(0xA1, 0x1000), WideEntry(0xA1, 0x2000)}, {{KeyOf(WideEntry(0xA1, 0)), 0x2000}}},
        {"a later 0 overrides", {WideEntry(0xA1, 0x1000), WideEntry(0xA1, 0)}, {{KeyOf(WideEntry(0xA1, 0)), 0}}},
        {"bytes 20-23 are ignored",
         {WithUnused(WideEntry(0xB2, 0x4000), 1), WithUnused(WideEntry(0xB2, 0x4000), 2)},
         {{KeyOf(WideEntry(0xB2, 0)), 0x4000}}},
        {"keys one byte apart",
         {WideEntry(0xA1, 0x1000), oneByteApart},
         {{KeyOf(WideEntry(0xA1, 0)), 0x1000}, {KeyOf(oneByteApart), 0x3000}}},
        {"none", {}, {}},
    };
    for (const auto& cs : cases) {
        ServedProfile served;
        served.wide[6] = cs.entries;
        SetParams(served);
        auto runtime = OpenAdapter();
        const ShaderReplacementTable& table = ProfileOf(*runtime).dynamicReplacements;
        EXPECT_TRUE(table.enabled) << cs.name;
        ASSERT_EQ(table.replacements.size(), cs.records.size()) << cs.name;
        for (const auto& [key, code] : cs.records) {
            const auto& record = table.replacements.at(key);
            EXPECT_EQ(record.replacementCode, code) << cs.name;
            EXPECT_EQ(record.name, "Dynamic PRAX replacement") << cs.name;
        }
    }
}

TEST_F(ProfileLoader, AReplacementOfAddressZeroIsFoundAndReplacesNothing)
{
    TrustedDll();
    ServedProfile served;
    served.wide[6] = {WideEntry(0xA1, 0)};
    SetParams(served);
    auto runtime = OpenAdapter();
    const std::uint32_t* replacement = reinterpret_cast<const std::uint32_t*>(4);
    EXPECT_TRUE(VANTO::FindShaderReplacement(ProfileOf(*runtime).dynamicReplacements, KeyOf(WideEntry(0xA1, 0)),
                                             replacement));
    EXPECT_EQ(replacement, nullptr);
}

TEST_F(ProfileLoader, AFailedReplacementQueryLeavesTheTableOffAndEmpty)
{
    // A failure after entries arrived, then a DLL agreed at version 2, then no DLL at all.
    TrustedDll();
    ServedProfile served;
    served.wide[6] = {WideEntry(0xA1, 1), WideEntry(0xA2, 2), WideEntry(0xA3, 3), WideEntry(0xA4, 4)};
    SetParams([served](ProfileParamsQuery& q) { return q.kind == 6 && q.startIndex != 0 ? -2 : served(q); });
    {
        auto runtime = OpenAdapter();
        EXPECT_FALSE(ProfileOf(*runtime).dynamicReplacements.enabled);
        EXPECT_TRUE(ProfileOf(*runtime).dynamicReplacements.replacements.empty());
    }
    SetParams(served);
    SetAvailability([](ProfileParamsRequest&) { return VANTO::kProfileAvailable; });   // stays at version 2
    {
        auto runtime = OpenAdapter();
        EXPECT_EQ(ProfileOf(*runtime).profileDll.interfaceVersion, 2u);
        EXPECT_FALSE(ProfileOf(*runtime).dynamicReplacements.enabled);
        EXPECT_TRUE(ProfileOf(*runtime).dynamicReplacements.replacements.empty());
    }
    platform::ResetRegistry();
    auto runtime = OpenAdapter();
    EXPECT_FALSE(ProfileOf(*runtime).dynamicReplacements.enabled);
}

TEST_F(ProfileLoader, ANullHandleIsInvalidAndAsksTheDllNothing)
{
    TrustedDll();
    auto runtime = OpenAdapter();
    const std::size_t asked = Queries().size();
    ShaderReplacementTable table;
    try {
        table.LoadShaderReplacements(ProfileOf(*runtime), nullptr);
        ADD_FAILURE() << "a null handle";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
    EXPECT_EQ(Queries().size(), asked);
    EXPECT_FALSE(table.enabled);
    table.LoadShaderReplacements(ProfileOf(*runtime), HandleOf(*runtime));
    EXPECT_EQ(Queries().size(), asked + 1);
    EXPECT_TRUE(table.enabled);
}

}  // namespace
