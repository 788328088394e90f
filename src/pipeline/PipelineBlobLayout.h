// Where the pipeline blob writers and the reader find each header field (byte offsets in the blob).
#pragma once

#include "pipeline/PipelineBlob.h"
#include "pipeline/SerialisedRecords.h"

#include <array>
#include <cstdint>

namespace VANTO::blob_layout {

inline constexpr std::uint32_t kKind = 0;
inline constexpr std::uint32_t kCompileMode = 192;
inline constexpr std::uint32_t kHashSeed = 240;

// Graphics.
inline constexpr std::uint32_t kTopology = 4;
inline constexpr std::uint32_t kTargetCount = 8;
inline constexpr std::uint32_t kSampleCount = 12;
inline constexpr std::uint32_t kSampleQuality = 16;
inline constexpr std::uint32_t kSampleMask = 20;
inline constexpr std::uint32_t kStripCut = 24;
inline constexpr std::uint32_t kDepthFormat = 28;
inline constexpr std::uint32_t kTargetFormats = 32;
inline constexpr std::uint32_t kViewInstanceCount = 64;
inline constexpr std::uint32_t kViewInstanceLocations = 68;   // 0: no address leaves the process
inline constexpr std::uint32_t kViewInstancingFlags = 72;
inline constexpr std::uint32_t kBlendAt = 76;
inline constexpr std::uint32_t kRasterAt = 80;
inline constexpr std::uint32_t kDepthStencilAt = 84;
inline constexpr std::uint32_t kVertexInputAt = 88;           // and again at 92
inline constexpr std::uint32_t kStageRecordsAt = 96;          // vertex, hull, domain, geometry, pixel
inline constexpr std::uint32_t kHeapSizes = 128;
inline constexpr std::uint32_t kRecordWords = 144;
inline constexpr std::uint32_t kDispatchMode = 152;
inline constexpr std::uint32_t kElementsBytes = 156;
inline constexpr std::uint32_t kSecondElementsBytes = 160;
inline constexpr std::uint32_t kInstancingCount = 164;
inline constexpr std::uint32_t kSecondInstancingCount = 168;
inline constexpr std::uint32_t kDeclarationCount = 172;
inline constexpr std::uint32_t kPlacedStages = 184;
inline constexpr std::uint32_t kAdditiveBlendOnly = 189;

inline constexpr std::uint32_t kBlendBytes = 76;
inline constexpr std::uint32_t kRasterBytes = 104;
inline constexpr std::uint32_t kDepthStencilBytes = 28;
inline constexpr std::uint32_t kInstancingPacketBytes = 12;
inline constexpr std::uint32_t kVertexTailBytes = 9;   // 3DSTATE_VF and the strip-cut byte
// The fixed sections lie one after another behind the header (the vertex input and the stage records
// follow them the same way).
inline constexpr std::uint32_t kBlendSectionAt = kPipelineBlobHeaderBytes;
inline constexpr std::uint32_t kRasterSectionAt = kBlendSectionAt + kBlendBytes;
inline constexpr std::uint32_t kDepthStencilSectionAt = kRasterSectionAt + kRasterBytes;
// The fixed content every graphics blob writes: header, the three fixed sections, the stage records'
// fixed parts; the size counts one byte more.
inline constexpr std::uint32_t kGraphicsFixedWritten = 4043;

// Compute.
inline constexpr std::uint32_t kKernelRecordAt = 196;
inline constexpr std::uint32_t kInstructionBytes = 200;
inline constexpr std::uint32_t kConstantBytes = 204;
inline constexpr std::uint32_t kConstantDataBytes = 208;
inline constexpr std::uint32_t kDispatchDataBytes = 212;
inline constexpr std::uint32_t kAuxiliaryBytes = 216;
inline constexpr std::uint32_t kBlockWords = 224;
inline constexpr std::uint32_t kComputeDispatchMode = 232;
inline constexpr std::uint32_t kNoKernelCode = 233;
inline constexpr std::uint32_t kComputeFixedSize = 571;   // header and the kernel record's fixed part

}  // namespace VANTO::blob_layout
