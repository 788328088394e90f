#include "shadercache/SerializableStructure.h"

#include "shadercache/Exceptions.h"

namespace ShaderCache {

ISerializableStructure& ISerializableStructure::Deserialize(const std::vector<std::uint8_t>& bytes)
{
    DeserializeFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return *this;
}

ISerializableStructure& ISerializableStructure::Deserialize(const std::uint8_t* data, std::uint32_t size)
{
    DeserializeFrom(data, size);
    return *this;
}

const ISerializableStructure& ISerializableStructure::Serialize(std::vector<std::uint8_t>& bytes) const
{
    bytes.assign(GetSerializedSize(), 0);
    SerializeTo(bytes.data());
    return *this;
}

const ISerializableStructure& ISerializableStructure::Serialize(std::uint8_t* dest) const
{
    SerializeTo(dest);
    return *this;
}

void ISerializableStructure::RequireSource(const std::uint8_t* data, std::uint32_t size, std::uint64_t needed)
{
    if (data == nullptr || size < needed) {
        throw DeserializationErrorException();
    }
}

void ISerializableStructure::RequireDestination(const std::uint8_t* dest)
{
    if (dest == nullptr) {
        throw SerializationErrorException();
    }
}

}  // namespace ShaderCache
