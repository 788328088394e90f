// The adapter's copy of the caller's 5068-byte AdapterRecord. The driver reads it at fixed byte
// offsets (platform/ddi/AdapterInfo.h names them), several of them unaligned, little-endian.
#pragma once

#include "platform/ddi/AdapterInfo.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace VANTO {

namespace RecordField = platform::ddi::AdapterRecordField;

class AdapterRecord {
public:
    static constexpr std::uint32_t kSize = platform::ddi::kAdapterRecordSize;

    explicit AdapterRecord(const std::uint8_t* bytes) { std::memcpy(bytes_.data(), bytes, kSize); }

    std::uint8_t U8(std::uint32_t offset) const { return bytes_[offset]; }
    std::uint32_t U32(std::uint32_t offset) const { return Read<std::uint32_t>(offset); }
    std::int32_t I32(std::uint32_t offset) const { return Read<std::int32_t>(offset); }
    std::uint64_t U64(std::uint32_t offset) const { return Read<std::uint64_t>(offset); }
    bool Bit(std::uint32_t offset, unsigned bit) const { return (U32(offset) >> bit) & 1u; }

    void SetU32(std::uint32_t offset, std::uint32_t value) { std::memcpy(&bytes_[offset], &value, sizeof value); }

    const std::uint8_t* At(std::uint32_t offset) const { return &bytes_[offset]; }
    std::uint8_t* At(std::uint32_t offset) { return &bytes_[offset]; }

    // Bit 10 of the u32 at 1485: sibling libraries come from the driver's own folder.
    bool SiblingsFromDriverFolder() const { return Bit(RecordField::SiblingFolderWord, 10); }

private:
    template <typename T>
    T Read(std::uint32_t offset) const
    {
        T v;
        std::memcpy(&v, &bytes_[offset], sizeof v);
        return v;
    }

    std::array<std::uint8_t, kSize> bytes_;
};

static_assert(sizeof(AdapterRecord) == 5068);

}  // namespace VANTO
