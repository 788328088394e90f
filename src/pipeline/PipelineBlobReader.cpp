#include "pipeline/PipelineBlobReader.h"

#include "pipeline/CompiledStageRecord.h"
#include "pipeline/PacketWords.h"
#include "pipeline/PipelineBlob.h"
#include "pipeline/PipelineBlobLayout.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/SerialisedRecords.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/StageHardwareState.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace bl = blob_layout;

constexpr StageRecordKind kBlobStages[] = {StageRecordKind::Vertex, StageRecordKind::Hull, StageRecordKind::Domain,
                                           StageRecordKind::Geometry, StageRecordKind::Pixel};
constexpr ShaderKind kBlobStageCodes[] = {ShaderKind::Vertex, ShaderKind::Hull, ShaderKind::Domain,
                                          ShaderKind::Geometry, ShaderKind::Pixel};
constexpr const StageRecordLayout* kBlobStageLayouts[] = {&stage_layout::kVertex, &stage_layout::kHull,
                                                          &stage_layout::kDomain, &stage_layout::kGeometry,
                                                          &stage_layout::kPixel};
// The stages a placed-stage set may name: pixel, vertex, geometry, hull, domain.
constexpr std::uint32_t kGraphicsStageBits = 0x1F;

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

bool ReadInstancing(ValueSource& source, std::uint32_t count, std::vector<std::array<std::uint32_t, 3>>& packets)
{
    if (std::uint64_t{count} * bl::kInstancingPacketBytes > source.Remaining()) {
        return false;
    }
    packets.resize(count);
    for (auto& packet : packets) {
        if (!source.Copy(packet.data(), bl::kInstancingPacketBytes) || !OpensPacket(packet[0], Packet::VfInstancing)) {
            return false;
        }
    }
    return true;
}

// The vertex-input section: sizes must match the packets' own headers.
bool ReadVertexInput(const std::uint8_t* blob, ValueSource& source, VertexInputStateBlock& input)
{
    const auto at = ReadAt<std::uint32_t>(blob, bl::kVertexInputAt);
    if (at != source.Offset() || ReadAt<std::uint32_t>(blob, bl::kVertexInputAt + 4) != at) {
        return false;
    }
    const auto secondBytes = ReadAt<std::uint32_t>(blob, bl::kSecondElementsBytes);
    const auto secondCount = ReadAt<std::uint32_t>(blob, bl::kSecondInstancingCount);
    input.secondVertexElements.clear();
    input.secondInstancing.clear();
    if (secondBytes != 0) {
        if (secondBytes % 4 != 0 || secondBytes > sizeof input.vertexElements) {
            return false;
        }
        input.secondVertexElements.resize(secondBytes / 4);
        if (!source.Copy(input.secondVertexElements.data(), secondBytes) ||
            !IsElementsPacket(input.secondVertexElements[0], secondBytes) ||
            !ReadInstancing(source, secondCount, input.secondInstancing)) {
            return false;
        }
    } else if (secondCount != 0) {
        return false;
    }
    const auto elementsBytes = ReadAt<std::uint32_t>(blob, bl::kElementsBytes);
    input.vertexElements.fill(0);
    std::uint8_t stripCut = 0;
    if (elementsBytes < 4 || elementsBytes > sizeof input.vertexElements ||
        !source.Copy(input.vertexElements.data(), elementsBytes) ||
        !IsElementsPacket(input.vertexElements[0], elementsBytes) ||
        !ReadInstancing(source, ReadAt<std::uint32_t>(blob, bl::kInstancingCount), input.instancing) ||
        !source.Copy(input.vf.data(), 8) || !OpensPacket(input.vf[0], Packet::VfState) || !source.Copy(&stripCut, 1)) {
        return false;
    }
    input.stripCutValue = stripCut;
    input.elementLayout = nullptr;
    return true;
}

// The blend, raster and depth-stencil sections lie at their fixed places behind the header, and each
// of their packets opens its own packet at its own length.
bool ReadFixedSections(const std::uint8_t* blob, ValueSource& source, CachedGraphicsBlob& cached)
{
    if (ReadAt<std::uint32_t>(blob, bl::kBlendAt) != bl::kBlendSectionAt ||
        ReadAt<std::uint32_t>(blob, bl::kRasterAt) != bl::kRasterSectionAt ||
        ReadAt<std::uint32_t>(blob, bl::kDepthStencilAt) != bl::kDepthStencilSectionAt) {
        return false;
    }
    BlendStateBlock& b = cached.blend;
    RasterStateBlock& r = cached.raster;
    DepthStencilStateBlock& d = cached.depthStencil;
    const bool read = source.Copy(b.blendState.data(), sizeof b.blendState) &&
                      source.Copy(b.psBlend.data(), sizeof b.psBlend) && source.Copy(r.clip.data(), sizeof r.clip) &&
                      source.Copy(r.raster.data(), sizeof r.raster) && source.Copy(r.sf.data(), sizeof r.sf) &&
                      source.Copy(r.multisample.data(), sizeof r.multisample) &&
                      source.Copy(r.samplePattern.data(), sizeof r.samplePattern) &&
                      source.Copy(r.sampleMask.data(), sizeof r.sampleMask) &&
                      source.Copy(d.wmDepthStencil.data(), sizeof d.wmDepthStencil) &&
                      source.Copy(d.words.data(), sizeof d.words) && source.Copy(&d.pixelFlagBit5, 4);
    return read && OpensPacket(b.psBlend[0], Packet::PsBlend) && OpensPacket(r.clip[0], Packet::Clip) &&
           OpensPacket(r.raster[0], Packet::Raster) && OpensPacket(r.sf[0], Packet::StripsFans) &&
           OpensPacket(r.multisample[0], Packet::Multisample) && OpensPacket(r.samplePattern[0], Packet::SamplePattern) &&
           OpensPacket(r.sampleMask[0], Packet::SampleMask) && OpensPacket(d.wmDepthStencil[0], Packet::DepthStencilState);
}

bool IsSampleCount(std::uint32_t count) { return count != 0 && count <= 16 && (count & (count - 1)) == 0; }

// Every stage the placed-stage set names has a kernel in its record.
bool PlacedStagesHoldKernels(const CachedStagePrograms& stages)
{
    for (unsigned i = 0; i < std::size(kBlobStages); ++i) {
        if ((stages.placedStages & StageBit(kBlobStageCodes[i])) == 0) {
            continue;
        }
        if (!StageHasAnyKernel(*kBlobStageLayouts[i], stages.records[i])) {
            return false;
        }
    }
    return true;
}

// The heaps a pipeline built from the blob takes. The stored sizes must hold the records' bytes: the
// placement copies the kernels and the constant data, and a serialisation counts the constant data by
// the stored constant size. Above that and what the driver's sizing gives the records they are cut
// (a 4 KB blob could otherwise ask for gigabytes per pipeline, and every serialisation of that
// pipeline as much again); no sizing gives the auxiliary heap anything. A size that holds the bytes
// but not their placement is kept: the placement refuses what does not fit.
bool HoldHeapSizesToTheRecords(CachedStagePrograms& stages)
{
    std::uint64_t kernels = 0;
    std::uint64_t constants = 0;
    std::uint32_t placedKernels = 0;
    std::uint32_t placedConstants = 0;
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
        if (!AddStageHeapBytes(kBlobStages[i], *kBlobStageLayouts[i], stages.records[i], placedKernels,
                               placedConstants)) {
            return false;
        }
    }
    if (kernels > stages.heapSizes[0] || constants > stages.heapSizes[1]) {
        return false;
    }
    // Both byte sums are at most the stored sizes here, so they fit in 32 bits.
    stages.heapSizes[0] = std::max(static_cast<std::uint32_t>(kernels), std::min(stages.heapSizes[0], placedKernels));
    stages.heapSizes[1] =
        std::max(static_cast<std::uint32_t>(constants), std::min(stages.heapSizes[1], placedConstants));
    stages.heapSizes[2] = 0;
    return true;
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
    // The word at kViewInstanceLocations is not read: the locations are the create's.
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
    ValueSource source(blob, size, kPipelineBlobHeaderBytes);
    if (v.renderTargetCount > v.renderTargetFormats.size() || !IsSampleCount(v.sampleCount) ||
        cached.viewInstanceCount > kMaxViewInstances || (stages.placedStages & ~kGraphicsStageBits) != 0 ||
        !ReadFixedSections(blob, source, cached) || !ReadVertexInput(blob, source, cached.vertexInput)) {
        return false;
    }
    cached.vertexInput.stripCutValue = v.stripCutValue;
    // The stage records follow one another behind the vertex input.
    for (unsigned i = 0; i < std::size(kBlobStages); ++i) {
        const RecordFormat& format = *TraitsOf(kBlobStages[i]).format;
        records_[i].assign(TraitsOf(kBlobStages[i]).size, 0);
        if (ReadAt<std::uint32_t>(blob, bl::kStageRecordsAt + 4 * i) != source.Offset() ||
            !ReadSerialisedRecord(format, records_[i].data(), source)) {
            records_[i].clear();
            Release();
            return false;
        }
        stages.records[i] = records_[i].data();
        if (!StagePacketImagesAreWhole(kBlobStages[i], stages.records[i])) {
            Release();
            return false;
        }
    }
    if (!HoldHeapSizesToTheRecords(stages) || !PlacedStagesHoldKernels(stages)) {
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
    if (!StoredBlobKind(data, size, kind) || kind != kComputeBlobKind ||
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
    // heap sizes must hold them. The no-code byte says whether the record has code: a dispatch of a
    // pipeline without it does nothing, one with it runs the record's kernel.
    const CompiledKernelInfo& kernel = cached.kernel;
    const bool consistent = kernel.kernelSize <= cached.instructionSize &&
                            kernel.subRecord.secondBufferSize <= cached.constantSize &&
                            cached.noKernelCode == (kernel.kernelCode == nullptr ? 1 : 0) &&
                            KernelTemplatesAreWhole(kernel);
    // As for graphics: the heaps hold the record's bytes and are cut to them or what the driver's
    // sizing gives the record, whichever is more.
    std::uint32_t instructions = 0;
    std::uint32_t constants = 0;
    if (!consistent || (kernel.kernelCode != nullptr && !GrowKernelHeapSizes(kernel, instructions, constants))) {
        ReleaseKernelInfoBuffers(cached.kernel);
        cached.kernel = CompiledKernelInfo{};
        return false;
    }
    const std::uint32_t kernelBytes = kernel.kernelSize;
    const std::uint32_t constantBytes = kernel.subRecord.secondBufferSize;
    cached.instructionSize = std::max(kernelBytes, std::min(cached.instructionSize, instructions));
    cached.constantSize = std::max(constantBytes, std::min(cached.constantSize, constants));
    cached.auxiliarySize = 0;
    return true;
}

}  // namespace VANTO
