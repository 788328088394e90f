// The MVN and pooling kernels: their work-group sizes and dispatches, their parameter blocks and the
// option strings built from them.
#include "MlDescriptions.h"

#include "device/DeviceFixture.h"
#include "kernels/MlTexts.h"
#include "mlss/MvnKernel.h"
#include "mlss/PoolingKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace mltest;
namespace k = VANTO::kernels;

// A plain substring search. Most parts passed in begin with the space before an option, which pins
// its start; the end stays open, so " -DINPUT_SIZE_X=7" would also match a value of 70.
bool Has(const std::string& options, const std::string& part) { return options.find(part) != std::string::npos; }

std::size_t Count(const std::string& options, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = options.find(part); at != std::string::npos; at = options.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class MvnKernel : public test::DeviceFixture {
protected:
    void SetUp() override { OpenAdapter(); }

    // Threads x 8 per subslice, and local memory for the element size, bound the work-group.
    void Hardware(std::uint32_t eus, std::uint32_t threads, std::uint32_t subslices, std::uint64_t localMemory)
    {
        // `threads` is the total of the adapter, not a count per EU: 24 EUs of 7 threads are
        // passed as 168. Call this before Create, which hands the adapter to the kernel creation.
        GetAdapter().SetHardwareInfo({eus, threads, subslices, localMemory});
    }

    VANTO::MvnCreatorOutput Create(const VANTO::MvnDesc& desc, VANTO::MlKernelRecord& record)
    {
        VANTO::MvnCreatorOutput output;
        EXPECT_EQ(VANTO::CreateMvnKernel(desc, record, output, GetAdapter()), 1u);
        EXPECT_EQ(output.status, 1u);
        return output;
    }
};

// Each row gives a tensor, the hardware and the expected split of one H x W plane. The group is
// bounded by threads / subslices x 8, brought down to a power of two and to 1024 at most, and by
// local memory. Growth can stop below the bound: 4096 elements end at 128 items of 32 although 256
// would be allowed, and 49 elements end at 8 items of 6 with 1 left over.
TEST_F(MvnKernel, TheWorkGroupGrowsUntilAWorkItemReadsFewEnoughElements)
{
    struct Case {
        std::array<std::uint64_t, 4> size;
        std::uint32_t eus, threads, subslices;
        std::uint64_t localMemory;
        std::uint64_t dataType;
        std::uint32_t lws, items, leftovers;
    };
    // 512 bytes over 64 items is 8 bytes each, two floats; over 128 items it is 4 bytes each, two
    // halves. The float row is held at 64 items and so reads 64 elements in each, where the half
    // row still gets down to 32.
    const Case cases[] = {
        // 24 EUs of 7 threads in 3 subslices: 448 threads -> 256; 64 KB of local memory.
        {{1, 64, 7, 7}, 24, 168, 3, 65536, 0, 8, 6, 1},
        {{1, 1, 64, 64}, 24, 168, 3, 65536, 0, 128, 32, 0},
        // 512 bytes of local memory: 64 floats or 128 halves.
        {{1, 1, 64, 64}, 24, 168, 3, 512, 0, 64, 64, 0},
        {{1, 1, 64, 64}, 24, 168, 3, 512, 1, 128, 32, 0},
        // 8 EUs of 1 thread in 1 subslice: 64.
        {{1, 1, 64, 64}, 8, 8, 1, 65536, 0, 64, 64, 0},
        // An adapter that reports nothing: a one-thread group reads the whole plane.
        {{2, 3, 5, 9}, 0, 0, 0, 0, 0, 1, 45, 0},
        // More than 1024 threads are 1024.
        {{1, 1, 256, 256}, 512, 4096, 1, 1 << 20, 0, 1024, 64, 0},
    };
    for (const Case& c : cases) {
        Hardware(c.eus, c.threads, c.subslices, c.localMemory);
        VANTO::MlKernelRecord record;
        const VANTO::MvnCreatorOutput output = Create(Mvn(c.size, c.dataType), record);
        const VANTO::MvnKernelParams& p = output.params;
        SCOPED_TRACE(testing::Message() << c.size[2] << "x" << c.size[3] << " memory " << c.localMemory);
        EXPECT_EQ(p.lws, c.lws);
        EXPECT_EQ(p.itemsNum, c.items);
        EXPECT_EQ(p.leftovers, c.leftovers);
        EXPECT_EQ(p.dataSetSize, c.size[2] * c.size[3]);
        // A data set is one H x W plane, so batches and features multiply: {2, 3, 5, 9} gives 6
        // sets of 45 elements, with one group along Y for each.
        EXPECT_EQ(p.dataSetsCount, c.size[0] * c.size[1]);
        EXPECT_EQ(p.lws * p.itemsNum + p.leftovers, p.dataSetSize) << "every element once";
        EXPECT_EQ(record.threadGroupsX, 1u);
        EXPECT_EQ(record.threadGroupsY, c.size[0] * c.size[1]);
        EXPECT_EQ(record.threadGroupsZ, 1u);
    }
}

TEST_F(MvnKernel, TheRecordTakesTheEmbeddedTextAndNoScalarWords)
{
    VANTO::MlKernelRecord record;
    // Stale words from an earlier use of the record; creation has to clear them, or they would
    // stay attached to this kernel.
    record.extraWords = {1, 2, 3};
    Create(Mvn({1, 2, 3, 4}), record);
    EXPECT_EQ(record.source, k::ml_text::Mvn.data);
    EXPECT_EQ(record.sourceLength, 17869u);
    // The hash covers whole dwords: 17869 / 4 gives 4467, and the last byte stays out of it.
    EXPECT_EQ(record.sourceHash, HashDwords64(k::ml_text::Mvn.data, 4467));
    EXPECT_EQ(record.sourceKind, 0u);
    EXPECT_TRUE(record.extraWords.empty());
    EXPECT_EQ(record.kernelId, 0u);
}

TEST_F(MvnKernel, OptionsNameEveryParameterInOrder)
{
    Hardware(24, 168, 3, 65536);
    VANTO::MvnDesc d = Mvn({1, 64, 7, 7});
    VANTO::MlKernelRecord record;
    std::string options;
    VANTO::BuildMvnKernelOptions(Create(d, record), options);
    // Comparing the complete string fixes order and spacing as well as values. Pitches are running
    // products in elements: 7, then 7 x 7 = 49, then 49 x 64 = 3136.
    EXPECT_EQ(options,
              "-DDATA_SET_SIZE=49 -DDATA_SETS_COUNT=64 -DITEMS_NUM=6 -DLEFTOVERS=1 -DLWS=8 -DNORMALIZE_VARIANCE=1"
              " -DEPSILON=1e-05 -DBIAS_USED=0 -DSCALE_USED=0"
              " -DINPUT_SIZE_X=7 -DINPUT_SIZE_Y=7 -DINPUT_FEATURE_NUM=64 -DINPUT_BATCH_NUM=1 -DINPUT_OFFSET=0"
              " -DINPUT_X_PITCH=1 -DINPUT_Y_PITCH=7 -DINPUT_FEATURE_PITCH=49 -DINPUT_BATCH_PITCH=3136"
              " -DOUTPUT_SIZE_X=7 -DOUTPUT_SIZE_Y=7 -DOUTPUT_FEATURE_NUM=64 -DOUTPUT_BATCH_NUM=1 -DOUTPUT_OFFSET=0"
              " -DOUTPUT_X_PITCH=1 -DOUTPUT_Y_PITCH=7 -DOUTPUT_FEATURE_PITCH=49 -DOUTPUT_BATCH_PITCH=3136"
              " -DUNIT_TYPE=float");

    // Half precision, an activation, a per-feature bias of one batch and a per-element scale.
    d = Mvn({2, 64, 7, 7}, 1);
    d.Attributes.NormalizeVariance = 0;
    mctest::Activation(d.Attributes.Activation, 4, 0.125f);   // leaky ReLU
    // The bias has one batch against two in the input, so its batch pitch is 0 and both batches
    // read the same 64 values; its 1 x 1 planes make BIAS_PER_ELEM 0. The scale matches the input
    // in full, which gives a pitch of 64 x 49 = 3136 and SCALE_PER_ELEM 1.
    d.BiasDesc = Present({1, 64, 1, 1}, 1);
    d.ScaleDesc = Present({2, 64, 7, 7}, 1);
    VANTO::BuildMvnKernelOptions(Create(d, record), options);
    EXPECT_TRUE(Has(options, " -DNORMALIZE_VARIANCE=0 -DEPSILON=1e-05 -DBIAS_USED=1 -DSCALE_USED=1 -DINPUT_SIZE_X=7"));
    EXPECT_TRUE(Has(options, " -DOUTPUT_BATCH_PITCH=3136 -DFP16_UNIT_USED=1 -DUNIT_TYPE=half"
                             " -DACTIVATION_FUNCTION_LEAKY_RELU=1 -DNL_M=0.125 -DNL_N=0 -DBIAS_SIZE_X=1"));
    EXPECT_TRUE(Has(options, " -DBIAS_FEATURE_PITCH=1 -DBIAS_BATCH_PITCH=0 -DBIAS_PER_ELEM=0 -DSCALE_SIZE_X=7"));
    EXPECT_TRUE(Has(options, " -DSCALE_BATCH_PITCH=3136 -DSCALE_PER_ELEM=1"));
    EXPECT_TRUE(options.ends_with(" -DSCALE_PER_ELEM=1"));

    // This output went through no creation, and the builder must write no options from it.
    VANTO::MvnCreatorOutput notPrepared;
    std::string untouched;
    VANTO::BuildMvnKernelOptions(notPrepared, untouched);
    EXPECT_TRUE(untouched.empty());
}

class PoolingKernel : public test::DeviceFixture {
protected:
    void SetUp() override { OpenAdapter(); }

    VANTO::PoolingCreatorOutput Create(const VANTO::PoolingDesc& desc, VANTO::MlKernelRecord& record)
    {
        VANTO::PoolingCreatorOutput output;
        EXPECT_EQ(VANTO::CreatePoolingKernel(desc, record, output, GetAdapter()), 1u);
        EXPECT_EQ(output.status, 1u);
        return output;
    }
};

// For NCHW and NHWC the group is 32 wide along the output width, rounded up: 40 / 32 gives 2
// groups, then 8 rows and N x C = 48 planes. For NHCW the groups run along N x C, and in these
// rows the width is its largest divisor up to 32, so they cover it exactly: 48 = 2 x 24, 70 = 5 x
// 14. With N x C = 0 the width is 1 and X gets no groups.
TEST_F(PoolingKernel, TheDispatchFollowsTheInputLayout)
{
    struct Case {
        const char* name;
        VANTO::TensorDesc input;
        std::uint32_t lwg;
        std::array<std::uint32_t, 3> groups;
    };
    // The output is N x C x 8 x 40 in every case.
    const Case cases[] = {
        {"NCHW", Nchw({2, 24, 16, 80}), 32, {2, 8, 48}},
        {"NHWC", mctest::Tensor<VANTO::TensorDesc>({2, 24, 16, 80}, 0, Order::Nhwc), 32, {2, 8, 48}},
        {"NHCW, N x C = 48", Nhcw({2, 24, 16, 80}), 24, {2, 40, 8}},
        {"NHCW, N x C = 7", Nhcw({1, 7, 16, 80}), 7, {1, 40, 8}},
        {"NHCW, N x C = 70", Nhcw({2, 35, 16, 80}), 14, {5, 40, 8}},
        {"no layout, N x C = 0", Nhcw({0, 24, 16, 80}), 1, {0, 40, 8}},
    };
    for (const Case& c : cases) {
        VANTO::PoolingDesc d = Pooling({c.input.Size[0], c.input.Size[1], 16, 80});
        d.InputDesc = c.input;
        VANTO::MlKernelRecord record;
        const VANTO::PoolingCreatorOutput output = Create(d, record);
        EXPECT_EQ(output.params.lwgWidth, c.lwg) << c.name;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<std::uint32_t, 3>{record.threadGroupsX, record.threadGroupsY, record.threadGroupsZ}),
                  c.groups)
            << c.name;
        EXPECT_EQ(output.params.layout, c.input.GetLayout()) << c.name;
    }
}

// The check is left out when there is no padding, the window fits and the input minus the window
// is a multiple of the stride. Index 0 is the height, 6, and index 1 the width, 8. The unchanged 2
// x 2 window with stride 2 leaves 4 and 6, both even; a height stride of 3 leaves 4 % 3 = 1 and
// needs the check. A window of height 6 leaves 0. Stride 0 also goes unchecked.
TEST_F(PoolingKernel, AWindowThatCanLeaveTheInputIsChecked)
{
    struct Case {
        const char* name;
        void (*change)(VANTO::PoolingDesc&);
        std::uint32_t check;
    };
    const Case cases[] = {
        {"windows tile the input", [](VANTO::PoolingDesc&) {}, 0},
        {"start padding", [](VANTO::PoolingDesc& d) { d.Attributes.StartPadding[1] = 1; }, 1},
        {"end padding", [](VANTO::PoolingDesc& d) { d.Attributes.EndPadding[0] = 1; }, 1},
        {"a window wider than the input", [](VANTO::PoolingDesc& d) { d.Attributes.WindowSize[1] = 9; }, 1},
        {"a stride that does not reach the last element", [](VANTO::PoolingDesc& d) { d.Attributes.Stride[0] = 3; },
         1},
        {"stride 0", [](VANTO::PoolingDesc& d) { d.Attributes.Stride[0] = d.Attributes.Stride[1] = 0; }, 0},
        {"a window of the whole input", [](VANTO::PoolingDesc& d) { d.Attributes.WindowSize[0] = 6; }, 0},
    };
    for (const Case& c : cases) {
        VANTO::PoolingDesc d = Pooling({1, 4, 6, 8});
        c.change(d);
        VANTO::MlKernelRecord record;
        const VANTO::PoolingCreatorOutput output = Create(d, record);
        EXPECT_EQ(output.params.checkBoundary, c.check) << c.name;
        std::string options;
        VANTO::BuildPoolingKernelOptions(output, options);
        EXPECT_EQ(Has(options, " -DCHECK_BOUNDRY"), c.check == 1) << c.name;
        EXPECT_TRUE(Has(options, " -DDYNAMIC_KERNEL_DIVIDER")) << c.name;
    }
}

TEST_F(PoolingKernel, OptionsNameTheFunctionTheWindowAndTheTypes)
{
    VANTO::MlKernelRecord record;
    std::string options;
    VANTO::BuildPoolingKernelOptions(Create(Pooling({1, 48, 8, 8}, 2), record), options);
    // Unlike the MVN string, this one starts with a space and names UNIT_TYPE twice, with the same
    // value. The 2 x 2 window with stride 2 halves the 8 x 8 input, so the output pitches are 4, 4
    // x 4 = 16 and 16 x 48 = 768.
    EXPECT_EQ(options,
              " -DLWG_WIDTH=32 -DLWG_HEIGHT=1 -DLWG_DEPTH=1 -DUNIT_TYPE=float"
              " -DINPUT0_SIZE_X=8 -DINPUT0_SIZE_Y=8 -DINPUT0_OFFSET=0 -DINPUT0_X_PITCH=1 -DINPUT0_Y_PITCH=8"
              " -DINPUT0_FEATURE_PITCH=64 -DINPUT0_BATCH_PITCH=3072 -DINPUT0_FEATURE_NUM=48"
              " -DSTRIDE_SIZE_X=2 -DSTRIDE_SIZE_Y=2 -DPOOL_SIZE_X=2 -DPOOL_SIZE_Y=2 -DPADDING_SIZE_X=0"
              " -DPADDING_SIZE_Y=0 -DOUTPUT_SIZE_X=4 -DOUTPUT_SIZE_Y=4 -DOUTPUT_OFFSET=0 -DOUTPUT_X_PITCH=1"
              " -DOUTPUT_Y_PITCH=4 -DOUTPUT_FEATURE_PITCH=16 -DOUTPUT_BATCH_PITCH=768 -DOUTPUT_FEATURE_NUM=48"
              " -DOUTPUT_BATCH_NUM=1"
              " -DMAX_POOLING=1 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=0"
              " -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0 -DDYNAMIC_KERNEL_DIVIDER"
              " -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float -DFILTER_TYPE=float -DBIAS_TYPE=float");
    EXPECT_EQ(record.source, k::ml_text::Pooling.data);
    EXPECT_EQ(record.sourceLength, 13505u);

    struct Case {
        std::uint64_t function;
        const char* part;
    };
    // Function 2 above selects max pooling, 0 selects average and 1 selects L2; a single flag is 1
    // in each case.
    const Case functions[] = {
        {0, " -DMAX_POOLING=0 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=1 -DL2_POOLING=0"},
        {1, " -DMAX_POOLING=0 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=1"},
    };
    for (const Case& c : functions) {
        VANTO::BuildPoolingKernelOptions(Create(Pooling({1, 48, 8, 8}, c.function), record), options);
        EXPECT_TRUE(Has(options, c.part)) << c.function;
    }
    // `options` still holds the flags of the previous build, so the check below passes only if the
    // builder replaces the string rather than appending to it.
    VANTO::BuildPoolingKernelOptions(Create(Pooling({1, 48, 8, 8}, 3), record), options);
    EXPECT_FALSE(Has(options, "_POOLING=")) << "an unknown function names none";

    // Half precision names the unit type twice, the flag once; NHWC and NHCW inputs their layouts.
    VANTO::PoolingDesc half = Pooling({1, 48, 8, 8}, 2, 1);
    VANTO::BuildPoolingKernelOptions(Create(half, record), options);
    EXPECT_TRUE(Has(options, " -DLWG_DEPTH=1 -DFP16_UNIT_USED=1 -DUNIT_TYPE=half -DINPUT0_SIZE_X=8"));
    EXPECT_EQ(Count(options, " -DUNIT_TYPE=half"), 2u);
    EXPECT_TRUE(Has(options, " -DBIAS_TYPE=half"));
    half.InputDesc = mctest::Tensor<VANTO::TensorDesc>({1, 48, 8, 8}, 1, Order::Nhwc);
    VANTO::BuildPoolingKernelOptions(Create(half, record), options);
    EXPECT_TRUE(Has(options, " -DOUTPUT_LAYOUT_BFYX=0 -DOUTPUT_LAYOUT_BYXF=1 -DOUTPUT_LAYOUT_YXFB=0"));
    half.InputDesc = Nhcw({1, 48, 8, 8});
    VANTO::BuildPoolingKernelOptions(Create(half, record), options);
    // For an NHCW input the three layout options are left out altogether, not written as 0.
    EXPECT_FALSE(Has(options, "OUTPUT_LAYOUT"));
}

}  // namespace
