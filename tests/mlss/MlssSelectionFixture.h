// A selection context over the process-wide registry and selector lists, released after each test,
// and the metacommand descriptions the selections take.
#pragma once

#include "MlDescriptions.h"
#include "metacommands/ValidationFixture.h"
#include "mlss/KernelRegistry.h"
#include "mlss/Mlss.h"
#include "mlss/MlssRequests.h"
#include "mlss/MlssTypes.h"
#include "mlss/SelectorLists.h"
#include "mlss/ShaderImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace mlsstest {

using namespace MLSS;

inline constexpr std::uint32_t kNoShader = 0;
inline constexpr std::uint32_t kEmptyHandle = 0xFFFFFFFF;

// The kernel of a selected shader; the handle and its shader are freed.
inline std::uint32_t KernelOf(MlssShaderHandle* selected)
{
    std::unique_ptr<MlssShaderHandle> handle(selected);
    if (!handle) return kNoShader;
    if (!handle->shader) return kEmptyHandle;
    return handle->shader->record->id;
}

inline std::size_t SelectorCount()
{
    const MlssSelectorLists& l = GetMlssSelectorLists();
    return l.ConvolutionSelectors.size() + l.GemmbasedConvolutionSelectors.size() + l.GemmSelectors.size() +
           l.MaskSelectors.size();
}

// The requests a selection derives from a description.
inline MlssConvolutionRequest Derived(const VANTO::ConvolutionDesc& d)
{
    MlssConvolutionRequest r;
    FillConvolutionRequest(r, d);
    DeriveConvolutionRequest(r);
    return r;
}

inline MlssGemmRequest DerivedGemm(const VANTO::GemmDesc& d)
{
    MlssGemmRequest r;
    FillGemmRequest(r, d);
    DeriveGemmRequest(r);
    return r;
}

// A batch-1, packed NCHW 1x1 convolution of c to k channels over h x w.
inline VANTO::ConvolutionDesc Pointwise(std::uint64_t c, std::uint64_t k, std::uint64_t h, std::uint64_t w,
                                        std::uint64_t precision = 0)
{
    VANTO::ConvolutionDesc d = mctest::Convolution(precision);
    d.InputDesc = mltest::Nchw({1, c, h, w}, precision);
    d.FilterDesc = mltest::Nchw({k, c, 1, 1}, precision);
    d.OutputDesc = mltest::Nchw({1, k, h, w}, precision);
    return d;
}

class MlssSelection : public testing::Test {
protected:
    void SetUp() override { context = CreateMlssContext(nullptr); }
    void TearDown() override { ReleaseMlssKernelLists(context); }
    void Build() { BuildMlssSelectorRegistries(*context); }

    std::uint32_t Convolve(const VANTO::ConvolutionDesc& d) { return KernelOf(SelectConvolutionShader(*context, d)); }
    std::uint32_t Multiply(const VANTO::GemmDesc& d) { return KernelOf(SelectGemmShader(*context, d)); }

    MlssContext* context = nullptr;
};

}  // namespace mlsstest
