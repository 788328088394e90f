// The 64-bit hash of an array of 32-bit words: the shader cache's record checksum, also used for kernel
// source and shape keys. Its mix is that of the lookup2 hash.
#pragma once

#include <cstdint>

// words need not be 4-byte aligned; they are read little-endian.
std::uint64_t HashDwords64(const void* words, std::uint32_t count);
