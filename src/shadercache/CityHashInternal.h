// The building blocks of CityHash 1.1, shared by the 64-, 32- and 256-bit functions. Inline so the hot
// loops keep them in registers; tests reach the long-input core of the 256-bit hash through here.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace CityHashInternal {

static_assert(std::endian::native == std::endian::little, "input words are read in little-endian order");

struct Uint128 {
    std::uint64_t low;
    std::uint64_t high;
};

constexpr std::uint64_t k0 = 0xc3a5c85c97cb3127ull;
constexpr std::uint64_t k1 = 0xb492b66fbe98f273ull;
constexpr std::uint64_t k2 = 0x9ae16a3b2f90404full;
constexpr std::uint32_t c1 = 0xcc9e2d51u;
constexpr std::uint32_t c2 = 0x1b873593u;

inline std::uint64_t Fetch64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline std::uint32_t Fetch32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Right rotations; the shift is a constant at every call site.
inline std::uint64_t Rotate(std::uint64_t v, int shift) { return std::rotr(v, shift); }
inline std::uint32_t Rotate32(std::uint32_t v, int shift) { return std::rotr(v, shift); }

inline std::uint64_t ShiftMix(std::uint64_t v) { return v ^ (v >> 47); }

inline std::uint64_t Hash128to64(Uint128 x)
{
    constexpr std::uint64_t kMul = 0x9ddfea08eb382d69ull;
    std::uint64_t a = (x.low ^ x.high) * kMul;
    a ^= a >> 47;
    std::uint64_t b = (x.high ^ a) * kMul;
    b ^= b >> 47;
    return b * kMul;
}

inline std::uint64_t HashLen16(std::uint64_t u, std::uint64_t v) { return Hash128to64({u, v}); }

inline std::uint64_t HashLen16(std::uint64_t u, std::uint64_t v, std::uint64_t mul)
{
    std::uint64_t a = (u ^ v) * mul;
    a ^= a >> 47;
    std::uint64_t b = (v ^ a) * mul;
    b ^= b >> 47;
    return b * mul;
}

// The multiplier of the short classes, k2 + 2 x len. For lengths up to 64 the low word does not carry,
// so the high word is k2's: written so, a 32-bit target multiplies by it as a constant.
inline std::uint64_t ShortMul(std::uint32_t len)
{
    return (k2 & 0xFFFFFFFF00000000ull) | (static_cast<std::uint32_t>(k2) + len * 2u);
}
static_assert((k2 & 0xFFFFFFFFu) + 2 * 64 < 0x100000000ull, "no carry into the high word");

inline std::uint64_t HashLen0to16(const std::uint8_t* s, std::uint32_t len)
{
    if (len >= 8) {
        std::uint64_t mul = ShortMul(len);
        std::uint64_t a = Fetch64(s) + k2;
        std::uint64_t b = Fetch64(s + len - 8);
        std::uint64_t c = Rotate(b, 37) * mul + a;
        std::uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4) {
        std::uint64_t mul = ShortMul(len);
        std::uint64_t a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    if (len > 0) {
        std::uint8_t a = s[0];
        std::uint8_t b = s[len >> 1];
        std::uint8_t c = s[len - 1];
        std::uint32_t y = static_cast<std::uint32_t>(a) + (static_cast<std::uint32_t>(b) << 8);
        std::uint32_t z = len + (static_cast<std::uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    return k2;
}

inline std::uint64_t HashLen17to32(const std::uint8_t* s, std::uint32_t len)
{
    std::uint64_t mul = ShortMul(len);
    std::uint64_t a = Fetch64(s) * k1;
    std::uint64_t b = Fetch64(s + 8);
    std::uint64_t c = Fetch64(s + len - 8) * mul;
    std::uint64_t d = Fetch64(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

// The published steps in an order that keeps fewer words alive at once (the 32-bit target holds each
// in a pair of registers, and the compiler allocates them in the order written), with sums regrouped
// (exact modulo 2^64) where that retires two words for one: w + v is (the swapped product) + (v + h),
// z + a is (the swapped product) + (z + b), and d + h is summed early.
inline std::uint64_t HashLen33to64(const std::uint8_t* s, std::uint32_t len)
{
    std::uint64_t mul = ShortMul(len);
    std::uint64_t c = Fetch64(s + len - 24);
    std::uint64_t e = Fetch64(s + 16) * k2;
    std::uint64_t f = Fetch64(s + 24) * 9;
    std::uint64_t x = Rotate(e + f, 42) + c;
    std::uint64_t z = e + f + c;
    std::uint64_t a = Fetch64(s) * k2;
    std::uint64_t g = Fetch64(s + len - 8);
    std::uint64_t b = Fetch64(s + 8);
    std::uint64_t d = Fetch64(s + len - 32);
    std::uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    std::uint64_t v = ((a + g) ^ d) + f + 1;
    std::uint64_t h = Fetch64(s + len - 16) * mul;
    std::uint64_t zb = z + b;
    std::uint64_t dh = d + h;
    std::uint64_t vh = v + h;
    std::uint64_t w = __builtin_bswap64((u + v) * mul);   // the published w is w + h
    std::uint64_t y = (__builtin_bswap64((w + vh) * mul) + g) * mul;
    std::uint64_t t = __builtin_bswap64((x + z) * mul + y);   // the published a is t + b
    return ShiftMix((t + zb) * mul + dh) * mul + x;
}

// A 16-byte hash of 48 bytes (four words and two seeds); quick and weak, callers pass random-looking seeds.
inline Uint128 WeakHashLen32WithSeeds(std::uint64_t w, std::uint64_t x, std::uint64_t y, std::uint64_t z,
                                      std::uint64_t a, std::uint64_t b)
{
    a += w;
    b = Rotate(b + a + z, 21);
    std::uint64_t c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return {a + z, b + c};
}

inline Uint128 WeakHashLen32WithSeeds(const std::uint8_t* s, std::uint64_t a, std::uint64_t b)
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

// Murmur3's finaliser and combiner, used by the 32-bit hash.
inline std::uint32_t Fmix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

inline std::uint32_t Mur(std::uint32_t a, std::uint32_t h)
{
    a *= c1;
    a = Rotate32(a, 17);
    a *= c2;
    h ^= a;
    h = Rotate32(h, 19);
    return h * 5 + 0xe6546b64u;
}

template <typename T>
inline void Permute3(T& a, T& b, T& c)
{
    std::swap(a, b);
    std::swap(a, c);
}

inline std::uint32_t Hash32Len0to4(const std::uint8_t* s, std::uint32_t len)
{
    std::uint32_t b = 0;
    std::uint32_t c = 9;
    for (std::uint32_t i = 0; i < len; ++i) {
        // The published source reads the bytes as signed chars.
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(s[i])));
        b = b * c1 + v;
        c ^= b;
    }
    return Fmix(Mur(b, Mur(len, c)));
}

inline std::uint32_t Hash32Len5to12(const std::uint8_t* s, std::uint32_t len)
{
    std::uint32_t a = len;
    std::uint32_t b = len * 5;
    std::uint32_t c = 9;
    std::uint32_t d = b;
    a += Fetch32(s);
    b += Fetch32(s + len - 4);
    c += Fetch32(s + ((len >> 1) & 4));
    return Fmix(Mur(c, Mur(b, Mur(a, d))));
}

inline std::uint32_t Hash32Len13to24(const std::uint8_t* s, std::uint32_t len)
{
    std::uint32_t a = Fetch32(s - 4 + (len >> 1));
    std::uint32_t b = Fetch32(s + 4);
    std::uint32_t c = Fetch32(s + len - 8);
    std::uint32_t d = Fetch32(s + (len >> 1));
    std::uint32_t e = Fetch32(s);
    std::uint32_t f = Fetch32(s + len - 4);
    std::uint32_t h = len;
    return Fmix(Mur(f, Mur(e, Mur(d, Mur(c, Mur(b, Mur(a, h)))))));
}

// The long-input core of the 256-bit hash; requires len >= 240.
void CityHashCrc256Long(const std::uint8_t* s, std::uint32_t len, std::uint32_t seed, std::uint64_t* result);

}  // namespace CityHashInternal
