// Stand-in until the tuning tables land.
#include "entry/Adapter.h"
#include "mlss/MlssPlatform.h"

#include <cstring>

namespace MLSS {

MlssPlatformCodes ReadMlssPlatformCodes(const VANTO::Adapter& adapter)
{
    // The copy takes the first 48 bytes of the block, which must hold at least that many.
    std::int32_t words[12];
    std::memcpy(words, adapter.MlBlock().platformBlock.data(), sizeof words);
    return {words[0], words[2], words[7]};
}

// No shape counts as listed, whatever the argument.
bool MlssGemmBasedShapeListed(std::uint64_t) { return false; }
bool MlssGemmLikeShapeListed(std::uint64_t) { return false; }

}  // namespace MLSS

#include "metacommands/CreateDescriptions.h"

namespace MLSS {
std::uint32_t MlssOutputPaddingsZero(const VANTO::ConvolutionAttributes& attributes, std::uint64_t count)
{
    // Looks at no more than five entries; a count of 0 reads none and answers 1.
    for (std::uint64_t i = 0; i < count && i < 5; ++i)
        if (attributes.OutputPadding[i] != 0) return 0;
    return 1;
}
}  // namespace MLSS
