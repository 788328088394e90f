/*
 * Finds the shader program inside a bytecode container and hashes its tokens. ParseDxbcChunks maps
 * chunk codes to data, FindShaderProgramChunk picks the program from that map, and
 * ProgramTokenHash works on the result. Chunks point into the container and own nothing, so its
 * memory must outlive them.
 */
#include "pipeline/DxbcContainer.h"

#include "core/Exception.h"
#include "pipeline/RecordBytes.h"
#include "shadercache/CityHash.h"


namespace VANTO {

namespace {

constexpr std::uint32_t kChunkCountAt = 28;
constexpr std::uint32_t kChunkOffsetsAt = 32;
constexpr std::uint32_t kChunkHeaderBytes = 8;

std::uint32_t WordAt(const std::uint8_t* bytes, std::uint64_t offset)
{
    return ReadAt<std::uint32_t>(bytes, static_cast<std::uint32_t>(offset));
}

}  // namespace

std::optional<DxbcChunks> ParseDxbcChunks(const void* container, std::uint32_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(container);
    if (bytes == nullptr || size < sizeof(std::uint32_t) || WordAt(bytes, 0) != kDxbcMagic) {
        return std::nullopt;
    }
    RequireArgument(size >= kChunkOffsetsAt);
    const std::uint32_t count = WordAt(bytes, kChunkCountAt);
    // Divides rather than multiplies, so a huge count cannot overflow: a 40-byte container has
    // room for (40 - 32) / 4 = 2 offsets.
    RequireArgument(count <= (size - kChunkOffsetsAt) / sizeof(std::uint32_t));
    DxbcChunks chunks;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = WordAt(bytes, kChunkOffsetsAt + 4ull * i);
        RequireArgument(offset <= size && size - offset >= kChunkHeaderBytes);
        const std::uint32_t chunkSize = WordAt(bytes, offset + 4);
        // The check above guarantees that this subtraction does not wrap below zero.
        RequireArgument(chunkSize <= size - offset - kChunkHeaderBytes);
        chunks[WordAt(bytes, offset)] = DxbcChunk{bytes + offset + kChunkHeaderBytes, chunkSize};
    }
    return chunks;
}

DxbcChunk FindShaderProgramChunk(std::optional<DxbcChunks>&& chunks)
{
    const std::optional<DxbcChunks> consumed = std::move(chunks);
    if (consumed) {
        for (const std::uint32_t code : {FourCc('S', 'H', 'D', 'R'), FourCc('S', 'H', 'E', 'X'), FourCc('D', 'X', 'I', 'L')}) {
            if (const auto found = consumed->find(code); found != consumed->end()) {
                return found->second;
            }
        }
    }
    Throw(E_INVALIDARG);
}

std::uint64_t ProgramTokenHash(const DxbcChunk& program)
{
    if (program.data == nullptr) {
        return 0;
    }
    RequireArgument(program.size >= 2 * sizeof(std::uint32_t));
    // Multiplied in 64 bits: a length word of 0x40000001 would wrap to 4 bytes in 32 bits and pass
    // the next check.
    const std::uint64_t bytes = 4ull * WordAt(program.data, 4);
    RequireArgument(bytes <= program.size);
    return CityHash64(program.data, static_cast<std::uint32_t>(bytes));
}

}  // namespace VANTO
