/*
 * Keeps one process-wide mask shader factory and forwards requests to it; until a factory is set,
 * a request yields null.
 */
#include "mlss/MaskShaderHook.h"

#include <atomic>

namespace MLSS {

namespace {
std::atomic<MaskShaderFactory> gMaskShaderFactory{nullptr};
}

void SetMaskShaderFactory(MaskShaderFactory factory) { gMaskShaderFactory.store(factory); }

MlssShaderHandle* CreateMaskShaderForRequest(const MlssConvolutionRequest& request)
{
    // Loaded once, so the null test and the call see the same pointer.
    const MaskShaderFactory factory = gMaskShaderFactory.load();
    return factory ? factory(request) : nullptr;
}

}  // namespace MLSS
