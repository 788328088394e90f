// The kernel selection library's shaders whose texts take their option strings and argument words as
// the shaders give them, chosen by the library for convolution and GEMM descriptions and dispatched
// as a host of the library would: the direct convolution kernels with their filter reorders and mask,
// the GEMM-based convolution with its expansion to columns, and the GEMM and GEMV shaders. (The
// library's padding, Winograd filter transform and Winograd parameter shaders pass as options what
// their texts take as arguments, so descriptions that need them are not run this way.)
#include "MlDispatchFixture.h"

#include "ml/ConvolutionShapes.h"
#include "mlss/ConvolutionShaders.h"
#include "mlss/MlDescriptions.h"
#include "mlss/MlssRequests.h"
#include "mlss/ShaderCreation.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace mlrun;
using mltest::Present;
using VANTO::ConvolutionDesc;
using VANTO::GemmDesc;

class MlssDispatch : public MlDispatchFixture {
protected:
    void SetUp() override
    {
        MlDispatchFixture::SetUp();
        context_ = MLSS::CreateMlssContext(&Adapter());
        MLSS::SetMlssOption(*context_, "EnableWinogradConvolution", 0);
    }
    void TearDown() override
    {
        MLSS::ReleaseMlssKernelLists(context_);
        MlDispatchFixture::TearDown();
    }

    MLSS::MlssContext& Context() { return *context_; }

    template <typename Desc>
    void Expect(const std::string& name, const Desc& desc)
    {
        Registries();
        if constexpr (std::is_same_v<Desc, ConvolutionDesc>) {
            Dispatch(name, VANTO::MetaCommandKind::Convolution, desc, MLSS::SelectConvolutionShader(*context_, desc));
        } else {
            Dispatch(name, VANTO::MetaCommandKind::Gemm, desc, MLSS::SelectGemmShader(*context_, desc));
        }
    }

    // The GEMM-like shader for a description, made as its selector makes it.
    void ExpectGemmLike(const std::string& name, const ConvolutionDesc& desc)
    {
        Registries();
        MLSS::MlssConvolutionRequest request;
        MLSS::FillConvolutionRequest(request, desc);
        MLSS::DeriveConvolutionRequest(request);
        Dispatch(name, VANTO::MetaCommandKind::Convolution, desc,
                 MLSS::CreateHandledShader<MLSS::ConvolutionGemmLikeShader>(request, *context_));
    }

private:
    void Registries()
    {
        if (!built_) {
            MLSS::BuildMlssSelectorRegistries(*context_);
            built_ = true;
        }
    }

    template <typename Desc>
    void Dispatch(const std::string& name, unsigned kind, const Desc& desc, MLSS::MlssShaderHandle* handle)
    {
        ASSERT_NE(handle, nullptr) << name << ": no shader chosen";
        ASSERT_NE(handle->shader, nullptr) << name;
        const std::unique_ptr<MLSS::ShaderImpl> shader(handle->shader);
        RunMlss(name, kind, desc, *handle);
        MLSS::FreeMlssShaderHandle(context_, handle);
    }

    MLSS::MlssContext* context_ = nullptr;
    bool built_ = false;
};

// As creation normalises it.
ConvolutionDesc Normalised(ConvolutionDesc d)
{
    VANTO::NormalizeConvolutionDesc(d);
    return d;
}

GemmDesc Normalised(const GemmDesc& block)
{
    GemmDesc d;
    VANTO::CopyGemmDesc(d, &block);
    return d;
}

TEST_F(MlssDispatch, DirectConvolutions)
{
    MLSS::SetMlssGemmbasedConvolution(Context(), 0);
    // Nothing padded: the output-block kernel and its filter reorder.
    ConvolutionDesc odd = mltest::Conv(5, 20, 3, 3, 11, 13);
    Expect("output-block kernel, odd channels", Normalised(odd));
    ConvolutionDesc strided = mltest::Conv(3, 7, 3, 3, 16, 18);
    strided.Attributes.Stride[0] = strided.Attributes.Stride[1] = 2;
    strided.OutputDesc = mctest::Tensor<VANTO::TensorDesc>({1, 7, 7, 8});
    strided.BiasDesc.IsNull = 1;
    Activate(strided.Attributes.Activation, {9});
    Expect("output-block kernel, strides 2, ReLU", Normalised(strided));
    ConvolutionDesc half = mltest::Conv(5, 20, 3, 3, 11, 13, 0, 2, 1);
    Expect("output-block kernel, half, batch 2", Normalised(half));
    // A padded input over 32 wide: the mask in place of a padded copy.
    ConvolutionDesc masked = mltest::Conv(3, 16, 3, 3, 34, 36, 1);
    Expect("output-block kernel, masked", Normalised(masked));
    // A listed shape: the GEMM-like kernel and its filter reorder.
    ConvolutionDesc listed = mltest::GemmLikeListedShape(0);
    Activate(listed.Attributes.Activation, {0, 0.5f});
    Expect("GEMM-like kernel, listed shape, ELU", Normalised(listed));
    // The library lists no shape of half data for the GEMM-like kernel: a listed shape in half, its
    // shader made as the selector makes it (the half text takes its element types from the unit type).
    ConvolutionDesc halfListed = mltest::Conv(32, 64, 3, 3, 28, 28, 0, 2, 1);
    Activate(halfListed.Attributes.Activation, {9});
    ExpectGemmLike("GEMM-like kernel, listed shape in half, batch 2, ReLU", Normalised(halfListed));
}

TEST_F(MlssDispatch, GemmBasedConvolution)
{
    // A listed shape: the input expanded to columns, the filter times the columns.
    Expect("GEMM-based, listed shape", Normalised(mltest::GemmBasedListedShape(0)));
    ConvolutionDesc pointwise = mltest::Conv(64, 64, 1, 1, 28, 28);
    pointwise.BiasDesc.IsNull = 1;
    Expect("GEMM-based, 1x1 64 -> 64 over 28 x 28", Normalised(pointwise));
}

TEST_F(MlssDispatch, GemmAndGemv)
{
    struct Case {
        const char* name;
        GemmDesc desc;
    };
    GemmDesc withC = mltest::Gemm(37, 45, 29);
    withC.CDesc = Present({1, 1, 37, 45});
    withC.Attributes.Alpha = 0.5f;
    withC.Attributes.Beta = 2.0f;
    GemmDesc sp = mltest::Gemm(64, 96, 48);
    Activate(sp.Attributes.Activation, {12});
    GemmDesc half = mltest::Gemm(37, 45, 29, 1);
    half.CDesc = Present({1, 1, 37, 45}, 1);
    GemmDesc vector = mltest::Gemm(53, 1, 37);
    vector.CDesc = Present({1, 1, 53, 1});
    GemmDesc halfVector = mltest::Gemm(53, 1, 37, 1);
    const Case cases[] = {
        {"NN + C, scaled", withC},
        {"NN, both sizes multiples of 32, logistic", sp},
        {"TN", mltest::Gemm(37, 45, 29, 0, 1, 0)},
        {"TT", mltest::Gemm(37, 45, 29, 0, 1, 1)},
        {"half NN + C", half},
        {"matrix x vector + C", vector},
        {"half matrix x vector", halfVector},
        {"row vector x matrix^T", mltest::Gemm(1, 41, 35, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        Expect(c.name, Normalised(c.desc));
    }
}

}  // namespace
