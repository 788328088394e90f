// What the selection reads of the adapter's platform record: product family (word 0), core family
// (word 2) and GPU tier (word 7), each signed.
#pragma once

#include <cstdint>

namespace VANTO {
class Adapter;
}

namespace MLSS {

struct MlssPlatformCodes {
    std::int32_t productFamily = 0;
    std::int32_t coreFamily = 0;
    std::int32_t gpuTier = 0;
};

MlssPlatformCodes ReadMlssPlatformCodes(const VANTO::Adapter& adapter);

// The shape tables the GEMM-based and GEMM-like selections look their keys up in.
bool MlssGemmBasedShapeListed(std::uint64_t hash);
bool MlssGemmLikeShapeListed(std::uint64_t hash);

}  // namespace MLSS

namespace VANTO {
struct ConvolutionAttributes;
}

namespace MLSS {
// 1 when the first count output paddings of the attribute block are all 0 (or count is 0).
std::uint32_t MlssOutputPaddingsZero(const VANTO::ConvolutionAttributes& attributes, std::uint64_t count);
}  // namespace MLSS
