// The 64-bit hash of an array of 32-bit words: the shader cache's record checksum, also used for kernel
// source and shape keys, pipeline and state-object keys and root-signature layouts. Its mix is that of
// the lookup2 hash; the value is b in the high half and c in the low half.
#pragma once

#include <cstdint>

// One lookup2 mix of the three words.
constexpr void Lookup2Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c)
{
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

// The words absorbed into a = 0x428A2F98 and the seed's halves (b high, c low); a zero seed starts from
// the empty value 0x71374491B5C0FBCF instead. words need not be 4-byte aligned; they are read
// little-endian.
std::uint64_t HashDwords64Seeded(const void* words, std::uint32_t count, std::uint64_t seed);

// The seed-0 form.
inline std::uint64_t HashDwords64(const void* words, std::uint32_t count) { return HashDwords64Seeded(words, count, 0); }

// The same hash over bytes: whole words first, then 1 to 3 remaining bytes in the low bytes of one more
// zero word. Wide strings are hashed over their UTF-16 units this way.
std::uint64_t HashWideStringBytes64(const void* bytes, std::uint32_t length);
