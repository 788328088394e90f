// An adapter opened through the runtime stand-in whose platform codes a test sets, the texts the rules
// hand to the diagnostic hook, and builders of tensors and descriptions the kernels run.
#pragma once

#include "device/DeviceFixture.h"

#include "metacommands/MetaCommandSupport.h"
#include "metacommands/MetaCommandValidation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace mctest {

namespace F = platform::ddi::AdapterRecordField;
using VANTO::DXGI_ERROR_UNSUPPORTED;
using VANTO::E_INVALIDARG;
using VANTO::HRESULT;
using VANTO::S_OK;

struct Printed {
    std::string text;
    std::vector<std::uint32_t> words;
};

template <typename Fn>
HRESULT ResultOf(Fn&& fn)
{
    try {
        fn();
        return S_OK;
    } catch (const VANTO::Exception& e) {
        return e.Result();
    }
}

enum class Order { Nchw, Nhwc, Unstrided };

// A four-dimensional tensor of either form, strides packed in the order given.
template <typename T>
T Tensor(std::array<std::uint64_t, 4> size, std::uint64_t dataType = 0, Order order = Order::Nchw)
{
    T t{};
    t.DataType = dataType;
    t.DimensionCount = 4;
    std::copy(size.begin(), size.end(), t.Size);
    [[maybe_unused]] const auto [n, c, h, w] = size;
    const std::array<std::uint64_t, 4> nchw = {c * h * w, h * w, w, 1};
    const std::array<std::uint64_t, 4> nhwc = {h * w * c, 1, w * c, c};
    if (order != Order::Unstrided) {
        const auto& strides = order == Order::Nchw ? nchw : nhwc;
        std::copy(strides.begin(), strides.end(), t.Stride);
    }
    if constexpr (requires { t.StrideAlignment; }) {
        std::fill(std::begin(t.StrideAlignment), std::end(t.StrideAlignment), 1);
    }
    return t;
}

template <typename T>
T Absent()
{
    T t{};
    t.IsNull = 1;
    return t;
}

inline void Activation(VANTO::ActivationDesc& a, std::uint64_t function, float first = 0)
{
    a.Function = function;
    a.Params.first = first;
    a.IsNull = 0;
}

// Cross-correlation, forward, unit strides and dilations, one group, no activation.
inline VANTO::ConvolutionAttributes CrossCorrelation(std::uint64_t precision)
{
    VANTO::ConvolutionAttributes a{};
    a.Mode = 1;
    a.Precision = precision;
    a.DimensionCount = 2;
    a.GroupCount = 1;
    a.Activation.IsNull = 1;
    for (unsigned i = 0; i < 3; ++i) {
        a.Stride[i] = a.Dilation[i] = 1;
    }
    return a;
}

// 16 channels of 8x8 in and out, a 3x3 filter, no bias, in the given orders.
inline VANTO::ConvolutionDesc Convolution(std::uint64_t precision = 0, Order input = Order::Nchw,
                                          Order output = Order::Nchw)
{
    VANTO::ConvolutionDesc d{};
    d.InputDesc = Tensor<VANTO::TensorDesc>({1, 16, 8, 8}, precision, input);
    d.FilterDesc = Tensor<VANTO::TensorDesc>({16, 16, 3, 3}, precision);
    d.BiasDesc = Absent<VANTO::OptionalTensorDesc>();
    d.OutputDesc = Tensor<VANTO::TensorDesc>({1, 16, 8, 8}, precision, output);
    d.Attributes = CrossCorrelation(precision);
    return d;
}

// The query form: tensors without strides, no entries.
inline VANTO::ConvolutionQueryInput ConvolutionQuery(std::uint64_t precision = 0, std::uint64_t channels = 16,
                                                     std::uint64_t height = 16, std::uint64_t width = 16)
{
    VANTO::ConvolutionQueryInput q{};
    q.InputDesc = Tensor<VANTO::QueryTensorDesc>({1, channels, height, width}, precision, Order::Unstrided);
    q.FilterDesc = Tensor<VANTO::QueryTensorDesc>({channels, channels, 3, 3}, precision, Order::Unstrided);
    q.BiasDesc = Absent<VANTO::OptionalQueryTensorDesc>();
    q.OutputDesc = Tensor<VANTO::QueryTensorDesc>({1, channels, height, width}, precision, Order::Unstrided);
    q.Attributes = CrossCorrelation(precision);
    return q;
}

class RulesOnAdapter : public test::DeviceFixture {
protected:
    void SetUp() override
    {
        OpenAdapter();
        texts.clear();
        VANTO::SetMlDebugPrintSink(&Capture);
    }
    void TearDown() override { VANTO::SetMlDebugPrintSink(nullptr); }

    // The adapter with the platform codes set in its record copy.
    const VANTO::Adapter& Platform(std::int32_t productFamily, std::int32_t renderCoreFamily = 12)
    {
        VANTO::Adapter& adapter = GetAdapter();
        adapter.Record().SetU32(F::ProductFamily, std::uint32_t(productFamily));
        adapter.Record().SetU32(F::RenderCoreCode, std::uint32_t(renderCoreFamily));
        return adapter;
    }

    void SetFeatureBit(std::uint32_t bit, bool on)
    {
        VANTO::AdapterRecord& record = GetAdapter().Record();
        const std::uint32_t word = record.U32(F::InterfaceBits);
        record.SetU32(F::InterfaceBits, on ? word | bit : word & ~bit);
    }

    // Caps Type 1068 through the adapter's table: the GUID of the kind, the input and the answer.
    HRESULT Query(unsigned kind, const void* input, void* answer)
    {
        std::uint8_t record[32] = {};
        std::memcpy(record, &VANTO::GetMetaCommandGuidTable()[kind], 16);
        std::memcpy(record + 16, &input, 4);
        std::memcpy(record + 24, &answer, 4);
        return runtime.Caps(1068, nullptr, record, sizeof record);
    }

    static bool HasText(const std::string& text)
    {
        return std::any_of(texts.begin(), texts.end(), [&](const mctest::Printed& p) { return p.text == text; });
    }

    static inline std::vector<mctest::Printed> texts;

private:
    static void Capture(const std::string& text, std::span<const std::uint32_t> words)
    {
        texts.push_back({text, {words.begin(), words.end()}});
    }
};

}  // namespace mctest
