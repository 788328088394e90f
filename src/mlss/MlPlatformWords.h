// The platform words the convolution kernel choices read from the adapter's ML kernel-library block:
// the 48-byte platform block the adapter copied from its record, read as 32-bit words.
#pragma once

#include "mlss/MlKernelLibraryState.h"

#include <cstdint>

namespace VANTO {

class Adapter;

struct MlPlatformWords {
    std::int32_t productFamily = 0;      // word 0
    std::int32_t coreFamily = 0;         // word 2
    std::int32_t renderCoreFamily = 0;   // word 3
    std::int32_t gpuTier = 0;            // word 7
};

MlPlatformWords ReadMlPlatformWords(const MlKernelLibraryBlock& block);
MlPlatformWords MlPlatformWordsOf(const Adapter& adapter);

// Writes the four words back into a block (tests and stand-ins build blocks this way).
void WriteMlPlatformWords(MlKernelLibraryBlock& block, const MlPlatformWords& words);

}  // namespace VANTO
