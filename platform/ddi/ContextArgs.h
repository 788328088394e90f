// Argument blocks of the runtime's context, hardware-queue, submission, escape and display callbacks,
// in the 32-bit layout.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// Six words, in the order this runtime takes them; the handle comes back in the last.
struct D3DDDICB_CREATECONTEXTVIRTUAL {
    std::uint32_t NodeOrdinal;
    std::uint32_t EngineAffinity;
    std::uint32_t Flags;
    void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
    D3DKMT_HANDLE hContext;  // out
};
static_assert(sizeof(D3DDDICB_CREATECONTEXTVIRTUAL) == 24);
static_assert(offsetof(D3DDDICB_CREATECONTEXTVIRTUAL, hContext) == 20);

// Destroying a context also destroys the hardware queues created on it.
struct D3DDDICB_DESTROYCONTEXT {
    D3DKMT_HANDLE hContext;
};
static_assert(sizeof(D3DDDICB_DESTROYCONTEXT) == 4);

// Ten words: the context, three words the driver leaves 0, then what the kernel returns.
struct D3DDDICB_CREATEHWQUEUE {
    D3DKMT_HANDLE hHwContext;
    std::uint32_t Flags;
    std::uint32_t PrivateDriverDataSize;
    void* pPrivateDriverData;
    D3DKMT_HANDLE hHwQueue;                          // out
    D3DKMT_HANDLE hHwQueueProgressFence;             // out: a monitored fence owned by the queue
    void* HwQueueProgressFenceCPUVirtualAddress;     // out
    alignas(8) D3DGPU_VIRTUAL_ADDRESS HwQueueProgressFenceGPUVirtualAddress;  // out
};
static_assert(sizeof(D3DDDICB_CREATEHWQUEUE) == 40);
static_assert(offsetof(D3DDDICB_CREATEHWQUEUE, hHwQueue) == 16);
static_assert(offsetof(D3DDDICB_CREATEHWQUEUE, HwQueueProgressFenceGPUVirtualAddress) == 32);

inline constexpr std::uint32_t kMaxBroadcastContexts = 64;
inline constexpr std::uint32_t kMaxWrittenPrimaries = 16;

// Context-mode submission. Flags bit 0 is cleared by the driver.
struct D3DDDICB_SUBMITCOMMAND {
    alignas(8) D3DGPU_VIRTUAL_ADDRESS Commands;
    std::uint32_t CommandLength;
    std::uint32_t Flags;
    alignas(8) std::uint64_t PresentHistoryToken;
    std::uint32_t BroadcastContextCount;
    D3DKMT_HANDLE BroadcastContext[kMaxBroadcastContexts];
    void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
    std::uint32_t NumPrimaries;
    D3DKMT_HANDLE WrittenPrimaries[kMaxWrittenPrimaries];
    std::uint32_t NumHistoryBuffers;
    D3DKMT_HANDLE* HistoryBufferArray;
};
static_assert(sizeof(D3DDDICB_SUBMITCOMMAND) == 368);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, BroadcastContextCount) == 24);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, pPrivateDriverData) == 284);

// Hardware-queue submission.
struct D3DDDICB_SUBMITCOMMANDTOHWQUEUE {
    D3DKMT_HANDLE hHwQueue;
    alignas(8) std::uint64_t HwQueueProgressFenceId;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS CommandBuffer;
    std::uint32_t CommandLength;
    std::uint32_t Flags;
    std::uint32_t PrivateDriverDataSize;
    void* pPrivateDriverData;
    std::uint32_t NumPrimaries;
    const D3DKMT_HANDLE* WrittenPrimaries;
};
static_assert(sizeof(D3DDDICB_SUBMITCOMMANDTOHWQUEUE) == 48);
static_assert(offsetof(D3DDDICB_SUBMITCOMMANDTOHWQUEUE, HwQueueProgressFenceId) == 8);
static_assert(offsetof(D3DDDICB_SUBMITCOMMANDTOHWQUEUE, CommandBuffer) == 16);
static_assert(offsetof(D3DDDICB_SUBMITCOMMANDTOHWQUEUE, pPrivateDriverData) == 36);

// Five words: {runtime device handle, flags, private data, its size, context}.
struct D3DDDICB_ESCAPE {
    HANDLE hDevice;
    std::uint32_t Flags;
    void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
    D3DKMT_HANDLE hContext;
};
static_assert(sizeof(D3DDDICB_ESCAPE) == 20);

struct D3DDDICB_SETDISPLAYMODE {
    D3DKMT_HANDLE hPrimaryAllocation;
    std::uint32_t PrivateDriverFormatAttribute;
};
static_assert(sizeof(D3DDDICB_SETDISPLAYMODE) == 8);

}  // namespace platform::ddi
