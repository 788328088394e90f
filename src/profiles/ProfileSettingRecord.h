// The records of the application profile: each says whether it applies, and carries the parameters its
// users interpret. The built-in workarounds switch them on and fill them; their users read them, and
// fill each record's index at run time.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace VANTO {

// A parameter of a workaround: a number, a zero word and a 64-bit hash.
struct WorkaroundEntry {
    std::uint32_t number;
    std::uint32_t reserved;
    std::uint64_t hash;
};
static_assert(sizeof(WorkaroundEntry) == 16);

struct ProfileSettingRecord {
    bool enabled = false;
    std::vector<WorkaroundEntry> entries;
    std::unordered_map<std::uint64_t, std::uint32_t> index;
};

// A record with a list of DXGI formats, by default the four depth formats D16_UNORM,
// D24_UNORM_S8_UINT, D32_FLOAT and D32_FLOAT_S8X24_UINT.
struct FormatListRecord : ProfileSettingRecord {
    std::vector<std::uint32_t> formats{55, 45, 40, 20};
};

}  // namespace VANTO
