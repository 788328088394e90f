// What the pooling kernels run at creation. The pooling query makes its own checks. No texts.
#include "metacommands/MetaCommandValidation.h"

namespace VANTO {

void ValidatePoolingDesc(const PoolingDesc& desc, const Adapter& adapter)
{
    const TensorDesc& in = desc.InputDesc;
    const TensorDesc& out = desc.OutputDesc;
    const std::uint64_t precision = desc.Attributes.Precision;
    const std::uint64_t layout = in.GetLayout();
    // The output's layout is not examined.
    const bool runs = in.DataType == precision && out.DataType == precision && !in.IsBroadcasted() &&
                      !out.IsBroadcasted() &&
                      (layout == TensorLayout::NCHW ||
                       (layout == TensorLayout::NHWC && ProductFamilyOf(adapter) >= kNewerProductFamily)) &&
                      in.DimensionCount == out.DimensionCount && in.DimensionCount == 4 &&
                      in.Flags != kTensorFlagManaged && out.Flags != kTensorFlagManaged;
    if (!runs) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

}  // namespace VANTO
