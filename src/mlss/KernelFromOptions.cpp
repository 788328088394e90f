// Builds of precompiled binaries and Kelp texts: the compile through the build state's cache entry, the
// work sizes placed from the kernel's patch tokens, and the driver's own layout of the arguments.
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "metacommands/MetaCommandValidation.h"
#include "mlss/KelpKernels.h"
#include "mlss/MlKernelCache.h"
#include "pipeline/BuildOptions.h"
#include "pipeline/CompilerFrontEnd.h"

namespace VANTO {

namespace {

using kernel_record::kArgumentBase;
using kernel_record::kRegisterBytes;

constexpr std::int32_t kNewerKelpProductFamily = 1274;

// The front end's argument count comes from its answer: the block is sized in 64 bits.
std::uint32_t RoundUp(std::uint64_t value, std::uint32_t to)
{
    const std::uint64_t rounded = (value + to - 1) / to * to;
    if (rounded > 0xFFFFFFFFu) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(rounded);
}

std::uint32_t OptionWord(std::string_view options, std::string_view name)
{
    return static_cast<std::uint32_t>(GetBuildOptionInt(options, name));
}

// One word an argument from the base, as the driver's payload writer expects them.
void LayArgumentsOut(KernelArgumentLayout& layout, FrontEndKernelRecord& kernel, bool inlineData)
{
    const std::uint32_t count = layout.offsetBytes / 4;
    const std::uint32_t base = inlineData ? 0 : kArgumentBase;
    if (layout.offsets != nullptr) {
        for (std::uint32_t i = 0; i < count; ++i) {
            layout.offsets[i] = base + 4 * i;
        }
    }
    layout.payloadSize = RoundUp(base + std::uint64_t{4} * count, inlineData ? 2 * kRegisterBytes : kRegisterBytes);
    kernel.info.constantDataSize =
        kernel.info.constantDataSize - kRegisterBytes * CrossThreadRegisters(kernel.info) + layout.payloadSize;
}

}  // namespace

void CompileKernelFromOptions(Device& device, KernelBuildState& state, const void* source, std::uint32_t sourceLength,
                              KernelArgumentLayout& layout, FrontEndKernelRecord& kernel, std::string options)
{
    Adapter& adapter = device.GetAdapter();
    const std::int32_t productFamily = ProductFamilyOf(adapter);
    state.sourceKind = KernelSourceKind::Kelp;
    if (GetBuildOptionInt(options, "-DCL_BIN=") != 0) {
        options += kPrecompiledOption;
        state.sourceKind = KernelSourceKind::Precompiled;
    } else {
        BuildKelpOptions(static_cast<std::uint32_t>(productFamily), options);
        state.flags |= program_flag::kKelpBits;
    }
    adapter.OclFrontEnd().SetDirectAccess(false);
    CompileKelpKernel(device, &state.kelpCacheEntry, source, sourceLength, options, kernel, layout);
    if (kernel.info.constantDataSize == 0) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    const std::uint32_t localSizes[3] = {OptionWord(options, "-DLWS_SIZE_X="), OptionWord(options, "-DLWS_SIZE_Y="),
                                         OptionWord(options, "-DLWS_SIZE_Z=")};
    const std::uint32_t globalSizes[3] = {OptionWord(options, "-DGWS_SIZE_X="), OptionWord(options, "-DGWS_SIZE_Y="),
                                          OptionWord(options, "-DGWS_SIZE_Z=")};
    PatchKernelWorkSizeParameters(kernel, globalSizes, localSizes, state);
    LayArgumentsOut(layout, kernel, (state.flags & program_flag::kInlineData) != 0);
    state.flags |= program_flag::kCompiled;
    if (state.sourceKind == KernelSourceKind::Kelp && productFamily >= kNewerKelpProductFamily) {
        state.flags |= program_flag::kKelpProduct;
    } else {
        state.flags &= ~program_flag::kKelpProduct;
    }
}

}  // namespace VANTO
