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

// The submission tags a list's markers give the kernel: with submission tracking mode 3 and the
// sequence number, the chain entries and the allocation values; without, mode 1 and the tag base, the
// marker entries and the allocation values.
struct D3DDDI_SUBMISSIONTAGS {
    std::uint32_t Mode;         // 0: no tags
    std::uint32_t Value;        // mode 3: the sequence number; mode 1: the tag base
    std::uint32_t EntryCount;
    const void* pEntries;
    std::uint32_t AllocationCount;
    const std::uint32_t* pAllocations;
    std::uint32_t Reserved[6];
};
static_assert(sizeof(D3DDDI_SUBMISSIONTAGS) == 48);

// Context-mode submission, in the runtime's 416-byte form whose last 48 bytes carry the submission
// tags. Flags bit 0 is cleared by the driver.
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
    D3DDDI_SUBMISSIONTAGS Tags;
};
static_assert(sizeof(D3DDDICB_SUBMITCOMMAND) == 416);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, BroadcastContextCount) == 24);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, pPrivateDriverData) == 284);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, Tags) == 368);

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

// The hardware-queue form of the submission tags, reported before the submission they belong to
// (kernel callback 64). Mode, tag-list and entry fields as in D3DDDI_SUBMISSIONTAGS.
struct D3DDDICB_REPORTSUBMISSIONTAGS {
    D3DKMT_HANDLE hHwQueue;
    std::uint32_t Reserved0;
    alignas(8) std::uint64_t HwQueueProgressFenceId;   // the value the submission will carry
    std::uint32_t TagCount;
    std::uint32_t* const* pTagLocations;
    const std::uint32_t* pTagValues;
    std::uint32_t TagRecordSize;                       // 36
    std::uint32_t Mode;                                // 3 with submission tracking, else 1
    std::uint32_t SequenceNumber;
    std::uint32_t EntryCountOrTagBase;                 // tracking: chain entries; else the tag base
    std::uint32_t MarkerCount;                         // tracking off: the marker entries
    std::uint32_t Reserved1[3];
    const void* pEntries;                              // chain entries, or the marker entries
    std::uint32_t Reserved2[8];
};
static_assert(sizeof(D3DDDICB_REPORTSUBMISSIONTAGS) == 96);
static_assert(offsetof(D3DDDICB_REPORTSUBMISSIONTAGS, TagCount) == 16);
static_assert(offsetof(D3DDDICB_REPORTSUBMISSIONTAGS, TagRecordSize) == 28);
static_assert(offsetof(D3DDDICB_REPORTSUBMISSIONTAGS, MarkerCount) == 44);
static_assert(offsetof(D3DDDICB_REPORTSUBMISSIONTAGS, pEntries) == 60);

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
