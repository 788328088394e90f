// The direct and Winograd kernel classes called directly: the tuning rows, the dispatch defaults, the
// Winograd eligibility rules, what each class writes and the sizes ahead of the filter.
#include "ConvolutionShapes.h"

#include "ml/ConvolutionBuffers.h"
#include "ml/ConvolutionKernelClasses.h"
#include "ml/ConvolutionOptions.h"
#include "ml/ConvolutionParams.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace VANTO;
using namespace mltest;

TEST(ConvDispatch, TheOutputBlockRows)
{
    struct Case {
        const char* what;
        std::uint64_t dataType;
        ConvOutputSizes sizes;
        std::uint32_t filter[2], strides[2], dilations[2];
        std::uint32_t bw, bh, prefetch, ibw;
        float priority;
    };
    // The columns after the name are data type, output sizes (width first), filter, strides and
    // dilations, then the expected block width and height, prefetch, input block width and
    // priority. The narrow row is only 10 wide, and its block width is cut to that. Strides of 1x1
    // and 2x2 give priority 3, and the other stride pairs here give 7.
    const Case cases[] = {
        {"1x1", 0, {32, 32, 16, 1}, {1, 1}, {1, 1}, {1, 1}, 16, 1, 4, 16, 3.0f},
        {"fp16 1x1", 1, {32, 32, 16, 1}, {1, 1}, {1, 1}, {1, 1}, 16, 1, 4, 16, 3.0f},
        {"narrow row", 0, {10, 10, 16, 1}, {3, 3}, {1, 1}, {1, 1}, 10, 1, 4, 16, 3.0f},
        {"small filter", 0, {32, 32, 16, 1}, {3, 3}, {1, 1}, {1, 1}, 14, 2, 4, 16, 3.0f},
        {"large filter", 0, {32, 32, 16, 1}, {5, 5}, {1, 1}, {1, 1}, 4, 3, 4, 16, 3.0f},
        {"2x2", 0, {32, 32, 16, 1}, {3, 3}, {2, 2}, {1, 1}, 5, 4, 4, 16, 3.0f},
        {"1x2", 0, {32, 32, 16, 1}, {3, 3}, {1, 2}, {1, 1}, 4, 3, 5, 16, 7.0f},
        {"3x3 strides", 0, {32, 32, 16, 1}, {7, 7}, {3, 3}, {2, 2}, 4, 3, 5, 24, 7.0f},
    };
    for (const Case& c : cases) {
        const ConvDispatch t = TuneBfyxOsIyxOsv16(c.dataType, c.sizes, c.filter, c.strides, c.dilations);
        EXPECT_EQ(t.outputBlockWidth, c.bw) << c.what;
        EXPECT_EQ(t.outputBlockHeight, c.bh) << c.what;
        EXPECT_EQ(t.prefetch, c.prefetch) << c.what;
        EXPECT_EQ(t.inputBlockWidth, c.ibw) << c.what;
        EXPECT_EQ(t.priority, c.priority) << c.what;
        // A group covers one block width, and a last part block still needs a group: 32 columns in
        // blocks of 14 take 3.
        EXPECT_EQ(t.threadGroups[0], (c.sizes.w + c.bw - 1) / c.bw) << c.what;
        EXPECT_EQ(t.localSize[2], 16u);
    }
    // 3x3 strides, 7x7 filter dilated by 2: ibw = 12 + 9 + 8 = 29 down to 24; ((3 - 1) x 3 + 6 x 2 + 1) x 24 / 16.
    const ConvDispatch wide = TuneBfyxOsIyxOsv16(0, {32, 32, 20, 2}, {7, 7}, {3, 3}, {2, 2});
    // (19 x 24 + 15) / 16 is 471 / 16 = 29 in whole numbers, the input block counted in vectors of
    // 16 and rounded up.
    EXPECT_EQ(wide.inputBlockArraySize, (19u * 24 + 15) / 16);
    // The leftovers are the unused channels of the last block of 16: 20 rounds up to 32, which
    // leaves 12.
    EXPECT_EQ(wide.leftovers, 12u);
    EXPECT_EQ(wide.threadGroups[2], 4u) << "N x align16(C) / 16";
    // The global size counts work items and not groups: 4 groups of 16 make 64.
    EXPECT_EQ(wide.globalSize[2], 64u);
}

TEST(ConvDispatch, DefaultsTakeTheLargestDivisorUpTo32)
{
    const struct {
        std::uint32_t c, n, d;
    } cases[] = {{48, 1, 24}, {31, 1, 31}, {1, 1, 1}, {16, 4, 32}, {0, 1, 1}};
    for (const auto& c : cases) {
        const ConvDispatch r = InitConvDispatchDefaults({7, 5, c.c, c.n}, 1);
        EXPECT_EQ(r.localSize[0], c.d) << c.c * c.n;
        EXPECT_EQ(r.threadGroups[0], c.c * c.n / c.d);
        EXPECT_EQ(r.globalSize[1], 7u);
        EXPECT_EQ(r.fp16, 1u);
        EXPECT_EQ(r.one[0] + r.one[1] + r.outputBlockWidth + r.outputBlockHeight, 4u);
    }
}

// A Winograd candidate the rules accept: NHWC fp32, 64 channels, 16x16, padded.
ConvolutionDesc Winograd() { return Conv(64, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc); }

TEST(WinogradClass, TheEligibilityRules)
{
    // The rule takes filter, bias, output and attributes as separate arguments next to the
    // description. The lambda feeds them from one description, so a case can't mix two.
    const auto eligible = [](const ConvolutionDesc& d) {
        return IsWinogradConvolutionEligible(d, d.FilterDesc, d.BiasDesc, d.OutputDesc, d.Attributes);
    };
    EXPECT_EQ(eligible(Winograd()), 1u);
    struct Case {
        const char* what;
        ConvolutionDesc desc;
    };
    ConvolutionDesc nonSquare = Conv(64, 64, 3, 3, 16, 18, 1, 1, 0, Order::Nhwc);
    ConvolutionDesc softplus = Winograd();
    mctest::Activation(softplus.Attributes.Activation, ActivationFunction::Softplus, 1);
    ConvolutionDesc halfFilter = Winograd();
    halfFilter.FilterDesc.DataType = 1;
    ConvolutionDesc stride = Winograd();
    stride.Attributes.Stride[0] = 2;
    ConvolutionDesc ratio = Conv(16, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc);
    ConvolutionDesc outputPadding = Winograd();
    outputPadding.Attributes.OutputPadding[2] = 1;
    // Most cases change one property of the accepted shape, so that a refusal points to one rule.
    // The ratio case is 64 output channels over 16 input channels.
    const Case refused[] = {
        {"no padding", Conv(64, 64, 3, 3, 16, 16, 0, 1, 0, Order::Nhwc)},
        {"below 14", Conv(64, 64, 3, 3, 13, 13, 1, 1, 0, Order::Nhwc)},
        {"64 and 64 on a non-square input", nonSquare},
        {"5x5 filter", Conv(64, 64, 5, 5, 16, 16, 1, 1, 0, Order::Nhwc)},
        {"24 channels", Conv(24, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc)},
        {"softplus", softplus},
        {"half filter", halfFilter},
        {"stride 2", stride},
        {"ratio 4", ratio},
        {"output padding", outputPadding},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(eligible(c.desc), 0u) << c.what;
    }
    // The same 16 x 18 input is refused with 64 channels in and out. With 80 the demand for a
    // square input no longer holds.
    EXPECT_EQ(eligible(Conv(80, 80, 3, 3, 16, 18, 1, 1, 0, Order::Nhwc)), 1u) << "both above 64";
    EXPECT_EQ(eligible(Conv(64, 64, 3, 3, 13, 14, 1, 1, 0, Order::Nhwc)), 0u) << "non-square";
    // The limit of 14 applies to the larger side: 13 x 14 passes here, while 13 x 13 is refused
    // above.
    EXPECT_EQ(eligible(Conv(80, 80, 3, 3, 13, 14, 1, 1, 0, Order::Nhwc)), 1u) << "one side of 14";
    ConvolutionDesc zero = Winograd();
    // The rule compares the channel counts as a ratio, so a count of 0 has to be refused before it
    // can become a divisor.
    zero.OutputDesc.Size[1] = 0;
    EXPECT_EQ(eligible(zero), 0u) << "no channels divides nothing";
}

TEST(WinogradClass, SixByThreeAndTwoByThree)
{
    ConvolutionDesc d = Winograd();
    // The class reads the kind from the description and not from an argument, so it must be set
    // before the call.
    d.TrialAlgorithmKind = ConvolutionAlgorithm::Winograd6x3;
    ConvolutionKernelRecord record;
    InitMlKernelRecord(record);
    ConvolutionParamBlock block{};
    float priority = 0;
    ASSERT_EQ(SelectWinogradConvKernel(d, record, block, priority, 0.0f), 1u);
    EXPECT_EQ(priority, 4.0f);
    EXPECT_EQ(record.reorderKind, ReorderKind::Winograd6x3);
    EXPECT_EQ(record.sourceLength, 41738u);
    EXPECT_EQ(record.inputTransformKind, 2u);
    EXPECT_EQ(record.threadGroupsX, 2u);   // ceil(16 / 14)
    EXPECT_EQ(record.threadGroupsY, 3u);   // ceil(16 / 6)
    EXPECT_EQ(record.threadGroupsZ, 4u);   // ceil(8 x 64 / 128)
    EXPECT_EQ(d.WinogradParamsRequired, 1u);
    EXPECT_EQ(d.Fp32Weights, 0u);
    EXPECT_EQ(d.PaddedInputByxf, 1u);
    // The padded NHWC copy: the larger of its 18 columns and the 16 the windows need, plus the padding.
    EXPECT_EQ(d.PaddedInputDesc.Stride[3], 64u);
    EXPECT_EQ(d.PaddedInputDesc.Stride[1], 1u);
    EXPECT_EQ(d.PaddedInputDesc.Stride[2], 20u * 64);
    EXPECT_EQ(d.PaddedInputDesc.Stride[0], 20u * 20 * 64);
    EXPECT_EQ(block[WinogradWord::Kcolsw], 8u);
    EXPECT_EQ(block[WinogradWord::Krowsw], 3u);
    EXPECT_EQ(block[WinogradWord::InputPaddedWidth], 20u);
    EXPECT_EQ(block[WinogradWord::InputPaddedHeight], 20u);
    EXPECT_EQ(block[WinogradWord::Input0LayoutByxf], 1u);
    EXPECT_EQ(block[WinogradWord::OutputLayoutByxf], 1u);
    EXPECT_EQ(block[WinogradWord::SubGroupSize], 8u);

    ConvolutionDesc two = Winograd();
    two.TrialAlgorithmKind = ConvolutionAlgorithm::Winograd2x3;
    ConvolutionParamBlock b2{};
    // The record still holds the 6x3 result. The class overwrites the fields checked below, so no
    // new InitMlKernelRecord is needed between the two calls.
    ASSERT_EQ(SelectWinogradConvKernel(two, record, b2, priority, 0.0f), 1u);
    EXPECT_EQ(record.reorderKind, ReorderKind::Winograd2x3);
    EXPECT_EQ(record.sourceLength, 26450u);
    EXPECT_EQ(record.threadGroupsY, 4u);   // ceil(16 / 4)
    EXPECT_EQ(b2[WinogradWord::Kcolsw], 4u);
    ConvolutionKernelSelection s;
    s.Kind = ConvolutionAlgorithm::Winograd2x3;
    // The class writes into a bare parameter block, while the option builder wants a selection.
    // Copying the words and setting the kind joins the two, and shows that a word of the block
    // ends up as a -D option.
    std::copy(std::begin(b2), std::end(b2), s.Params);
    std::string options;
    BuildConvolutionKernelOptions(s, options);
    EXPECT_NE(options.find(" -DKCOLSW=4"), std::string::npos);

    ConvolutionDesc other = Winograd();
    other.Attributes.Precision = 3;
    EXPECT_EQ(SelectWinogradConvKernel(other, record, b2, priority, 0.0f), 0u) << "no kernel for precision 3";
    EXPECT_EQ(SelectWinogradConvKernel(other, record, b2, priority, 3.5f), 0u) << "worse than the limit";
}

TEST(DirectClasses, WhatTheDefaultAndTheGemmLikeClassWrite)
{
    // Height 20 and width 24 differ on purpose, so that swapped sizes would show. With padding 1
    // the copy is 22 x 26, and the output stays 20 x 24.
    ConvolutionDesc d = Conv(16, 40, 3, 3, 20, 24, 1, 2);
    ConvolutionKernelRecord record;
    InitMlKernelRecord(record);
    ConvolutionParamBlock block{};
    float priority = 0;
    ASSERT_EQ(SelectBfyxOsIyxOsv16Kernel(d, record, block, priority, 0.0f), 1u);
    EXPECT_EQ(priority, 3.0f);
    EXPECT_EQ(record.reorderKind, ReorderKind::OsIyxOsv16);
    EXPECT_EQ(record.inputTransformKind, 2u);
    EXPECT_EQ(record.sourceLength, 39820u);
    // 40 channels round up to 48, which leaves 8. The same 48 gives the group count below: 2 x 48
    // / 16 = 6.
    EXPECT_EQ(block[BfyxWord::Leftovers], 8u);
    EXPECT_EQ(block[BfyxWord::Activation], 18u);
    EXPECT_EQ(block[BfyxWord::BiasTerm], 1u);
    EXPECT_EQ(block[BfyxWord::Input0YPitch], 26u) << "the padded copy's pitches";
    EXPECT_EQ(block[BfyxWord::InputOrigYPitch], 24u);
    EXPECT_EQ(block[BfyxWord::InputPaddedHeight], 22u);
    EXPECT_EQ(block[BfyxWord::OutputFeatureNum], 40u);
    EXPECT_EQ(record.threadGroupsZ, 2u * 48 / 16);
    // A lower priority number is better. The class offers 3, so a limit of 2 refuses it, while the
    // limit of 0 in the calls above sets no bound.
    EXPECT_EQ(SelectBfyxOsIyxOsv16Kernel(d, record, block, priority, 2.0f), 0u) << "worse than the limit";

    ConvolutionDesc g = Conv(16, 40, 3, 3, 20, 24);
    mctest::Activation(g.Attributes.Activation, 9, 0.5f);
    ConvolutionParamBlock gb{};
    ASSERT_EQ(SelectGemmLikeConvKernel(g, record, gb, priority, 0.0f), 1u);
    EXPECT_EQ(priority, 8.0f);
    EXPECT_EQ(record.reorderKind, ReorderKind::IyXsOsXsv2Osv8Ao32);
    EXPECT_EQ(record.threadGroupsX, 2u);                  // align32(40) / 32
    // Without padding the output is 18 x 22 = 396 places, or 198 pairs. Over 8 lanes that is
    // 24.75, rounded up to 25 groups.
    EXPECT_EQ(record.threadGroupsY, 25u);   // 18 x 22 outputs in 198 pairs, 8 lanes
    // Here the word is a flag that 40 is no multiple of 32. It isn't the number of unused
    // channels, which would be 64 - 40 = 24, unlike the word of the same name in the direct class.
    EXPECT_EQ(gb[GemmLikeWord::Leftovers], 1u);
    EXPECT_EQ(gb[GemmLikeWord::AlignedOfm], 64u);
    EXPECT_EQ(gb[GemmLikeWord::FilterSizeXDiv2], 1u);
    EXPECT_EQ(gb[GemmLikeWord::Activation], 9u);
    // The parameter block holds 32-bit words, so the slope is stored as the bit pattern of a float
    // and has to be read back with bit_cast, not converted.
    EXPECT_EQ(std::bit_cast<float>(gb[GemmLikeWord::NlM]), 0.5f);
    EXPECT_EQ(gb[GemmLikeWord::GlobalSizeX], 2u);

    ConvolutionDesc half = Conv(16, 40, 3, 3, 20, 24, 0, 1, 1);
    ASSERT_EQ(SelectGemmLikeConvKernel(half, record, gb, priority, 0.0f), 1u);
    EXPECT_EQ(priority, 6.0f);
    EXPECT_EQ(record.reorderKind, ReorderKind::IyXsOsXsv2Osv16Ao32);
    EXPECT_EQ(record.sourceLength, 48992u);
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type, and the braced list has no common element type to loop over.
    for (auto refuse : {+[](ConvolutionDesc& c) { c.Attributes.Dilation[0] = 2; },
                        +[](ConvolutionDesc& c) { c.Attributes.GroupCount = 2; },
                        +[](ConvolutionDesc& c) { c.OutputDesc.Stride[3] = 2; },
                        +[](ConvolutionDesc& c) { c.PaddingRequired = c.MaskRequired = 1; }}) {
        // A new description for each case, so one refusal can't be caused by the change before it.
        ConvolutionDesc c = Conv(16, 40, 3, 3, 20, 24);
        refuse(c);
        EXPECT_EQ(SelectGemmLikeConvKernel(c, record, gb, priority, 0.0f), 0u);
    }
}

TEST(DirectClasses, GroupCountZeroRunsThroughTheClassesAndOptions)
{
    for (auto select : {SelectBfyxOsIyxOsv16Kernel, SelectGemmLikeConvKernel, SelectWinogradConvKernel}) {
        ConvolutionDesc d = Winograd();
        d.Attributes.GroupCount = 0;
        d.OutputDesc.Size[0] = 0;   // and an empty output
        ConvolutionKernelRecord record;
        InitMlKernelRecord(record);
        ConvolutionKernelSelection s;
        float priority = 0;
        // The result is left unread because either answer is fine. The test asks that a group
        // count or batch of 0 doesn't reach a division.
        select(d, record, s.Params, priority, 0.0f);
        // Options are built for all three kinds whichever class ran, so the builder also meets
        // parameter words that another class wrote, or that a refusal left as they were.
        for (std::uint32_t kind : {1u, 2u, 8u}) {
            s.Kind = kind;
            std::string options;
            BuildConvolutionKernelOptions(s, options);
            EXPECT_FALSE(options.empty());
        }
    }
}

TEST(ConvolutionBuffers, MaskAreaAndTheElementsAheadOfTheFilter)
{
    // The padded copy is 42 x 42, so the mask needs 42 + 42 = 84 floats, or 336 bytes. Rounded up
    // to a multiple of 64 that is 384 bytes, the 96 floats used in the sums below.
    ConvolutionDesc d = Conv(16, 32, 3, 3, 40, 40, 1);
    EXPECT_EQ(GetConvolutionAuxBufferSize(d), 0u) << "no mask";
    d.MaskRequired = 1;
    EXPECT_EQ(GetConvolutionAuxBufferSize(d), 384u) << "42 + 42 floats, rounded to 64 bytes";
    ConvolutionDesc unpadded = Conv(16, 32, 3, 3, 20, 19);
    unpadded.MaskRequired = 1;
    EXPECT_EQ(GetConvolutionAuxBufferSize(unpadded), 256u) << "32 + 20 + 4 floats";
    ConvolutionDesc flat = d;
    // The mask size is worked out from the pitches of the padded copy, with the row pitch as a
    // divisor, so a pitch of 0 must give 0 and not a trap.
    flat.PaddedInputDesc.Stride[2] = 0;
    EXPECT_EQ(GetConvolutionAuxBufferSize(flat), 0u) << "a zero row pitch divides nothing";

    EXPECT_EQ(GetConvolutionPersistentSize(d, 0, 0), 0u);
    // Filter and bias given at initialisation: bias copy (32 floats), mask (96 floats), parameters (16).
    ConvolutionDesc m = d;
    // The persistent size counts elements of the filter's type and not bytes: 32 for the bias plus
    // 96 for the mask is 128. The Winograd parameters, when required, follow at that offset.
    m.FilterDesc.Flags = m.BiasDesc.Flags = 2;
    EXPECT_EQ(GetConvolutionPersistentSize(m, 1, 0), 128u);
    m.WinogradParamsRequired = 1;
    EXPECT_EQ(GetConvolutionPersistentSize(m, 11, 0), 144u);
    EXPECT_EQ(m.WinogradParamsOffset, 128u);
    ConvolutionDesc half = Conv(16, 32, 3, 3, 40, 40, 1, 1, 1);
    half.MaskRequired = half.WinogradParamsRequired = 1;
    half.FilterDesc.Flags = half.BiasDesc.Flags = 2;
    // The mask stays at 96 because 84 halves are 168 bytes, which round up to 192. The parameters
    // keep their 64 bytes and so count as 32 elements instead of 16.
    EXPECT_EQ(GetConvolutionPersistentSize(half, 11, 0), 32u + 96u + 32u) << "64 bytes are 32 halves";
    // A data type the size rule doesn't know leaves the bias alone, as byte sizes can't be turned
    // into elements.
    half.FilterDesc.DataType = 99;
    EXPECT_EQ(GetConvolutionPersistentSize(half, 11, 0), 32u) << "no size: neither mask nor parameters";
    // The filter at execution: room for the padded copy unless masked.
    ConvolutionDesc e = Conv(16, 32, 3, 3, 40, 40, 1);
    e.WinogradParamsRequired = 1;
    e.BiasDesc.Flags = 2;
    // A stale value that the call has to overwrite: the parameters start after the 32 bias
    // elements.
    e.WinogradParamsOffset = 7;
    // The filter isn't held here, so the result is the padded input copy, 16 channels x 42 x 42 =
    // 28224 elements.
    EXPECT_EQ(GetConvolutionPersistentSize(e, 1, 2), 16u * 42 * 42);
    EXPECT_EQ(e.WinogradParamsOffset, 32u);
    e.MaskRequired = 1;
    EXPECT_EQ(GetConvolutionPersistentSize(e, 1, 0), 0u);
}

}  // namespace
