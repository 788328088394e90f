// The compile request of a graphics or compute compilation: which program it is (its kind), what the
// compile, map and persistent-store steps still have to do (its flags), its keys, the link description
// it hands the compiler and the payload that the kind's persistent form writes and reads.
#pragma once

#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/CompiledStageRecord.h"
#include "pipeline/PipelineLinkDescription.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

enum class ProgramKind : std::uint32_t {
    GraphicsPipeline = 1,   // the whole graphics pipeline program and its stages
    ComputeKernel = 2,      // compute-pipeline kernels
    FrontEndKernel = 3,     // kernels compiled through the compiler front end
    ProgramSet = 4,         // the only kind kept in the file-backed cache
    Kernel = 5,             // a kernel in the form of kind 2
    SecondKey = 6,          // programs keyed by the second key
};

namespace request_flag {
inline constexpr std::uint32_t kCompile = 1;
inline constexpr std::uint32_t kStore = 2;
inline constexpr std::uint32_t kInsert = 4;
inline constexpr std::uint32_t kLoaded = 8;
inline constexpr std::uint32_t kFound = 16;
inline constexpr std::uint32_t kLargerValue = 32;
// What a load writes: not found (compile and store it), failed (compile, do not store).
inline constexpr std::uint32_t kNotFound = kCompile | kStore;
inline constexpr std::uint32_t kFailed = kCompile;
}  // namespace request_flag

// Kind 1: the kernel lengths of the stage records (vertex 153; hull 161; domain 153, 161; geometry
// 1205 and its stream-output byte; pixel 189, 197, 205; word 101 of StageX and of StageY).
inline constexpr unsigned kPipelineHeaderWords = 11;

// Kinds 2, 3 and 5.
struct KernelRequestPayload {
    std::uint32_t extraLength = 0;      // E: the length of the kernel record's buffer at 233 (kinds 2, 5)
    CompiledKernelInfo info{};
    // Kind 3: the front end's program code and its argument layout, whose +4 points to a part of
    // +16 bytes; and a u64 and a u32 of the request.
    void* programCode = nullptr;
    std::uint32_t programCodeLength = 0;
    std::uint8_t argumentLayout[85]{};
    std::uint64_t extraValue = 0;
    std::uint32_t extraWord = 0;
};

// Kind 4: a program set, its six-word header, two buffers and its 320-byte entries.
struct ProgramSetHeader {
    void* bufferA;
    std::uint32_t lengthA;
    void* bufferB;
    std::uint32_t lengthB;
    std::uint8_t* entries;   // count x kProgramSetEntryBytes
    std::uint32_t entryCount;
};
static_assert(sizeof(ProgramSetHeader) == 24);

// An entry's first word points to its zero-terminated name; its parts are (+48, +52 x 12 bytes),
// (+56, +60 x 16 bytes), (+68, +72 bytes) and (+100, +116 bytes).
inline constexpr std::uint32_t kProgramSetEntryBytes = 320;

struct StageCompileRequest {
    ProgramKind programKind = ProgramKind::GraphicsPipeline;
    std::uint32_t requestFlags = 0;
    std::uint8_t mapEnabled = 0;
    std::uint8_t cacheable = 0;
    std::uint64_t pipelineKey = 0;   // kind 1
    std::uint64_t kernelKey = 0;     // kind 2
    std::uint64_t primaryKey = 0;    // kinds 3 and 5
    std::uint64_t secondKey = 0;     // kinds 4 and 6
    PipelineLinkDescription linkDescription{};
    // Kind 1.
    std::uint32_t headerWords[kPipelineHeaderWords]{};
    std::uint8_t programRecord[kPipelineProgramRecordBytes]{};
    // Kinds 2, 3, 5.
    KernelRequestPayload kernel;
    // Kind 4.
    ProgramSetHeader programSet{};

    std::uint32_t Kind() const { return static_cast<std::uint32_t>(programKind); }
    // A stage's record inside the whole-pipeline program record.
    std::uint8_t* StageRecord(StageRecordKind kind) { return programRecord + TraitsOf(kind).programOffset; }
    const std::uint8_t* StageRecord(StageRecordKind kind) const
    {
        return programRecord + TraitsOf(kind).programOffset;
    }
};

}  // namespace VANTO
