// The device's state encoders by kind: one record per kind (its own mutex and a state area that starts
// zeroed), made at device creation for the kinds 1, 3, 4, 2, 0, 13, 14 and 5 in that order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace VANTO {

class Device;

struct EncoderRecord {
    static constexpr std::size_t kStateBytes = 256;

    EncoderRecord(std::uint32_t kind, Device* device) : kind(kind), device(device) {}

    std::uint32_t kind;
    Device* device;
    std::mutex mutex;
    std::array<std::uint8_t, kStateBytes> state{};
};

class EncoderMap {
public:
    static constexpr std::uint32_t kDeviceKinds[] = {1, 3, 4, 2, 0, 13, 14, 5};

    explicit EncoderMap(Device* device);

    // EncoderMap::Insert: the record of the kind, made when missing (none past the map's maximum size).
    EncoderRecord* Insert(std::uint32_t kind);
    EncoderRecord* Find(std::uint32_t kind) const;
    std::size_t Size() const { return records_.size(); }

private:
    Device* device_;
    std::map<std::uint32_t, std::unique_ptr<EncoderRecord>> records_;
};

}  // namespace VANTO
