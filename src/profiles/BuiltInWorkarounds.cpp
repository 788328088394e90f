#include "profiles/BuiltInWorkarounds.h"

#include "profiles/AdapterSettingsBlock.h"
#include "profiles/ApplicationProfile.h"
#include "profiles/ProfileAdapter.h"
#include "resources/views/SurfaceFormatTable.h"

#include <algorithm>
#include <array>

namespace VANTO {

namespace {

constexpr std::uint32_t kPlatformRuleFamily = 1270;
constexpr unsigned kAlternateOffFlagBit = 2;   // of the adapter flag word: no alternate switch
constexpr std::uint32_t kFormatWideningFlag = 1u << 18;
constexpr std::uint32_t kFormatRuleCapsBit = 1u << 17;
constexpr std::array<DxgiFormat, 3> kFormatRuleFormats = {24, 25, 26};   // R10G10B10A2 UNORM, UINT; R11G11B10
// Settings word 68 bit 9 forces the widening without asking the capability table.
constexpr unsigned kFormatRuleWord = 68;
constexpr unsigned kFormatRuleBit = 9;

// The workaround records by number, bit n - 1 switching workaround n on.
enum Record : std::uint16_t {
    W1 = 1 << 0, W2 = 1 << 1, W3 = 1 << 2, W4 = 1 << 3, W5 = 1 << 4, W6 = 1 << 5, W7 = 1 << 6, W8 = 1 << 7,
};

enum Rule : std::uint8_t {
    kFormatRule = 1 << 0,          // bit 18 from the format rule
    kForcedSimd = 1 << 1,          // the id's pairs of the SIMD table, then the table switched on
    kPlatformForcedSimd = 1 << 2,  // the same, on platform code 1270 only
    kEntryList = 1 << 3,           // workaround 2's entries replaced by kWorkaround2Entries
    kDepthFormats = 1 << 4,        // workaround 5's formats replaced by kWorkaround5Formats
    kAlternate = 1 << 5,           // the alternate switch, unless adapter flag bit 2 is set
};

struct Actions {
    std::uint32_t id;
    std::uint16_t records;
    std::uint32_t flags;           // OR-ed into the profile flag word
    std::uint32_t platformFlags;   // the same, on platform code 1270 only
    std::uint8_t rules;
};

constexpr std::uint32_t Bit(unsigned n) { return 1u << n; }

// Ids 0, those above 90 and those not listed have no action.
constexpr Actions kActions[] = {
    {2, W1 | W2 | W3 | W4, Bit(2), 0, 0},
    {3, W2, 0, 0, 0},
    {4, W2 | W6, 0, 0, kEntryList},
    {5, W2 | W3, 0, 0, 0},
    {6, W2, 0, 0, 0},
    {7, W2 | W3, 0, 0, 0},
    {8, 0, Bit(5), 0, 0},
    {9, W3 | W4, 0, 0, 0},
    {10, W3 | W4, 0, 0, 0},
    {11, W3, 0, 0, 0},
    {12, W3, Bit(6), 0, 0},
    {14, W2, 0, 0, 0},
    {15, W2, 0, 0, 0},
    {16, W2 | W3, 0, 0, 0},
    {17, W3, 0, 0, 0},
    {18, W1 | W3 | W4, 0, 0, kForcedSimd},
    {20, W2, 0, 0, 0},
    {21, 0, Bit(14) | Bit(22), 0, 0},
    {22, W5, Bit(13), 0, kDepthFormats},
    {23, 0, Bit(19) | Bit(20), 0, 0},
    {25, W3, 0, 0, 0},
    {26, W3, Bit(1), 0, 0},
    {28, W7, 0, 0, 0},
    {29, 0, Bit(22), 0, 0},
    {30, 0, 0, 0, kForcedSimd},
    {32, 0, 0, 0, kForcedSimd | kAlternate},
    {33, W3, Bit(28), 0, kFormatRule},
    {34, 0, 0, Bit(16) | Bit(17), kFormatRule | kPlatformForcedSimd},
    {35, 0, 0, Bit(16) | Bit(17), 0},
    {36, 0, 0, 0, kFormatRule},
    {37, 0, 0, 0, kFormatRule},
    {40, 0, 0, 0, kFormatRule},
    {42, 0, Bit(28), 0, 0},
    {47, 0, Bit(25), 0, kFormatRule},
    {48, 0, Bit(2), 0, 0},
    {50, 0, 0, 0, kFormatRule | kForcedSimd},
    {55, 0, 0, 0, kFormatRule},
    {56, 0, 0, 0, kFormatRule},
    {59, 0, Bit(19) | Bit(25), Bit(16) | Bit(17), 0},
    {65, 0, 0, 0, kForcedSimd},
    {66, W3, 0, 0, 0},
    {76, 0, 0, Bit(16) | Bit(17), 0},
    {77, W3, 0, 0, 0},
    {80, 0, 0, 0, kFormatRule},
    {83, 0, Bit(28), 0, 0},
    {84, W4, 0, 0, 0},
    {86, W5 | W8, 0, 0, 0},
    {87, W5 | W8, 0, 0, 0},
    {88, W5 | W8, 0, 0, 0},
    {89, W5 | W8, 0, 0, 0},
    {90, W5 | W8, 0, 0, 0},
};

// A shader key as four 32-bit words in memory order, each stored least significant byte first.
struct SimdPair {
    std::uint32_t id;
    std::array<std::uint32_t, 4> key;
    std::uint32_t value;
};

// In insertion order per id.
constexpr SimdPair kSimdPairs[] = {
    {18, {0xD49F88DF, 0x77EA4F8B, 0x139402AC, 0x7413FFD5}, 32},
    {18, {0x1810B1D3, 0xF2BB078E, 0x31D9FA43, 0xA690BB8F}, 32},
    {18, {0x7C44EF5F, 0xF7EDF1F4, 0x17E8CF8C, 0x2003CE43}, 32},
    {18, {0x0C6C36AE, 0x7616ACE1, 0x4B5A26DA, 0xC7A696E9}, 32},
    {30, {0xFE7823EF, 0x22BF577A, 0xD0F6CB44, 0x67A4024E}, 32},
    {30, {0xE52BBE30, 0xEA96D356, 0xB410D28A, 0xF03EB304}, 32},
    {32, {0x007244D0, 0xB93D3FCA, 0x04D11276, 0xEFF5FB23}, 32},
    {32, {0xF095AA11, 0x97BB7C30, 0xFBE47AE4, 0x634BAE14}, 32},
    {34, {0x43086622, 0x4EFC2448, 0x6FDA109A, 0x23BDBC96}, 8},
    {34, {0xBB986E63, 0x9D4C7C7B, 0xF2706A10, 0x53B9C87A}, 2},
    {50, {0xCAC97CA5, 0xF18C9B27, 0x59799241, 0xD3056692}, 32},
    {65, {0x21F4F3BC, 0xE86FE631, 0x1B91FD84, 0xD6BB3086}, 32},
    {65, {0x4EDD8034, 0xEF6B0F46, 0x511B611B, 0x971EB5D5}, 32},
};

// Workaround 2's parameters for id 4, in list order.
constexpr WorkaroundEntry kWorkaround2Entries[] = {
    {903, 0, 0xDFD79D2ADA363220},  {916, 0, 0xBC88D218C7B6F6A6},  {861, 0, 0xDDC59CEEEBE3B8BA},
    {1132, 0, 0x39F5B23AC8A57B87}, {787, 0, 0xABE97F975CEBE258},  {377, 0, 0xB4B1432574830BA0},
    {1283, 0, 0xD3853E8795664421}, {1347, 0, 0x0D3DCCED65F8E243}, {799, 0, 0x51E9A8090630D494},
    {465, 0, 0x578DF52417BE3668},  {15727, 0, 0xF9F52EC30E83ED19}, {1245, 0, 0xA2BB2BB0044FD170},
    {784, 0, 0x3E0AD29516CD625A},  {455, 0, 0x8EA3E5BF3FBA8169},  {1318, 0, 0xBBF2E29FBDDB58A7},
    {776, 0, 0xEB07247AFA3E3A34},  {1348, 0, 0x2FDB7A57CAFA32C1},
};

// Workaround 5's formats for id 22: R16_TYPELESS, R32G8X24_TYPELESS.
constexpr std::uint32_t kWorkaround5Formats[] = {53, 19};

ShaderHash128 KeyOf(const std::array<std::uint32_t, 4>& words)
{
    ShaderHash128 key;
    for (unsigned w = 0; w < words.size(); ++w) {
        for (unsigned b = 0; b < 4; ++b) {
            key.bytes[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
        }
    }
    return key;
}

void InsertSimdPairs(ShaderSimdOverrideTable& table, std::uint32_t id)
{
    for (const SimdPair& pair : kSimdPairs) {
        if (pair.id == id) {
            table.Insert(KeyOf(pair.key), pair.value);
        }
    }
    table.enabled = true;
}

void SwitchOn(ApplicationProfile& profile, std::uint16_t records)
{
    ProfileSettingRecord* const byNumber[] = {&profile.workaround1, &profile.workaround2, &profile.workaround3,
                                              &profile.workaround4, &profile.workaround5, &profile.workaround6,
                                              &profile.workaround7, &profile.workaround8};
    for (unsigned n = 0; n < std::size(byNumber); ++n) {
        if ((records >> n) & 1u) {
            byNumber[n]->enabled = true;
        }
    }
}

}  // namespace

bool FormatRuleWidens(bool settingsWord68Bit9, std::uint32_t (*capsOf)(DxgiFormat))
{
    if (settingsWord68Bit9) {
        return true;
    }
    bool widens = false;
    for (DxgiFormat format : kFormatRuleFormats) {
        widens |= (capsOf(format) & kFormatRuleCapsBit) == 0;
    }
    return widens;
}

void ApplyBuiltInWorkarounds(ApplicationProfile& profile, const AdapterEntry* adapterHandle)
{
    const std::uint32_t id = profile.identity.applicationId;
    const auto* row = std::find_if(std::begin(kActions), std::end(kActions),
                                   [&](const Actions& actions) { return actions.id == id; });
    if (row == std::end(kActions)) {
        return;
    }
    SwitchOn(profile, row->records);
    profile.profileFlags |= row->flags;
    if ((row->rules & kEntryList) != 0) {
        profile.workaround2.entries.assign(std::begin(kWorkaround2Entries), std::end(kWorkaround2Entries));
    }
    if ((row->rules & kDepthFormats) != 0) {
        profile.workaround5.formats.assign(std::begin(kWorkaround5Formats), std::end(kWorkaround5Formats));
    }
    if ((row->rules & kAlternate) != 0 &&
        !AdapterOfHandle(adapterHandle).Record().Bit(RecordField::AdapterFlags, kAlternateOffFlagBit)) {
        profile.workaround3Alternate = true;
    }
    if ((row->rules & kFormatRule) != 0) {
        const bool forced = AdapterSettingsBlock(AdapterOfHandle(adapterHandle).Record())
                                .Bit(kFormatRuleWord, kFormatRuleBit);
        if (FormatRuleWidens(forced, &GetFormatCapsBits)) {
            profile.profileFlags |= kFormatWideningFlag;
        }
    }
    if ((row->rules & kForcedSimd) != 0) {
        InsertSimdPairs(profile.shaderSimdOverrides, id);
    }
    if ((row->platformFlags != 0 || (row->rules & kPlatformForcedSimd) != 0) &&
        AdapterOfHandle(adapterHandle).Record().U32(RecordField::ProductFamily) == kPlatformRuleFamily) {
        profile.profileFlags |= row->platformFlags;
        if ((row->rules & kPlatformForcedSimd) != 0) {
            InsertSimdPairs(profile.shaderSimdOverrides, id);
        }
    }
}

}  // namespace VANTO
