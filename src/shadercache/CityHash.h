// CityHash 1.1: the 64-bit, 32-bit and CRC-based 256-bit hashes that key pipeline variants, cache
// entries and cache file names. Results must stay bit-exact with the published algorithm: they name
// files written by earlier runs.
#pragma once

#include <cstdint>

std::uint64_t CityHash64(const void* data, std::uint32_t length);
std::uint32_t CityHash32(const void* data, std::uint32_t length);

// The 32-bit hash's helper for inputs of 13 to 24 bytes; callers with a fixed length in that range use it
// directly, and guarantee the range.
std::uint32_t Hash32Len13to24(const void* data, std::uint32_t length);

// Fills result[0..3]. Uses the SSE4.2 CRC-32C instruction without a processor check.
void CityHashCrc256(const void* data, std::uint32_t length, std::uint64_t* result);
