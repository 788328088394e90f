// The cache's two hash values: Hash64 (CityHash64) and Hash256 (CityHashCrc256, kept as 32 bytes).
#pragma once

#include "shadercache/SerializableStructure.h"

#include <array>
#include <cstdint>
#include <string>

namespace ShaderCache {

// Byte 0 is the least significant byte of the 256-bit hash's first word.
using uint256_t = std::array<std::uint8_t, 32>;

template <typename Value>
class IHash {
public:
    virtual ~IHash() = default;
    virtual bool Equals(const IHash& other) const = 0;
    virtual bool NotEquals(const IHash& other) const { return !Equals(other); }
    virtual bool Less(const IHash& other) const = 0;
    // Replaces the value by the hash of the bytes.
    virtual void Compute(const void* data, std::uint32_t size) = 0;
};

class Hash64 : public IHash<std::uint64_t>, public ISerializableStructure {
public:
    Hash64() : ISerializableStructure(SerializableTypeTag::Hash64) {}
    explicit Hash64(std::uint64_t value) : ISerializableStructure(SerializableTypeTag::Hash64), value_(value) {}
    Hash64(const void* data, std::uint32_t size);
    explicit Hash64(const std::string& bytes);

    std::uint64_t GetValue() const { return value_; }

    bool Equals(const IHash& other) const override;
    bool Equals(const ISerializableStructure& other) const override;
    bool Equals(const Hash64& other) const { return value_ == other.value_; }
    using IHash::NotEquals;
    using ISerializableStructure::NotEquals;
    bool NotEquals(const Hash64& other) const { return !Equals(other); }
    bool Less(const IHash& other) const override;
    void Compute(const void* data, std::uint32_t size) override;

    std::uint32_t GetSerializedSize() const override { return 8; }
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    // 16 lower-case hexadecimal digits, most significant first.
    std::string ToString() const override;
    void FromString(const std::string& text) override;

private:
    std::uint64_t value_ = 0;
};

class Hash256 : public IHash<uint256_t>, public ISerializableStructure {
public:
    Hash256() : ISerializableStructure(SerializableTypeTag::Hash256) {}
    explicit Hash256(const uint256_t& value) : ISerializableStructure(SerializableTypeTag::Hash256), value_(value) {}
    Hash256(const void* data, std::uint32_t size);
    explicit Hash256(const std::string& bytes);
    // Hashes the UTF-16 code units, two little-endian bytes each.
    explicit Hash256(const std::u16string& text);
    // Hashes the 8 little-endian bytes of the value.
    explicit Hash256(const Hash64& hash);

    const uint256_t& GetValue() const { return value_; }

    bool Equals(const IHash& other) const override;
    bool Equals(const ISerializableStructure& other) const override;
    bool Equals(const Hash256& other) const { return value_ == other.value_; }
    using IHash::NotEquals;
    using ISerializableStructure::NotEquals;
    bool NotEquals(const Hash256& other) const { return !Equals(other); }
    // The order of a byte-wise memory comparison from byte 0.
    bool Less(const IHash& other) const override;
    void Compute(const void* data, std::uint32_t size) override;
    virtual bool EqualsSerializable(const Hash256& other) const;

    std::uint32_t GetSerializedSize() const override { return 32; }
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    // 64 lower-case hexadecimal digits, byte 0 first.
    std::string ToString() const override;
    void FromString(const std::string& text) override;

private:
    uint256_t value_{};
};

}  // namespace ShaderCache
