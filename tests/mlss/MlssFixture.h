// Builders of the kernel library's tensors and requests, and a registry filled for every test.
#pragma once

#include "mlss/KernelRegistry.h"
#include "mlss/ShaderImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace mlsstest {

using namespace MLSS;

// A packed NCHW tensor of the given sizes (outermost first).
inline MlssTensorInfo Tensor(std::initializer_list<std::uint32_t> sizes, std::uint32_t typeBit = TypeBit::Float32)
{
    MlssTensorInfo t{};
    t.TypeBit = typeBit;
    t.DimensionCount = std::uint32_t(sizes.size());
    std::uint32_t i = 0;
    for (std::uint32_t s : sizes) t.Size[i++] = s;
    // Strides grow from the innermost dimension outwards: sizes {2, 3, 4, 5} give {60, 20, 5, 1}
    // and a physical size of 120. The running product has 64 bits, while each stored stride is
    // narrowed to 32.
    std::uint64_t stride = 1;
    for (int k = int(t.DimensionCount) - 1; k >= 0; --k) {
        t.Stride[k] = std::uint32_t(stride);
        stride *= t.Size[k];
    }
    t.PhysicalSize = stride;
    t.LayoutClass = 1;
    return t;
}

// A 2-D convolution, stride and dilation 1, no padding, no bias, no activation.
inline MlssConvolutionRequest Convolution(std::uint32_t n, std::uint32_t c, std::uint32_t h, std::uint32_t w,
                                          std::uint32_t outChannels, std::uint32_t kh, std::uint32_t kw,
                                          std::uint32_t typeBit = TypeBit::Float32)
{
    MlssConvolutionRequest r{};
    r.Input = Tensor({n, c, h, w}, typeBit);
    r.Filter = Tensor({outChannels, c, kh, kw}, typeBit);
    r.BiasAbsent = 1;
    // The output keeps the input's height and width whatever the filter size. For a 3x3 filter,
    // PadInput with 1 supplies the two extra rows and columns that this needs.
    r.Output = Tensor({n, outChannels, h, w}, typeBit);
    r.PrecisionBit = typeBit;
    r.Stride[0] = r.Stride[1] = r.Dilation[0] = r.Dilation[1] = 1;
    r.SpatialDimensionCount = 2;
    r.GroupCount = 1;
    r.Activation.IsNull = 1;
    // Without padding the padded tensor equals the input, so code that reads PaddedInput finds
    // valid sizes and strides either way.
    r.PaddedInput = r.Input;
    return r;
}

// Pads the input by `pad` on each side of both spatial dimensions.
inline void PadInput(MlssConvolutionRequest& r, std::uint32_t pad)
{
    r.StartPadding[0] = r.StartPadding[1] = r.EndPadding[0] = r.EndPadding[1] = pad;
    const MlssTensorInfo& in = r.Input;
    // The sizes grow along with the strides, 10 becoming 12 for a pad of 1. The library's own
    // padding decision differs: it leaves the sizes and changes the strides alone.
    r.PaddedInput = Tensor({in.Size[0], in.Size[1], in.Size[2] + 2 * pad, in.Size[3] + 2 * pad}, in.TypeBit);
    r.NeedsPadding = 1;
}

inline std::string Options(const ShaderImpl& s) { return s.BuildOptions(); }

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The key block as words.
inline std::uint32_t KeyWord(const ShaderImpl& s, std::uint32_t index)
{
    // The key stays in the shader's memory and only its address comes back. The word is copied out
    // bytewise, so the address need not be aligned for a 32-bit read.
    const void* address = nullptr;
    std::uint32_t size = 0;
    s.GetKey(address, size);
    EXPECT_LT(index * 4, size);
    std::uint32_t w = 0;
    std::memcpy(&w, static_cast<const char*>(address) + index * 4, 4);
    return w;
}

inline std::uint32_t KeySize(const ShaderImpl& s)
{
    const void* address = nullptr;
    std::uint32_t size = 0;
    s.GetKey(address, size);
    return size;
}

struct Dispatch {
    // Starting from zero makes an argument that the shader did not write read as 0.
    std::uint32_t args[32] = {};
    std::uint32_t groups[3] = {};
};

inline Dispatch DispatchOf(const ShaderImpl& s, std::uint32_t index = 0, std::uint32_t done = 0)
{
    Dispatch d;
    s.GetDispatchArguments(index, d.args, d.groups, done);
    return d;
}

class Registered : public testing::Test {
protected:
    void SetUp() override
    {
        // The registry outlives a single test, so it is filled only when empty, and from a default
        // context. Changing the member below does not alter which kernels are registered.
        if (GetKernelRegistry().empty()) BuildKernelRegistry(GetKernelRegistry(), nullptr, MlssContext{});
    }
    MlssContext context;
};

}  // namespace mlsstest
