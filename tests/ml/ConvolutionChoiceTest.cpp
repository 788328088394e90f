// The algorithm choice end to end on descriptions as validation passes them: which kind each shape
// takes, what the chosen class leaves in the record, the selection and the description.
#include "ConvolutionShapes.h"

#include "ml/ConvolutionChoice.h"
#include "ml/ConvolutionParams.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/GemmKernel.h"

#include <gtest/gtest.h>

namespace {

using namespace VANTO;
using namespace mltest;

constexpr MlPlatformWords kNewer{1270, 0, 15, 0};
constexpr MlPlatformWords kFamily12{1270, 0, 12, 0};

struct Chosen {
    std::uint32_t result;
    ConvolutionKernelRecord record;
    ConvolutionKernelSelection selection;
};

Chosen Choose(ConvolutionDesc& d, const MlPlatformWords& platform = kNewer)
{
    Chosen c;
    InitMlKernelRecord(c.record);
    c.result = CreateConvolutionKernels(d, c.record, c.selection, platform);
    return c;
}

TEST(ConvolutionChoice, ListedShapesTakeTheirAlgorithmAndOthersTheDefault)
{
    struct Case {
        const char* what;
        ConvolutionDesc desc;
        MlPlatformWords platform;
        std::uint32_t kind;
        std::uint32_t reorder;
    };
    ConvolutionDesc fiveDims = GemmLikeListedShape(3);
    fiveDims.InputDesc.DimensionCount = 5;
    const Case cases[] = {
        {"value-2 shape, newer family", GemmLikeListedShape(0), kNewer, 2, ReorderKind::IyXsOsXsv2Osv8Ao32},
        {"value-2 shape, last listed", GemmLikeListedShape(32), kNewer, 2, ReorderKind::IyXsOsXsv2Osv8Ao32},
        {"value-2 shape, family 12", GemmLikeListedShape(0), kFamily12, 1, ReorderKind::OsIyxOsv16},
        {"value-1 shape", DefaultListedShape(5), kNewer, 1, ReorderKind::OsIyxOsv16},
        {"unlisted shape", Conv(24, 40, 3, 3, 20, 20), kNewer, 1, ReorderKind::OsIyxOsv16},
        {"5 dimensions", fiveDims, kNewer, 1, ReorderKind::OsIyxOsv16},
        {"listed GEMM-based shape", GemmBasedListedShape(7), GemmBasedListedPlatform(7), 3, 0},
        {"GEMM-based shape on another family", GemmBasedListedShape(7), MlPlatformWords{33, 0, 15, 0}, 1,
         ReorderKind::OsIyxOsv16},
        {"NHWC 3x3 padded", Conv(64, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc), kNewer, 8, ReorderKind::Winograd6x3},
    };
    for (Case c : cases) {
        const Chosen r = Choose(c.desc, c.platform);
        EXPECT_EQ(r.result, 1u) << c.what;
        EXPECT_EQ(r.selection.Kind, c.kind) << c.what;
        EXPECT_EQ(r.record.algorithmKind, c.kind) << c.what;
        EXPECT_EQ(r.record.reorderKind, c.reorder) << c.what;
        EXPECT_NE(r.record.source, nullptr) << c.what;
        EXPECT_EQ(r.record.extraWords.size(), c.kind == 3 ? kGemmArgWords : 1u) << c.what;
        if (c.kind != 3) {
            EXPECT_EQ(r.record.extraWords[0], 0u) << c.what;
            EXPECT_EQ(c.desc.TrialAlgorithmKind, c.kind) << c.what;
        }
    }
}

TEST(ConvolutionChoice, GroupsAreRefusedByEveryClass)
{
    ConvolutionDesc d = GemmLikeListedShape(0);
    d.Attributes.GroupCount = 2;
    const Chosen r = Choose(d);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.selection.Kind, 0u);
    EXPECT_EQ(r.record.algorithmKind, 0u);
    EXPECT_TRUE(r.record.extraWords.empty());
}

TEST(ConvolutionChoice, TheGemmBasedRecordCarriesTheFifteenArgumentWords)
{
    ConvolutionDesc d = GemmBasedListedShape(0);
    const Chosen r = Choose(d, GemmBasedListedPlatform(0));
    ASSERT_EQ(r.selection.Kind, 3u);
    GemmParamBlock block;
    std::memcpy(&block, r.selection.Params, sizeof block);
    EXPECT_EQ(r.record.extraWords, std::vector<std::uint32_t>(block.args, block.args + kGemmArgWords));
    EXPECT_EQ(r.record.inputTransformKind, 1u) << "a 3x3 filter expands to columns";
}

TEST(ConvolutionChoice, GemmBasedOnlyForPackedBatchOneFloatNchw)
{
    const MlPlatformWords p = GemmBasedListedPlatform(4);
    EXPECT_EQ(UseGemmBasedConvolution(GemmBasedListedShape(4), p), 1u);
    struct Case {
        const char* what;
        void (*change)(ConvolutionDesc&);
    };
    const Case refused[] = {
        {"batch 2", [](ConvolutionDesc& d) { d.InputDesc.Size[0] = 2; }},
        {"two groups", [](ConvolutionDesc& d) { d.Attributes.GroupCount = 2; }},
        {"convolution mode", [](ConvolutionDesc& d) { d.Attributes.Mode = 0; }},
        {"backward", [](ConvolutionDesc& d) { d.Attributes.Direction = 1; }},
        {"stride 2", [](ConvolutionDesc& d) { d.Attributes.Stride[1] = 2; }},
        {"output padding", [](ConvolutionDesc& d) { d.Attributes.OutputPadding[3] = 1; }},
        {"unpacked input", [](ConvolutionDesc& d) { d.InputDesc.Stride[0] += 1; }},
        {"half input", [](ConvolutionDesc& d) { d.InputDesc.DataType = 1; }},
        {"NHWC output", [](ConvolutionDesc& d) { d.OutputDesc = mctest::Tensor<TensorDesc>({1, 64, 14, 14}, 0, Order::Nhwc); }},
    };
    for (const Case& c : refused) {
        ConvolutionDesc d = GemmBasedListedShape(4);
        c.change(d);
        EXPECT_EQ(UseGemmBasedConvolution(d, p), 0u) << c.what;
    }
    // With the filter given at initialisation the tuned kernels' shapes decide.
    ConvolutionDesc managed = Conv(192, 64, 1, 1, 28, 28);
    managed.FilterDesc.Flags = 2;
    EXPECT_EQ(UseGemmBasedConvolution(managed, p), 0u) << "M 64, K 192, N 784 is excluded";
    managed = Conv(128, 48, 1, 1, 28, 28);   // M 48 < 64, N 784: the 2x16 kernel
    managed.FilterDesc.Flags = 2;
    EXPECT_EQ(UseGemmBasedConvolution(managed, p), 1u);
    managed.Attributes.Stride[0] = 1;
    managed.PaddingRequired = 1;
    EXPECT_EQ(UseGemmBasedConvolution(managed, p), 0u) << "not a plain 1x1";
}

TEST(ConvolutionChoice, APaddedLargeNchwInputIsMaskedInsteadOfCopied)
{
    ConvolutionDesc d = Conv(16, 32, 3, 3, 40, 40, 1);
    EXPECT_EQ(UseMaskPadding(d), 1u);
    const Chosen r = Choose(d);
    EXPECT_EQ(r.selection.Kind, 1u);
    EXPECT_EQ(d.MaskRequired, 1u);
    EXPECT_EQ(r.record.inputTransformKind, 0u);
    EXPECT_EQ(r.selection.Params[BfyxWord::MaskTerm], 1u);

    ConvolutionDesc small = Conv(16, 32, 3, 3, 32, 32, 1);
    EXPECT_EQ(UseMaskPadding(small), 0u) << "32 is not above 32";
    const Chosen s = Choose(small);
    EXPECT_EQ(small.MaskRequired, 0u);
    EXPECT_EQ(s.record.inputTransformKind, 2u) << "a padded copy";
    ConvolutionDesc nhwc = Conv(16, 32, 3, 3, 40, 40, 1, 1, 0, Order::Nhwc);
    EXPECT_EQ(UseMaskPadding(nhwc), 0u);
}

TEST(ConvolutionChoice, PackedTensorsAndTheColumnBuffer)
{
    TensorDesc t = mctest::Tensor<TensorDesc>({2, 3, 4, 5});
    EXPECT_EQ(IsTensorPacked(t), 1u);
    t.Stride[1] = 21;
    EXPECT_EQ(IsTensorPacked(t), 0u);
    TensorDesc nhwc = mctest::Tensor<TensorDesc>({2, 3, 4, 5}, 0, Order::Nhwc);
    EXPECT_EQ(IsTensorPacked(nhwc), 1u);
    nhwc.Stride[2] = 16;   // a row longer than 5 x 3
    EXPECT_EQ(IsTensorPacked(nhwc), 0u);
    TensorDesc broadcast = mctest::Tensor<TensorDesc>({1, 3, 4, 5});
    broadcast.Stride[1] = 0;
    EXPECT_EQ(IsTensorPacked(broadcast), 0u);
    TensorDesc none{};
    EXPECT_EQ(IsTensorPacked(none), 0u) << "no dimensions reads nothing";

    const ConvolutionDesc d = Conv(3, 8, 3, 3, 10, 10, 0, 1, 1);   // half: 2 x 8 x 8 x 9 x 3 = 3456
    EXPECT_EQ(GetExpand2ColBufferSize(d), 3456u);
    const ConvolutionDesc odd = Conv(1, 1, 1, 1, 1, 3, 0, 1, 1);   // 6 bytes round to 8
    EXPECT_EQ(GetExpand2ColBufferSize(odd), 8u);
}

TEST(ConvolutionChoice, GroupCountZeroDoesNotFault)
{
    for (ConvolutionDesc d : {GemmLikeListedShape(0), Conv(64, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc),
                              Conv(16, 16, 3, 3, 40, 40, 1)}) {
        d.Attributes.GroupCount = 0;
        const Chosen r = Choose(d);
        EXPECT_EQ(r.result, 1u);
    }
}

}  // namespace
