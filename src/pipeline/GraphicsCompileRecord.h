// What a graphics pipeline's compile works in: the compiler's whole-pipeline program record, whose
// stage records the stage-by-stage compile fills one by one, the compile request with the link
// description, the pre-geometry program, the heap sizes, the stage sets and the record's own copies
// of the blend state and of a variant's extension arrays.
#pragma once

#include "core/AdapterTraits.h"
#include "pipeline/CompiledStageRecord.h"
#include "pipeline/PipelineDescriptionBlock.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/StageCompileRequest.h"

#include <array>
#include <cstdint>

namespace VANTO {

class Device;
class RootSignature;
template <typename Traits>
class ShaderCompiler;

// A stage's bit in a stage set.
inline constexpr std::uint32_t StageBit(ShaderKind kind) { return 1u << static_cast<std::uint32_t>(kind); }

// The hardware blend state and pixel blend packet the link-description builder re-encodes when it
// simplified the blend; the fixed-function blocks read them.
struct BlendStateCopy {
    std::array<std::uint32_t, 17> blendState{};
    std::array<std::uint32_t, 2> pixelBlend{};
};
static_assert(sizeof(BlendStateCopy) == 76);

inline constexpr std::uint32_t kPreGeometryRecordBytes = 642;

struct GraphicsCompileRecord {
    std::uint8_t programRecord[kPipelineProgramRecordBytes]{};
    Device* device = nullptr;
    StageCompileRequest request;
    std::uint8_t preGeometryRecord[kPreGeometryRecordBytes]{};
    std::uint32_t heapSizes[3]{};   // instruction, constant, auxiliary bytes
    std::uint32_t words[2]{};
    std::uint8_t dispatchModeFlag = 0;
    std::uint8_t wideBindingFlag = 0;
    std::uint8_t fromBlob = 0;
    std::uint8_t programsFinal = 0;
    std::uint32_t substitutedStages = 0;   // stages built from the calling thread's request
    std::uint32_t placedStages = 0;        // stages with a kernel to place
    ShaderCompiler<AdapterTraits_Ryl9>* compiler = nullptr;
    RootSignature* rootSignature = nullptr;
    void* runtimePipeline = nullptr;
    BlendStateCopy blend;
    std::uint8_t blendChanged = 0;
    // One per array of a variant's extension record; the whole-pipeline builder copies five of them.
    PipelineExtensionRecord extensions;

    // A stage's record in the program record (the pre-geometry record is a field of its own).
    std::uint8_t* StageRecord(StageRecordKind kind)
    {
        return kind == StageRecordKind::PreGeometry ? preGeometryRecord : programRecord + TraitsOf(kind).programOffset;
    }
};

}  // namespace VANTO
