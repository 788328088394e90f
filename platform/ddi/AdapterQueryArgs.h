// The adapter-information query of the runtime's adapter callbacks, used to read 32-bit registry
// values of the adapter's key.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

inline constexpr std::uint32_t kQueryAdapterRegistry = 1;  // QueryType of a registry query

// Three words {query kind, record, record size}.
struct D3DDDICB_QUERYADAPTERINFO2 {
    std::uint32_t QueryType;
    void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
};
static_assert(sizeof(D3DDDICB_QUERYADAPTERINFO2) == 12);

inline constexpr std::uint32_t kRegistryValueNameLength = 260;  // UTF-16 units
inline constexpr std::uint32_t kRegistryValueDword = 4;

struct D3DDDI_QUERYREGISTRY_INFO {
    std::uint32_t QueryType;
    std::uint32_t QueryFlags;
    char16_t ValueName[kRegistryValueNameLength];
    std::uint32_t ValueType;
    std::uint32_t PhysicalAdapterIndex;
    std::uint32_t OutputValueSize;
    std::uint32_t Status;  // 0: success
    union {
        std::uint32_t OutputDword;
        alignas(8) std::uint64_t OutputQword;
    };
};
static_assert(sizeof(D3DDDI_QUERYREGISTRY_INFO) == 552);
static_assert(offsetof(D3DDDI_QUERYREGISTRY_INFO, ValueType) == 528);
static_assert(offsetof(D3DDDI_QUERYREGISTRY_INFO, Status) == 540);
static_assert(offsetof(D3DDDI_QUERYREGISTRY_INFO, OutputDword) == 544);

}  // namespace platform::ddi
