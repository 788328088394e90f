// The 64-bit hash that identifies a state object inside the driver: its type, every subobject with
// its payload (root signatures by their layout hash, libraries by bytecode and exports, strings by
// their UTF-16 units) and, for an object grown from another, the parent's hash. The state-object
// bodies store it in the object's record.
#pragma once

#include "platform/ddi/DdiHandles.h"
#include "platform/ddi/StateObjectArgs.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

// What a state object is to the driver: its type, its hash and the back pointer.
struct alignas(16) StateObjectRecord {
    std::uint32_t type = 0;
    alignas(8) std::uint64_t hash = 0;
    void* handleMemory = nullptr;
};
static_assert(offsetof(StateObjectRecord, hash) == 8 && offsetof(StateObjectRecord, handleMemory) == 16);

// The hash of a string's UTF-16 units (terminator excluded); 0 for a null or empty string.
std::uint64_t HashWideString(const char16_t* text);

// The word hash of one 24-byte record per export {name hash, rename hash, flags, 0}. A non-zero count
// without exports is E_INVALIDARG.
std::uint64_t HashExportList(std::uint32_t count, const platform::ddi::D3D12DDI_EXPORT_DESC* exports,
                             std::uint64_t seed);

// E_INVALIDARG for subobjects the hash must read and cannot: a null list with a non-zero count, a null
// description or export list, a null bytecode with a non-zero length, a null collection handle.
std::uint64_t HashStateObjectDesc(const platform::ddi::D3D12DDI_STATE_OBJECT_DESC& description);

// The stored hash; 0 when the handle holds no object. A null handle is E_INVALIDARG.
std::uint64_t GetStateObjectHash(platform::ddi::D3D12DDI_HSTATEOBJECT handle);
// The root signature's layout hash; 0 for a null handle or one that holds no object.
std::uint64_t GetRootSignatureHash(platform::ddi::D3D12DDI_HROOTSIGNATURE handle) noexcept;

}  // namespace VANTO
