// The per-shader override tables of the application profile: the SIMD width a shader is compiled at
// forced, or a shader's token stream replaced, each keyed by the runtime's 16-byte shader hash. Filled
// while the adapter is made and only read afterwards, so lookups take no lock.
#pragma once

#include "profiles/ProfileSettingRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace VANTO {

class ApplicationProfile;
struct AdapterEntry;

// The 16 bytes as they stand, compared whole.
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

// Hash32Len13to24 over the 16 bytes: every filler and reader of the tables places keys the same way.
struct ShaderHash128Hasher {
    std::size_t operator()(const ShaderHash128& key) const;
};

// Forced SIMD values; the first value inserted for a shader stays, so the built-in ones win over the
// profile DLL's.
struct ShaderSimdOverrideTable : ProfileSettingRecord {
    std::unordered_map<ShaderHash128, std::uint32_t, ShaderHash128Hasher> overrides;

    void Insert(const ShaderHash128& key, std::uint32_t value) { overrides.try_emplace(key, value); }
};

struct ShaderReplacementRecord {
    std::string name;                  // where the record came from; not read
    std::uint32_t replacementCode;     // the replacement's token stream as delivered; 0: none
};

inline constexpr const char* kDynamicReplacementName = "Dynamic PRAX replacement";

// Replacements the profile DLL delivers; the last address for a shader stays.
struct ShaderReplacementTable : ProfileSettingRecord {
    std::unordered_map<ShaderHash128, ShaderReplacementRecord, ShaderHash128Hasher> replacements;

    // Asks the profile's DLL for its kind-6 entries and files them; on success the table is on, also
    // with none, and on a failed query it is off and empty. The addresses are kept as delivered: the
    // DLL is signed, in process and never unloaded. Throws VANTO::Exception E_INVALIDARG for a null
    // handle, before the DLL is asked.
    void LoadShaderReplacements(const ApplicationProfile& profile, const AdapterEntry* adapterHandle);
};

}  // namespace VANTO
