#include "mlss/GemmbasedConvolutionSelectors.h"

#include "mlss/GemmShaders.h"
#include "mlss/MlssSupport.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/ShaderCreation.h"

namespace MLSS {

using ShapeRule = bool (*)(std::uint32_t m, std::uint32_t n, std::uint32_t k);

struct GemmbasedSelectorRow {
    std::uint32_t kernelId;
    bool staticFilter;   // takes only filters given at initialisation; the others only the rest
    ShapeRule shape;     // unless the heuristics are off; null: every shape
    bool aligned;        // M and N multiples of 32, K of 16
    std::uint32_t swapInputs, localWidth, localHeight, columnsPerItem, rowsPerItem;
};

namespace {

constexpr GemmbasedSelectorRow k1x16{13, true, MlssShapeFits1x16ffx, false, 0, 16, 1, 1, 16};
constexpr GemmbasedSelectorRow k2x16{14, true, MlssShapeFits2x16ff, false, 0, 8, 1, 2, 16};
constexpr GemmbasedSelectorRow k2x16x4{15, true, MlssShapeFits2x16x4ff, false, 0, 8, 4, 2, 16};
constexpr GemmbasedSelectorRow kGenericNN{7, false, nullptr, false, 1, 8, 4, 4, 8};
constexpr GemmbasedSelectorRow kGenericNNsp{8, false, nullptr, true, 0, 8, 4, 4, 8};

bool Tiled2x16(std::uint32_t n, std::uint32_t k) { return n % 16 == 0 && k % 4 == 0; }

}  // namespace

bool MlssShapeFits2x16x4ff(std::uint32_t m, std::uint32_t n, std::uint32_t k)
{
    if (!Tiled2x16(n, k)) return false;
    if (m <= k && k <= n) return n >= 784 && k >= 64 && m >= 64 && !(m == 64 && k == 192 && n == 784);
    if (m <= k) return n >= 512 && k >= 1025 && m >= 512;
    if (k > n) return false;
    return n < 512 && k >= 64 && (m == n || k == n) && m >= 1024;
}

bool MlssShapeFits2x16ff(std::uint32_t m, std::uint32_t n, std::uint32_t k)
{
    if (!Tiled2x16(n, k)) return false;
    if (m <= k && k <= n)
        return (n >= 784 && k >= 64 && m < 64) || (n >= 768 && n <= 1023 && k >= 64 && m >= 64) ||
               (n >= 512 && n <= 767 && m == k) || (n >= 256 && n <= 511);
    if (m <= k) return n >= 64 && k >= 1536 && m >= 384;
    if (k > n) return false;
    return n < 512 && k >= 64 && (m == n || k == n) && m >= 256 && m <= 1023;
}

bool MlssShapeFits1x16ffx(std::uint32_t m, std::uint32_t n, std::uint32_t k)
{
    if (Tiled2x16(n, k)) return false;
    if (m <= k && k <= n) return n >= 720 && k >= 64 && m >= 64;
    if (m <= k) {
        if (n < 196) return false;
        if (n >= 289 && k >= 1024 && m >= 128) return true;
        return m == k && m >= 512;
    }
    if (k > n) return n >= 32 && k >= 256 && m >= 720;
    return n >= 196 && k >= 48 && m >= 64;
}

bool TabledGemmbasedSelector::ShapeAccepted(bool staticFilter, std::uint32_t m, std::uint32_t n, std::uint32_t k,
                                            const MlssContext& context) const
{
    if (staticFilter != row_.staticFilter) return false;
    if (row_.aligned && !(m % 32 == 0 && n % 32 == 0 && k % 16 == 0)) return false;
    return !row_.shape || context.DisableKernelSelectionHeuristics != 0 || row_.shape(m, n, k);
}

bool TabledGemmbasedSelector::Accepts(const MlssGemmRequest& g, const MlssCapabilityMask& requirement,
                                      const MlssConvolutionRequest& r, const MlssContext& context) const
{
    if ((r.Filter.FlagsClass != 0) != row_.staticFilter) return false;
    return MlssMaskAccepts(capabilities, requirement) && ShapeAccepted(r.Filter.FlagsClass != 0, g.M, g.N, g.K, context);
}

MlssShaderHandle* TabledGemmbasedSelector::CreateShader(const MlssGemmRequest& g, const MlssConvolutionRequest& r,
                                                        const MlssContext&) const
{
    const MlssGemmTiling tiling{g.Output.Size[2], g.Output.Size[3], g.A.Size[3], row_.swapInputs,
                                row_.localWidth,  row_.localHeight,  row_.columnsPerItem, row_.rowsPerItem};
    return CreateHandledShader<GemmGenericShader>(g, LookUpKernel(row_.kernelId), tiling, r);
}

void TabledGemmbasedSelector::EnumerateSupport(const MlssQueryShape& shape, const MlssCapabilityMask& requirement,
                                               MlssQueryAnswer& answer, std::uint32_t* entryUsed,
                                               const VANTO::Adapter*, const MlssContext& context) const
{
    if (!MlssQueryMaskAccepts(capabilities, requirement)) return;
    const auto& q = *static_cast<const VANTO::ConvolutionQueryInput*>(shape.query);
    if (!ShapeAccepted(q.FilterDesc.Flags != 0, shape.M, shape.N, shape.K, context)) return;
    ForEachOpenEntry(
        q.EntryCount, entryUsed,
        [&](std::uint32_t i) { return CheckQueryEntryLayouts(capabilities, q.Entries[i], q.BiasDesc.IsNull == 0); },
        [&](std::uint32_t i) {
            AppendMlssSupportRecord(answer, i, [&](VANTO::QueryRecord<4>& record) {
                AddMlssConvolutionSupportRecord(i, q, kNoneMarked, context, record);
            });
        });
}

GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector::GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector(
    const MlssCapabilityMask* m)
    : TabledGemmbasedSelector(k1x16, m)
{
}
GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector::GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector(
    const MlssCapabilityMask* m)
    : TabledGemmbasedSelector(k2x16, m)
{
}
GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector::GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector(
    const MlssCapabilityMask* m)
    : TabledGemmbasedSelector(k2x16x4, m)
{
}
GemmbasedConvolutionGenericNNSelector::GemmbasedConvolutionGenericNNSelector(const MlssCapabilityMask* m)
    : TabledGemmbasedSelector(kGenericNN, m)
{
}
GemmbasedConvolutionGenericNNspSelector::GemmbasedConvolutionGenericNNspSelector(const MlssCapabilityMask* m)
    : TabledGemmbasedSelector(kGenericNNsp, m)
{
}

}  // namespace MLSS
