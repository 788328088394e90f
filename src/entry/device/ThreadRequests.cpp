/*
 * Keeps one record pointer per thread and reads mip-level overrides through it, so a parked
 * record's memory must stay valid until the record is taken.
 */
#include "entry/device/ThreadRequests.h"

#include <cstring>

namespace VANTO {

namespace {

constexpr std::size_t kKindOffset = 0;
constexpr std::size_t kResourceOverrideOffset = 36;
constexpr std::size_t kResourceMipLevelsOffset = 48;

template <typename T>
T ReadAt(const void* record, std::size_t offset)
{
    T value;
    // Copying the bytes avoids any alignment demand on the record's address.
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

}  // namespace

const void*& ThreadRequestSlot() noexcept
{
    thread_local const void* slot = nullptr;
    return slot;
}

std::optional<std::uint16_t> ResourceRequestMipLevels(const void* record) noexcept
{
    // The extension checked the record's size when it parked it.
    if (record == nullptr || ReadAt<std::uint32_t>(record, kKindOffset) != ThreadRequestKind::Resource ||
        ReadAt<std::uint32_t>(record, kResourceOverrideOffset) == 0) {
        return std::nullopt;
    }
    return ReadAt<std::uint16_t>(record, kResourceMipLevelsOffset);
}

std::optional<std::uint16_t> TakeResourceRequestMipLevels() noexcept
{
    const void*& slot = ThreadRequestSlot();
    const std::optional<std::uint16_t> mips = ResourceRequestMipLevels(slot);
    // The mips were read above, before the slot is cleared. A resource record whose word at 36 is
    // 0 yields no value but is still consumed.
    if (slot != nullptr && ReadAt<std::uint32_t>(slot, kKindOffset) == ThreadRequestKind::Resource) {
        slot = nullptr;
    }
    return mips;
}

}  // namespace VANTO
