// What a compute shader object keeps for its kernels beside the compiled records: the override record
// the compiler reads (its offsets are the compiler's), and the compute program record, which the
// front-end compile paths fill with what they learnt of the kernel and which the compute pipelines
// copy: the program information, then the program's compile request.
#pragma once

#include "pipeline/StageCompileRequest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VANTO {

#pragma pack(push, 1)

// Handed to compiler entry 25; all zero unless a field below is written.
struct KernelCompileOverrides {
    std::uint8_t shaderHash[16];        // 0
    std::uint32_t forcedSimdWidth;      // 16
    std::uint32_t forcedRegisterCount;  // 20
    std::uint8_t bytes24[8];
    const void* extensionArray;         // 32: 20-byte entries
    std::uint32_t extensionCount;       // 36
    std::uint8_t bytes40[40];
    std::uint8_t deviceByte;            // 80
    std::uint32_t deviceWord;           // 81
    std::uint8_t byte85;
    std::uint8_t dispatchAlongX;        // 86: 1 unless "-DDISPATCH_ALONG_Y=" asks otherwise
    std::uint64_t hashSeed;             // 87
    std::uint8_t tileWalkY;             // 95
    std::uint8_t byte96;
    std::uint8_t compileMode;           // 97
    std::uint8_t bytes98[3];
};

#pragma pack(pop)

static_assert(sizeof(KernelCompileOverrides) == 101);
static_assert(offsetof(KernelCompileOverrides, forcedSimdWidth) == 16);
static_assert(offsetof(KernelCompileOverrides, forcedRegisterCount) == 20);
static_assert(offsetof(KernelCompileOverrides, extensionArray) == 32);
static_assert(offsetof(KernelCompileOverrides, deviceWord) == 81);
static_assert(offsetof(KernelCompileOverrides, dispatchAlongX) == 86);
static_assert(offsetof(KernelCompileOverrides, hashSeed) == 87);
static_assert(offsetof(KernelCompileOverrides, tileWalkY) == 95);
static_assert(offsetof(KernelCompileOverrides, compileMode) == 97);

// Where a kernel compiled through a front end came from.
enum class KernelSourceKind : std::uint32_t {
    VectorCodegen = 0,
    OpenClC = 1,
    Precompiled = 2,
    Kelp = 3,
};

namespace program_flag {
inline constexpr std::uint32_t kCompiled = 0x1;
inline constexpr std::uint32_t kKelpBits = 0x6;        // set for Kelp and by the vector path
inline constexpr std::uint32_t kInlineData = 0x8;      // the root arguments start at 0
inline constexpr std::uint32_t kSamplerBindings = 0x10;
inline constexpr std::uint32_t kKelpProduct = 0x20;    // Kelp on a product code of 1274 or more
}  // namespace program_flag

// An (offset, value) pair of the kernel's data: a data section of the vector path, or a work size the
// patcher of the ML kernel library placed.
struct KernelDataPair {
    std::uint32_t offset = 0;
    std::uint32_t value = 0;
};

struct SamplerBinding {
    std::uint32_t value = 0;
    std::uint32_t zero = 0;
};

struct KernelProgramInfo {
    KernelSourceKind sourceKind = KernelSourceKind::VectorCodegen;
    std::uint32_t flags = 0;
    std::uint32_t reserved = 0;
    void* sprvResult = nullptr;   // the SPIR-V front end's result, released with the pipeline's kernel
    KernelDataPair pairs[3];
    std::vector<SamplerBinding> samplerBindings;
};

struct ComputeProgramRecord {
    KernelProgramInfo info;
    StageCompileRequest request;
};

}  // namespace VANTO
