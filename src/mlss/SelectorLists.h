// The four process-wide selector lists, in the order the selections walk them. No lock: building and
// releasing must not overlap a selection or a query.
#pragma once

#include "mlss/SelectorBases.h"

#include <vector>

namespace MLSS {

struct MlssSelectorLists {
    std::vector<ConvolutionShaderSelector*> ConvolutionSelectors;
    std::vector<GemmbasedConvolutionSelector*> GemmbasedConvolutionSelectors;
    std::vector<GemmShaderSelector*> GemmSelectors;
    std::vector<MaskShaderSelector*> MaskSelectors;
};

MlssSelectorLists& GetMlssSelectorLists();

}  // namespace MLSS
