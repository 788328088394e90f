// The mutations the fuzz programs share: a small deterministic generator, byte-level changes, and the
// pieces the form-aware mutators of the targets are made of (a length, count or offset set to a
// boundary value, a field rewritten in place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

// splitmix64: the same seed gives the same changes, so a finding repeats.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1; 0 for n = 0.
    std::uint32_t Below(std::uint64_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n); }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

private:
    std::uint64_t state_;
};

// A value a length, count or offset field may take to reach its checks: 0, 1, near `near` (the size of
// what the field describes, or of the input), powers of two and the edges of 8, 16 and 32 bits.
std::uint32_t BoundaryWord(Random& random, std::uint32_t near);

// One to four byte-level changes: bit flips, bytes and little-endian words set to boundary values,
// ranges inserted, erased or repeated, the end cut or extended. Returns the new size (at most maxSize).
std::size_t MutateBytes(std::uint8_t* data, std::size_t size, std::size_t maxSize, Random& random);

// The same on a byte vector, kept within maxSize.
void MutateBytes(std::vector<std::uint8_t>& bytes, std::size_t maxSize, Random& random);

// Copies bytes back into a mutator's buffer; returns the size kept (at most maxSize).
std::size_t Emit(const std::vector<std::uint8_t>& bytes, std::uint8_t* data, std::size_t maxSize);

template <typename T>
T LoadAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    T value{};
    if (at <= bytes.size() && sizeof(T) <= bytes.size() - at) {
        std::memcpy(&value, bytes.data() + at, sizeof(T));
    }
    return value;
}

// Stores value at `at` when it fits.
template <typename T>
void StoreAt(std::vector<std::uint8_t>& bytes, std::size_t at, T value)
{
    if (at <= bytes.size() && sizeof(T) <= bytes.size() - at) {
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
}

// A 32-bit field at `at` set to a boundary value near `near`.
void PokeBoundaryWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t near, Random& random);

}  // namespace fuzz
