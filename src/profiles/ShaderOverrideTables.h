// The per-shader override tables of the application profile: a shader's token stream replaced, or
// the SIMD width it is compiled at forced, each keyed by the runtime's 16-byte shader hash. Filled
// while the adapter is made and only read afterwards, so lookups take no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace VANTO {

struct ShaderHash128 {
    std::array<std::uint8_t, 16> bytes{};

    static ShaderHash128 From(const void* hash)
    {
        ShaderHash128 key;
        std::memcpy(key.bytes.data(), hash, key.bytes.size());
        return key;
    }
    bool operator==(const ShaderHash128&) const = default;
};

// CityHash64 over the 16 bytes.
struct ShaderHash128Hasher {
    std::size_t operator()(const ShaderHash128& key) const;
};

template <typename Value>
struct ShaderOverrideTable {
    std::uint8_t enabled = 0;
    std::unordered_map<ShaderHash128, Value, ShaderHash128Hasher> map;
};

// The replacement's token stream (null: the shader stays as it is).
using ShaderReplacementTable = ShaderOverrideTable<const std::uint32_t*>;
// The SIMD width to compile at.
using ForcedSimdTable = ShaderOverrideTable<std::uint32_t>;

}  // namespace VANTO
