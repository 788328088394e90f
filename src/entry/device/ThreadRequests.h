// The per-thread request slot: the vendor extension parks the address of a validated request record
// (a ThreadRequestRecord in application memory) there, and the next create call of the record's kind
// on the same thread takes it. A record of another kind stays where it is.
#pragma once

#include <cstdint>
#include <optional>

namespace VANTO {

// Kinds of ThreadRequestRecord (first word); the two numbers of each pair mean the same.
namespace ThreadRequestKind {
inline constexpr std::uint32_t ElementLayout = 2;
inline constexpr std::uint32_t ElementLayout2 = 10000;
inline constexpr std::uint32_t CommandQueue = 18;
inline constexpr std::uint32_t CommandQueue2 = 20000;
inline constexpr std::uint32_t Resource = 20002;
}  // namespace ThreadRequestKind

// Offsets in a ThreadRequestRecord.
namespace ThreadRequestField {
inline constexpr std::uint32_t Kind = 0;
inline constexpr std::uint32_t Data = 32;
inline constexpr std::uint32_t ResourceOverride = 36;    // u32: non-zero replaces the mip levels
inline constexpr std::uint32_t ResourceMipLevels = 48;   // u16
}  // namespace ThreadRequestField

const std::uint8_t* PendingThreadRequest() noexcept;
void SetPendingThreadRequest(const std::uint8_t* record) noexcept;
void ClearPendingThreadRequest() noexcept;

// The kind of the pending record, or nothing when the slot is empty.
std::optional<std::uint32_t> PendingThreadRequestKind() noexcept;

// A pending resource request's mip levels when its override switch is on; the slot is left as it is.
std::optional<std::uint16_t> PeekResourceRequest() noexcept;
// The same, and a pending resource request is consumed whatever its switch says.
std::optional<std::uint16_t> TakeResourceRequest() noexcept;

}  // namespace VANTO
