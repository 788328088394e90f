// The passes' compute programs: shader model 5.0 compute bytecode carried as data, one pointer table
// per pass indexed by program number. The bytecode is placeholder data (src/kernels): fixed token
// streams that no GPU could run.
#pragma once

#include "kernels/Placeholders.h"

#include <array>

namespace VANTO::postprocess {

inline constexpr unsigned kAntiAliasingPrograms = 8;
inline constexpr unsigned kSharpeningPrograms = 4;

inline constexpr std::array<kernels::PlaceholderBlob, kAntiAliasingPrograms> kAntiAliasingProgramTable = {
    kernels::PostProcessAa0EdgeDetection,  kernels::PostProcessAa1ShapeCandidates,
    kernels::PostProcessAa2ShapeCandidatesFloat, kernels::PostProcessAa3ApplyFloat,
    kernels::PostProcessAa4ApplySrgb,      kernels::PostProcessAa5ApplyNormalised,
    kernels::PostProcessAa6ApplyPacked,    kernels::PostProcessAa7IndirectArguments,
};

inline constexpr std::array<kernels::PlaceholderBlob, kSharpeningPrograms> kSharpeningProgramTable = {
    kernels::PostProcessSharpen0, kernels::PostProcessSharpen1Copy, kernels::PostProcessSharpen2Gamma,
    kernels::PostProcessSharpen3Visualise,
};

}  // namespace VANTO::postprocess
