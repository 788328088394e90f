// What the helper kernels' set-ups share: the data types that have precompiled binaries, the switch to
// a binary (which keeps the text's hash, so a set-up's text and binaries share one), and the rounding
// and division rules of their sizes.
#pragma once

#include "kernels/Placeholders.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO::helper_kernels {

// Float32 and Float16: the types a set variantFlag finds a binary for.
inline bool HasBinaryFor(std::uint64_t dataType) { return dataType == 0 || dataType == 1; }

// The record takes the binary in place of the text; " -clbin" is appended.
inline void TakeBinary(MlKernelRecord& record, const kernels::PlaceholderBlob& binary, std::string& options)
{
    record.source = binary.data;
    record.sourceLength = binary.size;
    options += " -clbin";
}

inline std::uint64_t AlignUp(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }
// A divisor the description should keep non-zero: 0 counts as 1, so nothing divides by 0.
inline std::uint64_t Divisor(std::uint64_t value) { return value == 0 ? 1 : value; }
inline std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + Divisor(b) - 1) / Divisor(b); }

inline void SetThreadGroups(MlKernelRecord& record, std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    record.threadGroupsX = static_cast<std::uint32_t>(x);
    record.threadGroupsY = static_cast<std::uint32_t>(y);
    record.threadGroupsZ = static_cast<std::uint32_t>(z);
}

}  // namespace VANTO::helper_kernels
