#include "pipeline/PipelineBlob.h"

#include "core/Exception.h"
#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/CompiledStageRecord.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineBlobLayout.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RecordBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace VANTO {

namespace {

namespace bl = blob_layout;

constexpr StageRecordKind kBlobStages[] = {StageRecordKind::Vertex, StageRecordKind::Hull, StageRecordKind::Domain,
                                           StageRecordKind::Geometry, StageRecordKind::Pixel};

const GraphicsCompileRecord& CompileRecordOf(const PipelineState& state)
{
    if (!state.IsGraphics() || state.stageBlock == nullptr || state.stageBlock->record == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *state.stageBlock->record;
}

const ComputeCompileBlock& ComputeBlockOf(const PipelineState& state)
{
    if (state.IsGraphics() || state.computeBlock == nullptr) {
        throw std::out_of_range("the pipeline's kernel map has no entry 0");
    }
    return *state.computeBlock;
}

std::uint64_t ConstantPartBytes(const RecordFormat& format, const std::uint8_t* record)
{
    // The last byte part of a stage record is its constant data.
    for (std::uint32_t i = format.partCount; i-- > 0;) {
        if (format.parts[i].elementSize == 1) {
            return ReadAt<std::uint32_t>(record, format.parts[i].lengthOffset);
        }
    }
    return 0;
}

std::uint32_t SecondElementsBytes(const VertexInputStateBlock& block)
{
    if (block.secondVertexElements.empty()) {
        return 0;
    }
    const auto available = static_cast<std::uint32_t>(block.secondVertexElements.size() * 4);
    return std::min(ElementPacketBytes(block.secondVertexElements[0]), available);
}

std::uint64_t VertexInputBytes(const VertexInputStateBlock& block)
{
    std::uint64_t bytes = ElementPacketBytes(block.vertexElements[0]) +
                          std::uint64_t{bl::kInstancingPacketBytes} * block.instancing.size() + bl::kVertexTailBytes;
    if (!block.secondVertexElements.empty()) {
        bytes += SecondElementsBytes(block) +
                 std::uint64_t{bl::kInstancingPacketBytes} * block.secondInstancing.size();
    }
    return bytes;
}

std::uint32_t Checked(std::uint64_t size)
{
    if (size > 0xFFFFFFFFull) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(size);
}

std::uint8_t* AllocateBlob(std::uint32_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (bytes == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    return bytes;
}

template <typename T>
void PutBytes(std::uint8_t* blob, std::uint32_t& at, const T* words, std::uint32_t bytes)
{
    std::memcpy(blob + at, words, bytes);
    at += bytes;
}

void WriteInstancing(std::uint8_t* blob, std::uint32_t& at, const std::vector<std::array<std::uint32_t, 3>>& packets)
{
    for (const auto& packet : packets) {
        PutBytes(blob, at, packet.data(), bl::kInstancingPacketBytes);
    }
}

}  // namespace

std::uint32_t ElementPacketBytes(std::uint32_t header)
{
    // The packet's length field counts two dwords per element less one; the header adds one dword.
    const std::uint32_t length = std::min<std::uint32_t>(header & 0xFF, 63);
    return ((length + 1) >> 1) * 8 + 4;
}

std::uint32_t GetGraphicsPipelineBlobSize(PipelineState& state)
{
    const GraphicsCompileRecord& record = CompileRecordOf(state);
    std::uint64_t size = bl::kGraphicsFixedWritten + 1 + VertexInputBytes(state.vertexInputBlock) + record.heapSizes[1];
    for (StageRecordKind kind : kBlobStages) {
        const auto* stage = const_cast<GraphicsCompileRecord&>(record).StageRecord(kind);
        const RecordFormat& format = *TraitsOf(kind).format;
        size += RecordPartBytes(format, stage) - ConstantPartBytes(format, stage);
    }
    return Checked(size);
}

std::uint32_t GetComputePipelineBlobSize(PipelineState& state)
{
    const ComputeCompileBlock& block = ComputeBlockOf(state);
    const CompiledKernelInfo& kernel = block.Kernel();
    const std::uint64_t entries39 = std::uint64_t{39} * ReadAt<std::uint32_t>(&kernel, 16);
    const std::uint64_t entries8 = std::uint64_t{8} * ReadAt<std::uint32_t>(&kernel, 254);
    return Checked(std::uint64_t{bl::kComputeFixedSize} + kernel.kernelSize + entries39 + entries8 +
                   block.constantSize + block.dispatchDataSize);
}

void WriteGraphicsPipelineBlob(PipelineState& state, std::uint32_t& offset, std::uint8_t*& buffer, bool allocate)
{
    auto& record = const_cast<GraphicsCompileRecord&>(CompileRecordOf(state));
    if (allocate) {
        buffer = AllocateBlob(GetGraphicsPipelineBlobSize(state));
        offset = 0;
    }
    std::uint8_t* blob = buffer + offset;
    std::memset(blob, 0, kPipelineBlobHeaderBytes);
    WriteAt<std::uint32_t>(blob, bl::kKind, kGraphicsBlobKind);
    WriteAt<std::uint32_t>(blob, bl::kTopology, state.topologyType);
    WriteAt<std::uint32_t>(blob, bl::kTargetCount, state.renderTargetCount);
    WriteAt<std::uint32_t>(blob, bl::kSampleCount, state.sampleCount);
    WriteAt<std::uint32_t>(blob, bl::kSampleQuality, state.sampleQuality);
    WriteAt<std::uint32_t>(blob, bl::kSampleMask, state.description.sampleMask);
    WriteAt<std::uint32_t>(blob, bl::kStripCut, state.description.stripCutValue);
    WriteAt<std::uint32_t>(blob, bl::kDepthFormat, state.depthStencilFormat);
    std::memcpy(blob + bl::kTargetFormats, state.renderTargetFormats.data(), 32);
    // The locations stay out: their address means nothing to another process, and shows this one's
    // heap to whoever reads the blob; a pipeline made from it takes the create's locations.
    WriteAt<std::uint32_t>(blob, bl::kViewInstanceCount, state.viewInstanceCount);
    WriteAt<std::uint32_t>(blob, bl::kViewInstancingFlags, state.viewInstancingFlags);
    std::memcpy(blob + bl::kHeapSizes, record.heapSizes, sizeof record.heapSizes);
    // The two record words every graphics compile clears stay 0 here.
    WriteAt<std::uint8_t>(blob, bl::kDispatchMode, record.dispatchModeFlag);
    const VertexInputStateBlock& input = state.vertexInputBlock;
    const std::uint32_t elementsBytes = ElementPacketBytes(input.vertexElements[0]);
    const std::uint32_t secondBytes = SecondElementsBytes(input);
    WriteAt<std::uint32_t>(blob, bl::kElementsBytes, elementsBytes);
    WriteAt<std::uint32_t>(blob, bl::kSecondElementsBytes, secondBytes);
    WriteAt<std::uint32_t>(blob, bl::kInstancingCount, static_cast<std::uint32_t>(input.instancing.size()));
    WriteAt<std::uint32_t>(blob, bl::kSecondInstancingCount,
                           secondBytes != 0 ? static_cast<std::uint32_t>(input.secondInstancing.size()) : 0);
    WriteAt<std::uint32_t>(blob, bl::kDeclarationCount, state.stageBlock->geometry.declarationCount);
    WriteAt<std::uint32_t>(blob, bl::kPlacedStages, record.placedStages);
    WriteAt<std::uint8_t>(blob, kBlobForceSingleSampleAt, state.forceSingleSample);
    WriteAt<std::uint8_t>(blob, bl::kAdditiveBlendOnly, state.additiveBlendOnly);
    WriteAt<std::uint32_t>(blob, bl::kCompileMode, state.CompileMode());
    WriteAt<std::uint64_t>(blob, bl::kHashSeed, state.hashSeed);

    std::uint32_t at = kPipelineBlobHeaderBytes;
    WriteAt<std::uint32_t>(blob, bl::kBlendAt, at);
    PutBytes(blob, at, state.blendBlock.blendState.data(), 68);
    PutBytes(blob, at, state.blendBlock.psBlend.data(), 8);
    WriteAt<std::uint32_t>(blob, bl::kRasterAt, at);
    const RasterStateBlock& raster = state.rasterBlock;
    PutBytes(blob, at, raster.clip.data(), 16);
    PutBytes(blob, at, raster.raster.data(), 20);
    PutBytes(blob, at, raster.sf.data(), 16);
    PutBytes(blob, at, raster.multisample.data(), 8);
    PutBytes(blob, at, raster.samplePattern.data(), 36);
    PutBytes(blob, at, raster.sampleMask.data(), 8);
    WriteAt<std::uint32_t>(blob, bl::kDepthStencilAt, at);
    const DepthStencilStateBlock& depth = state.depthStencilBlock;
    PutBytes(blob, at, depth.wmDepthStencil.data(), 16);
    PutBytes(blob, at, depth.words.data(), 8);
    PutBytes(blob, at, &depth.pixelFlagBit5, 4);
    WriteAt<std::uint32_t>(blob, bl::kVertexInputAt, at);
    WriteAt<std::uint32_t>(blob, bl::kVertexInputAt + 4, at);
    if (secondBytes != 0) {
        PutBytes(blob, at, input.secondVertexElements.data(), secondBytes);
        WriteInstancing(blob, at, input.secondInstancing);
    }
    PutBytes(blob, at, input.vertexElements.data(), elementsBytes);
    WriteInstancing(blob, at, input.instancing);
    PutBytes(blob, at, input.vf.data(), 8);
    blob[at++] = static_cast<std::uint8_t>(input.stripCutValue);
    for (unsigned i = 0; i < std::size(kBlobStages); ++i) {
        WriteAt<std::uint32_t>(blob, bl::kStageRecordsAt + 4 * i, at);
        WriteSerialisedRecord(*TraitsOf(kBlobStages[i]).format, record.StageRecord(kBlobStages[i]), blob, at);
    }
    offset += at;
}

void WriteComputePipelineBlob(PipelineState& state, std::uint32_t& offset, std::uint8_t*& buffer, bool allocate)
{
    const ComputeCompileBlock& block = ComputeBlockOf(state);
    if (allocate) {
        buffer = AllocateBlob(GetComputePipelineBlobSize(state));
        offset = 0;
    }
    std::uint8_t* blob = buffer + offset;
    std::memset(blob, 0, kPipelineBlobHeaderBytes);
    const CompiledKernelInfo& kernel = block.Kernel();
    WriteAt<std::uint32_t>(blob, bl::kKind, kComputeBlobKind);
    WriteAt<std::uint32_t>(blob, bl::kCompileMode, state.CompileMode());
    WriteAt<std::uint32_t>(blob, bl::kKernelRecordAt, kPipelineBlobHeaderBytes);
    WriteAt<std::uint32_t>(blob, bl::kInstructionBytes, block.instructionSize);
    WriteAt<std::uint32_t>(blob, bl::kConstantBytes, block.constantSize);
    WriteAt<std::uint32_t>(blob, bl::kConstantDataBytes, kernel.constantDataSize);
    WriteAt<std::uint32_t>(blob, bl::kDispatchDataBytes, block.dispatchDataSize);
    WriteAt<std::uint32_t>(blob, bl::kAuxiliaryBytes, block.auxiliarySize);
    WriteAt<std::uint32_t>(blob, bl::kBlockWords, block.words[0]);
    WriteAt<std::uint32_t>(blob, bl::kBlockWords + 4, block.words[1]);
    WriteAt<std::uint8_t>(blob, bl::kComputeDispatchMode, block.dispatchModeFlag);
    WriteAt<std::uint8_t>(blob, bl::kNoKernelCode, kernel.kernelCode == nullptr ? 1 : 0);
    WriteAt<std::uint64_t>(blob, bl::kHashSeed, state.hashSeed);
    std::uint32_t at = kPipelineBlobHeaderBytes;
    SerializeCompiledKernelInfo(kernel, blob, at, block.dispatchDataSize);
    offset += at;
}

void SerializeCompiledKernelInfo(const CompiledKernelInfo& record, std::uint8_t* buffer, std::uint32_t& offset,
                                 std::uint32_t extraLength)
{
    WriteSerialisedRecord(record_format::kKernelInfo, &record, buffer, offset, extraLength);
}

}  // namespace VANTO
