// Helpers of the cache file tests: files below the test's drive C:, hand-made records and keys, and
// caches attached to a file.
#pragma once

#include "TestBytes.h"

#include "platform/windows/Paths.h"
#include "shadercache/CacheFileHeader.h"
#include "shadercache/CompressedBuffer.h"
#include "shadercache/ShaderCacheFileBacked.h"
#include "shadercache/ShaderHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace ShaderCacheTest {

// FileHeaderBytes defaults to this adapter and CacheOn opens its caches for it, so a hand-made
// file and the cache that reads it agree on the device.
inline const ShaderCache::DeviceIdentifier kDevice(0x1A2B, 4, ShaderCache::PciBusAddress(0, 2, 0));
inline const std::u16string kCachePath = u"C:\\cache\\file.bin";

// A path that does not translate becomes the relative name "?" instead of an exception.
inline std::string LinuxOf(const std::u16string& windowsPath)
{
    return platform::ToLinuxPath(windowsPath).value_or("?");
}

// Replaces the whole file. The temporary stream closes at the end of its statement, so a cache
// opened afterwards sees all the bytes.
inline void WriteFileBytes(const std::u16string& windowsPath, const Bytes& bytes)
{
    std::string path = LinuxOf(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty.
inline Bytes ReadFileBytes(const std::u16string& windowsPath)
{
    std::ifstream in(LinuxOf(windowsPath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The logical length, so holes count in full. A missing file throws.
inline std::uint64_t FileSizeOf(const std::u16string& windowsPath)
{
    return std::filesystem::file_size(LinuxOf(windowsPath));
}

// The two must be different objects: inserting a vector's own range into itself is undefined.
inline void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A file of these bytes alone holds no record; the first one appended starts at offset 26.
inline Bytes FileHeaderBytes(const ShaderCache::DeviceIdentifier& device = kDevice)
{
    return Serialized(ShaderCache::CacheFileHeader(device, 1));
}

inline ShaderCache::Key KeyOf(std::uint32_t i)
{
    return ShaderCache::Key(&i, sizeof(i));
}

// A key with the 64-bit hash of base and another 256-bit hash.
inline ShaderCache::Key CollidingKey(const ShaderCache::Key& base)
{
    // The 64-bit hash fills bytes 0 to 7 and the 256-bit hash bytes 8 to 39, so flipping byte 8
    // changes the second only.
    std::uint8_t form[40];
    base.SerializeTo(form);
    form[8] ^= 0xFF;
    ShaderCache::Key key;
    key.DeserializeFrom(form, sizeof(form));
    return key;
}

// Deterministic bytes for record i; random ones do not compress.
inline Bytes PayloadOf(std::uint32_t i, std::size_t size, bool compressible = false)
{
    // The seed depends on i alone, so a shorter random payload is a prefix of a longer one with
    // the same i, and a test can regenerate the bytes instead of keeping them.
    std::mt19937 generator(i * 7919u + 1u);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = compressible ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

inline Bytes RawRecord(const ShaderCache::Key& key, const Bytes& data, std::uint32_t padding = 0, bool dead = false)
{
    ShaderCache::Buffer blob = BufferOf(data);
    blob.SetPadding(padding);
    ShaderCache::ShaderHeader header(key, blob, 0);
    header.SetDead(dead);
    Bytes record = Serialized(header);
    Append(record, Serialized(blob));
    return record;
}

inline Bytes CompressedRecord(const ShaderCache::Key& key, const Bytes& data, std::uint32_t padding = 0,
                              bool dead = false)
{
    // The header starts from the uncompressed data; type and sizes are then overwritten with those
    // of the compressed blob. Padding must be set before GetSerializedSize, which counts it: 3000
    // compressed bytes and 8 of padding give a data size of 12 + 3000 + 8 = 3020, but a stored
    // size of 3000.
    ShaderCache::ShaderHeader header(key, BufferOf(data), 0);
    ShaderCache::CompressedBuffer blob(data.data(), static_cast<std::uint32_t>(data.size()), {});
    blob.SetPadding(padding);
    header.SetBufferType(ShaderCache::ShaderHeader::kCompressedBuffer);
    header.SetDataSize(blob.GetSerializedSize());
    header.SetStoredSize(blob.GetSize());
    header.SetDead(dead);
    Bytes record = Serialized(header);
    Append(record, Serialized(blob));
    return record;
}

// Counts neither the blob's header nor padding.
inline std::uint32_t CompressedSizeOf(const Bytes& data)
{
    return ShaderCache::CompressedBuffer(data.data(), static_cast<std::uint32_t>(data.size()), {}).GetSize();
}

// Attaches the file without loading its records; callers run ReloadFile for that.
inline std::unique_ptr<ShaderCache::ShaderCacheFileBacked> CacheOn(
    const std::u16string& path, const ShaderCache::ShaderCacheConfig& config = {})
{
    std::filesystem::create_directories(std::filesystem::path(LinuxOf(path)).parent_path());
    auto cache = std::make_unique<ShaderCache::ShaderCacheFileBacked>(kDevice, 0, config);
    cache->AttachCacheFile(std::make_shared<ShaderCache::CacheFile>(path, ShaderCache::CacheFile::kReadWrite));
    return cache;
}

// Stores data under key as a new entry and writes its record, as a store does under the file lock.
inline bool Store(ShaderCache::ShaderCacheFileBacked& cache, const ShaderCache::Key& key, const Bytes& data)
{
    // The entry is in memory before the write is tried, so when WriteRecord refuses, it can still
    // be read from this cache.
    bool inserted = false;
    ShaderCache::CacheEntry* entry = cache.GetOrInsertEntry(key, inserted);
    entry->SetBuffer(BufferOf(data));
    return cache.WriteRecord({key, entry});
}

// The two marker bytes tell a missing entry from an empty one, so no test payload may equal them.
inline Bytes EntryBytes(const ShaderCache::ShaderCacheFileBacked& cache, const ShaderCache::Key& key)
{
    ShaderCache::CacheEntry entry;
    return cache.CopyEntry(key, entry) ? Contents(entry.GetBuffer()) : Bytes{0xDE, 0xAD};
}

}  // namespace ShaderCacheTest
