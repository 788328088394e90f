// The common base of every value the shader cache writes into its files: a fixed type tag, the padding
// count that buffers write after their data, and bounded byte and text forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ShaderCache {

enum class SerializableTypeTag : std::uint8_t {
    CacheFileHeader = 0,
    ShaderHeader = 2,
    Buffer = 3,  // also CompressedBuffer
    Hash64 = 5,
    Hash256 = 6,
    Key = 7,
    DeviceIdentifier = 8,
    PciBusAddress = 9,
};

class ISerializableStructure {
public:
    virtual ~ISerializableStructure() = default;

    // False for a structure of another tag, else a comparison of the type's fields.
    virtual bool Equals(const ISerializableStructure& other) const = 0;
    bool NotEquals(const ISerializableStructure& other) const { return !Equals(other); }

    // Every reader is told how many bytes it may read: a form that runs past them, or a null source,
    // throws DeserializationErrorException and leaves the structure unchanged.
    ISerializableStructure& Deserialize(const std::vector<std::uint8_t>& bytes);
    ISerializableStructure& Deserialize(const std::uint8_t* data, std::uint32_t size);
    // The vector form sizes itself; the pointer form writes GetSerializedSize() bytes.
    const ISerializableStructure& Serialize(std::vector<std::uint8_t>& bytes) const;
    const ISerializableStructure& Serialize(std::uint8_t* dest) const;

    virtual std::uint32_t GetSerializedSize() const = 0;
    // A null destination throws SerializationErrorException.
    virtual void SerializeTo(std::uint8_t* dest) const = 0;
    virtual std::string ToString() const = 0;
    virtual void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) = 0;
    // Parses the text form; types without one ignore the text. Never fails.
    virtual void FromString(const std::string& text) = 0;

    std::uint32_t GetPadding() const { return padding_; }
    void SetPadding(std::uint32_t padding) { padding_ = padding; }
    SerializableTypeTag GetTypeTag() const { return tag_; }

protected:
    explicit ISerializableStructure(SerializableTypeTag tag) : tag_(tag) {}
    ISerializableStructure(const ISerializableStructure&) = default;
    ISerializableStructure& operator=(const ISerializableStructure&) = default;

    // Throws DeserializationErrorException unless data holds at least needed bytes.
    static void RequireSource(const std::uint8_t* data, std::uint32_t size, std::uint64_t needed);
    static void RequireDestination(const std::uint8_t* dest);

private:
    std::uint32_t padding_ = 0;
    SerializableTypeTag tag_;
};

}  // namespace ShaderCache
