// The strings of the executable's version resource, read through "VerQueryValueW" of "version.dll" and
// compared by hash. A string that cannot be read counts as absent, and an absent string matches
// nothing.
#pragma once

#include "platform/kernel/Module.h"
#include "platform/windows/VersionResource.h"

#include <cstdint>
#include <string_view>

namespace VANTO {

// The version library and its query, held while the version step runs; both null when "version.dll"
// cannot be loaded, the query null when it has no "VerQueryValueW". The library goes with the object.
struct VersionQueryFunctions {
    VersionQueryFunctions();
    ~VersionQueryFunctions();
    VersionQueryFunctions(const VersionQueryFunctions&) = delete;
    VersionQueryFunctions& operator=(const VersionQueryFunctions&) = delete;

    platform::ModuleHandle library = nullptr;
    platform::VerQueryValueWFunction queryValue = nullptr;
};

// True only when expected is not 0 and equals the CityHash64 of the version string of that name, as
// stored (8-bit, each character 1 to 255 its own byte, at most 255 bytes).
bool VersionStringMatches(const VersionQueryFunctions& functions, const char* name, std::uint64_t expected);

}  // namespace VANTO
