// The convolution's helper kernel set-ups: their sources and shared hashes, scalar arguments, thread
// groups, option strings, the binaries a set variantFlag chooses, and the keys they are cached under.
#include "MlDescriptions.h"
#include "MlKernelFixture.h"
#include "ml/ConvolutionShapes.h"

#include "kernels/MlTexts.h"
#include "kernels/Placeholders.h"
#include "metacommands/MetaCommand.h"
#include "ml/ConvolutionOptions.h"
#include "ml/KelpConvolution.h"
#include "mlss/HelperKernels.h"
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using namespace VANTO;
namespace k = VANTO::kernels;
namespace fe = platform::siblings::front_end;
using mltest::Conv;
using Words = std::vector<std::uint32_t>;

// The hash runs over whole 32-bit words, so the recorded length is divided by 4 and up to three
// trailing bytes do not count. The set-ups have to hash the same range for the comparisons below
// to hold.
std::uint64_t TextHash(const k::MlText& text) { return HashDwords64(text.data, text.recordedLength / 4); }

TEST(HelperKernels, TheMaskTypeFollowsTheInputAndTheFieldsMarkTheValidColumnsAndRows)
{
    for (std::uint64_t type : {0u, 1u}) {
        ConvolutionDesc d = Conv(8, 8, 3, 3, 5, 11, 0, 1, type);
        d.Attributes.StartPadding[0] = 3;
        MaskKernelSlot mask;
        // Starts non-empty to show that the mask set-up replaces the string instead of appending
        // to it.
        std::string options = "left over";
        EXPECT_EQ(SetMaskKernelSource(mask, d, options), 1u);
        EXPECT_EQ(options, type == 1 ? "-DMASK_TYPE=ushort" : "-DMASK_TYPE=uint");
        EXPECT_EQ(mask.source, k::ml_text::VectorMask.data);
        EXPECT_EQ(mask.sourceHash, TextHash(k::ml_text::VectorMask));
        // 11 wide, 5 high, no padded copy: 16 + 2 columns, then (3 + 1) x 2 rows.
        EXPECT_EQ(mask.MaskSize, 26u);
        // The mask is one array with the column entries first and the row entries after them.
        // Columns 0 to 11 are valid; the rows begin after the 18 column entries and the start
        // padding of 3, at 21, and end 5 later at 26. The end values are exclusive.
        EXPECT_EQ(mask.MaskXStart, 0u);
        EXPECT_EQ(mask.MaskXEnd, 11u);
        EXPECT_EQ(mask.MaskYStart, 3u + 18);
        EXPECT_EQ(mask.MaskYEnd, 3u + 18 + 5);
        EXPECT_EQ(mask.extraWords, (Words{26, 0, 11, 21, 26, 0}));
        // 26 entries in groups of 16 round up to 2.
        EXPECT_EQ(mask.threadGroupsX, 2u);
    }
    // With the padded copy: its row pitch is the padded width, its feature pitch over it the height.
    ConvolutionDesc d = Conv(8, 8, 3, 3, 5, 11, 1);
    MaskKernelSlot mask;
    std::string options;
    SetMaskKernelSource(mask, d, options);
    // Padding 1 makes the copy 7 high and 13 wide. The valid columns run from 1 to 12, and the
    // rows start at 13 + 1 = 14 and end at 14 + 5 = 19.
    EXPECT_EQ(mask.MaskSize, 7u + 13);
    EXPECT_EQ(mask.MaskXStart, 1u);
    EXPECT_EQ(mask.MaskXEnd, 12u);
    EXPECT_EQ(mask.MaskYStart, 14u);
    EXPECT_EQ(mask.MaskYEnd, 19u);
    // A padded copy with a zero row pitch (normalisation never makes one) divides as 1.
    d.PaddedInputDesc.Stride[2] = 0;
    SetMaskKernelSource(mask, d, options);
    // The feature pitch is still 7 x 13 = 91. Divided by a pitch taken as 1, it gives a height of
    // 91, next to a width of 1.
    EXPECT_EQ(mask.MaskSize, 91u + 1);
    // The Kelp geometry replaces the fields; the dispatch follows them.
    mask.MaskSize = 33;
    // Recomputes the argument words and the group count from the fields, so it has to be called
    // again after any field is changed by hand; 33 entries need 3 groups of 16.
    FillMaskKernelDispatch(mask);
    EXPECT_EQ(mask.extraWords[0], 33u);
    EXPECT_EQ(mask.threadGroupsX, 3u);
}

TEST(HelperKernels, ACopyCoversTheElementSpan)
{
    // The group count is rounded up: 17 elements need a second group of 16 for the last one.
    MlKernelRecord copy;
    std::string options;
    const TensorDesc t = mltest::Nchw({1, 1, 1, 17});
    EXPECT_EQ(SetCopyKernelSource(t, copy, options), 1u);
    EXPECT_EQ(copy.threadGroupsX, 2u);
    EXPECT_EQ(copy.extraWords, (Words{17, 0, 0}));
    EXPECT_EQ(options, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
}

TEST(HelperKernels, TheWinogradParameterBlockDepthsAndActivation)
{
    struct Case {
        std::uint64_t groups, inputs, outputs;
        std::uint32_t idepth, odepth;
    };
    // A group count of 0 (which validation refuses) divides as 1 instead of faulting.
    for (const Case c : {Case{1, 3, 8, 4, 8}, Case{2, 6, 8, 3, 4}, Case{0, 6, 8, 6, 8}}) {
        ConvolutionDesc d = Conv(c.inputs, c.outputs, 3, 3, 16, 16, 1, 2);
        d.Attributes.GroupCount = c.groups;
        MlKernelRecord r;
        std::string options;
        EXPECT_EQ(SetWinogradParamsKernelSource(d, r, 96, options), 1u);
        ASSERT_EQ(r.extraWords.size(), 13u);
        EXPECT_EQ(r.extraWords[0], c.idepth) << c.groups;
        EXPECT_EQ(r.extraWords[1], c.odepth) << c.groups;
        // Word 5 is the whole input channel count, not the count per group. Word 8 is the batch of
        // 2 and word 9 the 96 passed to the call; the last three words are the activation's code
        // and its two parameters.
        EXPECT_EQ(Words(r.extraWords.begin() + 2, r.extraWords.end()),
                  (Words{16, 0, 0, std::uint32_t(c.inputs), 0, 0, 2, 96, 0, 0, 0}))
            << "an absent activation is code 0 with A = B = 0; the output slice offset is the batch";
        EXPECT_EQ(options, " -DOUTPUT_TYPE=float");
        // The kernel writes a single parameter block, so one group is enough whatever the image
        // size.
        EXPECT_EQ(r.threadGroupsX * r.threadGroupsY * r.threadGroupsZ, 1u);
        EXPECT_EQ(r.sourceHash, TextHash(k::ml_text::WinogradParams));
    }
    struct Activation {
        std::uint64_t function;
        std::uint32_t code;
        bool a, b;
    };
    // The flags a and b say which parameters the function uses. Both are set in the description
    // below, to 0.25 and 1.5, and a parameter the function does not use must still arrive as 0.
    // Function 4 gives code 0 without parameters, the same words as an absent activation.
    for (const Activation act : {Activation{7, 2, true, false}, Activation{0, 11, true, false},
                                 Activation{5, 4, true, true}, Activation{11, 7, true, true},
                                 Activation{9, 1, false, false}, Activation{4, 0, false, false}}) {
        ConvolutionDesc d = Conv(8, 8, 3, 3, 16, 16, 1, 1, 1);
        mctest::Activation(d.Attributes.Activation, act.function, 0.25f);
        d.Attributes.Activation.Params.second = 1.5f;
        MlKernelRecord r;
        std::string options;
        SetWinogradParamsKernelSource(d, r, 0, options);
        EXPECT_EQ(r.extraWords[10], act.code) << act.function;
        EXPECT_EQ(r.extraWords[11], act.a ? std::bit_cast<std::uint32_t>(0.25f) : 0u) << act.function;
        EXPECT_EQ(r.extraWords[12], act.b ? std::bit_cast<std::uint32_t>(1.5f) : 0u) << act.function;
        EXPECT_EQ(options, " -DOUTPUT_TYPE=half");
    }
}

TEST(HelperKernels, TheDefineHelperEndsEachDefineWithABlank)
{
    std::string options;
    AppendDefineOption(options, "INPUT_TYPE", std::string("half"));
    AppendDefineOption(options, "K_SIZE", 3u);
    AppendDefineOption(options, "SCALE", 0.1f);
    // A define has a blank on both sides, so two in a row are separated by two blanks. The option
    // string is compared as text, which makes the double blank part of the expected result.
    EXPECT_EQ(options, " -DINPUT_TYPE=half  -DK_SIZE=3  -DSCALE=0.1 ");
    // Small values take the exponent form with two digits, as printf's %g would write them.
    EXPECT_EQ(FormatOptionValue(1e-7f), "1e-07");
}

// ---- With a device: look-ups, compiles and keys ----

class HelperKernelBuild : public mltest::MlKernelDevice {
protected:
    // Reads the most recent compile, not the most recent set-up. After a look-up that finds an
    // existing entry it still returns the options of the compile before.
    std::string LastOptions() const { return fe::State().LastOclCompile().options; }
    // A running count, so a test keeps a value from before its calls and compares the difference.
    std::uint32_t Compiles() const { return fe::State().Calls(fe::Instance::Ocl, 1).count; }
    std::uint64_t Key(const MlKernelRecord& r) const { return r.cacheEntry.request.primaryKey; }
};

TEST_F(HelperKernelBuild, TheInputTransformsCarryTheirArgumentsAndKeys)
{
    // Padding, fp32 NCHW: the padded copy's pitches, keyed by the option string.
    ConvolutionDesc d = Conv(16, 16, 3, 3, 16, 16, 1);
    MlKernelRecord& padding = NewRecord();
    CreatePaddingKernel(TheDevice(), d, padding);
    EXPECT_EQ(padding.source, k::ml_text::Padding.data);
    EXPECT_EQ(padding.sourceHash, TextHash(k::ml_text::Padding));
    // The source is 16 x 16 x 16 with pitches 16, 256 and 4096; the padded copy is 18 x 18 with
    // pitches 18 and 324. The copy's total of 324 x 16 = 5184 elements is word 17 and sets the
    // group count, 324 groups of 16. The last word is 1 when the copy has its features innermost.
    EXPECT_EQ(padding.extraWords,
              (Words{0, 16, 16, 1, 16, 256, 4096, 0, 18, 18, 1, 18, 324, 1, 1, 16, 1, 5184, 0}));
    EXPECT_EQ(padding.threadGroupsX, 5184u / 16);
    EXPECT_EQ(LastOptions(), " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
    EXPECT_NE(padding.kernelId, 0u);
    // Features innermost: the width is the row pitch over the channels, the height the batch pitch
    // over the row pitch.
    ConvolutionDesc byxf = Conv(16, 16, 3, 3, 16, 16, 1, 1, 1, mltest::Order::Nhwc);
    byxf.PaddedInputByxf = 1;
    MlKernelRecord& nhwc = NewRecord();
    CreatePaddingKernel(TheDevice(), byxf, nhwc);
    EXPECT_EQ(nhwc.extraWords[8], 18u);
    EXPECT_EQ(nhwc.extraWords[9], 18u);
    EXPECT_EQ(nhwc.extraWords[18], 1u);
    EXPECT_EQ(LastOptions(), " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half");
    // A malformed padded copy with zero pitches divides as 1.
    ConvolutionDesc zero = d;
    // With the features innermost the width is the row pitch over the channels. Both are 0 here:
    // the divisor is taken as 1, and the width comes out as 0 instead of a division fault.
    zero.PaddedInputDesc.Stride[2] = 0;
    zero.PaddedInputDesc.Size[1] = 0;
    zero.PaddedInputByxf = 1;
    MlKernelRecord& malformed = NewRecord();
    CreatePaddingKernel(TheDevice(), zero, malformed);
    EXPECT_EQ(malformed.extraWords[8], 0u);

    // Expand-to-columns for half and for float input: 8-byte keys {16, 1} and {16, 0}, no shared entry.
    const std::uint32_t before = Compiles();
    std::uint64_t keys[2] = {};
    for (std::uint64_t type : {0u, 1u}) {
        ConvolutionDesc e = Conv(4, 8, 3, 3, 9, 9, 0, 1, type);
        // Changes the stride without touching the output description, so the output stays 9 - 3 +
        // 1 = 7 in both directions. The set-up takes the column count from the output tensor and
        // does not work it out from the stride.
        e.Attributes.Stride[1] = 2;
        MlKernelRecord& columns = NewRecord();
        CreateExpand2ColKernel(TheDevice(), e, columns);
        EXPECT_EQ(columns.cacheEntry.keyBlock.keyDataLength, 8u);
        EXPECT_EQ(columns.extraWords, (Words{4, 9, 9, 3, 3, 0, 0, 1, 2, 1, 1, 8, 7, 7, 0, 0}));
        // 7 x 7 x 4 = 196 items round up to 13 groups of 16.
        EXPECT_EQ(columns.threadGroupsX, (7u * 7 * 4 + 15) / 16);
        EXPECT_EQ(LastOptions(), type == 1 ? " -DSUB_GROUP_SIZE=16 -DUNIT_TYPE=half"
                                           : " -DSUB_GROUP_SIZE=16 -DUNIT_TYPE=float");
        keys[type] = Key(columns);
    }
    // Half and float compile to different programs, so their keys must differ; a shared key would
    // hand one type the other's kernel.
    EXPECT_EQ(Compiles(), before + 2);
    EXPECT_NE(keys[0], keys[1]);
    // Another float one, of another shape, shares the float entry: found, with a new id, not compiled.
    MlKernelRecord& again = NewRecord();
    // Shapes travel as argument words and are not part of the key, which is why a 5 x 5 filter on
    // a 20 x 20 input can reuse the program built for 3 x 3.
    CreateExpand2ColKernel(TheDevice(), Conv(32, 8, 5, 5, 20, 20), again);
    EXPECT_EQ(Compiles(), before + 2);
    EXPECT_EQ(Key(again), keys[0]);
    EXPECT_NE(again.kernelId, 0u);
}

TEST_F(HelperKernelBuild, GenericReordersShareAnEntryByTheirLayoutAlone)
{
    ConvolutionDesc d = Conv(5, 20, 3, 3, 16, 16, 1);
    ReorderedFilterLayout layout;
    // The layout is filled from the filter description, its data type, the reorder kind and an
    // offset of 64. It is all that the generic reorder's options and key are made from.
    DescribeReorderedFilterLayout(layout, d.FilterDesc, 0, ReorderKind::OsIyxOsv16, 64, 0);
    MlKernelRecord& first = NewRecord();
    CreateWeightReorderKernel(TheDevice(), d, layout, first);
    EXPECT_EQ(first.source, k::ml_text::ReorderWeights.data);
    EXPECT_EQ(first.sourceHash, TextHash(k::ml_text::ReorderWeights));
    // This reorder has no scalar arguments: its numbers are compiled in through the options. A
    // value in the layout that was missing from the key would let two different programs share an
    // entry.
    EXPECT_TRUE(first.extraWords.empty());
    EXPECT_EQ(first.threadGroupsX, 2u);   // 20 channels in sub-groups of 16
    // 5 input channels along Y and the 3 x 3 filter positions along Z.
    EXPECT_EQ(first.threadGroupsY, 5u);
    EXPECT_EQ(first.threadGroupsZ, 9u);
    EXPECT_EQ(first.cacheEntry.keyBlock.keyDataLength, 96u);
    EXPECT_EQ(LastOptions(), BuildWeightReorderOptions(layout));
    const std::uint32_t compiles = Compiles();
    // Another description with an equal layout: the same entry, whatever else differs.
    ConvolutionDesc other = d;
    // Input size and padding do not enter the layout, so these changes must not cause a compile.
    other.InputDesc = mltest::Nchw({2, 5, 40, 40});
    other.Attributes.StartPadding[0] = 0;
    MlKernelRecord& second = NewRecord();
    CreateWeightReorderKernel(TheDevice(), other, layout, second);
    EXPECT_EQ(Compiles(), compiles);
    EXPECT_EQ(second.cacheEntry.request.primaryKey, first.cacheEntry.request.primaryKey);
    // Kind 12 and the Kelp kind take no reorder here.
    for (std::uint32_t kind : {0u, 12u, 13u}) {
        ReorderedFilterLayout none = layout;
        none.Kind = kind;
        MlKernelRecord& r = NewRecord();
        // The creation throws instead of returning a failure code, so a caller has to sort these
        // kinds out beforehand.
        EXPECT_THROW(CreateWeightReorderKernel(TheDevice(), d, none, r), Exception) << kind;
    }
}

TEST_F(HelperKernelBuild, TheWinogradReorderTypesItsOutputByTheFp32WeightsFlag)
{
    struct Case {
        std::uint64_t type;
        std::uint32_t fp32Weights, kind, sepType;
        const char* options;
    };
    // For float filters the flag decides the output type: half when it is 0, float when it is 1.
    // The kind chooses word 0 of the arguments, 8 for kind 11 and 4 for kind 10.
    for (const Case c : {Case{0, 0, 11, 8, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=half"},
                         Case{0, 1, 11, 8, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"},
                         Case{1, 0, 10, 4, " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half"}}) {
        ConvolutionDesc d = Conv(5, 40, 3, 3, 16, 16, 1, 1, c.type);
        d.Fp32Weights = c.fp32Weights;
        ReorderedFilterLayout layout;
        DescribeReorderedFilterLayout(layout, d.FilterDesc, c.type, c.kind, 100, c.fp32Weights);
        MlKernelRecord& r = NewRecord();
        CreateWeightReorderKernel(TheDevice(), d, layout, r);
        EXPECT_EQ(r.source, k::ml_text::ReorderWeightsWinograd.data);
        EXPECT_EQ(r.sourceHash, TextHash(k::ml_text::ReorderWeightsWinograd));
        // After word 0 come the filter's pitches: 5 input channels, 5 x 9 = 45 to the next output
        // channel, 9 to the next input channel, 1 and 3 within the 3 x 3 plane. Then follow the
        // offset of 100, the 40 output channels and the filter size.
        EXPECT_EQ(r.extraWords, (Words{c.sepType, 5, 45, 9, 1, 3, 100, 40, 3, 3}));
        EXPECT_EQ(r.threadGroupsY, 3u);
        // 40 x 5 = 200 filter planes in groups of 32 round up to 7.
        EXPECT_EQ(r.threadGroupsZ, (40u * 5 + 31) / 32);
        EXPECT_EQ(LastOptions(), c.options);
        // The key is the option string itself, so its length is that of the string. Sizes and
        // offsets are arguments and do not split the entries.
        EXPECT_EQ(r.cacheEntry.keyBlock.keyDataLength, std::string(c.options).size());
    }
}

KelpConvolutionParams* KelpParams(std::uint64_t type)
{
    // Allocated with new and handed to a selection through SetKelpParams. The tests end such a
    // selection with DestroyConvolutionKernelSelection, which has to come after the last use of
    // the parameters.
    auto* p = new KelpConvolutionParams;
    p->InputType = p->OutputType = type;
    p->WeightOffset = 128;
    p->InputChannels = 24;
    p->OutputChannels = 40;
    p->OcBlock = 16;
    p->KernelSize = 1;
    p->WeightIcBlock = 16;
    p->DpasDepth = 8;
    // Has two entries on purpose, so that the third group count has to come from a default.
    p->ReorderDispatch = {40, 24};
    return p;
}

TEST_F(HelperKernelBuild, TheKelpReorderTakesItsObjectsGeometry)
{
    MlKernelRecord& untouched = NewRecord();
    ConvolutionKernelSelection none;
    // A selection that is not of the Kelp kind is no error: the call returns 0 and leaves the
    // record without a source.
    EXPECT_EQ(CreateKelpWeightReorderKernel(TheDevice(), none, untouched, 11), 0u);
    EXPECT_EQ(untouched.source, nullptr);

    for (std::uint64_t type : {1u, 0u}) {
        ConvolutionKernelSelection s;
        s.Kind = ConvolutionAlgorithm::Kelp;
        SetKelpParams(s, KelpParams(type));
        MlKernelRecord& r = NewRecord();
        EXPECT_EQ(CreateKelpWeightReorderKernel(TheDevice(), s, r, 13), 1u);
        EXPECT_EQ(r.sourceHash, TextHash(k::ml_text::ReorderWeightsKelp1x1));
        // The words repeat the object's fields, except for the seventh, which is the element size
        // in bytes: 2 for half and 4 for float.
        EXPECT_EQ(r.extraWords, (Words{128, 24, 40, 16, 1, 16, type == 1 ? 2u : 4u, 8}));
        EXPECT_EQ(LastOptions(), type == 1 ? " -DINPUT_TYPE=half  -DOUTPUT_TYPE=half "
                                           : " -DINPUT_TYPE=float  -DOUTPUT_TYPE=float ");
        EXPECT_EQ(r.threadGroupsX, 40u);
        EXPECT_EQ(r.threadGroupsY, 24u);
        EXPECT_EQ(r.threadGroupsZ, 1u) << "a missing entry counts as 1";
        DestroyConvolutionKernelSelection(s);
    }
    ConvolutionKernelSelection empty;
    empty.Kind = ConvolutionAlgorithm::Kelp;
    // The Kelp kind without its parameter object is treated differently from a selection of
    // another kind: it throws, as there is no geometry to read.
    EXPECT_THROW(CreateKelpWeightReorderKernel(TheDevice(), empty, NewRecord(), 13), Exception);
}

// A set variantFlag: each set-up takes the binary of its data type where one exists, appends
// " -clbin", and keeps its text's hash; types without a binary keep the text.
TEST_F(HelperKernelBuild, ASetVariantFlagTakesTheBinaryOfTheDataType)
{
    struct Expect {
        const void* source;
        std::uint32_t length;
    };
    const auto blob = [](const k::PlaceholderBlob& b) { return Expect{b.data, b.size}; };
    const auto text = [](const k::MlText& t) { return Expect{t.data, t.recordedLength}; };
    for (std::uint64_t type : {0u, 1u, 2u}) {
        // Types 0 and 1 have binaries. Type 2 shows the fallback, where the flag is set but the
        // text and the normal options are kept.
        const bool half = type == 1, binary = type < 2;
        ConvolutionDesc d = Conv(8, 32, 3, 3, 16, 16, 1, 1, type);
        d.PaddedInputDesc.DataType = type;
        // The expected source and length change with the type, but the hash is always compared
        // with that of the text. A binary is therefore told from its text by the options and not
        // by the source hash.
        const auto check = [&](const MlKernelRecord& r, Expect e, const k::MlText& t, const std::string& options,
                               const char* what) {
            EXPECT_EQ(r.source, e.source) << what << " type " << type;
            EXPECT_EQ(r.sourceLength, e.length) << what << " type " << type;
            EXPECT_EQ(r.sourceHash, TextHash(t)) << what << " type " << type;
            EXPECT_EQ(options.find(" -clbin") != std::string::npos, binary) << what << " type " << type;
        };
        {
            MlKernelRecord r;
            // The flag has to be set before the set-up runs, since it decides which source is
            // stored in the record.
            r.variantFlag = 1;
            std::string options;
            SetCopyKernelSource(d.FilterDesc, r, options);
            check(r, !binary ? text(k::ml_text::Copy) : blob(half ? k::MlCopy2Device11 : k::MlCopy1Device11),
                  k::ml_text::Copy, options, "copy");
        }
        {
            MaskKernelSlot r;
            r.variantFlag = 1;
            std::string options;
            SetMaskKernelSource(r, d, options);
            check(r,
                  !binary ? text(k::ml_text::VectorMask)
                          : blob(half ? k::MlVectorMask2Device11 : k::MlVectorMask1Device11),
                  k::ml_text::VectorMask, options, "mask");
        }
        {
            MlKernelRecord r;
            r.variantFlag = 1;
            std::string options;
            SetWinogradParamsKernelSource(d, r, 0, options);
            check(r,
                  !binary ? text(k::ml_text::WinogradParams)
                          : blob(half ? k::MlWinogradParams2Device11 : k::MlWinogradParams1Device11),
                  k::ml_text::WinogradParams, options, "Winograd parameters");
            // The type define goes away with a binary, as the data type was already settled by
            // choosing the blob.
            EXPECT_EQ(options.find("OUTPUT_TYPE") == std::string::npos, binary);
        }
        if (type == 2) {
            continue;   // the look-ups below are of the two binary types
        }
        {
            MlKernelRecord& r = NewRecord();
            r.variantFlag = 1;
            CreatePaddingKernel(TheDevice(), d, r);
            check(r, blob(half ? k::MlPadding2Device11 : k::MlPadding1Device11), k::ml_text::Padding,
                  LastOptions(), "padding");
        }
        // The flag matters for float data, where it separates the third binary from the first. For
        // half data the second round compiles nothing, so LastOptions() still holds the first
        // round's string, which is the right one for both.
        for (std::uint32_t fp32Weights : {0u, 1u}) {
            d.Fp32Weights = fp32Weights;
            ReorderedFilterLayout layout;
            DescribeReorderedFilterLayout(layout, d.FilterDesc, type, ReorderKind::Winograd6x3, 0, fp32Weights);
            MlKernelRecord& r = NewRecord();
            r.variantFlag = 1;
            CreateWeightReorderKernel(TheDevice(), d, layout, r);
            const k::PlaceholderBlob& expected = half ? k::MlReorderWeightsWinograd2Device11
                                                 : fp32Weights == 0 ? k::MlReorderWeightsWinograd3Device11
                                                                    : k::MlReorderWeightsWinograd1Device11;
            // Half data has one binary for both flags: the second finds the first's entry.
            check(r, blob(expected), k::ml_text::ReorderWeightsWinograd, LastOptions(), "Winograd reorder");
        }
        {
            // The generic reorder has no binaries.
            ReorderedFilterLayout layout;
            DescribeReorderedFilterLayout(layout, d.FilterDesc, type, ReorderKind::OsIyxOsv16, 0, 0);
            MlKernelRecord& generic = NewRecord();
            // The flag is set here too, but this set-up keeps the text, so a set flag does not by
            // itself mean that the record holds a binary.
            generic.variantFlag = 1;
            CreateWeightReorderKernel(TheDevice(), d, layout, generic);
            EXPECT_EQ(generic.source, k::ml_text::ReorderWeights.data);
        }
        {
            // Built anew for each type, since the parameter object carries the type that chooses
            // the binary, and released at the end of the block.
            ConvolutionKernelSelection s;
            s.Kind = ConvolutionAlgorithm::Kelp;
            SetKelpParams(s, KelpParams(type));
            MlKernelRecord& r = NewRecord();
            r.variantFlag = 1;
            CreateKelpWeightReorderKernel(TheDevice(), s, r, 13);
            check(r,
                  blob(half ? k::MlReorderWeightsKelp1x1SecondDevice11 : k::MlReorderWeightsKelp1x1FirstDevice11),
                  k::ml_text::ReorderWeightsKelp1x1, LastOptions(), "Kelp reorder");
            DestroyConvolutionKernelSelection(s);
        }
    }
}

}  // namespace
