// The batch of GPU virtual-address updates (map, unmap, copy of page-table ranges) that a DDI body fills
// through the layout library's service callback and then submits: two buckets of up to 1024 operations
// in the runtime's update layout, a value and a context address beside each, and the submission block
// the translation-table manager receives. Owned by the caller, typically on its stack.
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

enum class GpuVaOperationType : std::uint32_t { Map = 0, Unmap = 1, Copy = 2 };

// Bit 2 of an unmap's protection word.
constexpr std::uint64_t kGpuVaUnmapProtection = 0x4;

struct GpuVaMap {
    std::uint64_t baseAddress;
    std::uint64_t size;
    std::uint32_t allocation;
    std::uint32_t reserved20;
    std::uint64_t allocationOffset;
    std::uint64_t allocationSize;
};

struct GpuVaUnmap {
    std::uint64_t address;
    std::uint64_t size;
    std::uint64_t protection;
};

struct GpuVaCopy {
    std::uint64_t sourceAddress;
    std::uint64_t size;
    std::uint64_t destinationAddress;
};

struct GpuVaOperation {
    GpuVaOperationType type;
    std::uint32_t reserved4;
    union {
        GpuVaMap map;
        GpuVaUnmap unmap;
        GpuVaCopy copy;
        std::uint8_t bytes[56];
    };
};
static_assert(sizeof(GpuVaOperation) == 64);
static_assert(offsetof(GpuVaOperation, map) == 8);

// What the translation-table manager's update submission receives.
struct GpuVaUpdateSubmission {
    std::uint32_t context;          // the first word of the operations' context
    std::uint32_t count;
    const GpuVaOperation* operations;
    std::uint32_t reserved12[3];
    std::uint64_t fenceValue;
    std::uint32_t reserved32[5];
};
static_assert(sizeof(GpuVaUpdateSubmission) == 52);
static_assert(offsetof(GpuVaUpdateSubmission, fenceValue) == 24);

struct GpuVaUpdateBatch {
    static constexpr std::uint32_t kBuckets = 2;
    static constexpr std::uint32_t kBucketCapacity = 1024;

    GpuVaOperation operations[kBuckets][kBucketCapacity];
    std::uint64_t values[kBuckets][kBucketCapacity];
    std::uint32_t contexts[kBuckets][kBucketCapacity];
    std::uint32_t counts[kBuckets];
    GpuVaUpdateSubmission submission;

    bool Empty() const { return counts[0] == 0 && counts[1] == 0; }
};
static_assert(sizeof(GpuVaUpdateBatch) == 155708);
static_assert(offsetof(GpuVaUpdateBatch, values) == 131072);
static_assert(offsetof(GpuVaUpdateBatch, counts) == 155648);
static_assert(offsetof(GpuVaUpdateBatch, submission) == 155656);

// Bucket mask bits.
constexpr std::uint32_t kGpuVaBucket0 = 1;
constexpr std::uint32_t kGpuVaBucket1 = 2;

// Each masked bucket that holds operations goes to the device's translation-table manager with the
// next value of the device's update fence and is emptied; the first failure ends the submission and
// is returned (its bucket keeps its operations). S_OK otherwise.
HRESULT SubmitGpuVaUpdateBatch(GpuVaUpdateBatch& batch, Device& device, std::uint32_t context,
                               std::uint32_t bucketMask);

}  // namespace VANTO
