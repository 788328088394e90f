// What the front-end stand-in reads of an OpenCL C text: the parameters of its first kernel.
#include "platform/siblings/Tresvane32/OclKernelSource.h"

#include "kernels/MlTexts.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::siblings::front_end::FirstKernelParameterCount;

TEST(FrontEndStandInTexts, TheFirstKernelsParametersAsWritten)
{
    const struct {
        const char* name;
        const char* text;
        std::optional<std::uint32_t> parameters;
    } cases[] = {
        {"no kernel", "void f(int a, int b) {}", std::nullopt},
        {"a kernel in a comment only", "/* __kernel void k(int a) */ // __kernel void j(int b)\n", std::nullopt},
        {"a kernel in a directive only", "#define K __kernel void k(int a)\n", std::nullopt},
        {"three", "__kernel void k(__global float* a, __global float* b, uint c) {}", 3},
        {"none", "__kernel void k() {}", 0},
        {"void", "__kernel void k(void) {}", 0},
        {"attributes first", "__kernel __attribute__((reqd_work_group_size(8, 1, 1)))\nvoid k(int a, int b) {}", 2},
        {"both branches of a condition", "__kernel void k(int a\n#if B\n, int b\n#else\n, int c\n#endif\n) {}", 3},
        {"the first of two", "__kernel void k(int a) {}\n__kernel void j(int a, int b) {}", 1},
        {"a continued directive", "#define X a, \\\n b\n__kernel void k(int a, int b) {}", 2},
        {"a comment between parameters", "__kernel void k(int a, /* , , */ int b) {}", 2},
        {"a name containing the word", "__kernel_helper void k(int a) {}", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstKernelParameterCount(c.text), c.parameters) << c.name;
    }
}

TEST(FrontEndStandInTexts, TheWrittenKernelsDeclareTheirBuffersAndScalars)
{
    namespace t = VANTO::kernels::ml_text;
    // MVN: input, output, bias, scale. Pooling: input, output. LSTM GEMM: input, weights, bias,
    // recurrence, hidden, gates, t, prev, d. LSTM element-wise: gates, sequence, single, cell output,
    // cell input, t, d. The GEMM-like convolution: input, output, filter, bias, split. A text no
    // kernel uses declares none.
    EXPECT_EQ(FirstKernelParameterCount(t::Mvn.data), 4u);
    EXPECT_EQ(FirstKernelParameterCount(t::Pooling.data), 2u);
    EXPECT_EQ(FirstKernelParameterCount(t::LstmGemm.data), 9u);
    EXPECT_EQ(FirstKernelParameterCount(t::LstmElt.data), 7u);
    EXPECT_EQ(FirstKernelParameterCount(t::ConvolutionF32.data), 5u);
    EXPECT_EQ(FirstKernelParameterCount(t::GemmNN4x8x8Ff.data), std::nullopt);
}

}  // namespace
