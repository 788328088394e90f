// The appliers of the profile DLL's setting entries, on the settings words of an opened adapter and on
// the profile flag word, directly and through the loader with a scripted DLL.
#include "ProfileLoaderFixture.h"

#include "core/Exception.h"
#include "profiles/AdapterSettingsBlock.h"
#include "profiles/ProfileSettingAppliers.h"
#include "profiles/ProfileSettingHashes.h"

#include <array>

namespace {

using namespace profiletest;
using VANTO::AdapterSettingsBlock;
namespace F = platform::ddi::AdapterRecordField;

constexpr std::uint64_t kSetting1 = 0xd6dc04a14beb1f10;    // word 0 bit 1
constexpr std::uint64_t kSetting0 = 0x2e2f1357621bfc8b;    // word 0 bit 0, never applied
constexpr std::uint64_t kSetting1461 = 0x44d4288efa32f118; // word 45 bit 21, never applied
constexpr std::uint64_t kSetting2432 = 0x8d9ca82a469eaefa; // word 76 bit 0
constexpr std::uint64_t kSetting2433 = 0xf8cb44345ae1f04f; // word 76 bit 1, never applied
constexpr std::uint64_t kSetting2185 = 0x2e91d5fdb9997093; // word 68 bit 9
constexpr std::uint64_t kFourAndFive = 0xbc87a50445636e2b; // kind 4 setting 3, kind 5 bit 1
constexpr std::uint64_t kFlagBit18 = 0xbfcd6ac738c5a10b;   // kind 5 bit 18 (and kind 4 setting 38)

// A record whose settings words are all set apart from a pattern per word.
std::uint32_t Pattern(unsigned word) { return 0x5A5A0000u ^ (word * 0x01010101u); }
void PatternedSettings(platform::runtime::AdapterRecordView record)
{
    for (unsigned w = 0; w < AdapterSettingsBlock::kWords; ++w) {
        record.Set32(AdapterSettingsBlock::WordOffset(w), Pattern(w));
    }
}

class ProfileAppliers : public ProfileLoader {
protected:
    std::array<std::uint32_t, 80> Words(platform::runtime::RuntimeAdapter& runtime)
    {
        AdapterSettingsBlock block(AdapterOf(runtime).Record());
        std::array<std::uint32_t, 80> words{};
        for (unsigned w = 0; w < words.size(); ++w) {
            words[w] = block.Word(w);
        }
        return words;
    }
    static bool Bit(platform::runtime::RuntimeAdapter& runtime, unsigned word, unsigned bit)
    {
        return AdapterSettingsBlock(AdapterOf(runtime).Record()).Bit(word, bit);
    }
    // Serves the lists of the kinds given; the others answer no entries.
    static void Serve(std::map<std::uint32_t, std::vector<ProfileParamEntry>> settings)
    {
        ServedProfile served;
        served.settings = std::move(settings);
        SetParams(served);
    }
};

TEST_F(ProfileAppliers, EntryValuesAndHashesAsTheKindThreeApplierReadsThem)
{
    auto runtime = OpenAdapter();
    VANTO::Adapter& adapter = AdapterOf(*runtime);
    AdapterSettingsBlock block(adapter.Record());
    const struct {
        const char* name;
        std::uint32_t before;   // settings word 0
        std::vector<ProfileParamEntry> entries;
        std::uint32_t after;
    } cases[] = {
        {"value 2 clears", 0x2, {{kSetting1, 2}}, 0x0},
        {"value 3 sets", 0x0, {{kSetting1, 3}}, 0x2},
        {"bit 0 with bits 32-63 sets", 0x0, {{kSetting1, 0xFFFFFFFF00000001ull}}, 0x2},
        {"the first of two entries wins", 0x0, {{kSetting1, 1}, {kSetting1, 0}}, 0x2},
        {"equal low, different high half", 0x0, {{(kSetting1 & 0xFFFFFFFF) | (0x1234ull << 32), 1}}, 0x0},
        {"equal high, different low half", 0x0, {{(kSetting1 & ~0xFFFFFFFFull) | 0x1234, 1}}, 0x0},
        {"a never-applied setting", 0x0, {{kSetting0, 1}}, 0x0},
        {"unknown hashes", 0x19, {{0x1234, 1}, {0, 0}}, 0x19},
        {"empty", 0xFFFFFFFF, {}, 0xFFFFFFFF},
    };
    for (const auto& cs : cases) {
        adapter.Record().SetU32(AdapterSettingsBlock::WordOffset(0), cs.before);
        VANTO::ApplyProfileSettingBits(cs.entries, adapter);
        EXPECT_EQ(block.Word(0), cs.after) << cs.name;
    }
    adapter.Record().SetU32(AdapterSettingsBlock::WordOffset(76), 0);
    VANTO::ApplyProfileSettingBits(std::vector<ProfileParamEntry>{{kSetting2432, 1}, {kSetting2433, 1}}, adapter);
    EXPECT_EQ(block.Word(76), 0x1u) << "setting 2432 is word 76 bit 0; 2433 is never applied";
    adapter.Record().SetU32(AdapterSettingsBlock::WordOffset(45), 0);
    VANTO::ApplyProfileSettingBits(std::vector<ProfileParamEntry>{{kSetting1461, 1}}, adapter);
    EXPECT_EQ(block.Word(45), 0u);
    // Kind 3 setting 112 is word 3 bit 16, and its hash the shared placeholder.
    VANTO::ApplyProfileSettingBits(std::vector<ProfileParamEntry>{{VANTO::PlaceholderSettingHash(112), 1}}, adapter);
    EXPECT_TRUE(block.Bit(3, 16));
}

TEST_F(ProfileAppliers, KindFourLandsOnWords77To79AndANullHandleChangesNothing)
{
    auto runtime = OpenAdapter(false, PatternedSettings);
    VANTO::Adapter& adapter = AdapterOf(*runtime);
    AdapterSettingsBlock block(adapter.Record());
    const std::uint64_t setting31 = VANTO::KindFourSettings()[31].nameHash;
    const std::uint64_t setting32 = VANTO::KindFourSettings()[32].nameHash;
    const std::uint64_t setting67 = VANTO::KindFourSettings()[67].nameHash;
    const std::vector<ProfileParamEntry> entries = {{setting31, 0}, {setting32, 0}, {setting67, 0}};
    try {
        VANTO::ApplyProfileSettingsTail(entries, nullptr);
        ADD_FAILURE() << "a null handle";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
    EXPECT_EQ(Words(*runtime)[77], Pattern(77));
    EXPECT_EQ(Words(*runtime)[78], Pattern(78));
    VANTO::ApplyProfileSettingsTail(entries, HandleOf(*runtime));
    EXPECT_EQ(block.Word(77), Pattern(77) & ~(1u << 31));
    EXPECT_EQ(block.Word(78), Pattern(78) & ~1u);
    EXPECT_EQ(block.Word(79), Pattern(79) & ~(1u << 3));
}

TEST_F(ProfileAppliers, TheFlagWordTakesKindFiveBitsZeroTo28Only)
{
    std::uint32_t flags = 0xE0000000;
    std::vector<ProfileParamEntry> all;
    for (const VANTO::ProfileSetting& setting : VANTO::KindFiveSettings()) {
        all.push_back({setting.nameHash, 0});
    }
    VANTO::ApplyProfileFlagWord(all, flags);
    EXPECT_EQ(flags, 0xE0000000u) << "bits 29 to 31 are no setting's";
    for (ProfileParamEntry& entry : all) {
        entry.value = 1;
    }
    flags = 0;
    VANTO::ApplyProfileFlagWord(all, flags);
    EXPECT_EQ(flags, 0x1FFFFFFFu);
    VANTO::ApplyProfileFlagWord(std::vector<ProfileParamEntry>{{kFlagBit18, 2}}, flags);
    EXPECT_EQ(flags, 0x1FFBFFFFu);
}

// Whatever the lists hold, words 76 bits 2-31 and 79 bits 4-31 and the never-applied settings keep the
// record's bits.
TEST_F(ProfileAppliers, BitsWithoutAnAppliedSettingKeepTheRecordsValues)
{
    TrustedDll();
    std::map<std::uint32_t, std::vector<ProfileParamEntry>> lists;
    for (const auto& [kind, settings] : {std::pair{3u, VANTO::KindThreeSettings()}, std::pair{4u, VANTO::KindFourSettings()},
                                         std::pair{5u, VANTO::KindFiveSettings()}}) {
        for (const VANTO::ProfileSetting& setting : settings) {
            // Each applied bit flips against the pattern.
            const unsigned word = kind == 5 ? 0 : setting.destination / 32;
            const bool patternBit = kind != 5 && ((Pattern(word) >> (setting.destination % 32)) & 1u) != 0;
            lists[kind].push_back({setting.nameHash, patternBit ? 0u : 1u});
        }
    }
    Serve(lists);
    auto runtime = OpenAdapter(false, PatternedSettings);
    const auto words = Words(*runtime);
    EXPECT_EQ(words[76] & ~0x3u, Pattern(76) & ~0x3u);
    EXPECT_EQ(words[79] & ~0xFu, Pattern(79) & ~0xFu);
    for (const VANTO::ProfileSetting& setting : VANTO::KindThreeSettings()) {
        const unsigned w = setting.destination / 32;
        const unsigned b = setting.destination % 32;
        EXPECT_EQ(((words[w] ^ Pattern(w)) >> b) & 1u, setting.applied ? 1u : 0u) << setting.destination;
    }
    EXPECT_EQ(words[77], ~Pattern(77));
    EXPECT_EQ(words[78], ~Pattern(78));
    EXPECT_EQ(words[79] & 0xFu, ~Pattern(79) & 0xFu);
    EXPECT_EQ(ProfileOf(*runtime).profileFlags, 0x1FFFFFFFu);
}

TEST_F(ProfileAppliers, KindsStayApartAndAFailedKindChangesNoneOfItsBits)
{
    // WuXia_Client_dx12 (id 26): the built-in workarounds set flag bit 1.
    platform::SetExecutablePath(u"C:\\Games\\WuXia_Client_dx12.exe");
    Values("WuXia_Client_dx12", "1");
    TrustFile(kDllPath);
    RegisterProfileDll();
    const auto clearBit3 = [](platform::runtime::AdapterRecordView record) {
        record.SetBit32(AdapterSettingsBlock::WordOffset(77), 3, false);
    };
    Serve({{4, {{kFourAndFive, 1}}}});
    {
        auto runtime = OpenAdapter(false, clearBit3);
        EXPECT_TRUE(Bit(*runtime, 77, 3));
        EXPECT_EQ(ProfileOf(*runtime).profileFlags, 0x2u) << "the workarounds' bit stays";
    }
    Serve({{5, {{kFourAndFive, 0}}}});
    {
        auto runtime = OpenAdapter(false, clearBit3);
        EXPECT_FALSE(Bit(*runtime, 77, 3));
        EXPECT_EQ(ProfileOf(*runtime).profileFlags, 0x0u) << "kind 5 clears the workarounds' bit";
    }
    // Kind 3 fails on its second call, after three entries: none of its bits change; kind 4 still applies.
    ServedProfile served;
    served.settings[3] = {{kSetting1, 1}, {kSetting2432, 1}, {kSetting2185, 1}, {0x77, 0}};
    served.settings[4] = {{kFourAndFive, 1}};
    SetParams([served](ProfileParamsQuery& q) { return q.kind == 3 && q.startIndex != 0 ? -5 : served(q); });
    auto runtime = OpenAdapter(false, [&](platform::runtime::AdapterRecordView record) {
        PatternedSettings(record);
        clearBit3(record);
    });
    const auto words = Words(*runtime);
    for (unsigned w = 0; w < 77; ++w) {
        EXPECT_EQ(words[w], Pattern(w)) << w;
    }
    EXPECT_TRUE(Bit(*runtime, 77, 3));
}

TEST_F(ProfileAppliers, WithoutADllEveryWordIsTheRecords)
{
    for (bool dllPresent : {false, true}) {
        if (dllPresent) {
            TrustedDll();
            SetParams([](ProfileParamsQuery&) { return -1; });   // every query fails
        }
        auto runtime = OpenAdapter(false, PatternedSettings);
        const auto words = Words(*runtime);
        for (unsigned w = 0; w < words.size(); ++w) {
            EXPECT_EQ(words[w], Pattern(w)) << w;
        }
        // The record readers at fixed offsets see the same words.
        EXPECT_EQ(AdapterOf(*runtime).Record().U32(F::SetupSettingsWord), Pattern(12));
        EXPECT_EQ(AdapterOf(*runtime).Setting(26, 12), ((Pattern(26) >> 12) & 1u) != 0);
    }
}

// The readers of the settings words, Adapter::Setting and the record at fixed offsets, see the bits the
// profile wrote.
TEST_F(ProfileAppliers, TheSettingsReadersSeeTheProfilesBits)
{
    TrustedDll();
    const auto& three = VANTO::KindThreeSettings();
    Serve({{3, {{VANTO::PlaceholderSettingHash(112), 1}, {three[32 * 12 + 4].nameHash, 1}, {three[32 * 26 + 12].nameHash, 1},
                {three[32 * 34 + 1].nameHash, 1}}}});
    auto runtime = OpenAdapter(false, [](platform::runtime::AdapterRecordView record) {
        for (unsigned w : {3u, 12u, 26u, 34u}) {
            record.Set32(AdapterSettingsBlock::WordOffset(w), 0);
        }
    });
    const VANTO::Adapter& adapter = AdapterOf(*runtime);
    EXPECT_TRUE(adapter.Setting(3, 16));
    EXPECT_EQ(adapter.Record().U32(F::SetupSettingsWord), 1u << 4);
    EXPECT_EQ(adapter.Record().U32(F::RoutineSettingsWord), 1u << 12);
    EXPECT_EQ(adapter.Record().U32(F::CompressionSettings), 1u << 1);
}

}  // namespace
