// Descriptions of the MVN, pooling and LSTM metacommands the kernel creators take, as the validation
// would pass them: packed NCHW tensors unless a test changes them.
#pragma once

#include "metacommands/ValidationFixture.h"
#include "mlss/LstmKernels.h"

#include <array>
#include <cstdint>

namespace mltest {

using mctest::Absent;
using mctest::Order;
using VANTO::OptionalTensorDesc;
using VANTO::TensorDesc;

inline TensorDesc Nchw(std::array<std::uint64_t, 4> size, std::uint64_t dataType = 0)
{
    return mctest::Tensor<TensorDesc>(size, dataType);
}

inline OptionalTensorDesc Present(std::array<std::uint64_t, 4> size, std::uint64_t dataType = 0)
{
    OptionalTensorDesc t = mctest::Tensor<OptionalTensorDesc>(size, dataType);
    t.IsNull = 0;
    return t;
}

// N, H, C, W from outermost to innermost: GetLayout gives 1 (NHCW).
inline TensorDesc Nhcw(std::array<std::uint64_t, 4> size)
{
    TensorDesc t = Nchw(size);
    const auto [n, c, h, w] = size;
    t.Stride[0] = h * c * w;
    t.Stride[2] = c * w;
    t.Stride[1] = w;
    t.Stride[3] = 1;
    return t;
}

inline VANTO::MvnDesc Mvn(std::array<std::uint64_t, 4> size, std::uint64_t dataType = 0)
{
    VANTO::MvnDesc d{};
    d.InputDesc = Nchw(size, dataType);
    d.OutputDesc = Nchw(size, dataType);
    d.ScaleDesc = Absent<OptionalTensorDesc>();
    d.BiasDesc = Absent<OptionalTensorDesc>();
    d.Attributes.Precision = dataType;
    d.Attributes.NormalizeVariance = 1;
    d.Attributes.Epsilon = 1e-5f;
    d.Attributes.Activation.IsNull = 1;
    return d;
}

// A 2 x 2 window with stride 2 over the input, no padding.
inline VANTO::PoolingDesc Pooling(std::array<std::uint64_t, 4> input, std::uint64_t function = 2,
                                  std::uint64_t dataType = 0)
{
    VANTO::PoolingDesc d{};
    d.InputDesc = Nchw(input, dataType);
    const auto [n, c, h, w] = input;
    d.OutputDesc = Nchw({n, c, h / 2, w / 2}, dataType);
    d.Attributes.Function = function;
    d.Attributes.Precision = dataType;
    d.Attributes.DimensionCount = 2;
    d.Attributes.Stride[0] = d.Attributes.Stride[1] = 2;
    d.Attributes.WindowSize[0] = d.Attributes.WindowSize[1] = 2;
    return d;
}

// A [1, 1, M, K] x [1, 1, K, N] product (or the transposed operand shapes), no C, no activation.
inline VANTO::GemmDesc Gemm(std::uint64_t m, std::uint64_t n, std::uint64_t kk, std::uint64_t precision = 0,
              std::uint64_t aTransform = 0, std::uint64_t bTransform = 0)
{
    VANTO::GemmDesc d{};
    d.ADesc = aTransform == 1 ? Nchw({1, 1, kk, m}, precision) : Nchw({1, 1, m, kk}, precision);
    d.BDesc = bTransform == 1 ? Nchw({1, 1, n, kk}, precision) : Nchw({1, 1, kk, n}, precision);
    d.CDesc = Absent<OptionalTensorDesc>();
    d.OutputDesc = Nchw({1, 1, m, n}, precision);
    d.Attributes.Precision = precision;
    d.Attributes.ATransform = aTransform;
    d.Attributes.BTransform = bTransform;
    d.Attributes.Alpha = 1.0f;
    d.Attributes.Beta = 0.0f;
    d.Attributes.Activation.IsNull = 1;
    return d;
}

struct LstmShape {
    std::uint64_t sequence = 4;
    std::uint64_t batch = 3;
    std::uint64_t inputSize = 16;
    std::uint64_t hidden = 64;
    std::uint64_t directions = 1;
};

// Every tensor present but the peephole and the sequence lengths; sigmoid, tanh, tanh forward and
// backward (codes 12, 16, 16 and 12, 16, 9 for the reverse direction).
inline VANTO::LstmKernelDesc Lstm(const LstmShape& s = {}, std::uint64_t dataType = 0, bool firstStep = true)
{
    VANTO::LstmKernelDesc k{};
    VANTO::LstmDesc& d = k.desc;
    const std::uint64_t gates = 4 * s.hidden;
    d.InputDesc = Nchw({1, s.sequence, s.batch, s.inputSize}, dataType);
    d.WeightDesc = Nchw({1, s.directions, gates, s.inputSize}, dataType);
    d.RecurrenceDesc = Nchw({1, s.directions, gates, s.hidden}, dataType);
    d.BiasDesc = Present({1, 1, s.directions, 2 * gates}, dataType);
    d.HiddenInitDesc = Present({1, s.directions, s.batch, s.hidden}, dataType);
    d.CellMemInitDesc = Present({1, s.directions, s.batch, s.hidden}, dataType);
    d.SequenceLengthsDesc = Absent<OptionalTensorDesc>();
    d.PeepholeDesc = Absent<OptionalTensorDesc>();
    d.SingleOutputDesc = Present({1, s.directions, s.batch, s.hidden}, dataType);
    d.SequenceOutputDesc = Present({s.sequence, s.directions, s.batch, s.hidden}, dataType);
    d.CellSingleOutputDesc = Present({1, s.directions, s.batch, s.hidden}, dataType);
    d.Attributes.Precision = dataType;
    const std::uint64_t functions[6] = {12, 16, 16, 12, 16, 9};
    for (unsigned i = 0; i < 6; ++i) {
        d.Attributes.Activation[i].Function = functions[i];
        d.Attributes.Activation[i].Params = {0.5f + float(i), 0.25f};
    }
    d.Attributes.Direction = s.directions == 2 ? 2 : 0;
    k.firstStep = firstStep ? 1 : 0;
    return k;
}

}  // namespace mltest
