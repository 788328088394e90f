// The name hashes of the kind-3 profile settings whose names the setting declarations do not give us.
// The driver and the profile DLL stand-in both take them from this rule, so the DLL's entries carry the
// same values as the driver's table (KindThreeSettings.def, written by scripts/gen_kind3_settings.py
// with the same rule). The rule is a bijection of the setting's number, so no two placeholders meet.
#pragma once

#include <cstdint>

namespace VANTO {

inline constexpr std::uint64_t kPlaceholderSettingSeed = 0x7A74707261783033ull;

// The 64-bit finaliser of splitmix64 over the seed plus the setting number.
constexpr std::uint64_t PlaceholderSettingHash(std::uint32_t setting)
{
    std::uint64_t z = kPlaceholderSettingSeed + setting;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace VANTO
