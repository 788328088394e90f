#include "shadercache/HashDwords64.h"

#include <cstring>

std::uint64_t HashDwords64(const void* words, std::uint32_t count)
{
    // The seeds are the first three round constants of SHA-256.
    std::uint32_t a = 0x428A2F98u;
    std::uint32_t b = 0x71374491u;
    std::uint32_t c = 0xB5C0FBCFu;
    const auto* p = static_cast<const std::uint8_t*>(words);
    for (std::uint32_t i = 0; i < count; ++i, p += 4) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof(w));
        a ^= w;
        a -= c; a -= b; a ^= c >> 13;
        b -= c; b -= a; b ^= a << 8;
        c -= b; c -= a; c ^= b >> 13;
        a -= c; a -= b; a ^= c >> 12;
        b -= c; b -= a; b ^= a << 16;
        c -= b; c -= a; c ^= b >> 5;
        a -= c; a -= b; a ^= c >> 3;
        b -= c; b -= a; b ^= a << 10;
        c -= b; c -= a; c ^= b >> 15;
    }
    return static_cast<std::uint64_t>(b) << 32 | c;
}
