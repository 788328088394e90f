// The option groups the MVN, pooling and LSTM kernels share, written into a kernel's option stream:
// nine words a tensor, the element types and the output-layout flags.
#pragma once

#include "mlss/OptionStream.h"

#include <cstdint>
#include <string_view>

namespace VANTO {

// The nine words of a tensor as the LSTM options name them, in their order.
struct TensorOptionWords {
    std::uint32_t sizeX;
    std::uint32_t sizeY;
    std::uint32_t featureNum;
    std::uint32_t batchNum;
    std::uint32_t xPitch;
    std::uint32_t yPitch;
    std::uint32_t featurePitch;
    std::uint32_t batchPitch;
    std::uint32_t offset;
};
static_assert(sizeof(TensorOptionWords) == 36);

// The MVN kernel's order: the offset between the sizes and the pitches.
struct MvnTensorOptionWords {
    std::uint32_t sizeX;
    std::uint32_t sizeY;
    std::uint32_t featureNum;
    std::uint32_t batchNum;
    std::uint32_t offset;
    std::uint32_t xPitch;
    std::uint32_t yPitch;
    std::uint32_t featurePitch;
    std::uint32_t batchPitch;
};
static_assert(sizeof(MvnTensorOptionWords) == 36);

// " -D<prefix>_SIZE_X=" ... " -D<prefix>_OFFSET=", in the order of the words.
void DefineTensor(MLSS::OptionStream& s, std::string_view prefix, const TensorOptionWords& w);
void DefineTensor(MLSS::OptionStream& s, std::string_view prefix, const MvnTensorOptionWords& w);
// " -D<name>=half" or " -D<name>=float".
void DefineType(MLSS::OptionStream& s, std::string_view name, bool half);
// " -DFP16_UNIT_USED=<flag> -DUNIT_TYPE=half" for half, " -DUNIT_TYPE=float" otherwise.
void DefineUnitType(MLSS::OptionStream& s, std::uint32_t fp16Flag);
// The output-layout flags: nothing for NHCW (1), BYXF for NHWC (2), BFYX for any other layout.
void DefineOutputLayout(MLSS::OptionStream& s, std::uint32_t layout);

}  // namespace VANTO
