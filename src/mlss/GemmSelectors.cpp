#include "mlss/GemmSelectors.h"

#include "metacommands/SupportQueryLayouts.h"
#include "mlss/GemmShaders.h"
#include "mlss/MlssRequests.h"
#include "mlss/MlssSupport.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/ShaderCreation.h"

namespace MLSS {

enum class GemmRule { None, Aligned, GemvT, GemvN };
// How M, N, K, the swap and the rows per item come from the request.
enum class GemmTilingRule { Gemm, GemvT, GemvN };

struct GemmSelectorRow {
    std::uint32_t kernelId;
    GemmRule rule;
    GemmTilingRule tiling;
    std::uint32_t localWidth;
    std::uint32_t localHeight;
    std::uint32_t columnsPerItem;
    bool zeroForTransposedMatrixA;   // leaves the tiling 0 for a request its own test never passes
};

namespace {

constexpr GemmSelectorRow kGemmGenericNN{7, GemmRule::None, GemmTilingRule::Gemm, 8, 4, 4, false};
constexpr GemmSelectorRow kGemmGenericNNsp{8, GemmRule::Aligned, GemmTilingRule::Gemm, 8, 4, 4, false};
constexpr GemmSelectorRow kGemmGenericNN4x4x8{12, GemmRule::None, GemmTilingRule::Gemm, 16, 4, 4, false};
constexpr GemmSelectorRow kGemmGenericTN{10, GemmRule::None, GemmTilingRule::Gemm, 8, 4, 4, false};
constexpr GemmSelectorRow kGemmGenericTT{11, GemmRule::None, GemmTilingRule::Gemm, 8, 4, 4, false};
constexpr GemmSelectorRow kGemvT16x2{16, GemmRule::GemvT, GemmTilingRule::GemvT, 16, 1, 16, false};
constexpr GemmSelectorRow kGemvN1x64FF{17, GemmRule::GemvN, GemmTilingRule::GemvN, 16, 1, 16, true};
constexpr GemmSelectorRow kGemvN1x64HH{18, GemmRule::GemvN, GemmTilingRule::GemvN, 16, 1, 16, false};

constexpr std::uint8_t kTakesTwoMatrices = 0x10;   // byte 12 of a kernel's mask

bool Aligned(std::uint32_t m, std::uint32_t n, std::uint32_t k) { return m % 32 == 0 && n % 32 == 0 && k % 16 == 0; }

bool OwnTest(GemmRule rule, const GemmShapeFacts& f)
{
    switch (rule) {
    case GemmRule::Aligned: return Aligned(f.M, f.N, f.K);
    case GemmRule::GemvT: return f.aIsMatrix && f.transposeANonZero;
    case GemmRule::GemvN: return GemvNAccepts(f);
    case GemmRule::None: break;
    }
    return true;
}

MlssGemmTiling TilingFor(const GemmSelectorRow& row, const MlssGemmRequest& r)
{
    MlssGemmTiling t{};
    if (row.zeroForTransposedMatrixA && r.AIsMatrix == 1 && r.TransposeA != 0) return t;
    switch (row.tiling) {
    case GemmTilingRule::Gemm:
        t = {r.Output.Size[2], r.Output.Size[3], r.A.Size[3], 0, 0, 0, 0, 8};
        break;
    case GemmTilingRule::GemvT:
        t = {r.A.Size[2], r.B.Size[3], r.A.Size[3], 0, 0, 0, 0, 0};
        t.RowsPerItem = ((t.K - 1) >> 1) + 1;
        break;
    case GemmTilingRule::GemvN:
        if (r.AIsMatrix == 0 && r.BIsMatrix == 1) {
            t = {r.B.Size[2], 1, r.B.Size[3], 1, 0, 0, 0, 0};
        } else {
            t = {r.Output.Size[2], r.Output.Size[3], r.A.Size[3], 0, 0, 0, 0, 0};
        }
        t.RowsPerItem = t.M;
        break;
    }
    t.LocalWidth = row.localWidth;
    t.LocalHeight = row.localHeight;
    t.ColumnsPerItem = row.columnsPerItem;
    return t;
}

}  // namespace

bool GemvNAccepts(const GemmShapeFacts& f)
{
    if (f.aIsMatrix) {
        if (f.transposeA) return false;
    } else if (f.bIsMatrix) {
        return f.transposeB;
    }
    if (f.bIsMatrix) return true;
    return (!f.transposeB && f.bSize3 <= 1) || (f.transposeB && f.bSize2 <= 1);
}

bool GemmBatchAllowed(const MlssCapabilityMask* capabilities, const MlssCapabilityMask& requirement,
                      const MlssContext& context)
{
    if (!capabilities) return true;
    const bool batched = (requirement.words[3] & GemmFlag::Batched) != 0;
    return !batched || (capabilities->bytes[12] & kTakesTwoMatrices) == 0 || context.EnableParallelGEMM != 0;
}

bool TabledGemmSelector::Accepts(const MlssGemmRequest& r, const MlssCapabilityMask& requirement,
                                 const MlssContext& context) const
{
    if (!MlssMaskAccepts(capabilities, requirement) || !GemmBatchAllowed(capabilities, requirement, context))
        return false;
    const GemmShapeFacts facts{r.AIsMatrix == 1, r.TransposeA == 1, r.TransposeA != 0, r.BIsMatrix == 1,
                               r.TransposeB == 1, r.B.Size[2],      r.B.Size[3],      r.M,
                               r.N,           r.K};
    return OwnTest(row_.rule, facts);
}

MlssShaderHandle* TabledGemmSelector::CreateShader(const MlssGemmRequest& r, const MlssContext&) const
{
    const KernelRegistryRecord* record = LookUpKernel(row_.kernelId);
    const MlssGemmTiling tiling = TilingFor(row_, r);
    if (row_.tiling == GemmTilingRule::Gemm) return CreateHandledShader<GemmGenericShader>(r, record, tiling);
    return CreateHandledShader<GemvGenericShader>(r, record, tiling);
}

void TabledGemmSelector::EnumerateSupport(const MlssQueryShape& shape, const MlssCapabilityMask& requirement,
                                          MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter*,
                                          const MlssContext& context) const
{
    if (!MlssQueryMaskAccepts(capabilities, requirement) || !GemmBatchAllowed(capabilities, requirement, context))
        return;
    const auto& q = *static_cast<const VANTO::GemmQueryInput*>(shape.query);
    const GemmShapeFacts facts{shape.AIsMatrix == 1,
                               q.Attributes.ATransform == 1,
                               q.Attributes.ATransform != 0,
                               shape.BIsMatrix == 1,
                               q.Attributes.BTransform == 1,
                               q.BDesc.Size[2],
                               q.BDesc.Size[3],
                               shape.M,
                               shape.N,
                               shape.K};
    if (!OwnTest(row_.rule, facts)) return;
    ForEachOpenEntry(
        q.EntryCount, entryUsed,
        [&](std::uint32_t i) { return CheckQueryEntryLayouts(capabilities, q.Entries[i], q.CDesc.IsNull == 0); },
        [&](std::uint32_t i) { AddMlssGemmSupportRecord(i, shape, kAllMarked, context, answer); });
}

GemmGenericNNShaderSelector::GemmGenericNNShaderSelector(const MlssCapabilityMask* m) : TabledGemmSelector(kGemmGenericNN, m) {}
GemmGenericNNspShaderSelector::GemmGenericNNspShaderSelector(const MlssCapabilityMask* m)
    : TabledGemmSelector(kGemmGenericNNsp, m) {}
GemmGenericNN_4x4x8_ShaderSelector::GemmGenericNN_4x4x8_ShaderSelector(const MlssCapabilityMask* m)
    : TabledGemmSelector(kGemmGenericNN4x4x8, m) {}
GemmGenericTNShaderSelector::GemmGenericTNShaderSelector(const MlssCapabilityMask* m) : TabledGemmSelector(kGemmGenericTN, m) {}
GemmGenericTTShaderSelector::GemmGenericTTShaderSelector(const MlssCapabilityMask* m) : TabledGemmSelector(kGemmGenericTT, m) {}
GemvGenericTSubgroup16x2FFShaderSelector::GemvGenericTSubgroup16x2FFShaderSelector(const MlssCapabilityMask* m)
    : TabledGemmSelector(kGemvT16x2, m) {}
GemvGenericNSubgroup1x64FFShaderSelector::GemvGenericNSubgroup1x64FFShaderSelector(const MlssCapabilityMask* m)
    : TabledGemmSelector(kGemvN1x64FF, m) {}
GemvGenericNSubgroup1x64HHShaderSelector::GemvGenericNSubgroup1x64HHShaderSelector(const MlssCapabilityMask* m)
    : TabledGemmSelector(kGemvN1x64HH, m) {}

}  // namespace MLSS
