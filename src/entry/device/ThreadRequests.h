// The per-thread request slot: the vendor extension parks the address of an application's request
// record here for the next create call of its kind on the same thread. One pointer per thread, null
// by default; the consumers of each kind take (and clear) their own records.
#pragma once

#include <cstdint>
#include <optional>

namespace VANTO {

// The kinds of request record (the first u32 of the record); the two numbers of each pair mean the same.
namespace ThreadRequestKind {
inline constexpr std::uint32_t ElementLayout = 2;
inline constexpr std::uint32_t ElementLayoutAlt = 10000;
inline constexpr std::uint32_t CommandQueue = 18;
inline constexpr std::uint32_t CommandQueueAlt = 20000;
inline constexpr std::uint32_t Resource = 20002;
}  // namespace ThreadRequestKind

// The calling thread's slot, for reading and writing.
const void*& ThreadRequestSlot() noexcept;

// The mip-level override of a resource request record: its mip levels (u16 at byte 48) when the
// record is of the resource kind and its override switch (u32 at byte 36) is on.
std::optional<std::uint16_t> ResourceRequestMipLevels(const void* record) noexcept;

// The same for the record pending on the calling thread, which stays pending.
inline std::optional<std::uint16_t> PeekResourceRequestMipLevels() noexcept
{
    return ResourceRequestMipLevels(ThreadRequestSlot());
}

// Heap-and-resource creation: the same, and a pending record of the resource kind is consumed whatever
// its switch says. Records of other kinds stay pending.
std::optional<std::uint16_t> TakeResourceRequestMipLevels() noexcept;

}  // namespace VANTO
