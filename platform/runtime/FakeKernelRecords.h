// The fake kernel driver's own records, shared by its implementation files only.
#pragma once

#include "platform/runtime/FakeKernelDriver.h"

#include <algorithm>

namespace platform::runtime {

namespace fake_kernel {

inline std::vector<std::uint8_t> CopyOf(const void* data, std::uint32_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return p != nullptr ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>{};
}

// Whether a non-empty handle list names only live objects of one kind.
template <typename Map>
bool AllLive(const Map& objects, std::uint32_t count, const D3DKMT_HANDLE* handles)
{
    return count != 0 && handles != nullptr &&
           std::all_of(handles, handles + count, [&](D3DKMT_HANDLE h) { return objects.count(h) != 0; });
}

}  // namespace fake_kernel

struct FakeKernelDriver::AllocationRecord {
    D3DKMT_HANDLE handle = 0;
    std::unique_ptr<HostBacking> backing;
    std::vector<std::uint8_t> privateData;
    ddi::HANDLE resource = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t priority = 0;
    std::vector<std::uint64_t> mappings;  // GPU bases
    std::uint32_t lockCount = 0;
    bool resident = false;
    bool offered = false;
    bool internal = false;  // a fence's value page: not the caller's, not counted
};

// A monitored fence: its CPU-visible value, mapped at a GPU address of its own.
struct FakeKernelDriver::Fence {
    D3DKMT_HANDLE handle = 0;
    D3DKMT_HANDLE page = 0;  // the internal allocation over `memory`
    std::unique_ptr<std::uint64_t[]> memory;
    std::uint64_t gpuAddress = 0;
    D3DKMT_HANDLE owner = 0;  // the paging or hardware queue that owns it; 0: made by a caller
};

struct FakeKernelDriver::PagingQueue {
    D3DKMT_HANDLE handle = 0;
    D3DKMT_HANDLE fence = 0;
    std::uint64_t submitted = 0;
};

// What one context or hardware queue received, in order (each submission with its order key), and the
// tags a hardware queue was told for its next submission. On cache lines of its own: queues submit on
// different threads.
struct alignas(64) FakeKernelDriver::TargetLog {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, Submission>> submissions;
    std::optional<std::pair<std::uint64_t, SubmissionTags>> reportedTags;   // with the progress value
};

struct FakeKernelDriver::HwQueue {
    D3DKMT_HANDLE handle = 0;
    D3DKMT_HANDLE context = 0;
    D3DKMT_HANDLE fence = 0;  // progress fence
};

}  // namespace platform::runtime
