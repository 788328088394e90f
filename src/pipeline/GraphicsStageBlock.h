// The compiled stages of a graphics pipeline: the compile record with every stage program, the GPU
// memory their kernels and constant data were placed in, and each stage's pre-encoded hardware state.
// Built when the pipeline is constructed; its destruction gives the memory back and releases the
// stage programs the pipeline owns.
#pragma once

#include "pipeline/BufferChunkCursor.h"
#include "pipeline/GraphicsCompileRecord.h"
#include "pipeline/StageHardwareState.h"

#include <array>
#include <cstdint>
#include <memory>

namespace VANTO {

class Device;
class ShaderObject;
struct PipelineDescriptionBlock;

struct GraphicsStageBlock {
    GraphicsStageBlock();
    // The cursors' chunks are released for good (as after a failed construction) and the compile
    // record is released.
    ~GraphicsStageBlock();
    GraphicsStageBlock(const GraphicsStageBlock&) = delete;
    GraphicsStageBlock& operator=(const GraphicsStageBlock&) = delete;

    // 3DSTATE_URB_VS, _HS, _DS and _GS as the stage records hold them after the compile.
    std::array<std::array<std::uint32_t, 2>, 4> urb{};
    Device* device = nullptr;
    std::unique_ptr<GraphicsCompileRecord> record;
    BufferChunkCursor instructions;
    BufferChunkCursor constants;
    std::array<BufferChunkCursor, 2> auxiliary;
    VertexStageState vertex;
    HullStageState hull;
    DomainStageState domain;
    GeometryStageState geometry;
    PixelStageState pixel;
    ShaderObject* stageX = nullptr;
    ShaderObject* stageY = nullptr;
    GraphicsCompileRecord* recordPointer = nullptr;   // for later readers (blob writers, variants)

    const std::uint8_t* StageRecord(StageRecordKind kind) const { return record->StageRecord(kind); }
    bool Placed(ShaderKind kind) const { return (record->placedStages & StageBit(kind)) != 0; }
};

// What a cached blob gives the stage block in place of a compile: its stored sizes, words and
// dispatch-mode flag, and, unless the stage maps hold every final program, the stage records and the
// placed-stage set it read (the reader's: the block copies the records' parts it keeps).
struct CachedStagePrograms {
    std::uint32_t heapSizes[3] = {};
    std::uint32_t words[2] = {};
    std::uint8_t dispatchModeFlag = 0;
    // The vertex, hull, domain, geometry and pixel records, each of its kind's size.
    std::array<const std::uint8_t*, 5> records{};
    std::uint32_t placedStages = 0;
};

// Builds the block from the description: obtains every stage program (maps, cache, the shader object's
// own, or a compile), sizes and takes the memory, and encodes each stage. Throws VANTO::Exception; what
// was taken is given back first.
void ConstructGraphicsStageBlock(GraphicsStageBlock& block, PipelineDescriptionBlock& description);
// The same from a cached blob.
void ConstructGraphicsStageBlock(GraphicsStageBlock& block, PipelineDescriptionBlock& description,
                                 const CachedStagePrograms& cached);

// 4: the description's compile mode is 0 (or the thread carries an element-layout request); 3: every
// stage's final program is in the maps or the persistent store (the compile mode is lowered to 0);
// 1: a stage is missing (its records are cleared, the link description stays built for mode 0).
unsigned TryAssembleFromStageMaps(PipelineDescriptionBlock& description, GraphicsCompileRecord& record);
// Fills the stage records (r 1, 2, 4 do the stage work; 3 only the stream output, the URB and the
// sizing) and the heap sizes.
void CompileGraphicsPipeline(GraphicsCompileRecord& record, unsigned assembled, PipelineDescriptionBlock& description);

// The request-built stages' compiler objects, released through the stages' destroy entries.
void ReleaseSubstitutedStages(ShaderCompiler<AdapterTraits_Ryl9>& compiler, PipelineLinkDescription& link,
                              std::uint32_t substituted);
// The listed stages' records of the program record, released through the same entries and zeroed.
void ReleaseWholePipelineStages(ShaderCompiler<AdapterTraits_Ryl9>& compiler, GraphicsCompileRecord& record,
                                std::uint32_t stages);
// What the record owns of its stage programs, by how they were obtained; the extension vectors.
void ReleaseGraphicsCompileRecord(GraphicsCompileRecord& record) noexcept;

}  // namespace VANTO
