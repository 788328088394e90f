// The pipeline blobs a pipeline library stores and the 0xC0002 cached-blob entries hand out: a graphics
// or compute pipeline state written as a 248-byte header and its sections, and the sizes the library
// reserves for them (never below what the writers write). The reader is PipelineBlobReader.h.
#pragma once

#include <cstdint>

namespace VANTO {

class PipelineState;
struct CompiledKernelInfo;

inline constexpr std::uint32_t kPipelineBlobHeaderBytes = 248;
// The header's kind word: 0 graphics, 1 compute; a blob of any other kind is not used.
inline constexpr std::uint32_t kGraphicsBlobKind = 0;
inline constexpr std::uint32_t kComputeBlobKind = 1;
// Where the header keeps the force-single-sample byte, which a stored blob must match to be used.
inline constexpr std::uint32_t kBlobForceSingleSampleAt = 188;

std::uint32_t GetGraphicsPipelineBlobSize(PipelineState& state);
// std::out_of_range when the pipeline has no compiled kernel block.
std::uint32_t GetComputePipelineBlobSize(PipelineState& state);

// Write the blob at buffer + offset and advance offset past what was written; with allocate set the
// writer takes a zeroed buffer of the size function's size itself (std::malloc, freed with std::free)
// and returns it through buffer. Bytes of the size beyond the written content are left as they are.
void WriteGraphicsPipelineBlob(PipelineState& state, std::uint32_t& offset, std::uint8_t*& buffer, bool allocate);
void WriteComputePipelineBlob(PipelineState& state, std::uint32_t& offset, std::uint8_t*& buffer, bool allocate);

// The byte size of a vertex-elements packet from its header (header and two dwords per element).
std::uint32_t ElementPacketBytes(std::uint32_t header);

// The kernel record's serialised form at buffer + offset; its dispatch-data part is extraLength bytes.
void SerializeCompiledKernelInfo(const CompiledKernelInfo& record, std::uint8_t* buffer, std::uint32_t& offset,
                                 std::uint32_t extraLength);

}  // namespace VANTO
