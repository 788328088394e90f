// The record of one placed GPU kernel that the driver hands to the maker's instrumentation tool, and the
// call that hands it over. Pipeline states announce their stage kernels and metacommands their compute
// kernels this way; what the tool does with a record is its own business.
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;
class InstrumentationBridge;

// 64 bytes, the layout the tool reads on the 32-bit platform.
struct alignas(8) KernelNotification {
    std::uint32_t stageKind = 0;    // vertex 3, hull 1, domain 2, geometry 6, pixel 4, compute 5
    std::uint32_t simdWidth = 0;
    std::uint32_t codeAddress = 0;  // CPU address of the kernel code
    std::uint32_t codeSize = 0;
    std::uint32_t word1 = 0;        // five words of the compiled record, passed through unread
    std::uint32_t word2 = 0;
    alignas(8) std::uint64_t kernelId = 0;    // (pipeline id << 4) | slot
    alignas(8) std::uint64_t pipelineId = 0;
    alignas(8) double reserved = 0.0;
    const char* constantTable = nullptr;
    std::uint32_t word3 = 0;
    std::uint32_t word4 = 0;
    std::uint32_t word5 = 0;
};
static_assert(sizeof(KernelNotification) == 64);
static_assert(offsetof(KernelNotification, kernelId) == 24);
static_assert(offsetof(KernelNotification, pipelineId) == 32);
static_assert(offsetof(KernelNotification, constantTable) == 48);
static_assert(offsetof(KernelNotification, word5) == 60);

// The fixed table every record points at: the tool expects an empty string.
extern const char kKernelNotificationTable[];

// SIMD width of a GPGPU_WALKER SIMD-size code (DW4 bits 31:30): 0 -> 8, 1 -> 16, 2 -> 32, else 0.
std::uint32_t SimdWidthFromWalkerCode(std::uint32_t code);

// Hands the record to the bridge's notification operation when one is registered and both enable words
// are set; does nothing otherwise. The constant-table pointer is filled here.
void NotifyKernelCallback(const InstrumentationBridge& bridge, Device* device, const KernelNotification& record);

// A metacommand kernel's record: kind 5, the width of the walker's SIMD code, the code, the kernel id
// (as id x 16 + 8 and as itself) and the five words of the compiled kernel.
void NotifyKernelCallback(const InstrumentationBridge& bridge, Device* device, std::uint32_t kernelIdLow,
                          std::uint32_t kernelIdHigh, std::uint32_t word1, std::uint32_t word2, std::uint32_t simdCode,
                          std::uint32_t codeAddress, std::uint32_t codeSize, std::uint32_t word3, std::uint32_t word4,
                          std::uint32_t word5);

}  // namespace VANTO
