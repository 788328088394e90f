#include "pipeline/PipelineBlobReader.h"

#include "pipeline/CompiledStageRecord.h"
#include "pipeline/PacketWords.h"
#include "pipeline/PipelineBlob.h"
#include "pipeline/PipelineBlobLayout.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/SerialisedRecords.h"
#include "pipeline/ShaderObject.h"

#include <cstring>

namespace VANTO {

namespace {

namespace bl = blob_layout;

constexpr StageRecordKind kBlobStages[] = {StageRecordKind::Vertex, StageRecordKind::Hull, StageRecordKind::Domain,
                                           StageRecordKind::Geometry, StageRecordKind::Pixel};
// The stages a placed-stage set may name: pixel, vertex, geometry, hull, domain.
constexpr std::uint32_t kGraphicsStageBits = 0x1F;

// Bytes of the blob taken in order from a checked offset; fails once anything would run past the end.
class Cursor {
public:
    Cursor(const std::uint8_t* blob, std::uint32_t size, std::uint32_t at) : blob_(blob), size_(size), at_(at) {}

    bool Copy(void* to, std::uint64_t bytes)
    {
        if (!ok_ || at_ > size_ || bytes > size_ - at_) {
            ok_ = false;
            return false;
        }
        std::memcpy(to, blob_ + at_, static_cast<std::size_t>(bytes));
        at_ += static_cast<std::uint32_t>(bytes);
        return true;
    }
    bool Ok() const { return ok_; }

private:
    const std::uint8_t* blob_;
    std::uint32_t size_;
    std::uint32_t at_;
    bool ok_ = true;
};

// A vertex-elements packet of exactly the stored size: its own header's opcode and length (a pipeline
// whose block holds no packet stores a zero header alone).
bool IsElementsPacket(std::uint32_t header, std::uint32_t bytes)
{
    if (header == 0) {
        return bytes == 4;
    }
    std::array<std::uint32_t, 1> probe{};
    WritePacketWords(probe, Packet::VertexElements, 1);
    return (header & ~0xFFu) == (probe[0] & ~0xFFu) && ElementPacketBytes(header) == bytes;
}

bool ReadInstancing(Cursor& cursor, std::uint32_t count, std::vector<std::array<std::uint32_t, 3>>& packets,
                    std::uint32_t size)
{
    if (std::uint64_t{count} * bl::kInstancingPacketBytes > size) {
        return false;
    }
    packets.resize(count);
    for (auto& packet : packets) {
        if (!cursor.Copy(packet.data(), bl::kInstancingPacketBytes)) {
            return false;
        }
    }
    return true;
}

// The vertex-input section: sizes must match the packets' own headers.
bool ReadVertexInput(const std::uint8_t* blob, std::uint32_t size, VertexInputStateBlock& input)
{
    const auto at = ReadAt<std::uint32_t>(blob, bl::kVertexInputAt);
    if (ReadAt<std::uint32_t>(blob, bl::kVertexInputAt + 4) != at) {
        return false;
    }
    Cursor cursor(blob, size, at);
    const auto secondBytes = ReadAt<std::uint32_t>(blob, bl::kSecondElementsBytes);
    const auto secondCount = ReadAt<std::uint32_t>(blob, bl::kSecondInstancingCount);
    input.secondVertexElements.clear();
    input.secondInstancing.clear();
    if (secondBytes != 0) {
        if (secondBytes % 4 != 0 || secondBytes > sizeof input.vertexElements) {
            return false;
        }
        input.secondVertexElements.resize(secondBytes / 4);
        if (!cursor.Copy(input.secondVertexElements.data(), secondBytes) ||
            !IsElementsPacket(input.secondVertexElements[0], secondBytes) ||
            !ReadInstancing(cursor, secondCount, input.secondInstancing, size)) {
            return false;
        }
    } else if (secondCount != 0) {
        return false;
    }
    const auto elementsBytes = ReadAt<std::uint32_t>(blob, bl::kElementsBytes);
    input.vertexElements.fill(0);
    if (elementsBytes < 4 || elementsBytes > sizeof input.vertexElements ||
        !cursor.Copy(input.vertexElements.data(), elementsBytes) ||
        !IsElementsPacket(input.vertexElements[0], elementsBytes) ||
        !ReadInstancing(cursor, ReadAt<std::uint32_t>(blob, bl::kInstancingCount), input.instancing, size) ||
        !cursor.Copy(input.vf.data(), 8)) {
        return false;
    }
    std::uint8_t stripCut = 0;
    if (!cursor.Copy(&stripCut, 1)) {
        return false;
    }
    input.stripCutValue = stripCut;
    input.elementLayout = nullptr;
    return true;
}

bool ReadFixedSections(const std::uint8_t* blob, std::uint32_t size, CachedGraphicsBlob& cached)
{
    if (ReadAt<std::uint32_t>(blob, bl::kBlendAt) != kPipelineBlobHeaderBytes) {
        return false;
    }
    Cursor blend(blob, size, kPipelineBlobHeaderBytes);
    blend.Copy(cached.blend.blendState.data(), 68);
    blend.Copy(cached.blend.psBlend.data(), 8);
    Cursor raster(blob, size, ReadAt<std::uint32_t>(blob, bl::kRasterAt));
    RasterStateBlock& r = cached.raster;
    raster.Copy(r.clip.data(), 16);
    raster.Copy(r.raster.data(), 20);
    raster.Copy(r.sf.data(), 16);
    raster.Copy(r.multisample.data(), 8);
    raster.Copy(r.samplePattern.data(), 36);
    raster.Copy(r.sampleMask.data(), 8);
    Cursor depth(blob, size, ReadAt<std::uint32_t>(blob, bl::kDepthStencilAt));
    DepthStencilStateBlock& d = cached.depthStencil;
    depth.Copy(d.wmDepthStencil.data(), 16);
    depth.Copy(d.words.data(), 8);
    depth.Copy(&d.pixelFlagBit5, 4);
    return blend.Ok() && raster.Ok() && depth.Ok();
}

// What the placement will take must fit the stored heap sizes: the kernels the instruction heap, the
// constant data the constant heap.
bool HeapSizesHoldTheRecords(const CachedStagePrograms& stages)
{
    std::uint64_t kernels = 0;
    std::uint64_t constants = 0;
    for (unsigned i = 0; i < std::size(kBlobStages); ++i) {
        const RecordFormat& format = *TraitsOf(kBlobStages[i]).format;
        std::uint32_t lastByte = format.partCount;
        for (std::uint32_t p = 0; p < format.partCount; ++p) {
            if (format.parts[p].elementSize == 1) {
                lastByte = p;
            }
        }
        for (std::uint32_t p = 0; p < format.partCount; ++p) {
            if (format.parts[p].elementSize != 1) {
                continue;
            }
            const auto length = ReadAt<std::uint32_t>(stages.records[i], format.parts[p].lengthOffset);
            (p == lastByte ? constants : kernels) += length;
        }
    }
    return kernels <= stages.heapSizes[0] && constants <= stages.heapSizes[1];
}

}  // namespace

bool StoredBlobKind(const void* blob, std::uint32_t size, std::uint32_t& kind)
{
    if (blob == nullptr || size < kPipelineBlobHeaderBytes) {
        return false;
    }
    kind = ReadAt<std::uint32_t>(blob, bl::kKind);
    return true;
}

StoredGraphicsBlob::~StoredGraphicsBlob() { Release(); }

void StoredGraphicsBlob::Release() noexcept
{
    for (unsigned i = 0; i < records_.size(); ++i) {
        if (!records_[i].empty()) {
            FreeRecordParts(*TraitsOf(kBlobStages[i]).format, records_[i].data());
            records_[i].clear();
        }
        cached.stages.records[i] = nullptr;
    }
}

bool StoredGraphicsBlob::Read(const void* data, std::uint32_t size)
{
    Release();
    std::uint32_t kind = 0;
    if (!StoredBlobKind(data, size, kind) || kind != kGraphicsBlobKind) {
        return false;
    }
    const auto* blob = static_cast<const std::uint8_t*>(data);
    CompactGraphicsDescription& v = cached.values;
    v.topologyType = ReadAt<std::uint32_t>(blob, bl::kTopology);
    v.renderTargetCount = ReadAt<std::uint32_t>(blob, bl::kTargetCount);
    v.sampleCount = ReadAt<std::uint32_t>(blob, bl::kSampleCount);
    v.sampleQuality = ReadAt<std::uint32_t>(blob, bl::kSampleQuality);
    v.sampleMask = ReadAt<std::uint32_t>(blob, bl::kSampleMask);
    v.stripCutValue = ReadAt<std::uint32_t>(blob, bl::kStripCut);
    v.depthStencilFormat = ReadAt<std::uint32_t>(blob, bl::kDepthFormat);
    std::memcpy(v.renderTargetFormats.data(), blob + bl::kTargetFormats, 32);
    if (v.renderTargetCount > v.renderTargetFormats.size()) {
        return false;
    }
    cached.viewInstanceCount = ReadAt<std::uint32_t>(blob, bl::kViewInstanceCount);
    cached.viewInstancingFlags = ReadAt<std::uint32_t>(blob, bl::kViewInstancingFlags);
    CachedStagePrograms& stages = cached.stages;
    std::memcpy(stages.heapSizes, blob + bl::kHeapSizes, sizeof stages.heapSizes);
    std::memcpy(stages.words, blob + bl::kRecordWords, sizeof stages.words);
    stages.dispatchModeFlag = ReadAt<std::uint8_t>(blob, bl::kDispatchMode);
    stages.placedStages = ReadAt<std::uint32_t>(blob, bl::kPlacedStages);
    cached.forceSingleSample = ReadAt<std::uint8_t>(blob, kBlobForceSingleSampleAt);
    cached.additiveBlendOnly = ReadAt<std::uint8_t>(blob, bl::kAdditiveBlendOnly);
    cached.compileMode = ReadAt<std::uint32_t>(blob, bl::kCompileMode);
    cached.hashSeed = ReadAt<std::uint64_t>(blob, bl::kHashSeed);
    if ((stages.placedStages & ~kGraphicsStageBits) != 0 || !ReadFixedSections(blob, size, cached) ||
        !ReadVertexInput(blob, size, cached.vertexInput)) {
        return false;
    }
    cached.vertexInput.stripCutValue = v.stripCutValue;
    for (unsigned i = 0; i < std::size(kBlobStages); ++i) {
        const RecordFormat& format = *TraitsOf(kBlobStages[i]).format;
        records_[i].assign(TraitsOf(kBlobStages[i]).size, 0);
        ValueSource source(blob, size, ReadAt<std::uint32_t>(blob, bl::kStageRecordsAt + 4 * i));
        if (ReadAt<std::uint32_t>(blob, bl::kStageRecordsAt + 4 * i) >= size ||
            !ReadSerialisedRecord(format, records_[i].data(), source)) {
            records_[i].clear();
            Release();
            return false;
        }
        stages.records[i] = records_[i].data();
    }
    if (!HeapSizesHoldTheRecords(stages)) {
        Release();
        return false;
    }
    return true;
}

StoredComputeBlob::~StoredComputeBlob() { ReleaseKernelInfoBuffers(cached.kernel); }

bool StoredComputeBlob::Read(const void* data, std::uint32_t size)
{
    ReleaseKernelInfoBuffers(cached.kernel);
    cached.kernel = CompiledKernelInfo{};
    std::uint32_t kind = 0;
    if (!StoredBlobKind(data, size, kind) || kind == kGraphicsBlobKind ||
        ReadAt<std::uint32_t>(data, bl::kKernelRecordAt) != kPipelineBlobHeaderBytes) {
        return false;
    }
    const auto* blob = static_cast<const std::uint8_t*>(data);
    cached.compileMode = ReadAt<std::uint32_t>(blob, bl::kCompileMode);
    cached.instructionSize = ReadAt<std::uint32_t>(blob, bl::kInstructionBytes);
    cached.constantSize = ReadAt<std::uint32_t>(blob, bl::kConstantBytes);
    cached.constantDataSize = ReadAt<std::uint32_t>(blob, bl::kConstantDataBytes);
    cached.dispatchDataSize = ReadAt<std::uint32_t>(blob, bl::kDispatchDataBytes);
    cached.auxiliarySize = ReadAt<std::uint32_t>(blob, bl::kAuxiliaryBytes);
    cached.words[0] = ReadAt<std::uint32_t>(blob, bl::kBlockWords);
    cached.words[1] = ReadAt<std::uint32_t>(blob, bl::kBlockWords + 4);
    cached.dispatchModeFlag = ReadAt<std::uint8_t>(blob, bl::kComputeDispatchMode);
    cached.noKernelCode = ReadAt<std::uint8_t>(blob, bl::kNoKernelCode);
    cached.hashSeed = ReadAt<std::uint64_t>(blob, bl::kHashSeed);
    ValueSource source(blob, size, kPipelineBlobHeaderBytes);
    if (!ReadSerialisedRecord(record_format::kKernelInfo, &cached.kernel, source, cached.dispatchDataSize)) {
        cached.kernel = CompiledKernelInfo{};
        return false;
    }
    // The placement copies the kernel and the constant buffer from the record's own parts: the stored
    // heap sizes must hold them.
    const CompiledKernelInfo& kernel = cached.kernel;
    const bool fits = kernel.kernelSize <= cached.instructionSize &&
                      kernel.subRecord.secondBufferSize <= cached.constantSize;
    if (!fits) {
        ReleaseKernelInfoBuffers(cached.kernel);
        cached.kernel = CompiledKernelInfo{};
        return false;
    }
    return true;
}

}  // namespace VANTO
