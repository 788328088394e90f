/*
 * Builds a cache record's header from a key and a blob, and moves it to and from its stored bytes.
 * Writing and reading both take their field positions from ShaderHeaderLayout, so the two must
 * change together with that struct. The two static offsets come from the same layout, which lets a
 * single field be located without handling the whole header.
 */
#include "shadercache/ShaderHeader.h"

#include "shadercache/Buffer.h"
#include "shadercache/ByteOrder.h"
#include "shadercache/FileLayout.h"
#include "shadercache/HashDwords64.h"

namespace ShaderCache {

ShaderHeader::ShaderHeader() : ISerializableStructure(SerializableTypeTag::ShaderHeader) {}

// The checksum covers GetSize() / 4 words, rounded down: a 10-byte blob is hashed as 2 words,
// without its last 2 bytes. The data size comes from a different call, GetSerializedSize().
ShaderHeader::ShaderHeader(const Key& key, const Buffer& blob, std::uint32_t policyValue)
    : ISerializableStructure(SerializableTypeTag::ShaderHeader),
      key_(key),
      dataSize_(blob.GetSerializedSize()),
      bufferType_(blob.IsCompressed() ? kCompressedBuffer : kRawBuffer),
      checksum_(HashDwords64(blob.GetData(), blob.GetSize() / 4)),
      policyValue_(policyValue)
{
}

void ShaderHeader::SetDead(bool dead)
{
    recordFlags_ = dead ? recordFlags_ | kDeadFlag : recordFlags_ & ~kDeadFlag;
}

std::uint32_t ShaderHeader::GetPolicyValueOffset()
{
    return offsetof(ShaderHeaderLayout, policyValue);
}

std::uint32_t ShaderHeader::GetFlagsOffset()
{
    return offsetof(ShaderHeaderLayout, recordFlags);
}

bool ShaderHeader::Equals(const ISerializableStructure& other) const
{
    // The tag has to match before the cast below, which does no checking of its own.
    if (other.GetTypeTag() != GetTypeTag()) {
        return false;
    }
    const auto& o = static_cast<const ShaderHeader&>(other);
    return dataSize_ == o.dataSize_ && storedSize_ == o.storedSize_ && key_.Equals(o.key_) &&
           policyValue_ == o.policyValue_;
}

std::uint32_t ShaderHeader::GetSerializedSize() const
{
    // The 14 bytes are three 32-bit fields (policy value, data size, stored size) and two single
    // bytes (buffer type, flags).
    return key_.GetSerializedSize() + 14 + checksum_.GetSerializedSize();
}

void ShaderHeader::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    key_.SerializeTo(dest + offsetof(ShaderHeaderLayout, hash64));
    Bytes::Store(dest + offsetof(ShaderHeaderLayout, policyValue), policyValue_);
    Bytes::Store(dest + offsetof(ShaderHeaderLayout, dataSize), dataSize_);
    Bytes::Store(dest + offsetof(ShaderHeaderLayout, bufferType), bufferType_);
    Bytes::Store(dest + offsetof(ShaderHeaderLayout, storedSize), storedSize_);
    Bytes::Store(dest + offsetof(ShaderHeaderLayout, recordFlags), recordFlags_);
    checksum_.SerializeTo(dest + offsetof(ShaderHeaderLayout, checksumLow));
}

void ShaderHeader::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    // The size is checked against the whole layout once, ahead of the first load, because the
    // loads below do no checks themselves.
    RequireSource(data, size, sizeof(ShaderHeaderLayout));
    key_.DeserializeFrom(data + offsetof(ShaderHeaderLayout, hash64), key_.GetSerializedSize());
    policyValue_ = Bytes::Load<std::uint32_t>(data + offsetof(ShaderHeaderLayout, policyValue));
    dataSize_ = Bytes::Load<std::uint32_t>(data + offsetof(ShaderHeaderLayout, dataSize));
    bufferType_ = data[offsetof(ShaderHeaderLayout, bufferType)];
    storedSize_ = Bytes::Load<std::uint32_t>(data + offsetof(ShaderHeaderLayout, storedSize));
    recordFlags_ = data[offsetof(ShaderHeaderLayout, recordFlags)];
    checksum_.DeserializeFrom(data + offsetof(ShaderHeaderLayout, checksumLow), checksum_.GetSerializedSize());
}

}  // namespace ShaderCache
