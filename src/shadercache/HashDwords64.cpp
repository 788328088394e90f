/*
 * Feeds memory into the accumulator one 32-bit word at a time, either from a seeded start over
 * whole words or from the empty value over any number of bytes.
 */
#include "shadercache/HashDwords64.h"

#include <cstring>

namespace {

void AbsorbWords(HashAccumulator64& hash, const std::uint8_t* p, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i, p += 4) {
        std::uint32_t word;
        // Copied rather than read through a pointer cast, because p may be unaligned.
        std::memcpy(&word, p, sizeof word);
        hash.Absorb(word);
    }
}

}  // namespace

void AbsorbBytes(HashAccumulator64& hash, const void* bytes, std::uint32_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    AbsorbWords(hash, p, length / 4);
    if (const std::uint32_t rest = length % 4; rest != 0) {
        std::uint32_t word = 0;
        // For length 7, bytes 0 to 3 form one word and bytes 4 to 6 the low three bytes of this
        // one.
        std::memcpy(&word, p + length - rest, rest);
        hash.Absorb(word);
    }
}

std::uint64_t HashDwords64Seeded(const void* words, std::uint32_t count, std::uint64_t seed)
{
    HashAccumulator64 h;
    // With a count of 0, a non-zero seed comes back unchanged.
    if (seed != 0) {
        h.b = static_cast<std::uint32_t>(seed >> 32);
        h.c = static_cast<std::uint32_t>(seed);
    }
    AbsorbWords(h, static_cast<const std::uint8_t*>(words), count);
    return h.Value();
}

std::uint64_t HashWideStringBytes64(const void* bytes, std::uint32_t length)
{
    HashAccumulator64 h;
    AbsorbBytes(h, bytes, length);
    return h.Value();
}
