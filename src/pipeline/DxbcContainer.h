// The Direct3D bytecode container the compute and request-built stages hand the compiler: "DXBC",
// a 16-byte checksum, version and total size, the chunk count at byte 28 and the chunk offsets from
// byte 32; each chunk is its four-character code, its size and its data. Containers come from outside
// the driver, so every offset and size is checked against the container's own size.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace VANTO {

inline constexpr std::uint32_t kDxbcMagic = 0x43425844;   // "DXBC"

constexpr std::uint32_t FourCc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}

struct DxbcChunk {
    const std::uint8_t* data = nullptr;   // behind the chunk's code and size
    std::uint32_t size = 0;
};

// Chunks by code; a later chunk with the same code replaces an earlier one.
using DxbcChunks = std::unordered_map<std::uint32_t, DxbcChunk>;

// The chunks of a container of `size` bytes; none when it does not start with "DXBC". A chunk table
// or a chunk that runs past the container is E_INVALIDARG.
std::optional<DxbcChunks> ParseDxbcChunks(const void* container, std::uint32_t size);

// The program: "SHDR", else "SHEX", else "DXIL". A container without one (or no container) is
// E_INVALIDARG. The map is consumed.
DxbcChunk FindShaderProgramChunk(std::optional<DxbcChunks>&& chunks);

// The program of a container, both steps in one.
inline DxbcChunk ShaderProgramOf(const void* container, std::uint32_t size)
{
    return FindShaderProgramChunk(ParseDxbcChunks(container, size));
}

// CityHash64 of a program's token stream over its word 1 x 4 bytes; 0 without a program. A length
// word that runs past the program is E_INVALIDARG.
std::uint64_t ProgramTokenHash(const DxbcChunk& program);

}  // namespace VANTO
