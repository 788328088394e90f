// The translation-table manager the memory-layout library makes for a device when its translation-table
// callbacks are registered. Like every library interface its operations are virtual functions whose
// vtable slot is their number; the ones the driver calls are named, the rest fault when called.
#pragma once

#include "core/Core.h"
#include "platform/ddi/AllocationArgs.h"
#include "platform/kernel/StructuredException.h"

#include <cstdint>

#define VANTO_TT_SLOT(n) \
    virtual void Reserved##n() { platform::RaiseFault(); }

namespace VANTO {

// Slot 8's block: a GPU range whose translation-table entries go.
struct TranslationTableRemoval {
    std::uint64_t gpuAddress;
    std::uint64_t size;
    std::uint64_t reserved;
};
static_assert(sizeof(TranslationTableRemoval) == 24);

class TranslationTableManager {
public:
    VANTO_TT_SLOT(0) VANTO_TT_SLOT(1) VANTO_TT_SLOT(2) VANTO_TT_SLOT(3) VANTO_TT_SLOT(4)
    // 5: reserves a GPU range (a D3DDDI_RESERVEGPUVIRTUALADDRESS; the range start comes back in it).
    virtual HRESULT ReserveGpuVirtualAddress(std::uint32_t zero, void* request, std::uint32_t one)
    {
        platform::RaiseFault();
    }
    // 6: maps pages of an allocation into a reserved range (a D3DDDI_MAPGPUVIRTUALADDRESS followed by
    // the caller's base address).
    virtual HRESULT MapGpuVirtualAddress(void* request, std::uint32_t one) { platform::RaiseFault(); }
    VANTO_TT_SLOT(7)
    // 8: removes a range's entries.
    virtual HRESULT UpdateGpuVirtualAddress(std::uint32_t zero, const TranslationTableRemoval* block,
                                            std::uint32_t one)
    {
        platform::RaiseFault();
    }
    VANTO_TT_SLOT(9) VANTO_TT_SLOT(10) VANTO_TT_SLOT(11)
    // 12: settles outstanding updates before memory is evicted.
    virtual HRESULT Settle(std::uint32_t zero1, std::uint32_t zero2) { platform::RaiseFault(); }

protected:
    // The library destroys the manager (client operation 40).
    ~TranslationTableManager() = default;
};

// The 112-byte request of slot 6.
struct TranslationTableMapRequest {
    platform::ddi::D3DDDI_MAPGPUVIRTUALADDRESS map;
    alignas(8) std::uint64_t baseAddress;
};
static_assert(sizeof(TranslationTableMapRequest) == 112);

}  // namespace VANTO

#undef VANTO_TT_SLOT
