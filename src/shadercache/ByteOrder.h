// Little-endian loads and stores at any alignment, for the packed serialised forms of the cache.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ShaderCache::Bytes {

static_assert(std::endian::native == std::endian::little, "serialised forms are little-endian, as the target is");

template <typename T>
inline T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename T>
inline void Store(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(v));
}

}  // namespace ShaderCache::Bytes
