// The helper kernels' OpenCL C texts pass clang's OpenCL C 1.2 front end with the option strings their
// set-ups build, in single and half precision and for every layout the generic reorder writes.
#include "MlKernelFixture.h"
#include "ml/ConvolutionShapes.h"

#include "kernels/MlTexts.h"
#include "metacommands/MetaCommand.h"
#include "ml/ConvolutionOptions.h"
#include "ml/KelpConvolution.h"
#include "mlss/HelperKernels.h"
#include "support/OpenClSyntax.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VANTO;
namespace k = VANTO::kernels;
namespace fe = platform::siblings::front_end;
using mltest::Conv;

// Each test pairs a kernel text with an option string and hands both to clang. The options come
// either as a string from a set-up or builder function, or, where creating the kernel compiles it
// at once, from the front end's record of its last compile.
class HelperTextSyntax : public mltest::MlKernelDevice {
protected:
    void SetUp() override
    {
        // The device comes first because the tests create kernels on it. A failed ASSERT in SetUp
        // keeps googletest from running the test body, so a machine without clang gives one clear
        // message per test.
        MlKernelDevice::SetUp();
        ASSERT_TRUE(check_.HasClang()) << "no clang on PATH: scripts/setup installs clang-14";
    }

    // A failure here is not fatal, so one rejected text does not hide the results of the layouts
    // after it. The options are printed too, since the label alone does not tell which define was
    // at fault.
    void ExpectCompiles(const k::MlText& text, const std::string& options, const std::string& what)
    {
        std::string messages;
        EXPECT_TRUE(check_.Compiles(text, options, messages)) << what << "\n" << options << "\n" << messages;
    }
    // The options the set-up just compiled its kernel with.
    std::string Compiled() const { return fe::State().LastOclCompile().options; }

private:
    test::OpenClSyntaxCheck check_;
};

TEST_F(HelperTextSyntax, TheSevenTextsWithTheirSetUpsOptions)
{
    // The same number selects the label and the data type of the description: 1 is half, 0 is
    // float.
    for (std::uint64_t type : {0u, 1u}) {
        const std::string precision = type == 1 ? " (half)" : " (float)";
        ConvolutionDesc d = Conv(5, 40, 3, 3, 11, 11, 1, 1, type);
        {
            MaskKernelSlot r;
            std::string options;
            SetMaskKernelSource(r, d, options);
            ExpectCompiles(k::ml_text::VectorMask, options, "vector_mask" + precision);
        }
        {
            MlKernelRecord r;
            std::string options;
            SetWinogradParamsKernelSource(d, r, 0, options);
            ExpectCompiles(k::ml_text::WinogradParams, options, "winograd_params" + precision);
        }
        CreatePaddingKernel(TheDevice(), d, NewRecord());
        // Compiled() reads only the latest compile, so it must follow its own Create call before
        // another kernel is built.
        ExpectCompiles(k::ml_text::Padding, Compiled(), "padding" + precision);
        CreateExpand2ColKernel(TheDevice(), d, NewRecord());
        ExpectCompiles(k::ml_text::Expand2Col, Compiled(), "expand2col" + precision);

        // Every layout of the generic reorder: both definitions of the kernel (buffer and image).
        for (std::uint32_t kind = ReorderKind::OsIyxOsv16; kind <= ReorderKind::Image2dWeightsC1BFyx; ++kind) {
            // The loop counts through the enumeration, so it reaches just the kinds whose values
            // lie between its two bounds.
            ReorderedFilterLayout layout;
            DescribeReorderedFilterLayout(layout, d.FilterDesc, type, kind, 64, 0);
            ExpectCompiles(k::ml_text::ReorderWeights, BuildWeightReorderOptions(layout),
                           "reorder_weights kind " + std::to_string(kind) + precision);
        }
        // Two weight settings times two Winograd kinds give four compiles for each precision.
        for (std::uint32_t fp32Weights : {0u, 1u}) {
            for (std::uint32_t kind : {ReorderKind::Winograd2x3, ReorderKind::Winograd6x3}) {
                ReorderedFilterLayout layout;
                DescribeReorderedFilterLayout(layout, d.FilterDesc, type, kind, 64, fp32Weights);
                CreateWeightReorderKernel(TheDevice(), d, layout, NewRecord());
                ExpectCompiles(k::ml_text::ReorderWeightsWinograd, Compiled(),
                               "reorder_weights_winograd kind " + std::to_string(kind) + precision);
            }
        }
        ConvolutionKernelSelection s;
        s.Kind = ConvolutionAlgorithm::Kelp;
        // The test never deletes p itself: the selection receives it and is destroyed at the end
        // of the pass.
        auto* p = new KelpConvolutionParams;
        p->InputType = p->OutputType = type;
        p->ReorderDispatch = {1, 1, 1};
        SetKelpParams(s, p);
        CreateKelpWeightReorderKernel(TheDevice(), s, NewRecord(), ReorderKind::Kelp1x1);
        ExpectCompiles(k::ml_text::ReorderWeightsKelp1x1, Compiled(), "Reorder_weights_kelp_1x1" + precision);
        DestroyConvolutionKernelSelection(s);
    }
}

// The reorder text refuses an option set that names no layout rather than guessing one.
TEST_F(HelperTextSyntax, TheGenericReorderNeedsALayout)
{
    std::string messages;
    // The fixture's own checker is private, and a TEST_F body belongs to a derived class, so this
    // test makes another.
    test::OpenClSyntaxCheck check;
    EXPECT_FALSE(check.Compiles(k::ml_text::ReorderWeights, " -DOUTPUT_SIMPLE=0", messages));
    // Looking for the message proves that the text's own refusal was reached, and not some
    // unrelated syntax error.
    EXPECT_NE(messages.find("no output layout"), std::string::npos) << messages;
}

}  // namespace
