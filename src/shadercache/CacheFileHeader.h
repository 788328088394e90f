// The 26-byte header that opens every cache file: magic "OVSC", the GPU identity and the build stamp.
#pragma once

#include "shadercache/BuildStamp.h"
#include "shadercache/DeviceIdentifier.h"

#include <cstdint>

namespace ShaderCache {

class CacheFileHeader : public ISerializableStructure {
public:
    static constexpr std::uint32_t kMagic = 0x4353564Fu;  // "OVSC" in little-endian order

    // Magic "OVSC" and the running build's stamp. The flag (kept in memory only) makes the stamp count
    // in comparisons.
    explicit CacheFileHeader(std::uint8_t checkBuildStamp);
    CacheFileHeader(const DeviceIdentifier& device, std::uint8_t checkBuildStamp);
    // A null stamp throws SerializableStructureException.
    CacheFileHeader(std::uint32_t magic, const std::uint8_t* stamp, const DeviceIdentifier& device,
                    std::uint8_t checkBuildStamp);

    std::uint32_t GetMagic() const { return magic_; }
    const DeviceIdentifier& GetDevice() const { return device_; }
    const BuildStamp& GetBuildStamp() const { return buildStamp_; }
    std::uint8_t GetCheckBuildStamp() const { return checkBuildStamp_; }

    // With this header's flag set the 15 stamp bytes must be equal; with it clear, true.
    bool StampsMatch(const CacheFileHeader& other) const;
    // Equal magic, equal identifiers and matching stamps.
    bool Equals(const ISerializableStructure& other) const override;
    // The magic is "OVSC", the identifier the expected one, and (flag clear, or) the stamp the running build's.
    bool IsValid(const DeviceIdentifier& expected) const;
    // Copies 15 stamp bytes; a null source zero-fills dest and answers false.
    static bool CopyStamp(std::uint8_t* dest, const std::uint8_t* source);

    std::uint32_t GetSerializedSize() const override;
    void SerializeTo(std::uint8_t* dest) const override;
    void DeserializeFrom(const std::uint8_t* data, std::uint32_t size) override;
    std::string ToString() const override { return {}; }
    void FromString(const std::string&) override {}

private:
    std::uint32_t magic_ = kMagic;
    DeviceIdentifier device_;
    BuildStamp buildStamp_{};
    std::uint8_t checkBuildStamp_ = 0;
};

}  // namespace ShaderCache
