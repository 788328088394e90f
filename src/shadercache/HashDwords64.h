// The 64-bit hash of an array of 32-bit words: the shader cache's record checksum, also used for kernel
// source and shape keys, pipeline and state-object keys and root-signature layouts. Its mix is that of
// the lookup2 hash; the value is b in the high half and c in the low half. The pipeline's stage keys
// run the same accumulator over fields one at a time.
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

// The running hash: each 32-bit word is xored into a and mixed. It starts from the first three round
// constants of SHA-256, so one that has absorbed nothing has the empty value.
struct HashAccumulator64 {
    static constexpr std::uint32_t kStartA = 0x428A2F98u;
    static constexpr std::uint32_t kStartB = 0x71374491u;
    static constexpr std::uint32_t kStartC = 0xB5C0FBCFu;
    static constexpr std::uint64_t kEmpty = std::uint64_t{kStartB} << 32 | kStartC;

    std::uint32_t a = kStartA;
    std::uint32_t b = kStartB;
    std::uint32_t c = kStartC;

    constexpr void Absorb(std::uint32_t word)
    {
        a ^= word;
        Lookup2Mix(a, b, c);
    }
    // A 64-bit field or another accumulator's value: low half first.
    constexpr void Absorb64(std::uint64_t value)
    {
        Absorb(static_cast<std::uint32_t>(value));
        Absorb(static_cast<std::uint32_t>(value >> 32));
    }
    constexpr void Absorb64UnlessZero(std::uint64_t value)
    {
        if (value != 0) {
            Absorb64(value);
        }
    }
    // Another accumulator's value, unless it absorbed nothing that moved it off the empty value.
    constexpr void AbsorbUnlessEmpty(std::uint64_t value)
    {
        if (value != kEmpty) {
            Absorb64(value);
        }
    }
    constexpr std::uint64_t Value() const { return std::uint64_t{b} << 32 | c; }
};

// The complete little-endian words of the n bytes, then the last n mod 4 bytes in the low bytes of one
// zero word. The bytes need not be aligned.
void AbsorbBytes(HashAccumulator64& hash, const void* bytes, std::uint32_t length);

// The words absorbed into a = 0x428A2F98 and the seed's halves (b high, c low); a zero seed starts from
// the empty value 0x71374491B5C0FBCF instead. words need not be 4-byte aligned; they are read
// little-endian.
std::uint64_t HashDwords64Seeded(const void* words, std::uint32_t count, std::uint64_t seed);

// The seed-0 form.
inline std::uint64_t HashDwords64(const void* words, std::uint32_t count) { return HashDwords64Seeded(words, count, 0); }

// The same hash over bytes (AbsorbBytes from the empty value). Wide strings are hashed over their UTF-16
// units this way.
std::uint64_t HashWideStringBytes64(const void* bytes, std::uint32_t length);
