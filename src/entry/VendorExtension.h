// The vendor extension interface. Applications (through the maker's extension library) write a record
// at the start of an extension heap's memory and unmap the heap; the driver recognises the record by
// its magic, answers a capability query in place or validates a request and parks it on the calling
// thread for the next create call of its kind. Record header, little-endian:
//
//   0   u32       kind: 0 capability query, else a request kind
//   4   20 bytes  magic, no terminating NUL
//   24  u32       record size, header included
//   28  i32       result, written by the driver
//   32  ...       payload
#pragma once

#include "core/Core.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VANTO {

class Device;

namespace ExtensionField {
inline constexpr std::uint32_t Kind = 0;
inline constexpr std::uint32_t Magic = 4;
inline constexpr std::uint32_t Size = 24;
inline constexpr std::uint32_t Result = 28;
inline constexpr std::uint32_t Payload = 32;
inline constexpr std::uint32_t HeaderSize = 32;
}  // namespace ExtensionField

inline constexpr std::size_t kExtensionMagicLength = 20;

enum class ExtensionMagic : std::uint8_t { Request2, Caps1, Request1, Caps2, None };

// In the order the driver keeps them: request (second form), capabilities (first reply layout),
// request (first form), capabilities (second reply layout).
inline constexpr std::array<std::string_view, 4> kExtensionMagics{
    "DX12ORVXRESCEXTNFU02", "DX12ORVXCAPSEXTNFUNC", "DX12ORVXRESCEXTNFUNC", "DX12ORVXCAPSEXTNFU02"};

// The extension interface version the driver reports, and the build it names in its replies.
inline constexpr std::uint32_t kExtensionInterfaceVersion = 0x01000002;
inline constexpr std::uint32_t kDriverBuildNumber = 1014;
inline constexpr std::string_view kDriverVersionString = "1.0.1014.0000";
static_assert(kDriverVersionString.size() == 13);

inline constexpr std::uint32_t kCapsReply1Size = 108;
inline constexpr std::uint32_t kCapsReply2Size = 256;

enum class RequestOutcome : std::uint8_t { Parked, Refused, Invalid };

struct RequestKindRule {
    RequestOutcome outcome;
    std::uint32_t minimumSize;  // parked kinds: a shorter record is refused
};

ExtensionMagic FindExtensionMagic(const void* magic);
// Kinds the table does not name are invalid.
RequestKindRule RuleOfRequestKind(std::uint32_t kind);

// Called by UnmapHeap of an extension heap with the heap's device (may be null) and the start and size
// of its memory. Writes the record's result; raises E_INVALIDARG for an unknown magic, a capability
// record that is too small, an invalid kind, or a record that claims more bytes than the heap holds.
void DispatchExtensionRequest(Device* device, void* record, std::size_t bytes);

void AnswerCapsQuery1(Device& device, std::uint8_t* record, std::uint32_t size);
void AnswerCapsQuery2(Device& device, std::uint8_t* record, std::uint32_t size);

}  // namespace VANTO
