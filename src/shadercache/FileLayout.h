// The byte layouts of a cache file: a 26-byte file header, then records of a 62-byte record header and
// one serialised buffer each, back to back. Little-endian, no field aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ShaderCache {

struct [[gnu::packed]] CacheFileHeaderLayout {
    std::uint32_t magic;  // the bytes "OVSC", O first
    std::uint16_t deviceId;
    std::uint16_t revisionId;
    std::uint8_t pciBus;
    std::uint8_t pciDevice;
    std::uint8_t pciFunction;
    std::uint8_t buildStamp[15];  // text, no terminator
};
static_assert(sizeof(CacheFileHeaderLayout) == 26);
static_assert(offsetof(CacheFileHeaderLayout, deviceId) == 4);
static_assert(offsetof(CacheFileHeaderLayout, pciBus) == 8);
static_assert(offsetof(CacheFileHeaderLayout, buildStamp) == 11);

struct [[gnu::packed]] ShaderHeaderLayout {
    std::uint64_t hash64;  // CityHash64 of hash256, as stored
    std::uint8_t hash256[32];
    std::uint32_t policyValue;  // owned by the eviction policy
    std::uint32_t dataSize;     // serialised size of the blob that follows
    std::uint8_t bufferType;    // 0 raw, 1 compressed
    std::uint32_t storedSize;   // compressed length; 0 in raw records
    std::uint8_t recordFlags;   // bit 0: dead record
    std::uint32_t checksumLow;
    std::uint32_t checksumHigh;
};
static_assert(sizeof(ShaderHeaderLayout) == 62);
static_assert(offsetof(ShaderHeaderLayout, hash256) == 8);
static_assert(offsetof(ShaderHeaderLayout, policyValue) == 40);
static_assert(offsetof(ShaderHeaderLayout, dataSize) == 44);
static_assert(offsetof(ShaderHeaderLayout, bufferType) == 48);
static_assert(offsetof(ShaderHeaderLayout, storedSize) == 49);
static_assert(offsetof(ShaderHeaderLayout, recordFlags) == 53);
static_assert(offsetof(ShaderHeaderLayout, checksumLow) == 54);
static_assert(offsetof(ShaderHeaderLayout, checksumHigh) == 58);

// A raw blob: this header, dataSize bytes, padding zero bytes.
struct [[gnu::packed]] BufferFormHeader {
    std::uint32_t padding;
    std::uint32_t dataSize;
};
static_assert(sizeof(BufferFormHeader) == 8);

// A compressed blob: this header, dataSize bytes of zlib stream, padding zero bytes.
struct [[gnu::packed]] CompressedBufferFormHeader {
    std::uint32_t uncompressedSize;
    BufferFormHeader buffer;
};
static_assert(sizeof(CompressedBufferFormHeader) == 12);
static_assert(offsetof(CompressedBufferFormHeader, buffer) == 4);

}  // namespace ShaderCache
