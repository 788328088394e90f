// The rows of the placeholder table as data: what the generator writes and what tests check.
#pragma once

#include <cstdint>

namespace VANTO::kernels {

// Plain bytes; a compute program's token stream (its version token and its length in dwords lead); or
// a precompiled kernel binary (KernelBinaryFormat.h), whose heaps hold seeded bytes.
enum class PlaceholderKind : std::uint8_t { Bytes, ComputeProgram, ComputeProgram5_1, KernelBinary };

// What a kernel binary row gives beyond its total size: the rest of its patch list is derived.
struct KernelBinaryFields {
    std::uint32_t deviceCode = 0;
    const char* kernelName = "";
    std::uint32_t nameSize = 0;
    std::uint32_t arguments = 0;          // token-17 entries of parameter type 1
    std::uint32_t kernelHeap = 0;
    std::uint32_t surfaceStateHeap = 0;   // 68 bytes a buffer: one token 30 each
    std::uint64_t kernelHash = 0;
    bool token38 = false;
};

struct PlaceholderRow {
    const char* name;
    std::uint32_t bytes;
    std::uint32_t seed;
    PlaceholderKind kind = PlaceholderKind::Bytes;
    KernelBinaryFields binary{};
};

inline constexpr PlaceholderRow kPlaceholderRows[] = {
#define VANTO_PLACEHOLDER(name, bytes, seed) {#name, bytes, seed},
#define VANTO_PROGRAM_PLACEHOLDER(name, dwords, seed) {#name, (dwords) * 4, seed, PlaceholderKind::ComputeProgram},
#define VANTO_PROGRAM51_PLACEHOLDER(name, dwords, seed) \
    {#name, (dwords) * 4, seed, PlaceholderKind::ComputeProgram5_1},
#define VANTO_KERNEL_BINARY(name, bytes, seed, device, kernelName, nameSize, arguments, heap, surfaceStates, hash, \
                            token38)                                                                             \
    {#name, bytes, seed, PlaceholderKind::KernelBinary,                                                          \
     {device, kernelName, nameSize, arguments, heap, surfaceStates, hash, token38}},
#include "kernels/PlaceholderTable.def"
#undef VANTO_KERNEL_BINARY
#undef VANTO_PROGRAM51_PLACEHOLDER
#undef VANTO_PROGRAM_PLACEHOLDER
#undef VANTO_PLACEHOLDER
};

// The version token of a compute program of shader model 5.0: program type 5 in bits 16-31, major
// version 5 in bits 4-7, minor version 0.
inline constexpr std::uint32_t kComputeProgramVersion5_0 = 0x00050050;
// The same for shader model 5.1 (minor version 1).
inline constexpr std::uint32_t kComputeProgramVersion5_1 = 0x00050051;

constexpr bool IsComputeProgram(PlaceholderKind kind)
{
    return kind == PlaceholderKind::ComputeProgram || kind == PlaceholderKind::ComputeProgram5_1;
}

constexpr std::uint32_t ProgramVersion(PlaceholderKind kind)
{
    return kind == PlaceholderKind::ComputeProgram5_1 ? kComputeProgramVersion5_1 : kComputeProgramVersion5_0;
}

// The bytes of a row: xorshift32 from the spread seed, four bytes a step, little-endian.
class PlaceholderBytes {
public:
    // Neighbouring seeds are spread apart first, so that their blobs do not begin alike.
    explicit constexpr PlaceholderBytes(std::uint32_t seed) : state_(Spread(seed)) {}

    constexpr std::uint8_t Next()
    {
        if (index_ == 0) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
        }
        const auto byte = static_cast<std::uint8_t>(state_ >> (8 * index_));
        index_ = (index_ + 1) & 3;
        return byte;
    }

private:
    static constexpr std::uint32_t Spread(std::uint32_t seed)
    {
        std::uint32_t x = seed * 0x9E3779B1u;
        x ^= x >> 15;
        x *= 0x85EBCA77u;
        x ^= x >> 13;
        return x != 0 ? x : 0x9E3779B9u;
    }

    std::uint32_t state_;
    unsigned index_ = 0;
};

// The bytes of any row: a program's two leading words, then the seeded bytes.
class PlaceholderRowBytes {
public:
    explicit constexpr PlaceholderRowBytes(const PlaceholderRow& row)
        : bytes_(row.seed),
          head_{IsComputeProgram(row.kind) ? ProgramVersion(row.kind) : 0, row.bytes / 4},
          headBytes_(IsComputeProgram(row.kind) ? 8u : 0u)
    {
    }

    constexpr std::uint8_t Next()
    {
        if (index_ < headBytes_) {
            const std::uint32_t word = head_[index_ / 4];
            return static_cast<std::uint8_t>(word >> (8 * (index_++ % 4)));
        }
        return bytes_.Next();
    }

private:
    PlaceholderBytes bytes_;
    std::uint32_t head_[2];
    std::uint32_t headBytes_;
    std::uint32_t index_ = 0;
};

}  // namespace VANTO::kernels
