// The seven convolution texts pass clang's OpenCL C 1.2 front end with the option strings their
// kernel classes and the option builder make, in single and half precision.
#include "ConvolutionShapes.h"

#include "ml/ConvolutionKernelClasses.h"
#include "ml/ConvolutionOptions.h"
#include "mlss/ConvolutionSelection.h"
#include "support/OpenClSyntax.h"

#include <gtest/gtest.h>

namespace {

using namespace VANTO;
using namespace mltest;

using Select = std::uint32_t (*)(ConvolutionDesc&, ConvolutionKernelRecord&, ConvolutionParamBlock&, float&, float);

// One change to the base convolution. The function edits the description in place, and the text
// names the case in a failure message. Lambdas without captures convert to this plain function
// pointer.
struct Variant {
    const char* what;
    void (*change)(ConvolutionDesc&);
};

const Variant kVariants[] = {
    {"plain", [](ConvolutionDesc&) {}},
    {"no bias", [](ConvolutionDesc& d) { d.BiasDesc.IsNull = 1; }},
    {"per-element bias, ELU", [](ConvolutionDesc& d) {
         // The bias has the shape of one batch entry of the output, 16 x 14 x 14, since 14 + 2 x 1
         // - 3 + 1 = 14. Its data type follows the output's, which Check has set by then.
         d.BiasDesc = d.OutputDesc.DataType == 1 ? mctest::Tensor<OptionalTensorDesc>({1, 16, 14, 14}, 1)
                                                 : mctest::Tensor<OptionalTensorDesc>({1, 16, 14, 14});
         mctest::Activation(d.Attributes.Activation, 0, 0.5f);
     }},
    {"masked, ReLU", [](ConvolutionDesc& d) {
         d.MaskRequired = 1;
         mctest::Activation(d.Attributes.Activation, 9);
     }},
    {"output padding, leaky", [](ConvolutionDesc& d) {
         d.Attributes.OutputPadding[2] = d.Attributes.OutputPadding[3] = 1;
         mctest::Activation(d.Attributes.Activation, 5, 0.1f);
     }},
    {"strides 2, dilation 2", [](ConvolutionDesc& d) {
         d.Attributes.Stride[0] = d.Attributes.Stride[1] = 2;
         d.Attributes.Dilation[0] = d.Attributes.Dilation[1] = 2;
     }},
};

class ConvolutionTextSyntax : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without clang a test fails
    // here once and not for each text.
    void SetUp() override { ASSERT_TRUE(check_.HasClang()) << "no clang on PATH: scripts/setup installs clang-14"; }

    // Every variant in both precisions through one class; returns how many accepted.
    void Check(Select select, std::uint32_t kind, Order order, std::uint64_t precisions)
    {
        for (std::uint64_t precision = 0; precision < precisions; ++precision) {
            for (const Variant& v : kVariants) {
                // The tensors use two data types: precision 0 gives type 0, while 1 and 2 both
                // give type 1. The precision itself goes into the attributes on the next line.
                ConvolutionDesc d = Conv(16, 16, 3, 3, 14, 14, 1, 2, precision == 0 ? 0 : 1, order);
                d.Attributes.Precision = precision;
                v.change(d);
                // One Winograd class serves both the 6x3 and the 2x3 kind, and this field tells it
                // which one to try.
                d.TrialAlgorithmKind = kind;
                ConvolutionKernelRecord record;
                InitMlKernelRecord(record);
                ConvolutionKernelSelection s;
                float priority = 0;
                if (select(d, record, s.Params, priority, 0.0f) == 0) {
                    continue;   // this class refuses the variant
                }
                s.Kind = kind;
                std::string options;
                BuildConvolutionKernelOptions(s, options);
                const kernels::MlText text{static_cast<const char*>(record.source), record.sourceLength};
                std::string messages;
                EXPECT_TRUE(check_.Compiles(text, options, messages))
                    << kind << ", precision " << precision << ", " << v.what << "\n" << options << "\n" << messages;
                ++checked_;
            }
        }
    }

    // Counts the accepted variants, whether or not their text compiled, and adds up over several
    // Check calls. gtest builds a new fixture for each test, so the count starts from 0 there.
    unsigned checked_ = 0;

private:
    test::OpenClSyntaxCheck check_;
};

TEST_F(ConvolutionTextSyntax, TheDirectKernel)
{
    Check(SelectBfyxOsIyxOsv16Kernel, ConvolutionAlgorithm::BfyxOsIyxOsv16, Order::Nchw, 2);
    // Two precisions times six variants make 12, so a single refusal fails the test.
    EXPECT_EQ(checked_, 2 * std::size(kVariants));
}

TEST_F(ConvolutionTextSyntax, TheGemmLikeKernels)
{
    Check(SelectGemmLikeConvKernel, ConvolutionAlgorithm::GemmLike, Order::Nchw, 2);
    // Of the 12 tries, the padded and masked variant and the dilated one are refused in both
    // precisions, which leaves 2 x 4 = 8.
    EXPECT_GE(checked_, 8u) << "fp32 and fp16 texts, most variants";
}

TEST_F(ConvolutionTextSyntax, TheWinogradKernels)
{
    for (Order order : {Order::Nhwc, Order::Nchw}) {
        Check(SelectWinogradConvKernel, ConvolutionAlgorithm::Winograd6x3, order, 3);
        Check(SelectWinogradConvKernel, ConvolutionAlgorithm::Winograd2x3, order, 2);
    }
    // Two input orders, 3 + 2 precisions and six variants make 60. This needs the class itself to
    // accept strides of 2, which IsWinogradConvolutionEligible turns down.
    EXPECT_EQ(checked_, 2 * 5 * std::size(kVariants));
}

}  // namespace
