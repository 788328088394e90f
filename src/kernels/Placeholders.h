// Placeholder data: the GPU programs the driver carries whose real code is not known here (the blit
// engine's kernels, and what later rows add) are fixed, deterministic bytes of their described sizes.
// Each blob is a row of PlaceholderTable.def; the build generates the bytes, and kernels::<name> gives
// a blob's address and size as a constant, so tables of records can point at it statically.
#pragma once

#include <cstdint>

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
}  // namespace placeholder_data

#define VANTO_PLACEHOLDER(name, bytes, seed) inline constexpr PlaceholderBlob name{placeholder_data::name, bytes};
#include "kernels/PlaceholderTable.def"
#undef VANTO_PLACEHOLDER

}  // namespace VANTO::kernels
