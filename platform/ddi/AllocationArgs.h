// Argument blocks of the runtime's allocation, mapping, residency, lock and paging-queue callbacks,
// in the 32-bit layout (64-bit members 8-aligned, as the runtime lays them out).
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// D3DDDI_ALLOCATIONINFO(2)::Flags bits.
inline constexpr std::uint32_t kAllocationFlagPrimary = 0x1;
inline constexpr std::uint32_t kAllocationFlagStereo = 0x2;
inline constexpr std::uint32_t kAllocationFlagOverridePriority = 0x4;  // ALLOCATIONINFO2 only

// The standard allocation priorities of the driver interface.
inline constexpr std::uint32_t kAllocationPriorityLow = 0x50000000;
inline constexpr std::uint32_t kAllocationPriorityNormal = 0x78000000;
inline constexpr std::uint32_t kAllocationPriorityHigh = 0xA0000000;

struct D3DDDI_ALLOCATIONINFO {
    D3DKMT_HANDLE hAllocation;  // out
    const void* pSystemMem;
    void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
    std::uint32_t VidPnSourceId;
    std::uint32_t Flags;
};
static_assert(sizeof(D3DDDI_ALLOCATIONINFO) == 24);

struct D3DDDI_ALLOCATIONINFO2 {
    D3DKMT_HANDLE hAllocation;  // out
    const void* pSystemMem;
    void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
    std::uint32_t VidPnSourceId;
    std::uint32_t Flags;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS GpuVirtualAddress;
    std::uint32_t Priority;
    std::uint32_t Reserved[5];
};
static_assert(sizeof(D3DDDI_ALLOCATIONINFO2) == 56);
static_assert(offsetof(D3DDDI_ALLOCATIONINFO2, GpuVirtualAddress) == 24);
static_assert(offsetof(D3DDDI_ALLOCATIONINFO2, Priority) == 32);

struct D3DDDICB_ALLOCATE {
    const void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
    HANDLE hResource;  // the runtime resource handle, or null for a stand-alone allocation
    D3DKMT_HANDLE hKMResource;
    std::uint32_t NumAllocations;
    union {
        D3DDDI_ALLOCATIONINFO* pAllocationInfo;    // kernel table, older interface versions
        D3DDDI_ALLOCATIONINFO2* pAllocationInfo2;  // core-layer table, 0xC0014 and later
    };
};
static_assert(sizeof(D3DDDICB_ALLOCATE) == 24);
static_assert(offsetof(D3DDDICB_ALLOCATE, pAllocationInfo) == 20);

// D3DDDICB_DEALLOCATE2::Flags: assume not in use (bit 0), synchronous destroy (bit 1).
inline constexpr std::uint32_t kDeallocateFlagsDefault = 3;

struct D3DDDICB_DEALLOCATE2 {
    HANDLE hResource;  // non-null: every allocation of that resource
    std::uint32_t NumAllocations;
    const D3DKMT_HANDLE* HandleList;
    std::uint32_t Flags;
};
static_assert(sizeof(D3DDDICB_DEALLOCATE2) == 16);

struct D3DDDI_MAPGPUVIRTUALADDRESS {
    D3DKMT_HANDLE hPagingQueue;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS BaseAddress;  // 0: anywhere in [MinimumAddress, MaximumAddress)
    alignas(8) D3DGPU_VIRTUAL_ADDRESS MinimumAddress;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS MaximumAddress;
    D3DKMT_HANDLE hAllocation;
    alignas(8) std::uint64_t OffsetInPages;
    alignas(8) std::uint64_t SizeInPages;
    alignas(8) std::uint64_t Protection;
    alignas(8) std::uint64_t DriverProtection;
    std::uint32_t Reserved0;
    alignas(8) std::uint64_t Reserved1;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS VirtualAddress;  // out
    alignas(8) std::uint64_t PagingFenceValue;         // out
};
static_assert(sizeof(D3DDDI_MAPGPUVIRTUALADDRESS) == 104);
static_assert(offsetof(D3DDDI_MAPGPUVIRTUALADDRESS, hAllocation) == 32);
static_assert(offsetof(D3DDDI_MAPGPUVIRTUALADDRESS, SizeInPages) == 48);
static_assert(offsetof(D3DDDI_MAPGPUVIRTUALADDRESS, VirtualAddress) == 88);
static_assert(offsetof(D3DDDI_MAPGPUVIRTUALADDRESS, PagingFenceValue) == 96);

struct D3DDDI_MAKERESIDENT {
    D3DKMT_HANDLE hPagingQueue;
    std::uint32_t NumAllocations;
    const D3DKMT_HANDLE* AllocationList;
    const std::uint32_t* PriorityList;
    std::uint32_t Flags;
    alignas(8) std::uint64_t PagingFenceValue;  // out
    alignas(8) std::uint64_t NumBytesToTrim;    // out
};
static_assert(sizeof(D3DDDI_MAKERESIDENT) == 40);
static_assert(offsetof(D3DDDI_MAKERESIDENT, PagingFenceValue) == 24);

struct D3DDDICB_EVICT {
    std::uint32_t NumAllocations;
    const D3DKMT_HANDLE* AllocationList;
    std::uint32_t Flags;
    alignas(8) std::uint64_t NumBytesToTrim;  // out
};
static_assert(sizeof(D3DDDICB_EVICT) == 24);
static_assert(offsetof(D3DDDICB_EVICT, NumBytesToTrim) == 16);

// The core layer's offer and reclaim of allocations (positions 11 and 10).
struct D3DDDICB_OFFERALLOCATIONS {
    std::uint32_t NumAllocations;
    const D3DKMT_HANDLE* AllocationList;
    std::uint32_t Priority;
};
static_assert(sizeof(D3DDDICB_OFFERALLOCATIONS) == 12);

struct D3DDDICB_RECLAIMALLOCATIONS {
    std::uint32_t NumAllocations;
    const D3DKMT_HANDLE* AllocationList;
    std::uint32_t* pResults;                    // out: one per allocation
    alignas(8) std::uint64_t PagingFenceValue;  // out: the value to wait for when E_PENDING
};
static_assert(sizeof(D3DDDICB_RECLAIMALLOCATIONS) == 24);
static_assert(offsetof(D3DDDICB_RECLAIMALLOCATIONS, PagingFenceValue) == 16);

struct D3DDDICB_LOCK2 {
    D3DKMT_HANDLE hAllocation;
    std::uint32_t Flags;
    void* pData;  // out
};
static_assert(sizeof(D3DDDICB_LOCK2) == 12);

struct D3DDDICB_UNLOCK2 {
    D3DKMT_HANDLE hAllocation;
};
static_assert(sizeof(D3DDDICB_UNLOCK2) == 4);

struct D3DDDI_CREATEPAGINGQUEUE {
    std::int32_t Priority;
    D3DKMT_HANDLE hPagingQueue;           // out
    D3DKMT_HANDLE hSyncObject;            // out: the queue's paging fence
    void* FenceValueCPUVirtualAddress;    // out: the paging fence's current value (u64)
    std::uint32_t PhysicalAdapterIndex;
};
static_assert(sizeof(D3DDDI_CREATEPAGINGQUEUE) == 20);

struct D3DDDI_DESTROYPAGINGQUEUE {
    D3DKMT_HANDLE hPagingQueue;
};
static_assert(sizeof(D3DDDI_DESTROYPAGINGQUEUE) == 4);

// PropertyMaskValue bits: supported segment set (0x2), preferred segment (0x4).
struct D3DDDI_UPDATEALLOCPROPERTY {
    D3DKMT_HANDLE hPagingQueue;
    D3DKMT_HANDLE hAllocation;
    std::uint32_t SupportedSegmentSet;
    std::uint32_t PreferredSegment;
    std::uint32_t Flags;
    alignas(8) std::uint64_t PagingFenceValue;  // out
    std::uint32_t PropertyMaskValue;
};
static_assert(sizeof(D3DDDI_UPDATEALLOCPROPERTY) == 40);
static_assert(offsetof(D3DDDI_UPDATEALLOCPROPERTY, PagingFenceValue) == 24);
static_assert(offsetof(D3DDDI_UPDATEALLOCPROPERTY, PropertyMaskValue) == 32);

}  // namespace platform::ddi
