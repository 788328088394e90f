#include "entry/device/ThreadRequests.h"

#include <cstring>

namespace VANTO {

namespace {

thread_local const std::uint8_t* t_pendingRequest = nullptr;

template <typename T>
T Field(const std::uint8_t* record, std::uint32_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

const std::uint8_t* PendingThreadRequest() noexcept { return t_pendingRequest; }

void SetPendingThreadRequest(const std::uint8_t* record) noexcept { t_pendingRequest = record; }

void ClearPendingThreadRequest() noexcept { t_pendingRequest = nullptr; }

std::optional<std::uint32_t> PendingThreadRequestKind() noexcept
{
    if (t_pendingRequest == nullptr) {
        return std::nullopt;
    }
    return Field<std::uint32_t>(t_pendingRequest, ThreadRequestField::Kind);
}

std::optional<std::uint16_t> PeekResourceRequest() noexcept
{
    if (PendingThreadRequestKind() != ThreadRequestKind::Resource ||
        Field<std::uint32_t>(t_pendingRequest, ThreadRequestField::ResourceOverride) == 0) {
        return std::nullopt;
    }
    return Field<std::uint16_t>(t_pendingRequest, ThreadRequestField::ResourceMipLevels);
}

std::optional<std::uint16_t> TakeResourceRequest() noexcept
{
    const std::optional<std::uint16_t> mips = PeekResourceRequest();
    if (PendingThreadRequestKind() == ThreadRequestKind::Resource) {
        ClearPendingThreadRequest();
    }
    return mips;
}

}  // namespace VANTO
