// What the GEMM and GEMV shaders share: operand sizes, counted from the last dimension, and the
// activation, C-term, alpha and beta options.
#pragma once

#include "mlss/ShaderImpl.h"

#include <cstdint>

namespace MLSS {

class OptionStream;

// Entry `fromEnd` places before the end of a tensor's array (1 is the last); 0 where that lies
// outside the array.
std::uint32_t LastSize(const MlssTensorInfo& t, std::uint32_t fromEnd);
std::uint32_t LastStride(const MlssTensorInfo& t, std::uint32_t fromEnd);

// Sizes of A, B, C (when present) and the output, in bytes.
std::uint32_t GemmInputSize(const MlssGemmRequest& request, std::uint32_t index);

// Activation words: function, NL_M, NL_N (1.0 and 0 without an activation).
void WriteGemmActivationWords(const MlssActivation& activation, std::uint32_t* words);

// The activation (unless none), then " -DC_TERM=", " -DALPHA=" (1 for exactly 1.0) and " -DBETA="
// (0 for exactly 0.0).
void WriteGemmTermOptions(OptionStream& s, const std::uint32_t* activationWords, std::uint32_t cTerm, std::uint32_t alpha,
                          std::uint32_t beta);

}  // namespace MLSS
