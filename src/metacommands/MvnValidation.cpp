// What the mean-variance normalisation kernels run. Its rules carry no texts.
#include "metacommands/MetaCommandValidation.h"

namespace VANTO {

namespace {

constexpr std::uint64_t kCrossChannel = 1;

// Input and output always, scale and bias when present.
struct MvnTensors {
    const TensorDesc& input;
    const OptionalTensorDesc& scale;
    const OptionalTensorDesc& bias;
    const TensorDesc& output;

    template <typename Rule>
    bool All(Rule rule) const
    {
        return rule(input) && rule(output) && (scale.IsNull != 0 || rule(scale)) && (bias.IsNull != 0 || rule(bias));
    }
};

MvnTensors TensorsOf(const MvnDesc& d) { return {d.InputDesc, d.ScaleDesc, d.BiasDesc, d.OutputDesc}; }

void Require(bool ok)
{
    if (!ok) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

void CheckDataTypes(const MvnTensors& t, std::uint64_t precision)
{
    Require(t.All([&](const TensorDesc& d) { return d.DataType == precision; }));
}

void CheckDimensionsAndFlags(const MvnTensors& t)
{
    Require(t.All([](const TensorDesc& d) { return d.DimensionCount == 4; }));
    Require(t.input.Flags != kTensorFlagManaged && t.output.Flags != kTensorFlagManaged);
}

}  // namespace

void ValidateMvnAttributes(const MvnAttributes& a)
{
    Require(a.CrossChannel != kCrossChannel);
    Require(PassesActivationRule(a.Activation));
}

void ValidateMvnDesc(const MvnDesc& desc)
{
    const MvnTensors t = TensorsOf(desc);
    ValidateMvnAttributes(desc.Attributes);
    CheckDataTypes(t, desc.Attributes.Precision);
    Require(t.All([](const TensorDesc& d) { return d.GetNumElements() != 0; }));
    Require(t.All([](const TensorDesc& d) { return !d.IsBroadcasted(); }));
    Require(t.All([](const TensorDesc& d) { return d.GetLayout() == TensorLayout::NCHW; }));
    CheckDimensionsAndFlags(t);
}

void ValidateMvnArgs(const MvnQueryInput& query, const Adapter& adapter)
{
    const MvnDesc desc = ToCreationDesc(query);
    const MvnTensors t = TensorsOf(desc);

    ValidateMvnAttributes(desc.Attributes);
    Require(RenderCoreFamilyOf(adapter) >= kNewerRenderCoreFamily);
    Require(MvnOffered(adapter));
    CheckDataTypes(t, desc.Attributes.Precision);
    Require(t.All([](const TensorDesc& d) { return ComputeTensorElementCount(d) != 0; }));
    Require(t.All([](const TensorDesc& d) { return !TensorHasStrides(d); }));
    CheckDimensionsAndFlags(t);
}

}  // namespace VANTO
