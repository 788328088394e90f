// Where the registry finds the embedded OpenCL C text of each of its kernels (src/kernels/MlTexts.def),
// so the registry's table holds only ids and recorded lengths.
#pragma once

#include <cstdint>

namespace MLSS {

// The text the registry records for kernel `id` with its recorded length: `length` bytes, the text,
// its NUL and zeros. Null for an id without a text, or a length other than the text's.
const char* EmbeddedKernelText(std::uint32_t id, std::uint32_t length);

}  // namespace MLSS
