// File times. Where the driver reads Windows file times it gets a FILETIME: 100-ns units since
// 1601-01-01 UTC; where it asks for seconds since 1970 it gets those.
#pragma once

#include <cstdint>

namespace platform {

// FILETIME of 1970-01-01 00:00:00 UTC.
constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ull;
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10000000ull;

constexpr std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds = 0)
{
    return kFileTimeOfUnixEpoch + static_cast<std::uint64_t>(seconds) * kFileTimeUnitsPerSecond + nanoseconds / 100;
}

// Seconds since 1970; 0 for a time before 1970.
constexpr std::uint64_t UnixSecondsFromFileTime(std::uint64_t fileTime)
{
    return fileTime < kFileTimeOfUnixEpoch ? 0 : (fileTime - kFileTimeOfUnixEpoch) / kFileTimeUnitsPerSecond;
}

}  // namespace platform
