// The LSTM kernels of the two description copies: dispatches, gate offsets, which tensors the
// options name in the first and in the later steps, the activations of each direction.
#include "MlDescriptions.h"

#include "kernels/MlTexts.h"
#include "mlss/LstmKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mltest;
namespace k = VANTO::kernels;

// Descriptions from the Lstm helper are edited, run through Gemm or Elt, and checked by their
// dispatch sizes and by pieces of the option string. Both wrappers create the kernel first and
// build the options from its output, because the kernel code stored there selects the option set.
// The two kernels form a chain: the gate values described as OUTPUT of the first are INPUT0 of the
// second. Much of the checking concerns where a step finds the hidden and cell state, which
// depends on firstStep and on which optional tensors are present.
bool Has(const std::string& options, const std::string& part) { return options.find(part) != std::string::npos; }

// Keeps the creator's output beside the finished string, so a test can alter the output and build
// the options again.
struct Built {
    VANTO::MlKernelRecord record;
    VANTO::LstmCreatorOutput output;
    std::string options;
};

// Hides the mltest::Gemm helper that describes a matrix product; inside this namespace the plain
// name means the LSTM gate kernel. The checks are EXPECTs because ASSERT cannot be used in a
// function that returns a value.
Built Gemm(const VANTO::LstmKernelDesc& copy)
{
    Built b;
    EXPECT_EQ(VANTO::CreateLstmGemmKernel(copy, b.record, b.output), 1u);
    EXPECT_EQ(b.output.kernelCode, 1u);
    VANTO::BuildLstmKernelOptions(b.output, b.options);
    return b;
}

Built Elt(const VANTO::LstmKernelDesc& copy)
{
    Built b;
    EXPECT_EQ(VANTO::CreateLstmEltKernel(copy, b.record, b.output), 1u);
    // Code 2 marks the element-wise kernel, as code 1 marks the gate kernel; the builder writes a
    // different option set for each.
    EXPECT_EQ(b.output.kernelCode, 2u);
    VANTO::BuildLstmKernelOptions(b.output, b.options);
    return b;
}

TEST(LstmKernels, TheGemmKernelRunsOneWorkItemPerGateRowAndBatch)
{
    // Weight.Size[2] = 4 x 64 = 256 gate rows, a batch of 3.
    const Built b = Gemm(Lstm({.batch = 3, .hidden = 64}));
    // 256 rows in groups of 8 make 32. Y counts the batches directly, since the local height is 1.
    EXPECT_EQ(b.record.threadGroupsX, 32u);
    EXPECT_EQ(b.record.threadGroupsY, 3u);
    EXPECT_EQ(b.record.threadGroupsZ, 1u);
    EXPECT_EQ(b.record.source, k::ml_text::LstmGemm.data);
    // The length is pinned, so any edit of the kernel text has to be matched by a new number here.
    EXPECT_EQ(b.record.sourceLength, 4905u);
    EXPECT_TRUE(b.record.extraWords.empty());
    // 100 gate rows take 13 groups of 8.
    EXPECT_EQ(Gemm(Lstm({.hidden = 25})).record.threadGroupsX, 13u);

    // This kernel runs over the hidden size and not over the gate rows: 20 values in groups of 8
    // round up to 3, where the 80 gate rows would give 10.
    const Built e = Elt(Lstm({.batch = 3, .hidden = 20}));
    EXPECT_EQ(e.record.threadGroupsX, 3u);
    EXPECT_EQ(e.record.threadGroupsY, 3u);
    EXPECT_EQ(e.record.source, k::ml_text::LstmElt.data);
    EXPECT_EQ(e.record.sourceLength, 18486u);
}

TEST(LstmKernels, GemmOptionsNameTheTensorsOfTheStep)
{
    // Differing sizes let a mixed-up dimension show in the numbers. The packed input of 5 x 3 x
    // 16, for example, has strides 240, 48, 16 and 1, which appear below as Y, feature, batch and
    // X pitch.
    const LstmShape shape{.sequence = 5, .batch = 3, .inputSize = 16, .hidden = 64};
    const Built first = Gemm(Lstm(shape));
    // Compared as a whole, so the order and spacing of the defines are pinned along with their
    // values. The output width of 256 is 4 gates x 64, and the bias width of 512 is twice that.
    EXPECT_EQ(first.options,
              " -DLWG_WIDTH=8 -DLWG_HEIGHT=1 -DLWG_DEPTH=1 -DUNIT_TYPE=float"
              " -DINPUT0_SIZE_X=16 -DINPUT0_SIZE_Y=1 -DINPUT0_FEATURE_NUM=1 -DINPUT0_BATCH_NUM=3"
              " -DINPUT0_X_PITCH=1 -DINPUT0_Y_PITCH=240 -DINPUT0_FEATURE_PITCH=48 -DINPUT0_BATCH_PITCH=16"
              " -DINPUT0_OFFSET=0"
              " -DWEIGHTS_SIZE_X=16 -DWEIGHTS_SIZE_Y=256 -DWEIGHTS_FEATURE_NUM=1 -DWEIGHTS_BATCH_NUM=1"
              " -DWEIGHTS_X_PITCH=1 -DWEIGHTS_Y_PITCH=16 -DWEIGHTS_FEATURE_PITCH=4096 -DWEIGHTS_BATCH_PITCH=4096"
              " -DWEIGHTS_OFFSET=0"
              " -DRECURRENT_SIZE_X=64 -DRECURRENT_SIZE_Y=256 -DRECURRENT_FEATURE_NUM=1 -DRECURRENT_BATCH_NUM=1"
              " -DRECURRENT_X_PITCH=1 -DRECURRENT_Y_PITCH=64 -DRECURRENT_FEATURE_PITCH=16384"
              " -DRECURRENT_BATCH_PITCH=16384 -DRECURRENT_OFFSET=0"
              " -DOUTPUT_SIZE_X=256 -DOUTPUT_SIZE_Y=1 -DOUTPUT_FEATURE_NUM=1 -DOUTPUT_BATCH_NUM=3"
              " -DOUTPUT_X_PITCH=1 -DOUTPUT_Y_PITCH=256 -DOUTPUT_FEATURE_PITCH=256 -DOUTPUT_BATCH_PITCH=256"
              " -DOUTPUT_OFFSET=0 -DBIAS_TERM=1 -DHIDDEN_TERM=1"
              " -DHIDDEN_SIZE_X=64 -DHIDDEN_SIZE_Y=1 -DHIDDEN_FEATURE_NUM=1 -DHIDDEN_BATCH_NUM=3"
              " -DHIDDEN_X_PITCH=1 -DHIDDEN_Y_PITCH=192 -DHIDDEN_FEATURE_PITCH=192 -DHIDDEN_BATCH_PITCH=64"
              " -DHIDDEN_OFFSET=0"
              " -DBIAS_SIZE_X=512 -DBIAS_SIZE_Y=1 -DBIAS_FEATURE_NUM=1 -DBIAS_BATCH_NUM=1 -DBIAS_X_PITCH=1"
              " -DBIAS_Y_PITCH=512 -DBIAS_FEATURE_PITCH=512 -DBIAS_BATCH_PITCH=512 -DBIAS_OFFSET=0"
              " -DSIZE=16 -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0"
              " -DUNIT_TYPE=float -DINPUT0_TYPE=float -DWEIGHTS_TYPE=float -DRECURRENT_TYPE=float"
              " -DBIAS_TYPE=float -DOUTPUT_TYPE=float -DHIDDEN_TYPE=float");

    // The first step without an initial hidden state has no hidden term; without a bias no bias term.
    VANTO::LstmKernelDesc copy = Lstm(shape);
    copy.desc.HiddenInitDesc = Absent<OptionalTensorDesc>();
    copy.desc.BiasDesc = Absent<OptionalTensorDesc>();
    Built b = Gemm(copy);
    // The terms and SIZE must be direct neighbours, which shows that the whole blocks of HIDDEN
    // and BIAS sizes are left out when their terms are 0.
    EXPECT_TRUE(Has(b.options, " -DBIAS_TERM=0 -DHIDDEN_TERM=0 -DSIZE=16"));
    EXPECT_FALSE(Has(b.options, "HIDDEN_SIZE"));
    EXPECT_FALSE(Has(b.options, "BIAS_SIZE"));

    // The later steps read the previous step's hidden output: the sequence output, else the single one.
    copy.firstStep = 0;
    // The description still has no initial state, so firstStep alone turns the hidden term on.
    b = Gemm(copy);
    EXPECT_TRUE(Has(b.options, " -DHIDDEN_TERM=1 -DHIDDEN_SIZE_X=64 -DHIDDEN_SIZE_Y=1 -DHIDDEN_FEATURE_NUM=1"
                               " -DHIDDEN_BATCH_NUM=3 -DHIDDEN_X_PITCH=1 -DHIDDEN_Y_PITCH=192"
                               " -DHIDDEN_FEATURE_PITCH=192 -DHIDDEN_BATCH_PITCH=64 -DHIDDEN_OFFSET=0"));
    copy.desc.SequenceOutputDesc = Absent<OptionalTensorDesc>();
    copy.desc.SingleOutputDesc = Present({1, 1, 3, 64});
    // Packed, both outputs would give a pitch of 192, and the check could not tell which of them
    // was read.
    copy.desc.SingleOutputDesc.Stride[1] = 1000;   // tells the single output's pitches apart
    b = Gemm(copy);
    EXPECT_TRUE(Has(b.options, " -DHIDDEN_Y_PITCH=1000"));

    const Built half = Gemm(Lstm(shape, 1));
    // At half precision the FP16 define comes in just ahead of the unit type; the neighbouring
    // defines pin its place.
    EXPECT_TRUE(Has(half.options, " -DLWG_DEPTH=1 -DFP16_UNIT_USED=1 -DUNIT_TYPE=half -DINPUT0_SIZE_X=16"));
    EXPECT_TRUE(Has(half.options, " -DWEIGHTS_TYPE=half -DRECURRENT_TYPE=half -DBIAS_TYPE=half"
                                  " -DOUTPUT_TYPE=half -DHIDDEN_TYPE=half"));
}

TEST(LstmKernels, EltOptionsPlaceTheGatesAndTheCellState)
{
    const LstmShape shape{.sequence = 5, .batch = 3, .inputSize = 16, .hidden = 64};
    const Built first = Elt(Lstm(shape));
    // The four gates lie in blocks of 64 values in the order I, O, F, Z, hence the offsets 0, 64,
    // 128 and 192. INPUT0 repeats the gate kernel's output, 256 wide with a batch of 3, and the
    // two must stay in step. The alphas 0.5, 1.5 and 2.5 come from the helper and show which
    // activation entry each define was taken from.
    EXPECT_EQ(first.options,
              " -DLWG_WIDTH=8 -DLWG_HEIGHT=1 -DLWG_DEPTH=1 -DUNIT_TYPE=float"
              " -DACTIVATION_1_ACTIVATION_FUNCTION_LOGISTIC -DACTIVATION1_ALPHA=0.5 -DACTIVATION1_BETA=0.25"
              " -DACTIVATION_2_ACTIVATION_FUNCTION_HYPERBOLIC_TAN -DACTIVATION2_ALPHA=1.5 -DACTIVATION2_BETA=0.25"
              " -DACTIVATION_3_ACTIVATION_FUNCTION_HYPERBOLIC_TAN -DACTIVATION3_ALPHA=2.5 -DACTIVATION3_BETA=0.25"
              " -DINPUT0_SIZE_X=256 -DINPUT0_SIZE_Y=1 -DINPUT0_FEATURE_NUM=1 -DINPUT0_BATCH_NUM=3"
              " -DINPUT0_X_PITCH=1 -DINPUT0_Y_PITCH=256 -DINPUT0_FEATURE_PITCH=256 -DINPUT0_BATCH_PITCH=256"
              " -DINPUT0_OFFSET=0"
              " -DGEMM_OFFSET_I=0 -DGEMM_OFFSET_F=128 -DGEMM_OFFSET_Z=192 -DGEMM_OFFSET_O=64"
              " -DOUTPUT_SIZE_X=64 -DOUTPUT_SIZE_Y=1 -DOUTPUT_FEATURE_NUM=5 -DOUTPUT_BATCH_NUM=3"
              " -DOUTPUT_X_PITCH=1 -DOUTPUT_Y_PITCH=192 -DOUTPUT_FEATURE_PITCH=192 -DOUTPUT_BATCH_PITCH=64"
              " -DOUTPUT_OFFSET=0"
              " -DOUTPUT_CELL_SIZE_X=64 -DOUTPUT_CELL_SIZE_Y=1 -DOUTPUT_CELL_FEATURE_NUM=1"
              " -DOUTPUT_CELL_BATCH_NUM=3 -DOUTPUT_CELL_X_PITCH=1 -DOUTPUT_CELL_Y_PITCH=192"
              " -DOUTPUT_CELL_FEATURE_PITCH=192 -DOUTPUT_CELL_BATCH_PITCH=64 -DOUTPUT_CELL_OFFSET=0"
              " -DOUTPUT_SEQUENCE_ENABLED=1 -DOUTPUT_SINGLE_ENABLED=1 -DCELL_TERM=1 -DINPUT_FORGET=0"
              " -DUSE_CLIP_THRESHOLD=0"
              " -DCELL_SIZE_X=64 -DCELL_SIZE_Y=1 -DCELL_FEATURE_NUM=1 -DCELL_BATCH_NUM=3 -DCELL_X_PITCH=1"
              " -DCELL_Y_PITCH=192 -DCELL_FEATURE_PITCH=192 -DCELL_BATCH_PITCH=64 -DCELL_OFFSET=0"
              " -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0"
              " -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");

    // No sequence output: the single output is the hidden output. No cell output: the cell state lives
    // behind the gates of every direction and batch (2 x 3 x 256 values), packed.
    VANTO::LstmKernelDesc copy = Lstm({.sequence = 5, .batch = 3, .inputSize = 16, .hidden = 64, .directions = 2});
    copy.desc.SequenceOutputDesc = Absent<OptionalTensorDesc>();
    copy.desc.CellSingleOutputDesc = Absent<OptionalTensorDesc>();
    copy.desc.CellMemInitDesc = Absent<OptionalTensorDesc>();
    Built b = Elt(copy);
    // The hidden output now has the single output's shape: two directions in Y and one feature
    // instead of the five sequence steps.
    EXPECT_TRUE(Has(b.options, " -DOUTPUT_SIZE_X=64 -DOUTPUT_SIZE_Y=2 -DOUTPUT_FEATURE_NUM=1 -DOUTPUT_BATCH_NUM=3"));
    // The state is packed behind the gates: 64 values per direction, 2 x 64 = 128 per batch,
    // starting at 2 x 3 x 256 = 1536.
    EXPECT_TRUE(Has(b.options, " -DOUTPUT_CELL_X_PITCH=1 -DOUTPUT_CELL_Y_PITCH=64 -DOUTPUT_CELL_FEATURE_PITCH=128"
                               " -DOUTPUT_CELL_BATCH_PITCH=128 -DOUTPUT_CELL_OFFSET=1536"));
    EXPECT_TRUE(Has(b.options, " -DOUTPUT_SEQUENCE_ENABLED=0 -DOUTPUT_SINGLE_ENABLED=1 -DCELL_TERM=0"));
    // The -D prefix matters, because OUTPUT_CELL_SIZE is still in the string and contains
    // CELL_SIZE.
    EXPECT_FALSE(Has(b.options, "-DCELL_SIZE"));
    // The later steps read the cell state where the previous step wrote it.
    copy.firstStep = 0;
    b = Elt(copy);
    // No initial cell state is described, yet the term is on, with the same pitches and offset
    // that the output used above. If the two ever differed, a step would read something other than
    // what the last one wrote.
    EXPECT_TRUE(Has(b.options, " -DCELL_TERM=1 -DINPUT_FORGET=0 -DUSE_CLIP_THRESHOLD=0 -DCELL_SIZE_X=64"
                               " -DCELL_SIZE_Y=2 -DCELL_FEATURE_NUM=1 -DCELL_BATCH_NUM=3 -DCELL_X_PITCH=1"
                               " -DCELL_Y_PITCH=64 -DCELL_FEATURE_PITCH=128 -DCELL_BATCH_PITCH=128"
                               " -DCELL_OFFSET=1536"));

    // Coupled input and forget gates, a clip threshold, half precision.
    copy = Lstm(shape, 1);
    // The description was built anew, so the tensors removed above are back and there is a single
    // direction again.
    copy.desc.Attributes.CoupleInputForget = 1;
    copy.desc.Attributes.UseClipThreshold = 1;
    copy.desc.Attributes.ClipThreshold = 3.5f;
    b = Elt(copy);
    EXPECT_TRUE(Has(b.options, " -DINPUT_FORGET=1 -DUSE_CLIP_THRESHOLD=1 -DCELL_SIZE_X=64"));
    // One threshold yields two defines, the value and its negative.
    EXPECT_TRUE(Has(b.options, " -DCELL_OFFSET=0 -DPOS_CLIP_THRESHOLD=3.5 -DNEG_CLIP_THRESHOLD=-3.5"
                               " -DOUTPUT_LAYOUT_BFYX=1"));
    EXPECT_TRUE(Has(b.options, " -DFP16_UNIT_USED=1 -DUNIT_TYPE=half -DACTIVATION_1_"));
    EXPECT_TRUE(b.options.ends_with(" -DOUTPUT_LAYOUT_YXFB=0 -DUNIT_TYPE=half -DINPUT0_TYPE=half -DOUTPUT_TYPE=half"));
}

// The helper's two halves of the table have the same codes in their first two entries, so the
// third tells them apart: entry 2 is tanh with alpha 2.5, entry 5 is ReLU with alpha 5.5.
TEST(LstmKernels, TheReversePassOfABidirectionalLstmTakesTheLastThreeActivations)
{
    struct Case {
        std::uint64_t direction;
        std::uint64_t reversePass;
        const char* activation3;
    };
    // Only direction 2 with the reverse pass moves to the second half. A reverse pass with
    // direction 1 keeps the first three entries.
    const Case cases[] = {
        {2, 1, " -DACTIVATION_3_ACTIVATION_FUNCTION_RELU -DACTIVATION3_ALPHA=5.5"},
        {2, 0, " -DACTIVATION_3_ACTIVATION_FUNCTION_HYPERBOLIC_TAN -DACTIVATION3_ALPHA=2.5"},
        {1, 1, " -DACTIVATION_3_ACTIVATION_FUNCTION_HYPERBOLIC_TAN -DACTIVATION3_ALPHA=2.5"},
        {0, 0, " -DACTIVATION_3_ACTIVATION_FUNCTION_HYPERBOLIC_TAN -DACTIVATION3_ALPHA=2.5"},
    };
    for (const Case& c : cases) {
        VANTO::LstmKernelDesc copy = Lstm({.directions = 2});
        // The tensors describe two directions in each case, so the choice rests on the attribute
        // and the pass, not on the shapes.
        copy.desc.Attributes.Direction = c.direction;
        copy.reversePass = c.reversePass;
        EXPECT_TRUE(Has(Elt(copy).options, c.activation3)) << c.direction << " " << c.reversePass;
    }
    // A function without a kernel form is named as none.
    VANTO::LstmKernelDesc copy = Lstm();
    copy.desc.Attributes.Activation[0].Function = 18;
    // The alpha define is still written for such a function.
    EXPECT_TRUE(Has(Elt(copy).options, " -DACTIVATION_1_ACTIVATION_FUNCTION_NONE -DACTIVATION1_ALPHA="));
}

TEST(LstmKernels, TheCellOffsetReadsOnlyDimensionsATensorHas)
{
    // Before validation refuses them: an input of one dimension and a recurrence of nine.
    VANTO::LstmKernelDesc copy = Lstm();
    // Without a cell output the options have to compute an offset behind the gates, which is the
    // calculation this test exercises.
    copy.desc.CellSingleOutputDesc = Absent<OptionalTensorDesc>();
    copy.desc.InputDesc.DimensionCount = 1;
    // The trailing space makes the match exact, so an offset that merely starts with 0 would not
    // pass; the same holds for the 21 below.
    EXPECT_TRUE(Has(Elt(copy).options, " -DOUTPUT_CELL_OFFSET=0 "));
    // Put back so that the recurrence is the only description left with an odd dimension count.
    copy.desc.InputDesc.DimensionCount = 4;
    copy.desc.RecurrenceDesc.DimensionCount = 9;
    EXPECT_TRUE(Has(Elt(copy).options, " -DOUTPUT_CELL_OFFSET=0 ")) << "no directions beyond five dimensions";
    copy.desc.RecurrenceDesc.DimensionCount = 5;
    // With five dimensions the gate rows are read from Size[3] instead of Size[2], so the result
    // is 1 x 3 x 7 = 21; the helper's 256 rows in Size[2] would give 768.
    copy.desc.RecurrenceDesc.Size[3] = 7;
    // 1 direction x Input.Size[2] (batches) x Recurrence.Size[3] (its second innermost of five).
    EXPECT_TRUE(Has(Elt(copy).options, " -DOUTPUT_CELL_OFFSET=21 "));
}

TEST(LstmKernels, AnUnknownKernelCodeBuildsNoOptions)
{
    Built b = Gemm(Lstm());
    b.output.kernelCode = 3;
    // A new string is needed here, because b.options already holds what the Gemm wrapper built
    // with the valid code.
    std::string options;
    VANTO::BuildLstmKernelOptions(b.output, options);
    EXPECT_TRUE(options.empty());
}

TEST(LstmKernels, WorkSizesForTheNchwLayoutOnly)
{
    const VANTO::LstmWorkSizes nchw = VANTO::SetLstmWorkSizes(256, 3, 0);
    // Global sizes count work items, not groups: 256 over a local width of 8 gives the 32 groups
    // seen in the dispatch test. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ((std::array{nchw.global[0], nchw.global[1], nchw.global[2]}), (std::array{256u, 3u, 1u}));
    EXPECT_EQ((std::array{nchw.local[0], nchw.local[1], nchw.local[2]}), (std::array{8u, 1u, 1u}));
    const VANTO::LstmWorkSizes other = VANTO::SetLstmWorkSizes(256, 3, 2);
    // Layout 2 gets zeros, in the local width too, so these sizes cannot be used as a divisor for
    // a group count.
    EXPECT_EQ((std::array{other.global[0], other.global[1], other.local[0]}), (std::array{0u, 0u, 0u}));
}

}  // namespace
