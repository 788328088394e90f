// The reordered filter layouts: their descriptions, sizes and index rules (every element of the filter
// gets its own place inside the size), and the Kelp convolution's layout, mask and dispatch.
#include "ConvolutionShapes.h"

#include "ml/KelpConvolution.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/MlKernelFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace VANTO;

TensorDesc Filter(std::uint64_t k, std::uint64_t c, std::uint64_t h, std::uint64_t w, std::uint64_t dataType = 0)
{
    return mctest::Tensor<TensorDesc>({k, c, h, w}, dataType);
}

// Hands on the filter's own data type, so that layout and filter agree. A non-zero fp32Weights
// makes a Winograd layout keep floats instead of halves.
ReorderedFilterLayout Describe(const TensorDesc& f, std::uint32_t kind, std::uint32_t offset = 0,
                               std::uint32_t fp32Weights = 0)
{
    ReorderedFilterLayout l;
    DescribeReorderedFilterLayout(l, f, f.DataType, kind, offset, fp32Weights);
    return l;
}

TEST(FilterLayouts, DescriptionAndSizes)
{
    const TensorDesc f = Filter(20, 5, 3, 3);
    // The 20 output channels round up to 32 and the 3 columns to 4, so a row takes 32 x 4 = 128
    // elements and an input channel 128 x 3 rows = 384. The size is 384 x 5 input channels x 4
    // bytes = 7680.
    const ReorderedFilterLayout ao16 = Describe(f, ReorderKind::IyXsOsXsv2Osv16Ao32, 7);
    EXPECT_EQ(ao16.OutputXPitch, 32u);
    EXPECT_EQ(ao16.OutputYPitch, 128u);
    EXPECT_EQ(ao16.OutputIfmPitch, 384u);
    EXPECT_EQ(ao16.OutputOfmPitch, 1u);
    EXPECT_EQ(ao16.OutputFeatureNum, 20u);
    EXPECT_EQ(ao16.OutputOffset, 7u);
    EXPECT_EQ(ao16.SubGroupSize, 16u);
    EXPECT_EQ(GetReorderedFilterSize(ao16, f, ao16.Kind, 0), 7680u);
    const ReorderedFilterLayout ao8 = Describe(f, ReorderKind::IyXsOsXsv2Osv8Ao32);
    EXPECT_EQ(ao8.SubGroupSize, 8u);
    EXPECT_EQ(ao8.OutputXPitch, 32u) << "still 32 channels wide";

    const TensorDesc half = Filter(20, 5, 3, 3, 1);
    // One output channel holds 5 x 3 x 3 = 45 elements. The 20 channels round up to 32, two blocks
    // of 16, so the size is 32 x 45 x 2 bytes = 2880.
    const ReorderedFilterLayout osv16 = Describe(half, ReorderKind::OsIyxOsv16);
    EXPECT_EQ(osv16.Fp16, 1u);
    EXPECT_EQ(osv16.Input0OfmPitch, 45u);
    EXPECT_EQ(osv16.OutputOfmPitch, 45u);
    EXPECT_EQ(GetReorderedFilterSize(osv16, half, osv16.Kind, 1), 2880u);
    TensorDesc five = half;
    five.DimensionCount = 5;
    EXPECT_EQ(GetReorderedFilterSize(osv16, five, osv16.Kind, 1), 0u);

    const TensorDesc w = Filter(8, 3, 3, 3);
    // The size 1536 is 8 x 3 channels x 8 x 4 places x 2 bytes. Keeping floats doubles it to 3072,
    // and the 2x3 form, with 4 in place of 8, halves it to 768.
    const ReorderedFilterLayout wino = Describe(w, ReorderKind::Winograd6x3);
    EXPECT_EQ(wino.SubGroupSize, 32u);
    EXPECT_EQ(GetReorderedFilterSize(wino, w, wino.Kind, 0), 1536u) << "half values of a float filter";
    const ReorderedFilterLayout kept = Describe(w, ReorderKind::Winograd6x3, 0, 5);
    EXPECT_EQ(kept.Fp32Weights, 1u);
    EXPECT_EQ(GetReorderedFilterSize(kept, w, kept.Kind, 0), 3072u);
    const ReorderedFilterLayout two = Describe(w, ReorderKind::Winograd2x3);
    EXPECT_EQ(GetReorderedFilterSize(two, w, two.Kind, 0), 768u);
    // These kinds give 0 even for a filter that has elements, so 0 stands for no size and not for
    // an empty filter.
    for (std::uint32_t kind : {0u, 2u, 5u, 9u, 12u, 13u}) {
        EXPECT_EQ(GetReorderedFilterSize(Describe(f, kind), f, kind, 0), 0u) << kind;
    }
}

// Every (o, i, y, x) lands on its own element below the layout's size in elements.
void ExpectOneToOne(const TensorDesc& f, std::uint32_t kind, std::uint64_t elements)
{
    const ReorderedFilterLayout l = Describe(f, kind);
    // Holds the indices used so far. Rounding up leaves gaps in a layout, so the check asks for
    // distinct indices below the bound and not for every place to be filled.
    std::set<std::uint64_t> seen;
    for (std::uint32_t o = 0; o < f.Size[0]; ++o)
        for (std::uint32_t i = 0; i < f.Size[1]; ++i)
            for (std::uint32_t y = 0; y < f.Size[2]; ++y)
                for (std::uint32_t x = 0; x < f.Size[3]; ++x) {
                    const std::uint64_t at = ReorderedFilterIndex(l, o, i, y, x);
                    EXPECT_LT(at, elements) << kind << ' ' << o << ' ' << i << ' ' << y << ' ' << x;
                    EXPECT_TRUE(seen.insert(at).second) << kind << ' ' << o << ' ' << i << ' ' << y << ' ' << x;
                }
}

TEST(FilterLayouts, IndexRulesPlaceEveryElementOnce)
{
    // The shapes reach the edges of the blocks: 20 channels leave a block of 16 part full, 40 go
    // past 32 with an even width of 4, and 33 spill one channel over 32 with a single column,
    // which has no partner to pair with.
    for (const TensorDesc& f : {Filter(20, 5, 3, 3), Filter(40, 3, 3, 4), Filter(33, 2, 1, 1)}) {
        for (std::uint32_t kind : {ReorderKind::OsIyxOsv16, ReorderKind::IyXsOsXsv2Osv8Ao32,
                                   ReorderKind::IyXsOsXsv2Osv16Ao32}) {
            const ReorderedFilterLayout l = Describe(f, kind);
            // The size is in bytes and the filters are floats, so dividing by 4 gives the bound in
            // elements.
            ExpectOneToOne(f, kind, GetReorderedFilterSize(l, f, kind, 0) / 4);
        }
        const std::uint64_t plain = f.Size[0] * f.Size[1] * f.Size[2] * f.Size[3];
        ExpectOneToOne(f, ReorderKind::None, plain);
        // Rounds the output channels up to 16 and multiplies before it divides, so the division is
        // exact: for 20 channels 32 x 900 / 20 = 1440, which is 32 channels of 45 elements.
        ExpectOneToOne(f, ReorderKind::OsIyxOsv16Rotate180, (f.Size[0] + 15) / 16 * 16 * plain / f.Size[0]);
    }
    // OS_IYX_OSV16: 16 output channels innermost, the next block after a whole filter of them.
    const TensorDesc f = Filter(20, 5, 3, 3);
    // The offset of 100 counts in elements and moves each index by the same amount. A step in x
    // moves by 16, as the 16 output channels of a block lie next to each other.
    const ReorderedFilterLayout l = Describe(f, ReorderKind::OsIyxOsv16, 100);
    EXPECT_EQ(ReorderedFilterIndex(l, 0, 0, 0, 0), 100u);
    EXPECT_EQ(ReorderedFilterIndex(l, 1, 0, 0, 0), 101u);
    EXPECT_EQ(ReorderedFilterIndex(l, 0, 0, 0, 1), 116u);
    EXPECT_EQ(ReorderedFilterIndex(l, 16, 0, 0, 0), 100u + 16 * 45);
    const ReorderedFilterLayout r = Describe(f, ReorderKind::OsIyxOsv16Rotate180);
    // Rotation by 180 degrees turns both y and x round, so the last row and column of a 3x3
    // filter, (2, 2), come first.
    EXPECT_EQ(ReorderedFilterIndex(r, 0, 0, 2, 2), 0u) << "rotated";
    // The odd last column of an __AO32 layout is one block of 32 channels.
    const ReorderedFilterLayout a = Describe(f, ReorderKind::IyXsOsXsv2Osv16Ao32);
    // Columns 0 and 1 form a pair that takes 2 x 32 places. Column 2 has no partner and starts at
    // 64, with its 32 channels in a row: 64 + 17 = 81.
    EXPECT_EQ(ReorderedFilterIndex(a, 17, 0, 0, 2), 2u * 32 + 17);
    // Inside a pair the channels go in groups of 16, each group holding both columns. Channel 17
    // skips the first group (2 x 16), then column 0 of its own group (16), and is the second
    // there: 32 + 16 + 1 = 49.
    EXPECT_EQ(ReorderedFilterIndex(a, 17, 0, 0, 1), 0u + 2 * 16 + 16 + 1);
}

TEST(FilterLayouts, WinogradAndImagePlaces)
{
    const TensorDesc f = Filter(32, 4, 3, 3);
    for (std::uint32_t kind : {ReorderKind::Winograd2x3, ReorderKind::Winograd6x3}) {
        const ReorderedFilterLayout l = Describe(f, kind);
        // The transformed length is output tile plus filter minus 1: 2 + 3 - 1 = 4 and 6 + 3 - 1 =
        // 8. Only one direction of the filter is transformed, so x still runs over its 3 columns.
        const std::uint32_t t = kind == ReorderKind::Winograd2x3 ? 4 : 8;
        std::set<std::uint64_t> seen;
        for (std::uint32_t o = 0; o < 32; ++o)
            for (std::uint32_t i = 0; i < 4; ++i)
                for (std::uint32_t x = 0; x < 3; ++x)
                    for (std::uint32_t j = 0; j < t; ++j) {
                        const std::uint64_t at = WinogradFilterIndex(l, o, i, x, j);
                        // The size is in bytes, and without fp32Weights the transformed values are
                        // halves even for this float filter, hence the division by 2.
                        EXPECT_LT(at, GetReorderedFilterSize(l, f, kind, 1) / 2) << kind;
                        EXPECT_TRUE(seen.insert(at).second) << kind;
                    }
    }
    const ReorderedFilterLayout image = Describe(f, ReorderKind::Image2dWeightsC1BFyx);
    // The output channel picks the column of the image. The row runs through the input channels
    // and then the 3x3 filter: 2 x 9 + 1 x 3 + 2 = 23.
    const ImageTexel t = ImageWeightsTexel(image, 5, 2, 1, 2);
    EXPECT_EQ(t.x, 5u);
    EXPECT_EQ(t.y, 2u * 9 + 3 + 2);
}

// The sizes are no multiples of their blocks on purpose: 20 x 10 in blocks of 16 x 8 and 40
// channels in blocks of 16, so that each rounding shows in a result. LocalSizes has two entries,
// and the third is left to the code under test.
KelpConvolutionParams Kelp()
{
    KelpConvolutionParams p;
    p.InputWidth = 20;
    p.InputHeight = 10;
    p.OutputWidth = 20;
    p.OutputHeight = 10;
    p.BlockWidth = 16;
    p.BlockHeight = 8;
    p.OutputChannels = 40;
    p.OcBlock = 16;
    p.Batch = 2;
    p.LocalSizes = {2, 1};
    return p;
}

TEST(KelpConvolution, MaskGeometryAndHelpers)
{
    KelpConvolutionParams p = Kelp();
    std::uint32_t out[6];
    GetConvolutionBufferOffsets(p, out);
    EXPECT_EQ(out[0], 52u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 20u);
    EXPECT_EQ(out[3], 34u);
    EXPECT_EQ(out[4], 44u);
    EXPECT_EQ(out[5], 0u);
    p.Pad = 3;
    // The width of 20 rounds up to two blocks, 32, before the padding of 3 on both sides is added:
    // 38. In the same way the height of 10 becomes 16 + 6 = 22, and the mask holds one entry for
    // each column and each row.
    EXPECT_EQ(GetKelpPaddedWidth(p), 38u);
    EXPECT_EQ(GetKelpMaskSize(p), 38u + 22);
    GetConvolutionBufferOffsets(p, out);
    EXPECT_EQ(out[3], 41u);
    EXPECT_EQ(GetKelpBlocksX(p), 2u);
    EXPECT_EQ(GetKelpBlocksY(p), 2u);
    EXPECT_EQ(GetKelpAlignedOutputChannels(p), 48u);
    p.OcBlock = p.BlockWidth = p.BlockHeight = 0;   // count as 1: nothing divides by 0
    EXPECT_EQ(GetKelpAlignedOutputChannels(p), 40u);
    EXPECT_EQ(GetKelpBlocksX(p), 20u);
    EXPECT_EQ(GetKelpMaskSize(p), 20u + 6 + 10 + 6);
}

TEST(KelpConvolution, TheOneByOneLayoutPlacesEveryElementOnce)
{
    KelpConvolutionParams p = Kelp();
    p.KernelSize = 1;
    p.WeightIcBlock = 16;
    p.DpasDepth = 8;
    p.InputType = 1;   // half: INT_BLOCK 2
    p.WeightOffset = 10;
    std::set<std::uint64_t> seen;
    // The 40 channels round up to 48, so the layout spans 48 x 32 = 1536 elements from offset 10
    // on. The loops fill 40 x 32 = 1280 of them, and the rest belongs to the 8 channels of
    // padding.
    const std::uint64_t a = GetKelpAlignedOutputChannels(p);
    for (std::uint32_t o = 0; o < 40; ++o)
        for (std::uint32_t i = 0; i < 32; ++i) {
            const std::uint64_t at = KelpFilterIndex(p, o, i, 0, 0);
            EXPECT_GE(at, 10u);
            EXPECT_LT(at, 10u + a * 32);
            EXPECT_TRUE(seen.insert(at).second) << o << ' ' << i;
        }
}

TEST(KelpConvolution, ParamsAreReleasedWithTheSelection)
{
    ConvolutionKernelSelection s;
    s.Kind = ConvolutionAlgorithm::Kelp;
    DestroyConvolutionKernelSelection(s);   // no object: nothing happens
    auto* p = new KelpConvolutionParams(Kelp());
    // Strings of 100 characters don't fit the small buffer inside a std::string in the common
    // libraries, so they own heap memory that a missed release would leak.
    p->name = std::string(100, 'n');
    p->texts[5] = std::string(100, 't');
    p->ReorderDispatch = {1, 2, 3};
    p->Options = std::string(100, 'o');
    // Empties the members but leaves the object itself alive, which is why p can still be read and
    // handed over below.
    DestroyConvolutionKernelParams(*p);
    EXPECT_TRUE(p->name.empty() && p->texts[5].empty() && p->ReorderDispatch.empty() && p->LocalSizes.empty());
    EXPECT_EQ(p->Options.size(), 100u) << "the option string is the selection's to clear";
    // From here the selection owns the object and frees it in its destroy call, so p must not be
    // used after that.
    SetKelpParams(s, p);
    DestroyConvolutionKernelSelection(s);   // ASan reports a leak or a double free otherwise
    EXPECT_EQ(KelpParamsOf(s), nullptr);
    DestroyConvolutionKernelSelection(s);
    s.Kind = 1;
    EXPECT_EQ(KelpParamsOf(s), nullptr) << "only kind 11 holds an object";
}

class KelpKernelBuild : public mltest::MlKernelDevice {};

TEST_F(KelpKernelBuild, CompilesUnderItsOptionsAndSplitsTheDispatch)
{
    const std::string text = "a Kelp convolution";
    ConvolutionKernelSelection s;
    s.Kind = ConvolutionAlgorithm::Kelp;
    auto* p = new KelpConvolutionParams(Kelp());
    p->Options = " -DLWS=2";
    SetKelpParams(s, p);
    ConvolutionKernelRecord record;
    InitMlKernelRecord(record);
    // The record takes a bare pointer into text, so text has to outlive each create call that
    // reads it.
    record.source = text.data();
    record.sourceLength = static_cast<std::uint32_t>(text.size());
    record.sourceKind = 2;
    CreateKelpConvolutionKernel(TheDevice(), record, s);
    EXPECT_EQ(record.threadGroupsX, 1u);   // 2 blocks over 2 lanes
    EXPECT_EQ(record.threadGroupsY, 2u);
    EXPECT_EQ(record.threadGroupsZ, 6u) << "48 / 16 blocks of channels, batch 2, a missing third size";
    EXPECT_GT(mltest::Copy(record.compiledKernel.info.constantDataSize), 0u);
    Release(record);
    // Sizes of 0 (the selection is to deliver none) count as 1: nothing divides by 0.
    p->LocalSizes = {0, 0, 0};
    // The selection owns the object, but p still points to it, so these changes reach the next
    // create call.
    p->OcBlock = 0;
    ConvolutionKernelRecord again = record;
    InitMlKernelRecord(again);
    again.source = text.data();
    again.sourceLength = record.sourceLength;
    again.sourceKind = 2;
    CreateKelpConvolutionKernel(TheDevice(), again, s);
    // With the zeros counted as 1, the 2 blocks across stay 2 groups, and the 40 channels are 40
    // blocks of one, times batch 2 = 80.
    EXPECT_EQ(again.threadGroupsX, 2u);
    EXPECT_EQ(again.threadGroupsZ, 80u);
    Release(again);
    DestroyConvolutionKernelSelection(s);

    ConvolutionKernelSelection empty;
    empty.Kind = ConvolutionAlgorithm::Kelp;
    // A Kelp selection without its parameter object is refused with an exception instead of being
    // read through a null pointer.
    EXPECT_THROW(CreateKelpConvolutionKernel(TheDevice(), record, empty), Exception);
}

}  // namespace
