// Argument blocks of the runtime's synchronisation-object callbacks: monitored fences, CPU and GPU
// waits and GPU signals, in the 32-bit layout.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// Goes into Type of the creation info below and makes MonitoredFence the union member that
// applies.
inline constexpr std::uint32_t kSyncObjectMonitoredFence = 5;  // D3DDDI_MONITORED_FENCE

struct D3DDDI_SYNCHRONIZATIONOBJECTINFO2 {
    std::uint32_t Type;
    std::uint32_t Flags;
    // Reserved fixes the union at 64 bytes, so SharedHandle stays at 8 + 64 = 72 whatever the
    // fence member holds. The 8-byte alignment then rounds the record from 76 up to 80.
    union {
        struct {
            alignas(8) std::uint64_t InitialFenceValue;
            void* FenceValueCPUVirtualAddress;                         // out
            // The CPU address is a 4-byte pointer ending at 20; alignas forces the four padding
            // bytes that put this address at 24.
            alignas(8) D3DGPU_VIRTUAL_ADDRESS FenceValueGPUVirtualAddress;  // out
            std::uint32_t EngineAffinity;
        } MonitoredFence;
        alignas(8) std::uint64_t Reserved[8];
    };
    D3DKMT_HANDLE SharedHandle;
};
static_assert(sizeof(D3DDDI_SYNCHRONIZATIONOBJECTINFO2) == 80);
static_assert(offsetof(D3DDDI_SYNCHRONIZATIONOBJECTINFO2, MonitoredFence.FenceValueCPUVirtualAddress) == 16);
static_assert(offsetof(D3DDDI_SYNCHRONIZATIONOBJECTINFO2, MonitoredFence.FenceValueGPUVirtualAddress) == 24);
static_assert(offsetof(D3DDDI_SYNCHRONIZATIONOBJECTINFO2, SharedHandle) == 72);

// 88 bytes: word 0 the type, word 1 the flags, words 2-3 the initial value, word 4 the fence's CPU
// address and word 20 the returned handle.
struct D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 {
    D3DDDI_SYNCHRONIZATIONOBJECTINFO2 Info;
    // Info keeps its tail padding, so the handle lands at 80, not 76, and the record rounds from
    // 84 to 88.
    D3DKMT_HANDLE hSyncObject;  // out
};
static_assert(sizeof(D3DDDICB_CREATESYNCHRONIZATIONOBJECT2) == 88);
static_assert(offsetof(D3DDDICB_CREATESYNCHRONIZATIONOBJECT2, hSyncObject) == 80);

struct D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT {
    D3DKMT_HANDLE hSyncObject;
};
static_assert(sizeof(D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT) == 4);

// Flags bit 0: wait for any object instead of all.
struct D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU {
    std::uint32_t ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    // Parallel to ObjectHandleArray: entry i is the value fence i has to reach, so both arrays
    // need ObjectCount entries.
    const std::uint64_t* FenceValueArray;
    // With an event the wait completes asynchronously by signalling it; with null the call itself
    // blocks.
    HANDLE hAsyncEvent;
    std::uint32_t Flags;
};
static_assert(sizeof(D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU) == 20);

struct D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU {
    D3DKMT_HANDLE hContext;
    std::uint32_t ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    // Only a pointer is used here, but Reserved brings 8-byte alignment and 64 bytes: the union
    // moves from 12 to 16 and the record ends at 80.
    union {
        const std::uint64_t* MonitoredFenceValueArray;
        alignas(8) std::uint64_t Reserved[8];
    };
};
static_assert(sizeof(D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU) == 80);
static_assert(offsetof(D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU, MonitoredFenceValueArray) == 16);

struct D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 {
    std::uint32_t ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    std::uint32_t Flags;
    std::uint32_t BroadcastContextCount;
    const D3DKMT_HANDLE* BroadcastContextArray;
    // The five words before it end at 20, so alignment moves the union to 24; 24 + 64 gives 88.
    union {
        const std::uint64_t* MonitoredFenceValueArray;
        alignas(8) std::uint64_t Reserved[8];
    };
};
static_assert(sizeof(D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2) == 88);
static_assert(offsetof(D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2, MonitoredFenceValueArray) == 24);

// Unlike the context-based wait, this record has no reserved union: four plain words, with the
// fence values behind a direct pointer.
struct D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE {
    D3DKMT_HANDLE hHwQueue;
    std::uint32_t ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    const std::uint64_t* FenceValueArray;
};
static_assert(sizeof(D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE) == 16);

// The two counts are independent: HwQueueCount sizes HwQueueArray, while ObjectCount sizes the
// handle and fence value arrays.
struct D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE {
    std::uint32_t Flags;
    std::uint32_t HwQueueCount;
    const D3DKMT_HANDLE* HwQueueArray;
    std::uint32_t ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
    const std::uint64_t* FenceValueArray;
};
static_assert(sizeof(D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE) == 24);

}  // namespace platform::ddi
