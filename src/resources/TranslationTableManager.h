// The memory-layout library's translation-table manager: the object it answers when the device hands
// it the translation-table callbacks, through which the driver reserves and releases GPU address
// ranges for layouts and submits batched page-table updates. Each operation is a virtual function
// whose slot is its number, as the library lays the object out; unused slots are reserved and fault.
#pragma once

#include "core/Core.h"
#include "platform/ddi/AllocationArgs.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/kernel/StructuredException.h"

#include <cstddef>
#include <cstdint>

#define VANTO_SLOT(n) \
    virtual void Reserved##n() { platform::RaiseFault(); }

namespace VANTO {

struct GpuVaUpdateSubmission;

// The seven callbacks the library records page-table work through (client operation 37, flags 3).
// Each takes the context the library names (a command queue) and answers 1, or 0 with no context.
struct TranslationTableCallbackTable {
    using Prolog = std::uint32_t(VANTO_STDCALL*)(void* context);
    using StoreWords = std::uint32_t(VANTO_STDCALL*)(void* context, std::uint32_t count, std::uint32_t addressLow,
                                                     std::uint32_t addressHigh, const std::uint32_t* words);
    using Store64 = std::uint32_t(VANTO_STDCALL*)(void* context, std::uint32_t addressLow, std::uint32_t addressHigh,
                                                  std::uint32_t valueLow, std::uint32_t valueHigh);
    using Flush = std::uint32_t(VANTO_STDCALL*)(void* context, std::uint32_t unused);
    using Copy = std::uint32_t(VANTO_STDCALL*)(void* context, std::uint32_t firstLow, std::uint32_t firstHigh,
                                               std::uint32_t secondLow, std::uint32_t secondHigh);
    using RegisterPair = std::uint32_t(VANTO_STDCALL*)(void* context, std::uint32_t value1, std::uint32_t value2,
                                                       std::uint32_t register1, std::uint32_t register2);

    Prolog prolog;
    StoreWords storeWords;
    Store64 store64;
    Store64 store64Again;   // the same function as store64
    Flush flush;
    Copy copy;
    RegisterPair registerPair;
};
static_assert(sizeof(TranslationTableCallbackTable) == 28);

// The flags value of the registration.
constexpr std::uint32_t kTranslationTableFlags = 3;

// Slot 5: a D3DDDI_RESERVEGPUVIRTUALADDRESS: a range of Size bytes inside [MinimumAddress,
// MaximumAddress) through the paging queue; the range's start comes back in VirtualAddress, with the
// paging fence value the mappings into it wait for.
using TranslationRangeRequest = platform::ddi::D3DDDI_RESERVEGPUVIRTUALADDRESS;
inline constexpr std::uint32_t kReservationStandard = 1;

// Slot 6: a D3DDDI_MAPGPUVIRTUALADDRESS into a reserved range, followed by the caller's base address.
struct TranslationMapRequest {
    platform::ddi::D3DDDI_MAPGPUVIRTUALADDRESS map;
    alignas(8) std::uint64_t baseAddress;
};
static_assert(sizeof(TranslationMapRequest) == 112);

// Slot 8: {address (0: the layout's own), size, 0}.
struct TranslationRangeRelease {
    std::uint64_t address;
    std::uint64_t size;
    std::uint64_t reserved;
};
static_assert(sizeof(TranslationRangeRelease) == 24);

class TranslationTableManager {
public:
    VANTO_SLOT(0) VANTO_SLOT(1) VANTO_SLOT(2) VANTO_SLOT(3) VANTO_SLOT(4)
    // 5: reserves a range; the address comes back in the request.
    virtual std::int32_t ReserveRange(const void* context, TranslationRangeRequest* request, std::uint32_t count)
    {
        platform::RaiseFault();
    }
    // 6: maps pages of an allocation into a reserved range.
    virtual std::int32_t MapRange(const TranslationMapRequest* request, std::uint32_t count) { platform::RaiseFault(); }
    // 7: one bucket of page-table operations, fenced with the submission's value.
    virtual std::int32_t SubmitUpdates(const GpuVaUpdateSubmission* submission) { platform::RaiseFault(); }
    // 8: gives a reserved range back.
    virtual std::int32_t ReleaseRange(const void* context, const TranslationRangeRelease* release,
                                      std::uint32_t count)
    {
        platform::RaiseFault();
    }
    VANTO_SLOT(9) VANTO_SLOT(10) VANTO_SLOT(11)
    // 12: settles outstanding updates; residency asks it before every evicted batch.
    virtual std::int32_t Settle(std::uint32_t zero1, std::uint32_t zero2) { platform::RaiseFault(); }

protected:
    // The library owns the manager; the device gives it back through the layout client.
    ~TranslationTableManager() = default;
};

}  // namespace VANTO

#undef VANTO_SLOT
