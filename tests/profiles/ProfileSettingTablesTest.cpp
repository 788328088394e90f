// The settings the three appliers know: counts, the never-applied settings, the telling rows, the hashes
// shared between kinds, and the placeholder rule the profile DLL stand-in shares.
#include "profiles/ProfileSettingHashes.h"
#include "profiles/ProfileSettingTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using namespace VANTO;

// The settings whose name hashes the declarations give; every other kind-3 setting has a placeholder.
const std::map<std::uint32_t, std::uint64_t> kGivenKindThree = {
    {0, 0x2e2f1357621bfc8b},    {1, 0xd6dc04a14beb1f10},    {1013, 0x25697831d6a47594},
    {1311, 0x9e02c4d3982d243b}, {1461, 0x44d4288efa32f118}, {1703, 0x8000e3decebd6122},
    {2185, 0x2e91d5fdb9997093}, {2432, 0x8d9ca82a469eaefa}, {2433, 0xf8cb44345ae1f04f},
};

TEST(ProfileSettingTables, KindThreeHas2434SettingsOf1915AppliedAnd519NeverIn53Words)
{
    const auto settings = KindThreeSettings();
    ASSERT_EQ(settings.size(), 2434u);
    std::map<unsigned, std::set<unsigned>> never;
    for (unsigned n = 0; n < settings.size(); ++n) {
        EXPECT_EQ(settings[n].destination, n) << "word n / 32, bit n % 32";
        if (!settings[n].applied) {
            never[n / 32].insert(n % 32);
        }
    }
    std::size_t neverCount = 0;
    for (const auto& [word, bits] : never) {
        neverCount += bits.size();
    }
    EXPECT_EQ(neverCount, 519u);
    EXPECT_EQ(settings.size() - neverCount, 1915u);
    EXPECT_EQ(never.size(), 53u);
    std::set<unsigned> oneToThirtyOne;
    for (unsigned b = 1; b < 32; ++b) {
        oneToThirtyOne.insert(b);
    }
    EXPECT_EQ(never[21], oneToThirtyOne);
    EXPECT_EQ(never[30].size(), 29u);
    EXPECT_EQ(never[76], std::set<unsigned>{1});
    EXPECT_EQ(never[0], (std::set<unsigned>{0, 3, 4}));
    EXPECT_EQ(never[68], (std::set<unsigned>{13, 14, 15, 18}));
}

TEST(ProfileSettingTables, TellingRowsAndPlaceholders)
{
    const auto three = KindThreeSettings();
    for (const auto& [n, hash] : kGivenKindThree) {
        EXPECT_EQ(three[n].nameHash, hash) << n;
    }
    const std::map<std::uint32_t, bool> applied = {{0, false},   {1, true},     {1013, true}, {1461, false},
                                                   {2185, true}, {2432, true},  {2433, false}};
    for (const auto& [n, on] : applied) {
        EXPECT_EQ(three[n].applied, on) << n;
    }
    for (std::uint32_t n = 0; n < three.size(); ++n) {
        if (!kGivenKindThree.contains(n)) {
            EXPECT_EQ(three[n].nameHash, PlaceholderSettingHash(n)) << n;
        }
    }
    const auto four = KindFourSettings();
    ASSERT_EQ(four.size(), 68u);
    EXPECT_EQ(four[0].nameHash, 0x5c4a2c29579cd969u);
    EXPECT_EQ(four[67].nameHash, 0xa3644de4aad94b03u);
    EXPECT_EQ(four[31].destination, 32u * 77 + 31) << "word 77 bit 31";
    EXPECT_EQ(four[32].destination, 32u * 78 + 0) << "word 78 bit 0";
    EXPECT_EQ(four[67].destination, 32u * 79 + 3) << "word 79 bit 3";
    const auto five = KindFiveSettings();
    ASSERT_EQ(five.size(), 29u);
    EXPECT_EQ(five[0].nameHash, 0x1bf784c23fd6fcc1u);
    EXPECT_EQ(five[28].nameHash, 0x9baf80fe4e60160au);
    EXPECT_EQ(five[28].destination, 28u);
    for (const auto& setting : four) {
        EXPECT_TRUE(setting.applied);
    }
    for (const auto& setting : five) {
        EXPECT_TRUE(setting.applied);
    }
}

// Within a kind no hash repeats; across kinds exactly sixteen meet: fourteen of kinds 4 and 5, two of
// kinds 3 and 4 (settings 1311 and 1703), none of kinds 3 and 5. So the placeholders meet no kind-4 or
// kind-5 hash.
TEST(ProfileSettingTables, HashesAreUniqueWithinAKindAndSixteenAreSharedBetweenTwo)
{
    std::vector<std::map<std::uint64_t, unsigned>> byKind(3);
    const std::span<const ProfileSetting> kinds[] = {KindThreeSettings(), KindFourSettings(), KindFiveSettings()};
    for (unsigned k = 0; k < 3; ++k) {
        for (unsigned n = 0; n < kinds[k].size(); ++n) {
            EXPECT_TRUE(byKind[k].emplace(kinds[k][n].nameHash, n).second) << "kind " << k + 3 << " setting " << n;
        }
    }
    std::map<std::uint64_t, unsigned> threeFour;
    unsigned fourFive = 0;
    unsigned threeFive = 0;
    for (const auto& [hash, n] : byKind[0]) {
        if (byKind[1].contains(hash)) {
            threeFour[hash] = n;
        }
        threeFive += byKind[2].contains(hash) ? 1 : 0;
    }
    for (const auto& [hash, n] : byKind[1]) {
        fourFive += byKind[2].contains(hash) ? 1 : 0;
    }
    EXPECT_EQ(threeFive, 0u);
    EXPECT_EQ(fourFive, 14u);
    EXPECT_EQ(threeFour, (std::map<std::uint64_t, unsigned>{{0x9e02c4d3982d243b, 1311}, {0x8000e3decebd6122, 1703}}));
    EXPECT_EQ(byKind[1].at(0x9e02c4d3982d243b), 25u);
    EXPECT_EQ(byKind[1].at(0x8000e3decebd6122), 34u);
    EXPECT_EQ(byKind[1].at(0xbc87a50445636e2b), 3u);
    EXPECT_EQ(byKind[2].at(0xbc87a50445636e2b), 1u);
    EXPECT_EQ(byKind[1].at(0x69a7bf5705b94754), 65u);
    EXPECT_EQ(byKind[2].at(0x69a7bf5705b94754), 27u);
}

}  // namespace
