// What the convolution kernels run: the attribute rules both forms share, the creation rules over the
// normalised description and the query rules over the support-query input. The two forms differ on
// purpose (the runtime can see a configuration refused by the query and yet created, and the reverse).
#include "metacommands/MetaCommandValidation.h"

#include <algorithm>
#include <iterator>

namespace VANTO {

namespace {

constexpr std::uint64_t kCrossCorrelation = 1;
constexpr std::uint64_t kForward = 0;
constexpr std::uint64_t kMaxFilterExtent = 16;

// Dimensions of a four-dimensional tensor.
constexpr unsigned kC = 1;
constexpr unsigned kH = 2;
constexpr unsigned kW = 3;

// The four tensors, whichever form they came in.
struct ConvolutionTensors {
    const TensorDesc& input;
    const TensorDesc& filter;
    const OptionalTensorDesc& bias;
    const TensorDesc& output;

    bool BiasPresent() const { return bias.IsNull == 0; }
};

void CheckPrecision(const ConvolutionTensors& t, std::uint64_t precision)
{
    const bool same = t.input.DataType == precision && t.filter.DataType == precision &&
                      t.output.DataType == precision && (!t.BiasPresent() || t.bias.DataType == precision);
    if (!same) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). Attr.Precision=%d, "
                   "InputDataType=%d, FilterDataType=%d, OutputDataType=%d, BiasDataType=%d",
                   precision, t.input.DataType, t.filter.DataType, t.output.DataType, t.bias.DataType);
    }
}

void CheckDimensions(const ConvolutionTensors& t)
{
    const bool four = t.input.DimensionCount == 4 && t.filter.DimensionCount == 4 && t.output.DimensionCount == 4 &&
                      (!t.BiasPresent() || t.bias.DimensionCount == 4);
    if (!four) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported Convolution dimension. Supported only if Dim=4. InputDim=%d, FilterDim=%d, "
                   "OutpuDim=%d, BiasDim=%d",
                   t.input.DimensionCount, t.filter.DimensionCount, t.output.DimensionCount, t.bias.DimensionCount);
    }
}

void CheckManagedFlags(const ConvolutionTensors& t)
{
    if (t.input.Flags == kTensorFlagManaged || t.output.Flags == kTensorFlagManaged) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported flag. Input or Output is Managed. (None=0, Static=1, Managed=2) Input Flag=%d, "
                   "OutputFlag=%d",
                   t.input.Flags, t.output.Flags);
    }
}

void CheckFilterSize(const TensorDesc& filter)
{
    if (filter.Size[kH] > kMaxFilterExtent || filter.Size[kW] > kMaxFilterExtent) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Invalid Filter Dimension (Height/Width > 16). Filter Height=%d, Filter Width=%d",
                   filter.Size[kH], filter.Size[kW]);
    }
}

// Only the N and C entries: the spatial ones are the kernels' to handle.
void CheckOutputPadding(const ConvolutionAttributes& a)
{
    if (a.OutputPadding[0] != 0 || a.OutputPadding[1] != 0) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported outputpadding size. OutputPadding[N]=%d, OutputPadding[C]=%d", a.OutputPadding[0],
                   a.OutputPadding[1]);
    }
}

// The input/output layout pairs the kernels run, by precision and platform.
struct LayoutRow {
    bool half;
    std::int32_t minProductFamily;
    std::int32_t minRenderCoreFamily;
    std::uint64_t input;
    std::uint64_t output;
    bool filterNchwOrNhwc;   // the filter's layout must be one of the two
};
constexpr LayoutRow kLayoutRows[] = {
    {true, 0, 0, TensorLayout::NCHW, TensorLayout::NCHW, false},
    {true, 0, kNewerRenderCoreFamily, TensorLayout::NHWC, TensorLayout::NHWC, false},
    {true, 0, kNewerRenderCoreFamily, TensorLayout::NHWC, TensorLayout::NCHW, false},
    {false, 0, 0, TensorLayout::NCHW, TensorLayout::NCHW, false},
    {false, 0, 0, TensorLayout::NCHW, TensorLayout::NHWC, false},
    {false, kNewerProductFamily, 0, TensorLayout::NHWC, TensorLayout::NHWC, true},
    {false, 0, kNewerRenderCoreFamily, TensorLayout::NHWC, TensorLayout::NHWC, false},
    {false, 0, kNewerRenderCoreFamily, TensorLayout::NHWC, TensorLayout::NCHW, false},
};

void CheckLayouts(const ConvolutionTensors& t, std::uint64_t precision, const Adapter& adapter)
{
    const std::uint64_t in = t.input.GetLayout();
    const std::uint64_t filter = t.filter.GetLayout();
    const std::uint64_t out = t.output.GetLayout();
    const bool half = precision == MlDataType::Float16;
    const bool runs = std::any_of(std::begin(kLayoutRows), std::end(kLayoutRows), [&](const LayoutRow& row) {
        return row.half == half && ProductFamilyOf(adapter) >= row.minProductFamily &&
               RenderCoreFamilyOf(adapter) >= row.minRenderCoreFamily && row.input == in && row.output == out &&
               (!row.filterNchwOrNhwc || filter == TensorLayout::NCHW || filter == TensorLayout::NHWC);
    });
    if (!runs) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported layout. (NCHW=0, NHCW=1, NHWC=2). InputLayout=%d, FilterLayout=%d, OutputLayout=%d",
                   in, filter, out);
    }
}

ConvolutionTensors TensorsOf(const ConvolutionDesc& desc)
{
    return {desc.InputDesc, desc.FilterDesc, desc.BiasDesc, desc.OutputDesc};
}

}  // namespace

void ValidateConvolutionAttributes(const ConvolutionAttributes& a, const Adapter& adapter)
{
    if (a.Mode != kCrossCorrelation) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported Convolution Mode. Given Desc.Mode=%d. (Mode Params: "
                   "META_COMMAND_CONVOLUTION_MODE_CONVOLUTION=0, META_COMMAND_CONVOLUTION_MODE_CROSS_CORRELATION=1, "
                   "META_COMMAND_CONVOLUTION_MODE_COUNT=2 )",
                   a.Mode);
    }
    if (a.Direction != kForward) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported convolution direction. Given Desc.Direction=%d. (Direction Params: "
                   "META_COMMAND_CONVOLUTION_DIRECTION_FORWARD=0, META_COMMAND_CONVOLUTION_DIRECTION_BACKWARD=1, "
                   "META_COMMAND_CONVOLUTION_DIRECTION_COUNT=2 )",
                   a.Direction);
    }
    if (a.GroupCount != 1) {
        // No group count of 0 on any platform: the kernel set-ups divide the feature counts by it.
        if (a.GroupCount != 0 && ProductFamilyOf(adapter) >= kNewerProductFamily) {
            return;   // a grouped description is not held to the activation rule
        }
        RefuseRule(DXGI_ERROR_UNSUPPORTED, "Unsupported convolution group count. Given Desc.GroupCount=%d",
                   a.GroupCount);
    }
    if (!PassesActivationRule(a.Activation)) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported activation function.Desc.Activation.Function=%d, Softplus.steepness=%f. (Not "
                   "supported:: SOFTMAX=13, LOG_SOFTMAX=6, HARDMAX=1, SOFTPLUS=14)",
                   a.Activation.Function, a.Activation.Params.first);
    }
}

void ValidateConvolutionDesc(const ConvolutionDesc& desc, const Adapter& adapter)
{
    const ConvolutionAttributes& a = desc.Attributes;
    const ConvolutionTensors t = TensorsOf(desc);
    ValidateConvolutionAttributes(a, adapter);
    CheckPrecision(t, a.Precision);
    CheckDimensions(t);
    const bool elements = t.input.GetNumElements() != 0 && t.filter.GetNumElements() != 0 &&
                          t.output.GetNumElements() != 0 && (!t.BiasPresent() || t.bias.GetNumElements() != 0);
    if (!elements) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Invalid arguments: Num of Elem is zero. InputNum=%d, FilterNum=%d, OutputNum=%d, BiasNum=%d",
                   t.input.GetNumElements(), t.filter.GetNumElements(), t.output.GetNumElements(),
                   t.bias.GetNumElements());
    }
    CheckManagedFlags(t);
    if (t.input.IsBroadcasted()) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED, "Input Desc is broadcasted");
    }
    CheckLayouts(t, a.Precision, adapter);
    if (a.GroupCount > 1) {
        const std::uint64_t in = t.input.GetLayout();
        if (in != TensorLayout::NHWC || ProductFamilyOf(adapter) < kNewerProductFamily) {
            RefuseRule(DXGI_ERROR_UNSUPPORTED,
                       "Group Count Unsupported for the layout. (NCHW=0, NHCW=1, NHWC=2). Desc.Attr.GroupCount=%d, "
                       "InputLayout=%d ",
                       a.GroupCount, in);
        }
        return;   // nor to the filter-size and output-padding rules
    }
    CheckFilterSize(t.filter);
    CheckOutputPadding(a);
}

void ValidateConvolutionArgs(const ConvolutionQueryInput& query, const Adapter& adapter)
{
    const ConvolutionDesc desc = ToCreationDesc(query);
    const ConvolutionAttributes& a = desc.Attributes;
    const ConvolutionTensors t = TensorsOf(desc);
    ValidateConvolutionAttributes(a, adapter);
    CheckPrecision(t, a.Precision);
    CheckDimensions(t);
    CheckManagedFlags(t);
    if (TensorHasStrides(t.input)) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED, "Input Desc:: isBroadcasted = %d", true);
    }
    const std::uint64_t g = a.GroupCount;
    const std::uint64_t inC = t.input.Size[kC];
    const std::uint64_t outC = t.output.Size[kC];
    if (inC < g || outC < g || (g > 1 && (inC % g != 0 || outC % g != 0))) {
        RefuseRule(E_INVALIDARG,
                   "Invalid one or more arguments. Desc.Attr.GroupCount=%d, InputDesc.Size[ 4D_C ] = %d, "
                   "OutputDesc.Size[ 4D_C ] = %d",
                   g, inC, outC);
    }
    CheckFilterSize(t.filter);
    CheckOutputPadding(a);
}

}  // namespace VANTO
