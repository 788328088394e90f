/*
 * Builds, compares and converts the header that identifies which device and build a cache file
 * belongs to. Loading takes whatever values the bytes hold, so a loaded header proves nothing
 * until IsValid or Equals has passed it. Whether the stamp counts depends on a flag that is not
 * serialized, so loading leaves it as constructed.
 */
#include "shadercache/CacheFileHeader.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/Exceptions.h"
#include "shadercache/FileLayout.h"

#include <cstring>

namespace ShaderCache {

CacheFileHeader::CacheFileHeader(std::uint8_t checkBuildStamp)
    : CacheFileHeader(DeviceIdentifier(), checkBuildStamp)
{
}

CacheFileHeader::CacheFileHeader(const DeviceIdentifier& device, std::uint8_t checkBuildStamp)
    : ISerializableStructure(SerializableTypeTag::CacheFileHeader),
      device_(device),
      buildStamp_(RunningBuildStamp()),
      checkBuildStamp_(checkBuildStamp)
{
}

CacheFileHeader::CacheFileHeader(std::uint32_t magic, const std::uint8_t* stamp, const DeviceIdentifier& device,
                                 std::uint8_t checkBuildStamp)
    : ISerializableStructure(SerializableTypeTag::CacheFileHeader),
      magic_(magic),
      device_(device),
      checkBuildStamp_(checkBuildStamp)
{
    if (!CopyStamp(buildStamp_.data(), stamp)) {
        throw SerializableStructureException();
    }
}

bool CacheFileHeader::CopyStamp(std::uint8_t* dest, const std::uint8_t* source)
{
    if (source == nullptr) {
        std::memset(dest, 0, sizeof(BuildStamp));
        return false;
    }
    std::memcpy(dest, source, sizeof(BuildStamp));
    return true;
}

// Only this object's flag is asked, so the order of operands matters: with unequal stamps, flag 0
// on a and 1 on b, a.StampsMatch(b) is true and b.StampsMatch(a) is false.
bool CacheFileHeader::StampsMatch(const CacheFileHeader& other) const
{
    return checkBuildStamp_ == 0 || buildStamp_ == other.buildStamp_;
}

bool CacheFileHeader::Equals(const ISerializableStructure& other) const
{
    // The tag must match before the static_cast below, which checks nothing at run time.
    if (other.GetTypeTag() != GetTypeTag()) {
        return false;
    }
    const auto& o = static_cast<const CacheFileHeader&>(other);
    return magic_ == o.magic_ && device_.Equals(o.device_) && StampsMatch(o);
}

bool CacheFileHeader::IsValid(const DeviceIdentifier& expected) const
{
    return (checkBuildStamp_ == 0 || buildStamp_ == RunningBuildStamp()) && device_.Equals(expected) &&
           magic_ == kMagic;
}

// The magic takes 4 bytes and the stamp 15, which leaves 7 of the 26 to the identifier.
std::uint32_t CacheFileHeader::GetSerializedSize() const
{
    return sizeof(magic_) + device_.GetSerializedSize() + sizeof(BuildStamp);
}

void CacheFileHeader::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    Bytes::Store(dest + offsetof(CacheFileHeaderLayout, magic), magic_);
    device_.SerializeTo(dest + offsetof(CacheFileHeaderLayout, deviceId));
    CopyStamp(dest + offsetof(CacheFileHeaderLayout, buildStamp), buildStamp_.data());
}

void CacheFileHeader::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    // The whole layout is required up front because the magic and the stamp are then read without
    // a length check of their own.
    RequireSource(data, size, sizeof(CacheFileHeaderLayout));
    magic_ = Bytes::Load<std::uint32_t>(data + offsetof(CacheFileHeaderLayout, magic));
    device_.DeserializeFrom(data + offsetof(CacheFileHeaderLayout, deviceId), device_.GetSerializedSize());
    CopyStamp(buildStamp_.data(), data + offsetof(CacheFileHeaderLayout, buildStamp));
}

}  // namespace ShaderCache
