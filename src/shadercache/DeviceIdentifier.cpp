/*
 * Converts a GPU's identity between its fields and three outer forms: a packed integer, serialized
 * bytes and text. DeviceIdentifier handles the two ids itself and leaves the address part of each
 * form to PciBusAddress. The packed and serialized forms can be read back, while the text is only
 * produced.
 */
#include "shadercache/DeviceIdentifier.h"

#include "shadercache/ByteOrder.h"

#include <cstdio>

namespace ShaderCache {

PciBusAddress::PciBusAddress(std::uint8_t bus, std::uint8_t device, std::uint8_t function)
    : ISerializableStructure(SerializableTypeTag::PciBusAddress), bus_(bus), device_(device), function_(function)
{
}

std::uint32_t PciBusAddress::GetPackedValue() const
{
    // Bus 1, device 2, function 3 pack to 0x030201, so the function weighs most when packed values
    // are compared.
    return bus_ | static_cast<std::uint32_t>(device_) << 8 | static_cast<std::uint32_t>(function_) << 16;
}

void PciBusAddress::SetPackedValue(std::uint32_t value)
{
    // The casts keep one byte each; bits 24 to 31 of value are dropped.
    bus_ = static_cast<std::uint8_t>(value);
    device_ = static_cast<std::uint8_t>(value >> 8);
    function_ = static_cast<std::uint8_t>(value >> 16);
}

bool PciBusAddress::Equals(const ISerializableStructure& other) const
{
    if (other.GetTypeTag() != GetTypeTag()) {
        return false;
    }
    // The cast itself checks nothing and relies on the tag comparison above.
    const auto& o = static_cast<const PciBusAddress&>(other);
    return bus_ == o.bus_ && device_ == o.device_ && function_ == o.function_;
}

void PciBusAddress::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    dest[0] = bus_;
    dest[1] = device_;
    dest[2] = function_;
}

void PciBusAddress::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    RequireSource(data, size, 3);
    bus_ = data[0];
    device_ = data[1];
    function_ = data[2];
}

std::string PciBusAddress::ToString() const
{
    return std::to_string(bus_) + "." + std::to_string(device_) + "." + std::to_string(function_);
}

DeviceIdentifier::DeviceIdentifier(std::uint16_t deviceId, std::uint16_t revisionId, const PciBusAddress& address)
    : ISerializableStructure(SerializableTypeTag::DeviceIdentifier),
      deviceId_(deviceId),
      revisionId_(revisionId),
      address_(address)
{
}

std::uint64_t DeviceIdentifier::GetPackedValue() const
{
    // Ids 1A2B and 0004 at address 0.2.0 give 0x0000020000041A2B. The revision is widened to
    // unsigned before the shift; as a signed int, 0x8000 << 16 would be negative and spill ones
    // into the address half.
    return static_cast<std::uint64_t>(address_.GetPackedValue()) << 32 |
           static_cast<std::uint32_t>(revisionId_) << 16 | deviceId_;
}

void DeviceIdentifier::SetPackedValue(std::uint64_t value)
{
    deviceId_ = static_cast<std::uint16_t>(value);
    revisionId_ = static_cast<std::uint16_t>(value >> 16);
    address_.SetPackedValue(static_cast<std::uint32_t>(value >> 32));
}

bool DeviceIdentifier::Equals(const ISerializableStructure& other) const
{
    if (other.GetTypeTag() != GetTypeTag()) {
        return false;
    }
    const auto& o = static_cast<const DeviceIdentifier&>(other);
    return deviceId_ == o.deviceId_ && revisionId_ == o.revisionId_ && address_.Equals(o.address_);
}

void DeviceIdentifier::SerializeTo(std::uint8_t* dest) const
{
    RequireDestination(dest);
    Bytes::Store(dest, deviceId_);
    Bytes::Store(dest + 2, revisionId_);
    address_.SerializeTo(dest + 4);
}

void DeviceIdentifier::DeserializeFrom(const std::uint8_t* data, std::uint32_t size)
{
    // Asks for all 7 bytes, 4 of ids and 3 of address, before size - 4 is computed, which would
    // wrap for a shorter input.
    RequireSource(data, size, GetSerializedSize());
    deviceId_ = Bytes::Load<std::uint16_t>(data);
    revisionId_ = Bytes::Load<std::uint16_t>(data + 2);
    address_.DeserializeFrom(data + 4, size - 4);
}

std::string DeviceIdentifier::ToString() const
{
    // The text before the address is always 50 characters, since a 16-bit id never needs more than
    // four hex digits.
    char ids[64];
    std::snprintf(ids, sizeof(ids), "DeviceId=%04X_DeviceRevisionId=%04X_DevicePciAddr=",
                  static_cast<unsigned>(deviceId_), static_cast<unsigned>(revisionId_));
    return ids + address_.ToString();
}

}  // namespace ShaderCache
