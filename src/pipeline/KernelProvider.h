// The callback block the driver hands the ML kernel library for the programs and kernels its tables
// keep. The library's teardown calls only the two releases; the capability query, the program compile
// and the kernel lookup by name have no caller and stay empty.
#pragma once

#include "resources/memory/BufferChunk.h"

#include <array>
#include <cstdint>

namespace VANTO {

class CompilerFrontEnd;
class MemoryPool;

// A program of the tables: one the driver built itself (kind word 8, its buffers allocated with
// new[]), or the SPIR-V front end's own.
struct KernelProviderKernelEntry {
    std::array<std::uint8_t*, 5> buffers;
    std::uint8_t rest[308];
};
static_assert(sizeof(KernelProviderKernelEntry) == 328);

struct KernelProviderProgram {
    static constexpr std::uint32_t kDriverBuilt = 8;

    std::uint32_t reserved;
    std::uint32_t kind;
    std::array<std::uint8_t*, 2> buffers;
    KernelProviderKernelEntry* kernels;  // new[] of kernelCount entries
    std::uint32_t kernelCount;
};

// A kernel of the tables: up to three allocations in the device's kernel pool and one in a second pool,
// and the record itself (allocated with new).
struct KernelProviderKernel {
    MemoryPool* kernelPool = nullptr;
    std::array<BufferChunk, 3> kernelChunks{};
    MemoryPool* secondPool = nullptr;
    BufferChunk secondChunk{};
};

struct KernelProviderCallbacks {
    void* queryCapability = nullptr;
    void* compileProgram = nullptr;
    void* findKernel = nullptr;
    // A driver-built program's buffers are freed; any other program goes to the SPIR-V front end's
    // release entry with (the program, the front end's handle).
    void (*releaseProgram)(CompilerFrontEnd& sprv, void* program) = nullptr;
    // The kernel's allocations go back to their pools, then the record is freed.
    void (*releaseKernel)(void* kernel) = nullptr;
};

KernelProviderCallbacks MakeKernelProviderCallbacks();

}  // namespace VANTO
