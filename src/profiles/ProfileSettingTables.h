// The profile settings each applier knows, in declaration order: the 64-bit hash of the setting's name
// (the key of the profile DLL's entries), the bit it lands on and whether it is applied at all.
// Kind 3: setting n is settings word n / 32, bit n % 32 (words 0 to 75, word 76 bits 0 and 1).
// Kind 4: setting n is settings word 77 + n / 32, bit n % 32 (words 77 and 78, word 79 bits 0 to 3).
// Kind 5: setting n is bit n of the profile flag word.
#pragma once

#include <cstdint>
#include <span>

namespace VANTO {

struct ProfileSetting {
    std::uint64_t nameHash;
    std::uint16_t destination;   // bit number across the destination's words: 32 * word + bit
    bool applied;
};

inline constexpr std::uint32_t kKindThreeSettingCount = 2434;
inline constexpr std::uint32_t kKindFourSettingCount = 68;
inline constexpr std::uint32_t kKindFiveSettingCount = 29;
inline constexpr std::uint32_t kKindFourFirstWord = 77;

std::span<const ProfileSetting> KindThreeSettings();
std::span<const ProfileSetting> KindFourSettings();
std::span<const ProfileSetting> KindFiveSettings();

}  // namespace VANTO
