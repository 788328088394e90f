// The stamp of the running build, written into every cache file header; files are compared with it
// byte for byte, so a file written by another build can be told apart.
#pragma once

#include <array>
#include <cstdint>

namespace ShaderCache {

using BuildStamp = std::array<std::uint8_t, 15>;

// 15 printable characters naming the build's date and time without separators, e.g. "Mar072024154502".
const BuildStamp& RunningBuildStamp();

}  // namespace ShaderCache
