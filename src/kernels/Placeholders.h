// Placeholder data: the GPU programs the driver carries whose real code is not known here (the blit
// engine's kernels, the post-processing programs, the ML helper kernels' precompiled binaries) are
// fixed, deterministic bytes of their described sizes.
// Each blob is a row of PlaceholderTable.def; the build generates the bytes, and kernels::<name> gives
// a blob's address and size as a constant, so tables of records can point at it statically.
#pragma once

#include <cstdint>
#include <iterator>

namespace VANTO::kernels {

struct PlaceholderBlob {
    const unsigned char* data;   // never null, also for a blob of 0 bytes
    std::uint32_t size;
};

namespace placeholder_data {
// Defined by the generated source; the extra byte is the terminator of the string that holds them.
// A program's token stream is read by words: it is 4-byte aligned.
#define VANTO_PLACEHOLDER(name, bytes, seed) extern const unsigned char name[(bytes) + 1];
#define VANTO_PROGRAM_PLACEHOLDER(name, dwords, seed) alignas(4) extern const unsigned char name[(dwords) * 4 + 1];
#include "kernels/PlaceholderTable.def"
#undef VANTO_PROGRAM_PLACEHOLDER
#undef VANTO_PLACEHOLDER

// The kernel binaries, back to back in one array, and where each begins.
inline constexpr std::uint32_t kKernelBinarySizes[] = {
#define VANTO_PLACEHOLDER(name, bytes, seed)
#define VANTO_PROGRAM_PLACEHOLDER(name, dwords, seed)
#define VANTO_KERNEL_BINARY(name, bytes, ...) bytes,
#include "kernels/PlaceholderTable.def"
#undef VANTO_KERNEL_BINARY
#undef VANTO_PROGRAM_PLACEHOLDER
#undef VANTO_PLACEHOLDER
};

enum KernelBinaryIndex : unsigned {
#define VANTO_PLACEHOLDER(name, bytes, seed)
#define VANTO_PROGRAM_PLACEHOLDER(name, dwords, seed)
#define VANTO_KERNEL_BINARY(name, ...) k##name##Index,
#include "kernels/PlaceholderTable.def"
#undef VANTO_KERNEL_BINARY
#undef VANTO_PROGRAM_PLACEHOLDER
#undef VANTO_PLACEHOLDER
};

constexpr std::uint32_t KernelBinaryOffset(unsigned index)
{
    std::uint32_t offset = 0;
    for (unsigned i = 0; i < index; ++i) {
        offset += kKernelBinarySizes[i];
    }
    return offset;
}

inline constexpr std::uint32_t kKernelBinaryBytes = KernelBinaryOffset(std::size(kKernelBinarySizes));

alignas(4) extern const unsigned char KernelBinaries[kKernelBinaryBytes + 1];
}  // namespace placeholder_data

#define VANTO_PLACEHOLDER(name, bytes, seed) inline constexpr PlaceholderBlob name{placeholder_data::name, bytes};
#define VANTO_KERNEL_BINARY(name, bytes, ...)                                                                \
    inline constexpr PlaceholderBlob name{                                                                  \
        placeholder_data::KernelBinaries + placeholder_data::KernelBinaryOffset(placeholder_data::k##name##Index), \
        bytes};
#include "kernels/PlaceholderTable.def"
#undef VANTO_KERNEL_BINARY
#undef VANTO_PLACEHOLDER

}  // namespace VANTO::kernels
