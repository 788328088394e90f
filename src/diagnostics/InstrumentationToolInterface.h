// The maker's instrumentation tool "Vexal", as the driver meets it: the module is found among those
// already loaded (never loaded by the driver), its entry "OpenVexal" takes the open record, and from
// then on the two sides call each other through two tables of fastcall functions. Shared with the
// tool's stand-in.
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;
struct KernelNotification;

namespace vexal {

inline constexpr const char16_t* kModuleName = u"Vexal";
inline constexpr const char* kOpenEntry = "OpenVexal";

// What the driver lends the tool, filled by the allocate callbacks and handed back to the free ones.
struct AllocationDescriptor {
    void* handle;              // the driver's copy of the chunk
    std::uint32_t cpuAddress;
    std::uint64_t gpuAddress;  // canonical: bit 47 repeated above
    std::uint32_t size;        // as requested
};
static_assert(sizeof(AllocationDescriptor) == 20);
static_assert(offsetof(AllocationDescriptor, cpuAddress) == 4);
static_assert(offsetof(AllocationDescriptor, gpuAddress) == 8);
static_assert(offsetof(AllocationDescriptor, size) == 16);

// Statuses of the driver callbacks.
enum Status : std::uint32_t {
    kOk = 0,
    kFailed = 1,         // a release failed; a queue without a fence, or the bridge not hooked
    kBadArgument = 2,    // a null device or descriptor
    kNoMemory = 3,       // the allocation failed
};

// The driver's callbacks, in table order. Each takes the device the tool learnt of through entry 0.
using AllocateFn = std::uint32_t(VANTO_FASTCALL*)(Device* device, std::uint32_t size, AllocationDescriptor* out);
using FreeFn = std::uint32_t(VANTO_FASTCALL*)(Device* device, AllocationDescriptor* descriptor);
// The queue key is the low word of the driver's 64-bit key, sign-extended back.
using WaitFn = std::uint32_t(VANTO_FASTCALL*)(Device* device, std::uint32_t queueKey, std::uint64_t value);
using ReachedFn = std::uint32_t(VANTO_FASTCALL*)(Device* device, std::uint32_t queueKey, std::uint64_t value,
                                                 std::uint8_t* reached);

struct DriverCallbacks {
    AllocateFn allocateBuffer;
    AllocateFn allocateCommandBuffer;
    FreeFn freeBuffer;
    FreeFn freeCommandBuffer;
    WaitFn waitForQueueFence;
    ReachedFn isQueueFenceReached;
};
static_assert(sizeof(DriverCallbacks) == 24);

// The tool's entries, numbered as the table the tool fills; 6 to 9 are never called.
enum ToolEntry : unsigned {
    kCreateDevice = 0,
    kDestroyDevice = 1,
    kKernelNotify = 2,
    kKernelSubstitution = 3,
    kDrawDispatch = 4,
    kSubmission = 5,
    kToolEntryCount = 10,
};

using DeviceEntryFn = void(VANTO_FASTCALL*)(Device* device);
// One record per placed kernel (KernelNotification.h); its result is not used.
using KernelNotifyFn = void(VANTO_FASTCALL*)(Device* device, const KernelNotification* record);
// A draw: the pipeline's identifier, the list's identifier and the draw index. A dispatch: the kernel
// hash, the list's identifier and the list's command counter.
using DrawDispatchFn = void(VANTO_FASTCALL*)(Device* device, std::uint64_t first, std::uint64_t listId,
                                             std::uint64_t counter);
// The answer stays 0xFFFFFFFF when the tool keeps the kernel, else it is the replacement's offset;
// then the 64-bit value, the kernel hash, a 64-bit zero and four 32-bit values.
using SubstitutionFn = void(VANTO_FASTCALL*)(Device* device, std::uint32_t* answer, std::uint64_t value,
                                             std::uint64_t kernelHash, std::uint64_t zero, std::uint32_t a,
                                             std::uint32_t b, std::uint32_t c, std::uint32_t d);
// The submitted lists' identifiers, the queue key, their count, the key's low word and the queue's next
// fence value.
using SubmissionFn = void(VANTO_FASTCALL*)(Device* device, const std::uint64_t* lists, std::uint64_t queueKey,
                                           std::uint32_t count, std::uint32_t keyLow, std::uint64_t nextFenceValue);

// The 28-byte record "OpenVexal" receives.
struct OpenRecord {
    std::uint32_t platformCode;     // from the adapter's render-core family
    std::uint32_t platformWord;     // the adapter record's u16 at 540
    std::uint32_t version;          // kOpenVersion
    std::uint32_t one;              // 1
    const DriverCallbacks* callbacks;
    void** entries;                 // kToolEntryCount entries, zeroed, the tool's to fill
    std::uint32_t toolWord;         // 0 in; what the tool leaves here is kept on success
};
static_assert(sizeof(OpenRecord) == 28);
static_assert(offsetof(OpenRecord, toolWord) == 24);

inline constexpr std::uint32_t kOpenVersion = 0x50003;

// 0 accepts the driver.
using OpenFn = std::uint32_t(VANTO_FASTCALL*)(OpenRecord* record);

}  // namespace vexal
}  // namespace VANTO
