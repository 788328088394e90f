#include "shadercache/HashDwords64.h"

#include <cstring>

namespace {

// The first three round constants of SHA-256.
constexpr std::uint32_t kStartA = 0x428A2F98u;
constexpr std::uint32_t kStartB = 0x71374491u;
constexpr std::uint32_t kStartC = 0xB5C0FBCFu;

struct Accumulator {
    std::uint32_t a = kStartA;
    std::uint32_t b = kStartB;
    std::uint32_t c = kStartC;

    void Absorb(std::uint32_t word)
    {
        a ^= word;
        Lookup2Mix(a, b, c);
    }
    void AbsorbWords(const std::uint8_t* p, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i, p += 4) {
            std::uint32_t word;
            std::memcpy(&word, p, sizeof word);
            Absorb(word);
        }
    }
    std::uint64_t Value() const { return std::uint64_t{b} << 32 | c; }
};

}  // namespace

std::uint64_t HashDwords64Seeded(const void* words, std::uint32_t count, std::uint64_t seed)
{
    Accumulator h;
    if (seed != 0) {
        h.b = static_cast<std::uint32_t>(seed >> 32);
        h.c = static_cast<std::uint32_t>(seed);
    }
    h.AbsorbWords(static_cast<const std::uint8_t*>(words), count);
    return h.Value();
}

std::uint64_t HashWideStringBytes64(const void* bytes, std::uint32_t length)
{
    Accumulator h;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    h.AbsorbWords(p, length / 4);
    if (const std::uint32_t rest = length % 4; rest != 0) {
        std::uint32_t word = 0;
        std::memcpy(&word, p + length - rest, rest);
        h.Absorb(word);
    }
    return h.Value();
}
