// The 98 shaders that are always compiled and never looked up in the shader cache, by their 64-bit
// hash. Built once when the driver loads; every adapter copies the set.
#pragma once

#include <cstdint>
#include <unordered_set>

namespace VANTO {

using ShaderHashSet = std::unordered_set<std::uint64_t>;

const ShaderHashSet& CacheBypassShaderHashes();

}  // namespace VANTO
