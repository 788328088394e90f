// The compiled compute kernel record: what the compiler fills for a compute kernel and what compute
// pipelines, metacommands and the ML kernels keep, place and dispatch. It is stored byte for byte in
// pipeline blobs and the shader caches, so every offset is fixed. Bytes 0..92 are the driver's header,
// 93..322 the compiler's output block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VANTO {

#pragma pack(push, 1)

// Three parts of 27, 16 and 18 bytes; the second buffer lives in the first two.
struct KernelSubRecord {
    std::uint8_t leading[26];
    std::uint8_t hasSecondBuffer;     // 288 in the kernel record
    void* secondBuffer;               // 289
    std::uint32_t secondBufferSize;   // 293
    std::uint8_t middle[8];
    std::uint8_t trailing[18];
};

struct CompiledKernelInfo {
    std::uint32_t scratchSize;          // per-thread scratch bytes
    std::uint32_t secondWord;
    std::uint32_t thirdWord;
    void* entries;                      // 39-byte entries
    std::uint32_t entryCount;
    std::uint8_t reserved20[24];
    std::uint8_t bytes44[8];
    std::uint32_t frontEndWords[2];     // 52, 56
    std::uint8_t bytes60[24];
    std::uint32_t word84;
    std::uint8_t bytes88[5];
    std::uint32_t firstOutputWord;      // 93: non-zero when the compiler attached a program to release
    std::uint32_t interfaceDescriptor[8];   // 97; per-thread length u16 at 119, cross-thread u8 at 125
    std::uint32_t stateTemplate[9];     // 129: header and eight words
    std::uint32_t walkerTemplate[15];   // 165: header and fourteen words
    void* kernelCode;                   // 225
    std::uint32_t kernelSize;           // 229: 0 = nothing to place
    void* thirdBuffer;                  // 233
    std::uint32_t thirdBufferSize;      // 237: the front-end kernels' length of the third buffer
    std::uint32_t constantDataSize;     // 241
    std::uint8_t byte245;
    std::uint32_t word246;
    void* pairs;                        // 250: 8-byte entries
    std::uint32_t pairCount;            // 254
    std::uint8_t bytes258[4];
    KernelSubRecord subRecord;          // 262
};

// The front ends' form: the kernel record, then the front end's patch-token list (tokens of a u32
// number and a u32 size in bytes, then their body).
struct FrontEndKernelRecord {
    CompiledKernelInfo info;
    std::uint8_t bytes323[21];
    void* patchTokens;                  // 344
    std::uint32_t patchTokenBytes;      // 348
};

// The compiler's layout of a kernel's arguments in its constant data: one offset per argument.
struct KernelArgumentLayout {
    std::uint32_t word0;
    std::uint32_t* offsets;             // 4: allocated with std::malloc
    std::uint32_t payloadSize;          // 8: the argument block's size in bytes
    std::uint32_t word12;
    std::uint32_t offsetBytes;          // 16: 4 x the argument count
    std::uint8_t rest[65];
};

#pragma pack(pop)

static_assert(sizeof(void*) == 4);
static_assert(sizeof(FrontEndKernelRecord) == 352);
static_assert(offsetof(FrontEndKernelRecord, patchTokens) == 344);
static_assert(offsetof(FrontEndKernelRecord, patchTokenBytes) == 348);
static_assert(sizeof(KernelArgumentLayout) == 85);
static_assert(offsetof(KernelArgumentLayout, offsets) == 4);
static_assert(offsetof(KernelArgumentLayout, payloadSize) == 8);
static_assert(offsetof(KernelArgumentLayout, offsetBytes) == 16);
static_assert(sizeof(KernelSubRecord) == 61);
static_assert(offsetof(KernelSubRecord, hasSecondBuffer) == 26);
static_assert(sizeof(CompiledKernelInfo) == 323);
static_assert(offsetof(CompiledKernelInfo, entries) == 12);
static_assert(offsetof(CompiledKernelInfo, entryCount) == 16);
static_assert(offsetof(CompiledKernelInfo, frontEndWords) == 52);
static_assert(offsetof(CompiledKernelInfo, word84) == 84);
static_assert(offsetof(CompiledKernelInfo, firstOutputWord) == 93);
static_assert(offsetof(CompiledKernelInfo, interfaceDescriptor) == 97);
static_assert(offsetof(CompiledKernelInfo, stateTemplate) == 129);
static_assert(offsetof(CompiledKernelInfo, walkerTemplate) == 165);
static_assert(offsetof(CompiledKernelInfo, kernelCode) == 225);
static_assert(offsetof(CompiledKernelInfo, kernelSize) == 229);
static_assert(offsetof(CompiledKernelInfo, thirdBuffer) == 233);
static_assert(offsetof(CompiledKernelInfo, thirdBufferSize) == 237);
static_assert(offsetof(CompiledKernelInfo, constantDataSize) == 241);
static_assert(offsetof(CompiledKernelInfo, word246) == 246);
static_assert(offsetof(CompiledKernelInfo, pairs) == 250);
static_assert(offsetof(CompiledKernelInfo, pairCount) == 254);
static_assert(offsetof(CompiledKernelInfo, subRecord) == 262);
static_assert(offsetof(CompiledKernelInfo, subRecord) + offsetof(KernelSubRecord, secondBuffer) == 289);
static_assert(offsetof(CompiledKernelInfo, subRecord) + offsetof(KernelSubRecord, secondBufferSize) == 293);

// Fields of the record's dispatch templates, and the payload registers they count in.
namespace kernel_record {
inline constexpr std::uint32_t kPerThreadLength = 119;     // u16: per-thread payload, in registers
inline constexpr std::uint32_t kCrossThreadLength = 125;   // u8: cross-thread payload, in registers
inline constexpr std::uint32_t kThreadCount = 143;         // u16: the adapter's thread count minus 1
inline constexpr std::uint32_t kRegisterBytes = 32;        // one payload register
// Where the driver's own layout puts the first root argument of a kernel without inline data.
inline constexpr std::uint32_t kArgumentBase = 24;
}  // namespace kernel_record

// Zeroes the sub-record's three parts.
inline void InitKernelSubRecord(KernelSubRecord& record) { std::memset(&record, 0, sizeof record); }

// Zeroes the entry block (12..43), word 84, the pair block (250..261) and the sub-record; callers zero
// the whole record before a compile.
inline void InitCompiledKernelInfo(CompiledKernelInfo& info)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(&info);
    std::memset(bytes + offsetof(CompiledKernelInfo, entries), 0, 32);
    info.word84 = 0;
    std::memset(bytes + offsetof(CompiledKernelInfo, pairs), 0, 12);
    InitKernelSubRecord(info.subRecord);
}

}  // namespace VANTO
