// The 62-byte header of one cache file record: the key, the blob's sizes and type, the eviction
// policy's value, the dead flag and the checksum of the uncompressed bytes.
#pragma once

#include "shadercache/Key.h"

#include <cstdint>

namespace ShaderCache {

class Buffer;

class ShaderHeader : public ISerializableStructure {
public:
    static constexpr std::uint8_t kRawBuffer = 0;
    static constexpr std::uint8_t kCompressedBuffer = 1;

    // Buffer type compressed, everything else zero.
    ShaderHeader();
    // Data size and type from the blob, stored size 0, checksum over the blob's whole 32-bit words.
    ShaderHeader(const Key& key, const Buffer& blob, std::uint32_t policyValue);

    const Key& GetKey() const { return key_; }
    void SetKey(const Key& key) { key_ = key; }
    std::uint32_t GetDataSize() const { return dataSize_; }
    void SetDataSize(std::uint32_t size) { dataSize_ = size; }
    std::uint8_t GetBufferType() const { return bufferType_; }
    void SetBufferType(std::uint8_t type) { bufferType_ = type; }
    std::uint32_t GetStoredSize() const { return storedSize_; }
    void SetStoredSize(std::uint32_t size) { storedSize_ = size; }
    Hash64 GetChecksum() const { return checksum_; }
    void SetChecksum(std::uint64_t checksum) { checksum_ = Hash64(checksum); }
    std::uint32_t GetPolicyValue() const { return policyValue_; }
    void SetPolicyValue(std::uint32_t value) { policyValue_ = value; }
    bool IsDead() const { return (recordFlags_ & kDeadFlag) != 0; }
    void SetDead(bool dead);

    // Where a record is patched in place in the file: its policy value and its flags byte.
    static std::uint32_t GetPolicyValueOffset();
    static std::uint32_t GetFlagsOffset();

    // Equal data and stored sizes, keys and policy values; type, flags and checksum are not compared.
    bool Equals(const ISerializableStructure& other) const override;
    std::uint32_t GetSerializedSize() const override;
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    std::string ToString() const override { return {}; }
    void FromString(const std::string&) override {}

private:
    static constexpr std::uint8_t kDeadFlag = 1;

    Key key_;
    std::uint32_t dataSize_ = 0;
    std::uint8_t bufferType_ = kCompressedBuffer;
    std::uint32_t storedSize_ = 0;
    Hash64 checksum_;
    std::uint32_t policyValue_ = 0;
    std::uint8_t recordFlags_ = 0;
};

}  // namespace ShaderCache
