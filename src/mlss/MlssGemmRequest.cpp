/*
 * Turns a GEMM description into a compact request and a requirement mask, then finds the first
 * registered selector that accepts them. SelectGemmShader drives the steps in a fixed order:
 * refuse unfit tensors, fill, derive, build the mask, check contiguity, ask the selectors. Each
 * step reads what the one before it wrote, so the derivation must not be skipped or moved after
 * the mask. The selector lists have to be built beforehand; with an empty list the result is null.
 */
#include "metacommands/TensorDesc.h"
#include "mlss/Mlss.h"
#include "mlss/MlssRequests.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/SelectorLists.h"

#include <cstring>
#include <utility>

namespace MLSS {

namespace {

using VANTO::GemmDesc;
using VANTO::TensorDesc;

// The fixed indices of the derivation need four or five dimensions.
bool OperandFits(const TensorDesc& t) { return t.DimensionCount >= 4 && t.DimensionCount <= kMaxMlssDimensions; }

// C is optional and, when present, is the one tensor that may be broadcast. The dimension counts
// are tested before the element counts.
bool GemmTensorsFit(const GemmDesc& d)
{
    const bool cPresent = d.CDesc.IsNull == 0;
    if (!OperandFits(d.ADesc) || !OperandFits(d.BDesc) || !OperandFits(d.OutputDesc) ||
        (cPresent && !OperandFits(d.CDesc)))
        return false;
    if (VANTO::ComputeTensorElementCount(d.ADesc) == 0 || d.BDesc.GetNumElements() == 0 ||
        (cPresent && d.CDesc.GetNumElements() == 0) || d.OutputDesc.GetNumElements() == 0)
        return false;
    if (d.OutputDesc.Flags == 1 || d.OutputDesc.Flags == 2) return false;
    return !d.ADesc.IsBroadcasted() && !d.BDesc.IsBroadcasted() && !d.OutputDesc.IsBroadcasted();
}

// A transposed operand that is a row or a column is rewritten untransposed.
void Untranspose(MlssTensorInfo& t, std::uint32_t& transpose)
{
    const std::uint32_t n = t.DimensionCount;
    // The bounds keep the index n - 4 below from going under zero.
    if (transpose != 1 || n < 4 || n > kMaxMlssDimensions) return;
    std::uint32_t* z = t.Size;
    std::uint32_t* s = t.Stride;
    const std::uint32_t rows = z[n - 2];
    const std::uint32_t columns = z[n - 1];
    if (rows != 1 && columns != 1) return;
    transpose = 0;
    // One of the two sizes is 1 here, so this branch is the one-row case. A transposed 1x5 with
    // strides 5 and 1 becomes 5x1 with strides 1 and 1: stepping down the rows now uses the old
    // column stride.
    if (rows == 1 || columns != 1) {
        std::swap(z[n - 2], z[n - 1]);
        s[n - 2] = s[n - 1];
    } else {
        // The one-column case: a transposed 5x1 with strides 1 and 1 becomes 1x5. The old row
        // stride moves to the last dimension, and the outer strides are rebuilt as packed, giving
        // 5 and 1 for the last two.
        z[n - 1] = rows;
        z[n - 2] = 1;
        std::swap(s[n - 2], s[n - 1]);
        s[n - 2] = s[n - 1] * z[n - 1];
        s[n - 3] = s[n - 2] * z[n - 2];
        s[n - 4] = z[n - 3] * s[n - 3];
    }
}

// The operand's last entry must be contiguous.
bool LastDimensionContiguous(const MlssTensorInfo& t, std::uint64_t dimensionCount)
{
    const unsigned last = unsigned(dimensionCount) - 1;
    const std::uint32_t size = t.Size[last];
    const std::uint32_t stride = t.Stride[last];
    // With a single element the stride is never stepped, so 0 and 1 both pass; with more elements
    // it must be exactly 1.
    return size > 1 ? stride == 1 : size != 1 || stride <= 1;
}

}  // namespace

void FillGemmRequest(MlssGemmRequest& r, const GemmDesc& d)
{
    // Zeroing first means an absent C leaves its broadcast, layout and type fields 0, and so its
    // mask bytes too.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    const VANTO::GemmAttributes& a = d.Attributes;
    r.A = CopyMlssTensorInfo(d.ADesc);
    r.B = CopyMlssTensorInfo(d.BDesc);
    if (d.CDesc.IsNull == 0) r.C = CopyMlssTensorInfo(d.CDesc);
    r.CAbsent = d.CDesc.IsNull == 1 ? 1 : 0;
    r.Output = CopyMlssTensorInfo(d.OutputDesc);
    // The code is 64 bits wide; one that does not fit in 32 bits gets no precision bit.
    r.PrecisionBit = (a.Precision >> 32) != 0 ? 0 : GemmPrecisionBit(a.Precision);
    r.TransposeA = a.ATransform == 1 ? 1 : 0;
    r.TransposeB = a.BTransform == 1 ? 1 : 0;
    r.Alpha = a.Alpha;
    r.Beta = a.Beta;
    r.Activation = ConvertMlssActivation(a.Activation);
}

void DeriveGemmRequest(MlssGemmRequest& r)
{
    ClassifyAndNormalize({&r.A, &r.B, r.CAbsent == 0 ? &r.C : nullptr, &r.Output});
    Untranspose(r.A, r.TransposeA);
    Untranspose(r.B, r.TransposeB);

    // Untranspose has to run before this, as the tests read the rewritten sizes. A counts as a
    // vector when it has one row, B when it has one column.
    r.AIsMatrix = r.A.Size[2] != 1 && (r.A.Size[3] != 1 || r.TransposeA == 0) ? 1 : 0;
    if (r.AIsMatrix == 0)
        r.AVectorContiguous = (r.TransposeA == 1 && r.A.Stride[2] <= 1) || (r.TransposeA == 0 && r.A.Stride[3] <= 1);
    r.BIsMatrix = r.B.Size[3] != 1 && (r.B.Size[2] != 1 || r.TransposeB == 0) ? 1 : 0;
    if (r.BIsMatrix == 0)
        r.BVectorContiguous = (r.TransposeB == 1 && r.B.Size[2] <= 1 && r.B.Stride[2] <= 1) ||
                              (r.TransposeB == 0 && r.B.Size[3] <= 1 && r.B.Stride[3] <= 1);
    r.M = r.Output.Size[2];
    r.N = r.Output.Size[3];
    // The inner dimension as multiplied: a transposed 4x8 A gives 4, an untransposed one 8.
    r.K = r.TransposeA == 1 ? r.A.Size[2] : r.A.Size[3];
}

// Bytes go in groups of four, ordered A, B, C, output: broadcast bits, layout classes, then type
// bits. The last word holds the flags. Two untransposed, unbatched matrices of matching type and
// precision give 0x14 before the precision bits are shifted in.
void BuildGemmRequirementMask(MlssCapabilityMask& mask, const MlssGemmRequest& r)
{
    const MlssTensorInfo* tensors[] = {&r.A, &r.B, &r.C, &r.Output};
    for (unsigned t = 0; t < 4; ++t) {
        mask.bytes[t] = tensors[t]->BroadcastBits;
        mask.bytes[4 + t] = tensors[t]->LayoutClass;
        mask.bytes[8 + t] = std::uint8_t(tensors[t]->TypeBit);
    }
    std::uint32_t flags = 0;
    if (r.TransposeA == 1) flags |= GemmFlag::TransposeA;
    if (r.TransposeB == 1) flags |= GemmFlag::TransposeB;
    if (!(r.TransposeA == 1 && r.TransposeB == 1)) flags |= GemmFlag::NotBothTransposed;
    const std::uint32_t a = r.A.TypeBit;
    // A result of 0 means the type demands no particular precision, and the comparison below is
    // skipped.
    const std::uint32_t required = MlssRequiredPrecision(a);
    if (a != r.B.TypeBit || a != r.Output.TypeBit || (r.CAbsent == 0 && a != r.C.TypeBit) ||
        (required != 0 && required != r.PrecisionBit))
        flags |= GemmFlag::Mixed;
    if (r.AIsMatrix == 1 && r.BIsMatrix == 1) flags |= GemmFlag::TwoMatrices;
    if (r.A.Size[1] > 1 || r.A.Size[0] > 1) flags |= GemmFlag::Batched;
    // A stride of 0 also sets this flag, although AVectorContiguous accepts it.
    if (r.AIsMatrix == 0 && (r.TransposeA ? r.A.Stride[2] : r.A.Stride[3]) != 1) flags |= GemmFlag::AStrided;
    if (r.BIsMatrix == 0 && (r.TransposeB ? r.B.Stride[2] : r.B.Stride[3]) != 1) flags |= GemmFlag::BStrided;
    flags |= (r.PrecisionBit & 0xFF) << GemmFlag::PrecisionShift;
    mask.words[3] = flags;
}

MlssShaderHandle* SelectGemmShader(const MlssContext& context, const GemmDesc& desc)
{
    if (!VANTO::PassesActivationRule(desc.Attributes.Activation) || !GemmTensorsFit(desc)) return nullptr;
    MlssGemmRequest request;
    FillGemmRequest(request, desc);
    DeriveGemmRequest(request);
    MlssCapabilityMask mask;
    BuildGemmRequirementMask(mask, request);
    // Tested on the derived request, since Untranspose may have moved a stride into the last
    // dimension: a transposed 5x1 column with row stride 2 ends up with last stride 2 and is
    // refused.
    if (!LastDimensionContiguous(request.A, desc.ADesc.DimensionCount) ||
        !LastDimensionContiguous(request.B, desc.BDesc.DimensionCount) ||
        !LastDimensionContiguous(request.Output, desc.OutputDesc.DimensionCount))
        return nullptr;
    for (const GemmShaderSelector* s : GetMlssSelectorLists().GemmSelectors) {
        if (s->Accepts(request, mask, context)) return s->CreateShader(request, context);
    }
    return nullptr;
}

}  // namespace MLSS
