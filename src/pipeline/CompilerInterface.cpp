/*
 * Prepares by-value copies of the platform record and hardware blocks for the compiler libraries,
 * leaving the sources unchanged.
 */
#include "pipeline/CompilerInterface.h"

#include <cstring>

namespace VANTO {

PlatformRecord PatchedPlatformRecord(const PlatformRecord& record, ProductCodePatch patch)
{
    PlatformRecord copy = record;
    const std::uint32_t code = record.ProductCode();
    const bool replaced = (patch != ProductCodePatch::None && code == PlatformRecord::kPreviewProductCode) ||
                          (patch == ProductCodePatch::Both && code == PlatformRecord::kRenamedProductCode);
    if (replaced) {
        // Code 1277 gets here under Both but not under PreviewOnly; both words change together, so
        // the replacement codes stay paired.
        copy.words[0] = PlatformRecord::kReplacementProductCode;
        copy.words[3] = PlatformRecord::kReplacementCoreCode;
    }
    return copy;
}

CompilerInitBlock MakeCompilerInitBlock(const std::uint8_t* hardwareTable, const std::uint8_t* gpuConfig,
                                        std::uint32_t profileFlags)
{
    CompilerInitBlock block;
    // The lengths come from the destination arrays, so the sources must hold at least 3072 and 224
    // bytes.
    std::memcpy(block.hardwareTable.data(), hardwareTable, block.hardwareTable.size());
    std::memcpy(block.gpuConfig.data(), gpuConfig, block.gpuConfig.size());
    block.profileFlags = profileFlags;
    return block;
}

}  // namespace VANTO
