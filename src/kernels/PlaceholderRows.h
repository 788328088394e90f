// The rows of the placeholder table as data: what the generator writes and what tests check.
#pragma once

#include <cstdint>

namespace VANTO::kernels {

struct PlaceholderRow {
    const char* name;
    std::uint32_t bytes;
    std::uint32_t seed;
};

inline constexpr PlaceholderRow kPlaceholderRows[] = {
#define VANTO_PLACEHOLDER(name, bytes, seed) {#name, bytes, seed},
#include "kernels/PlaceholderTable.def"
#undef VANTO_PLACEHOLDER
};

// The bytes of a row: xorshift32 from the spread seed, four bytes a step, little-endian.
class PlaceholderBytes {
public:
    // Neighbouring seeds are spread apart first, so that their blobs do not begin alike.
    explicit constexpr PlaceholderBytes(std::uint32_t seed) : state_(Spread(seed)) {}

    constexpr std::uint8_t Next()
    {
        if (index_ == 0) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
        }
        const auto byte = static_cast<std::uint8_t>(state_ >> (8 * index_));
        index_ = (index_ + 1) & 3;
        return byte;
    }

private:
    static constexpr std::uint32_t Spread(std::uint32_t seed)
    {
        std::uint32_t x = seed * 0x9E3779B1u;
        x ^= x >> 15;
        x *= 0x85EBCA77u;
        x ^= x >> 13;
        return x != 0 ? x : 0x9E3779B9u;
    }

    std::uint32_t state_;
    unsigned index_ = 0;
};

}  // namespace VANTO::kernels
