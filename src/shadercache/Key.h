// The cache key: a 256-bit identity chosen by the caller and the CityHash64 of its 32 bytes, which
// orders and buckets the cache's maps.
#pragma once

#include "shadercache/Hash.h"

namespace ShaderCache {

class IBuffer;

class Key : public ISerializableStructure {
public:
    Key();
    explicit Key(const uint256_t& value);
    explicit Key(const Hash256& hash256);
    // hash256 = CityHashCrc256 of the bytes.
    Key(const void* data, std::uint32_t size);
    explicit Key(const IBuffer& buffer);
    Key(const Key&) = default;
    Key& operator=(const Key&) = default;
    Key& operator=(const uint256_t& value);
    Key& operator=(const Hash256& hash256);
    Key& operator=(const IBuffer& buffer);
    Key& Assign(const void* data, std::uint32_t size);
    void Clear();

    const Hash64& GetHash64() const { return hash64_; }
    const std::uint8_t* GetHash256Value() const { return hash256_.GetValue().data(); }

    bool Equals(const ISerializableStructure& other) const override;
    // Equal hash64 and equal hash256.
    virtual bool Equals(const Key& other) const;
    // Orders by hash64 alone: keys that differ only in hash256 are unordered.
    virtual bool Less(const Key& other) const;
    // The low 32 bits of key's hash64: the hash of the cache's hash maps.
    virtual std::uint32_t GetHashValue(const Key& key) const;

    // 40 bytes: hash64, then hash256. Read as stored: hash64 is not checked against hash256.
    std::uint32_t GetSerializedSize() const override { return 40; }
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    // The text of hash256 alone.
    std::string ToString() const override;
    void FromString(const std::string& text) override;

private:
    void SetHash256(const Hash256& hash256);

    Hash256 hash256_;
    Hash64 hash64_;
};

}  // namespace ShaderCache
