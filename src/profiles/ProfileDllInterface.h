// What the driver and the application-profile DLL exchange: two stdcall entries, each taking one
// request record, and the entries the parameter entry writes three at a time. The DLL is not ours, so
// these layouts are fixed.
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

inline constexpr const char* kProfileAvailabilityEntry = "DynPRAX12DLLGetAvailableProfile";
inline constexpr const char* kProfileParamsEntry = "DynPrax12DLLGetParams";

// Availability answers: served at the offered version, or ask again with the version written back.
inline constexpr std::int32_t kProfileAvailable = 0;
inline constexpr std::int32_t kProfileAskAgain = static_cast<std::int32_t>(0x80000001u);
// The driver's own answers without a call: no entry (no DLL), and a query at a version other than 1.
inline constexpr std::int32_t kProfileNoEntry = static_cast<std::int32_t>(0x80000004u);
inline constexpr std::int32_t kProfileWrongVersion = kProfileAskAgain;

inline constexpr std::uint32_t kProfileQueryVersion = 1;
inline constexpr std::uint32_t kProfileEntriesPerCall = 3;

enum class ProfileParamKind : std::uint32_t {
    SimdOverride = 1,        // wide: forced SIMD value of a shader
    SettingBit = 3,          // a switch of settings words 0 to 76
    SettingsTailBit = 4,     // a switch of settings words 77 to 79
    ProfileFlag = 5,         // a bit of the profile flag word
    ShaderReplacement = 6,   // wide: the address of a replacement shader
};

struct ProfileParamsRequest {
    std::uint32_t interfaceVersion;   // offered (the DLL may write back its own); 1 for the parameters
    const char* applicationName;
    void* data;                       // a 4-byte result area, or the ProfileParamsQuery
};
static_assert(sizeof(ProfileParamsRequest) == 12 && offsetof(ProfileParamsRequest, data) == 8);

struct ProfileParamsQuery {
    std::uint32_t kind;
    std::uint32_t reserved;
    std::uint32_t startIndex;   // entries of this kind delivered so far in this query
    std::uint32_t capacity;
    void* buffer;
    std::uint32_t bufferSize;
};
static_assert(sizeof(ProfileParamsQuery) == 24 && offsetof(ProfileParamsQuery, buffer) == 16);

struct ProfileParamEntry {
    alignas(8) std::uint64_t nameHash;
    alignas(8) std::uint64_t value;
};
static_assert(sizeof(ProfileParamEntry) == 16 && offsetof(ProfileParamEntry, value) == 8);

struct ProfileParamEntryWide {
    std::uint8_t key[16];
    std::uint32_t value;
    std::uint32_t unused;
};
static_assert(sizeof(ProfileParamEntryWide) == 24 && offsetof(ProfileParamEntryWide, value) == 16);

// Both entries: the callee removes its one argument.
using ProfileDllEntry = std::int32_t(VANTO_STDCALL*)(ProfileParamsRequest* request);

}  // namespace VANTO
