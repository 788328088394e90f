// The GPU identity a cache file belongs to: device and revision ids and the PCI bus address. Its text
// form names cache files; its packed value orders the process-wide map of caches.
#pragma once

#include "shadercache/SerializableStructure.h"

#include <cstdint>

namespace ShaderCache {

class PciBusAddress : public ISerializableStructure {
public:
    PciBusAddress() : ISerializableStructure(SerializableTypeTag::PciBusAddress) {}
    PciBusAddress(std::uint8_t bus, std::uint8_t device, std::uint8_t function);

    std::uint8_t GetBus() const { return bus_; }
    std::uint8_t GetDevice() const { return device_; }
    std::uint8_t GetFunction() const { return function_; }
    // bus | device << 8 | function << 16.
    std::uint32_t GetPackedValue() const;
    void SetPackedValue(std::uint32_t value);

    bool Equals(const ISerializableStructure& other) const override;
    std::uint32_t GetSerializedSize() const override { return 3; }
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    // Decimal "bus.device.function".
    std::string ToString() const override;
    void FromString(const std::string&) override {}

private:
    std::uint8_t bus_ = 0;
    std::uint8_t device_ = 0;
    std::uint8_t function_ = 0;
};

class DeviceIdentifier : public ISerializableStructure {
public:
    DeviceIdentifier() : ISerializableStructure(SerializableTypeTag::DeviceIdentifier) {}
    DeviceIdentifier(std::uint16_t deviceId, std::uint16_t revisionId, const PciBusAddress& address);

    std::uint16_t GetDeviceId() const { return deviceId_; }
    std::uint16_t GetRevisionId() const { return revisionId_; }
    const PciBusAddress& GetAddress() const { return address_; }
    // The address's packed value in the high half, revisionId << 16 | deviceId in the low half.
    std::uint64_t GetPackedValue() const;
    void SetPackedValue(std::uint64_t value);

    bool Equals(const ISerializableStructure& other) const override;
    // By packed value: the address decides first, then the revision, then the device id.
    bool operator<(const DeviceIdentifier& other) const { return GetPackedValue() < other.GetPackedValue(); }

    std::uint32_t GetSerializedSize() const override { return 4 + address_.GetSerializedSize(); }
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    // "DeviceId=1A2B_DeviceRevisionId=0004_DevicePciAddr=0.2.0"
    std::string ToString() const override;
    void FromString(const std::string&) override {}

private:
    std::uint16_t deviceId_ = 0;
    std::uint16_t revisionId_ = 0;
    PciBusAddress address_;
};

}  // namespace ShaderCache
