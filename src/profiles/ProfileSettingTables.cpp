#include "profiles/ProfileSettingTables.h"

#include <array>
#include <utility>

namespace VANTO {

namespace {

struct Declared {
    std::uint64_t nameHash;
    bool applied;
};

constexpr Declared kKindThree[] = {
#define KIND3_SETTING(hash, applied) {hash, applied != 0},
#include "profiles/KindThreeSettings.def"
#undef KIND3_SETTING
};
static_assert(std::size(kKindThree) == kKindThreeSettingCount);

constexpr std::uint64_t kKindFour[] = {
    0x5c4a2c29579cd969, 0x6d0c7e38ea84b7ca, 0x2ceba61730c60d0d, 0xbc87a50445636e2b, 0x28fa7ef43785952b,
    0x5fec7c24eb80c718, 0xd20f4f70aea6b062, 0xa943b2b32fe56a38, 0xd49b1f91e63a14fc, 0x2226f0d5d9a116e3,
    0xb046f77bec9fa59c, 0xb5ebb0044ff93525, 0xc9e2445ce7bb7dbb, 0x4d6b476ce86439cc, 0x873d1d455cbb91eb,
    0x7cbb56e2d72bb6de, 0x528a7409a0e8e750, 0x6c0069410f662dac, 0xf2abfdf8b42324f8, 0xeef9e0da5b2820b3,
    0x2b6c7f3fa1e56c23, 0x516d7b076d32a53b, 0x21420387789c9e12, 0x5548c567c2767163, 0x1028923af162c415,
    0x9e02c4d3982d243b, 0xa77d0b7d1f59dcc8, 0x1291646403777078, 0x852766d4446e0341, 0x701220ce6d0cda96,
    0x9dc048c6fa8dde80, 0x5e2ef69f7a83b4f0, 0x9dae39ed866522f6, 0xc2824edeb9ebb5ce, 0x8000e3decebd6122,
    0x729929c2ad51dc19, 0x726dacf307d9d1fe, 0x27626d7cd2667b75, 0xbfcd6ac738c5a10b, 0x2024dcbaf2c1e627,
    0x6fbb8f9508968847, 0x3db2464f51540263, 0xd4289fd3b450a1ef, 0x75a4f02742418f15, 0x36a162b6820c7ef2,
    0x2e601ef1f3047431, 0x56bd537e4f92850a, 0xe6b7ab553881148d, 0xb0bf8cb4aec09422, 0x4540b5b849998116,
    0x43ddd8a690c6a7a7, 0x411d1c9dcd8a6940, 0x54bcb6107e5d186f, 0x89304e05826b9880, 0x041866190b466041,
    0xc9eb5c7bfe904e1e, 0x6ea2f6635f383e26, 0x16a3848843f73752, 0x2bc0a310f6e093b6, 0xd1f3f95404004b09,
    0xdd64ff00538e4483, 0x8cede04e2fff6352, 0xc6140b36bedb9527, 0x7f2128e9bac2a4df, 0x9525cf18f3f8a128,
    0x69a7bf5705b94754, 0x4a709ea056164f24, 0xa3644de4aad94b03,
};
static_assert(std::size(kKindFour) == kKindFourSettingCount);

constexpr std::uint64_t kKindFive[] = {
    0x1bf784c23fd6fcc1, 0xbc87a50445636e2b, 0x0534ad0932996c12, 0xd20f4f70aea6b062, 0xb046f77bec9fa59c,
    0x528a7409a0e8e750, 0x873d1d455cbb91eb, 0x6c0069410f662dac, 0x516d7b076d32a53b, 0x21420387789c9e12,
    0xf743ea6b126b5577, 0x5548c567c2767163, 0x1f9bf170a27f623e, 0xa808ecd1d4be4396, 0x2d45b1acf2ca91b8,
    0xc1b2a5291fd045d0, 0x9598b77f4161204d, 0x89304e05826b9880, 0xbfcd6ac738c5a10b, 0x3b60b0cf3b7b50d4,
    0xfdb5463739949bfe, 0xb0bf8cb4aec09422, 0x2e601ef1f3047431, 0xa3ef466d62f653fb, 0x54ea4c6bae00d3c3,
    0x2b23c6cd6737c81e, 0xc65daaca317aa9d2, 0x69a7bf5705b94754, 0x9baf80fe4e60160a,
};
static_assert(std::size(kKindFive) == kKindFiveSettingCount);

// Setting n lands on bit firstBit + n of its destination's words.
template <std::size_t N, typename Row, typename Applied>
constexpr std::array<ProfileSetting, N> Lay(const Row (&rows)[N], std::uint16_t firstBit, Applied applied)
{
    std::array<ProfileSetting, N> out{};
    for (std::size_t n = 0; n < N; ++n) {
        out[n] = {applied(rows[n]).first, static_cast<std::uint16_t>(firstBit + n), applied(rows[n]).second};
    }
    return out;
}

constexpr auto kKindThreeTable = Lay(kKindThree, 0, [](const Declared& d) { return std::pair{d.nameHash, d.applied}; });
constexpr auto kKindFourTable =
    Lay(kKindFour, 32 * kKindFourFirstWord, [](std::uint64_t h) { return std::pair{h, true}; });
constexpr auto kKindFiveTable = Lay(kKindFive, 0, [](std::uint64_t h) { return std::pair{h, true}; });

}  // namespace

std::span<const ProfileSetting> KindThreeSettings() { return kKindThreeTable; }
std::span<const ProfileSetting> KindFourSettings() { return kKindFourTable; }
std::span<const ProfileSetting> KindFiveSettings() { return kKindFiveTable; }

}  // namespace VANTO
