// The cache's one time source: the steady clock in nanoseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace ShaderCache {

inline std::int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace ShaderCache
