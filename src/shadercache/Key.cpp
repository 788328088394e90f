/*
 * Builds and compares cache keys whose two hashes must stay in step. The constructors that take a
 * value, the assignments and FromString funnel into SetHash256, which stores the 256-bit hash and
 * derives the 64-bit one from it. Clear and DeserializeFrom set both halves directly instead.
 */
#include "shadercache/Key.h"

#include "shadercache/Buffer.h"

namespace ShaderCache {

Key::Key() : ISerializableStructure(SerializableTypeTag::Key) {}

Key::Key(const uint256_t& value) : Key()
{
    SetHash256(Hash256(value));
}

Key::Key(const Hash256& hash256) : Key()
{
    SetHash256(hash256);
}

Key::Key(const void* data, std::uint32_t size) : Key()
{
    SetHash256(Hash256(data, size));
}

Key::Key(const IBuffer& buffer) : Key(buffer.GetData(), buffer.GetSize()) {}

Key& Key::operator=(const uint256_t& value)
{
    SetHash256(Hash256(value));
    return *this;
}

Key& Key::operator=(const Hash256& hash256)
{
    SetHash256(hash256);
    return *this;
}

Key& Key::operator=(const IBuffer& buffer)
{
    return Assign(buffer.GetData(), buffer.GetSize());
}

Key& Key::Assign(const void* data, std::uint32_t size)
{
    SetHash256(Hash256(data, size));
    return *this;
}

// Both halves take the default values they have in a new Key, so hash64_ is not computed from
// hash256_ here.
void Key::Clear()
{
    hash256_ = Hash256();
    hash64_ = Hash64();
}

void Key::SetHash256(const Hash256& hash256)
{
    // hash256_ must be set first, because the next line hashes its stored bytes.
    hash256_ = hash256;
    hash64_ = Hash64(hash256_.GetValue().data(), static_cast<std::uint32_t>(hash256_.GetValue().size()));
}

bool Key::Equals(const ISerializableStructure& other) const
{
    // The type tag is tested first because the static_cast is valid only for another Key.
    return other.GetTypeTag() == GetTypeTag() && Equals(static_cast<const Key&>(other));
}

bool Key::Equals(const Key& other) const
{
    return hash64_.Equals(other.hash64_) && hash256_.Equals(other.hash256_);
}

bool Key::Less(const Key& other) const
{
    return hash64_.GetValue() < other.hash64_.GetValue();
}

// Reads the argument, not this object. A hash64 of 0x1122334455667788 gives 0x55667788.
std::uint32_t Key::GetHashValue(const Key& key) const
{
    return static_cast<std::uint32_t>(key.hash64_.GetValue());
}

void Key::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    hash64_.SerializeTo(dest);
    hash256_.SerializeTo(dest + hash64_.GetSerializedSize());
}

void Key::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    RequireSource(data, size, GetSerializedSize());
    hash64_.DeserializeFrom(data, 8);
    hash256_.DeserializeFrom(data + 8, 32);
}

std::string Key::ToString() const
{
    return hash256_.ToString();
}

void Key::FromString(const std::string& text)
{
    // Parsing into a local leaves the key unchanged if the parse throws.
    Hash256 parsed;
    parsed.FromString(text);
    SetHash256(parsed);
}

}  // namespace ShaderCache
