// Mean-variance normalization, pooling and LSTM metacommands as the driver dispatches them: planes
// whose sizes leave work items over, biases and scales per feature and per element, every pooling
// function with and without padding, LSTMs in each direction with and without their optional
// tensors, in single and half precision, and every activation the options can name.
#include "MlDispatchFixture.h"

#include "mlss/MlDescriptions.h"

#include <gtest/gtest.h>

namespace {

using namespace mlrun;
using mltest::Nchw;
using mltest::Present;
using mctest::Absent;
using VANTO::OptionalTensorDesc;

class OperatorDispatch : public MlDispatchFixture {
protected:
    void ExpectMvn(const std::string& name, const VANTO::MvnDesc& d)
    {
        ASSERT_EQ(Create(VANTO::MetaCommandKind::MeanVarianceNormalization, &d, sizeof d), VANTO::S_OK) << name;
        Run(name, DescJson(Last<VANTO::MvnMetaCommand>().Desc));
    }
    void ExpectPooling(const std::string& name, const VANTO::PoolingDesc& d)
    {
        ASSERT_EQ(Create(VANTO::MetaCommandKind::Pooling, &d, sizeof d), VANTO::S_OK) << name;
        Run(name, DescJson(Last<VANTO::PoolingMetaCommand>().Desc));
    }
    void ExpectLstm(const std::string& name, const VANTO::LstmDesc& d, bool validated = true)
    {
        if (validated) {
            ASSERT_EQ(Create(VANTO::MetaCommandKind::Lstm, &d, sizeof d), VANTO::S_OK) << name;
        } else {
            CreateLstmAsGiven(d);
        }
        Run(name, DescJson(Last<VANTO::LstmMetaCommand>().LstmFirstStepDesc.desc));
    }
};

TEST_F(OperatorDispatch, MeanVarianceNormalization)
{
    for (std::uint64_t precision : {0u, 1u}) {
        const std::string half = precision ? ", half" : "";
        VANTO::MvnDesc d = mltest::Mvn({2, 16, 9, 11}, precision);
        ExpectMvn("planes of 99" + half, d);
        d.Attributes.NormalizeVariance = 0;
        d.BiasDesc = Present({1, 16, 1, 1}, precision);
        d.ScaleDesc = Present({1, 16, 9, 11}, precision);
        Activate(d.Attributes.Activation, {9, 0, 0});
        ExpectMvn("mean only, bias per feature, scale per element, ReLU" + half, d);
        // 64 planes of 49: 8 work items of 6 elements and one left over.
        VANTO::MvnDesc leftovers = mltest::Mvn({1, 64, 7, 7}, precision);
        leftovers.ScaleDesc = Present({1, 64, 1, 1}, precision);
        leftovers.BiasDesc = Present({1, 64, 7, 7}, precision);
        leftovers.Attributes.Epsilon = 0.01f;
        ExpectMvn("64 planes of 7 x 7, scale per feature, bias per element" + half, leftovers);
        VANTO::MvnDesc large = mltest::Mvn({1, 3, 64, 64}, precision);
        Activate(large.Attributes.Activation, {10, 1.67f, 1.05f});
        ExpectMvn("planes of 64 x 64, scaled ELU" + half, large);
    }
    for (const NamedActivation& a : kActivations) {
        VANTO::MvnDesc d = mltest::Mvn({1, 4, 5, 6});
        d.ScaleDesc = Present({1, 4, 1, 1});
        Activate(d.Attributes.Activation, a);
        ExpectMvn("activation " + std::to_string(a.function), d);
    }
}

TEST_F(OperatorDispatch, Pooling)
{
    for (std::uint64_t precision : {0u, 1u}) {
        for (std::uint64_t function : {0u, 1u, 2u}) {
            const std::string name = std::string(function == 0 ? "average" : function == 1 ? "L2" : "maximum") +
                                     (precision ? ", half" : "");
            // 2 x 2 windows, stride 2, over 16 x 20: every window inside.
            ExpectPooling(name, mltest::Pooling({2, 24, 16, 20}, function, precision));
            // 3 x 3 windows, stride 2, padding 1 before and after: the edges clipped.
            VANTO::PoolingDesc padded = mltest::Pooling({1, 5, 9, 11}, function, precision);
            padded.Attributes.WindowSize[0] = padded.Attributes.WindowSize[1] = 3;
            for (unsigned i = 0; i < 2; ++i) {
                padded.Attributes.StartPadding[i] = padded.Attributes.EndPadding[i] = 1;
            }
            padded.OutputDesc = Nchw({1, 5, 5, 6}, precision);
            ExpectPooling(name + ", padded", padded);
            // 3 x 2 windows, strides 2 down and 3 across that do not divide the rest, 37 columns.
            VANTO::PoolingDesc uneven = mltest::Pooling({1, 3, 10, 37}, function, precision);
            uneven.Attributes.WindowSize[0] = 3;
            uneven.Attributes.WindowSize[1] = 2;
            uneven.Attributes.Stride[0] = 2;
            uneven.Attributes.Stride[1] = 3;
            uneven.OutputDesc = Nchw({1, 3, 4, 12}, precision);
            ExpectPooling(name + ", uneven strides", uneven);
        }
    }
    // A channels-last input.
    VANTO::PoolingDesc nhwc = mltest::Pooling({1, 6, 8, 10}, 2);
    nhwc.InputDesc = mctest::Tensor<VANTO::TensorDesc>({1, 6, 8, 10}, 0, mctest::Order::Nhwc);
    ExpectPooling("maximum, channels last", nhwc);
}

// A small LSTM: three elements of a sequence, two batches of seven inputs, twelve hidden values.
VANTO::LstmDesc SmallLstm(std::uint64_t directions = 1, std::uint64_t precision = 0)
{
    VANTO::LstmDesc d = mltest::Lstm({.sequence = 3, .batch = 2, .inputSize = 7, .hidden = 12, .directions = directions},
                                     precision)
                            .desc;
    const NamedActivation functions[6] = {{12, 0, 0}, {16, 0, 0}, {16, 0, 0}, {2, 0.2f, 0.5f}, {11, 1.5f, 0.6f},
                                          {15, 0, 0}};
    for (unsigned i = 0; i < 6; ++i) {
        d.Attributes.Activation[i].Function = functions[i].function;
        d.Attributes.Activation[i].Params = {functions[i].first, functions[i].second};
    }
    return d;
}

TEST_F(OperatorDispatch, Lstm)
{
    ExpectLstm("forward, everything present", SmallLstm());
    VANTO::LstmDesc bare = SmallLstm();
    bare.HiddenInitDesc = Absent<OptionalTensorDesc>();
    bare.CellMemInitDesc = Absent<OptionalTensorDesc>();
    bare.BiasDesc = Absent<OptionalTensorDesc>();
    ExpectLstm("forward, no initial state, no bias", bare);
    VANTO::LstmDesc single = SmallLstm();
    single.SequenceOutputDesc = Absent<OptionalTensorDesc>();
    single.CellSingleOutputDesc = Absent<OptionalTensorDesc>();
    single.Attributes.UseClipThreshold = 1;
    single.Attributes.ClipThreshold = 0.75f;
    single.Attributes.CoupleInputForget = 1;
    ExpectLstm("only the single output, clipped, coupled", single);
    VANTO::LstmDesc backward = SmallLstm();
    backward.Attributes.Direction = 1;
    ExpectLstm("backward", backward);
    ExpectLstm("both directions", SmallLstm(2));
    VANTO::LstmDesc both = SmallLstm(2);
    both.SequenceOutputDesc = Absent<OptionalTensorDesc>();
    both.HiddenInitDesc = Absent<OptionalTensorDesc>();
    ExpectLstm("both directions, no sequence output, no initial hidden state", both);
    VANTO::LstmDesc one = mltest::Lstm({.sequence = 1, .batch = 3, .inputSize = 5, .hidden = 9}).desc;
    ExpectLstm("one element", one);
    // Half precision, which validation refuses: the kernels built from the description as given.
    ExpectLstm("half", SmallLstm(1, 1), false);
    ExpectLstm("half, both directions", SmallLstm(2, 1), false);
    // The gates' activation (the first) only among the bounded functions: an unbounded one lets the cell
    // state grow past what single precision holds within three steps.
    const auto bounded = [](std::uint64_t f) { return f == 2 || f == 11 || f == 12 || f == 15 || f == 16; };
    for (const NamedActivation& a : kActivations) {
        VANTO::LstmDesc d = SmallLstm();
        for (unsigned i : {0u, 1u, 2u}) {
            if (i != 0 || bounded(a.function)) {
                d.Attributes.Activation[i].Function = a.function;
                d.Attributes.Activation[i].Params = {a.first, a.second};
            }
        }
        ExpectLstm("activation " + std::to_string(a.function), d);
    }
}

}  // namespace
