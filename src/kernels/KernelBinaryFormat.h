// The precompiled kernel binary ("XVRO", one kernel a program) and the patch tokens that describe a
// compiled kernel to the driver. The compiler front end returns a kernel's patch tokens in this form
// for every source it compiles; the driver reads tokens 17, 22 and 30 of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VANTO::kernels {

#pragma pack(push, 1)

// The binary's header; the kernel's name, its four heaps and its patch tokens follow, in that order.
struct KernelBinaryHeader {
    char magic[4];                       // "XVRO"
    std::uint32_t version;               // 0x430
    std::uint32_t deviceCode;            // the render-core family of the target: 0xC07 or 0x11
    std::uint32_t gpuPointerSize;        // 8
    std::uint32_t kernelCount;           // 1
    std::uint32_t stepping;
    std::uint32_t programPatchListSize;  // 0
    std::uint32_t kernelChecksum;
    std::uint64_t kernelHash;            // the two binaries of a pair carry the same value
    std::uint32_t kernelNameSize;        // bytes reserved for the name, a multiple of 4
    std::uint32_t patchListSize;
    std::uint32_t kernelHeapSize;        // GPU code, padded
    std::uint32_t generalStateHeapSize;
    std::uint32_t dynamicStateHeapSize;
    std::uint32_t surfaceStateHeapSize;
    std::uint32_t unpaddedKernelSize;
};

// Every patch token begins with its number and its whole size in bytes.
struct PatchToken {
    std::uint32_t token;
    std::uint32_t size;
};

// Token 17: one value the kernel's argument data receives.
struct DataParameterToken {
    PatchToken head;
    std::uint32_t type;            // data_parameter::*
    std::uint32_t argumentNumber;
    std::uint32_t offset;          // in the kernel's argument data
    std::uint32_t dataSize;
    std::uint32_t sourceOffset;    // the dimension (0, 4, 8) of a work-size value
    std::uint32_t locationIndex;
    std::uint32_t locationIndex2;
};

// Token 22: how the kernel's per-thread payload is formed.
struct ThreadPayloadToken {
    PatchToken head;
    std::uint32_t words[14];
    std::uint32_t passesInlineData;   // byte 64: the argument data is passed inline
    std::uint32_t reserved;
};

// Token 30: a pointer argument the kernel reaches without a surface state.
struct StatelessBufferToken {
    PatchToken head;
    std::uint32_t argumentNumber;
    std::uint32_t surfaceStateHeapOffset;
    std::uint32_t dataParameterOffset;
    std::uint32_t dataParameterSize;
    std::uint32_t reserved;
};

#pragma pack(pop)

static_assert(sizeof(KernelBinaryHeader) == 68 && offsetof(KernelBinaryHeader, kernelHash) == 32 &&
              offsetof(KernelBinaryHeader, kernelNameSize) == 40 && offsetof(KernelBinaryHeader, patchListSize) == 44 &&
              offsetof(KernelBinaryHeader, kernelHeapSize) == 48 &&
              offsetof(KernelBinaryHeader, surfaceStateHeapSize) == 60 &&
              offsetof(KernelBinaryHeader, unpaddedKernelSize) == 64);
static_assert(sizeof(DataParameterToken) == 36 && offsetof(DataParameterToken, type) == 8 &&
              offsetof(DataParameterToken, offset) == 16);
static_assert(sizeof(ThreadPayloadToken) == 72 && offsetof(ThreadPayloadToken, passesInlineData) == 64);
static_assert(sizeof(StatelessBufferToken) == 28);

inline constexpr char kKernelBinaryMagic[4] = {'X', 'V', 'R', 'O'};
inline constexpr std::uint32_t kKernelBinaryVersion = 0x430;

namespace patch_token {
inline constexpr std::uint32_t DataParameter = 17;
inline constexpr std::uint32_t ThreadPayload = 22;
inline constexpr std::uint32_t StatelessGlobalBuffer = 30;
}  // namespace patch_token

// Parameter types of token 17.
namespace data_parameter {
inline constexpr std::uint32_t KernelArgument = 1;
inline constexpr std::uint32_t LocalWorkSize = 2;
inline constexpr std::uint32_t GlobalWorkSize = 3;
inline constexpr std::uint32_t NumWorkGroups = 4;
inline constexpr std::uint32_t GlobalWorkOffset = 16;
inline constexpr std::uint32_t EnqueuedLocalWorkSize = 28;
inline constexpr std::uint32_t StatefulBuffer = 43;
}  // namespace data_parameter

// Where the parts of a binary lie; empty (null parts) when the bytes are not a whole binary.
struct KernelBinaryParts {
    const std::uint8_t* kernelHeap = nullptr;
    std::uint32_t kernelHeapSize = 0;
    const std::uint8_t* patchList = nullptr;
    std::uint32_t patchListSize = 0;

    bool Valid() const { return kernelHeap != nullptr; }
};

// Reads the header of a binary of size bytes: its magic, and parts that lie inside it.
inline KernelBinaryParts FindKernelBinaryParts(const void* binary, std::uint32_t size)
{
    KernelBinaryHeader header;
    if (binary == nullptr || size < sizeof header) {
        return {};
    }
    std::memcpy(&header, binary, sizeof header);
    if (std::memcmp(header.magic, kKernelBinaryMagic, sizeof header.magic) != 0) {
        return {};
    }
    const std::uint64_t heap = sizeof header + std::uint64_t{header.kernelNameSize};
    const std::uint64_t tokens = heap + header.kernelHeapSize + header.generalStateHeapSize +
                                 header.dynamicStateHeapSize + header.surfaceStateHeapSize;
    if (tokens + header.patchListSize > size) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(binary);
    return {bytes + heap, header.kernelHeapSize, bytes + tokens, header.patchListSize};
}

}  // namespace VANTO::kernels
