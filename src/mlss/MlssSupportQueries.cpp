/*
 * Answers which of a query's layout entries the registered kernels support, for convolutions and
 * for GEMMs. Both queries reset the record count, refuse unfit input, reduce the tensors and
 * attributes to a capability mask, and hand it to the selectors in registration order. The
 * selectors share one answer and one array of used flags, which lets an entry taken by an earlier
 * selector be passed over by a later one. The remaining functions are helpers for those selectors:
 * they test an entry's layouts and fill in the tensor blocks of a record.
 */
#include "metacommands/MetaCommandValidation.h"
#include "metacommands/TensorDesc.h"
#include "mlss/Mlss.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/MlssRequests.h"
#include "mlss/MlssSupport.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/SelectorLists.h"

#include <algorithm>
#include <array>

namespace MLSS {

namespace {

using VANTO::ConvolutionQueryInput;
using VANTO::GemmQueryInput;
using VANTO::QueryTensorDesc;

// One flag per entry; the count never exceeds the 16 the input holds.
using EntryUsedFlags = std::array<std::uint32_t, VANTO::kQueryEntries>;

// A pairing of codes, not an identity map: in the convolution table, type 2 is unmixed with
// precision 3 and mixed with precision 2.
struct DataTypePrecision {
    std::uint64_t dataType;
    std::uint64_t precision;
};
// The precision each data type needs to count as unmixed.
constexpr DataTypePrecision kConvolutionPrecisionOf[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}};
constexpr DataTypePrecision kGemmPrecisionOf[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 4}, {7, 5}};

// A data type without a row never counts as a mismatch, so callers that want such types flagged
// must test for them themselves.
template <std::size_t N>
bool PrecisionMismatch(const DataTypePrecision (&table)[N], std::uint64_t dataType, std::uint64_t precision)
{
    for (const DataTypePrecision& row : table)
        if (row.dataType == dataType) return row.precision != precision;
    return false;
}

// The optional tensor takes part only when present, so stale contents of an absent bias or C
// cannot make a query look mixed.
bool DataTypesDiffer(const QueryTensorDesc& a, const QueryTensorDesc& b, const QueryTensorDesc& out,
                     const VANTO::OptionalQueryTensorDesc& optional)
{
    return a.DataType != b.DataType || a.DataType != out.DataType ||
           (optional.IsNull == 0 && a.DataType != optional.DataType);
}

// The lowest bit of each stride marks its dimension: 0, 1, 3, 4 for four dimensions, else 0 to 4.
std::uint8_t StrideBits(const QueryTensorDesc& t)
{
    // Bit 2 stays clear for four dimensions, so the last two dimensions keep the same bits as in
    // the five-dimension form. Strides 1, 1, 0, 1 give 0x01 | 0x02 | 0x10 = 0x13.
    static constexpr unsigned kBits4[] = {0, 1, 3, 4};
    std::uint8_t bits = 0;
    if (t.DimensionCount == 4) {
        for (unsigned i = 0; i < 4; ++i) bits |= std::uint8_t((t.Stride[i] & 1) << kBits4[i]);
    } else {
        for (unsigned i = 0; i < 5; ++i) bits |= std::uint8_t((t.Stride[i] & 1) << i);
    }
    return bits;
}

// Tests the whole stride value, unlike StrideBits, which looks at the lowest bit. Both ends of the
// range are included, and a tensor without exactly four dimensions is read up to index 4.
bool AnyStride(const QueryTensorDesc& t, unsigned from, unsigned fourDimensionLast)
{
    const unsigned last = t.DimensionCount == 4 ? fourDimensionLast : 4;
    for (unsigned i = from; i <= last; ++i)
        if (t.Stride[i] != 0) return true;
    return false;
}

std::uint8_t Bit(std::uint64_t stride, unsigned bit) { return std::uint8_t((stride & 1) << bit); }

std::uint8_t TypeByte(const QueryTensorDesc& t) { return std::uint8_t(MlssTypeBit(t.DataType)); }

// The stride bits and type bits of the four tensors; an absent one (null) leaves its bytes 0.
void SetTensorBytes(MlssCapabilityMask& mask, const QueryTensorDesc* const (&tensors)[4])
{
    // Bytes 4 to 7 are left 0 on purpose of the query: layouts differ from entry to entry and are
    // tested by CheckQueryEntryLayouts instead.
    for (unsigned t = 0; t < 4; ++t) {
        if (!tensors[t]) continue;
        mask.bytes[t] = StrideBits(*tensors[t]);
        mask.bytes[8 + t] = TypeByte(*tensors[t]);
    }
}

bool TooManyDimensions(const QueryTensorDesc& t) { return t.DimensionCount > kMaxMlssDimensions; }

// Strides and dilations matter from 2 upward, paddings from 1; these two predicates are passed to
// SpatialBits to make that difference.
template <typename T>
bool AboveOne(T v) { return v > 1; }
template <typename T>
bool AboveZero(T v) { return v > 0; }

// The values are stored outermost axis first while the bits run x, y, z, so the order is reversed.
// Values 1, 2 with two axes, first bit 4 and AboveOne set bit 4 alone, because x is the second
// value. With three axes, 2, 1, 1 sets bit 6. A count other than 3 is read as two axes.
std::uint32_t SpatialBits(const std::uint64_t* values, std::uint64_t spatialCount, unsigned firstBit,
                          bool (*holds)(std::uint64_t))
{
    const bool three = spatialCount == 3;
    const int axes[3] = {three ? 2 : 1, three ? 1 : 0, three ? 0 : -1};   // x, y, z
    std::uint32_t bits = 0;
    for (unsigned b = 0; b < 3; ++b)
        if (axes[b] >= 0 && holds(values[axes[b]])) bits |= 1u << (firstBit + b);
    return bits;
}

// In the flag word, bits 0 to 3 hold mode and direction. Three bits each follow for stride from 4,
// dilation from 7, start padding from 10 and end padding from 13. Bit 17 marks groups, bit 18
// mixed types or precision, and the precision bits start at 19. These positions differ from
// GemmFlag, so this mask suits the convolution selectors and not the GEMM-based ones.
MlssCapabilityMask BuildConvolutionQueryMask(const ConvolutionQueryInput& q)
{
    MlssCapabilityMask mask{};
    const VANTO::ConvolutionAttributes& a = q.Attributes;
    SetTensorBytes(mask, {&q.InputDesc, &q.FilterDesc, q.BiasDesc.IsNull == 0 ? &q.BiasDesc : nullptr, &q.OutputDesc});
    std::uint32_t flags = 0;
    if (a.Mode == 0) flags |= 1u << 0;
    if (a.Mode == 1) flags |= 1u << 1;
    if (a.Direction == 0) flags |= 1u << 2;
    if (a.Direction == 1) flags |= 1u << 3;
    flags |= SpatialBits(a.Stride, a.DimensionCount, 4, AboveOne);
    flags |= SpatialBits(a.Dilation, a.DimensionCount, 7, AboveOne);
    flags |= SpatialBits(a.StartPadding, a.DimensionCount, 10, AboveZero);
    flags |= SpatialBits(a.EndPadding, a.DimensionCount, 13, AboveZero);
    if (VANTO::AreAllZero64(&a, q.InputDesc.DimensionCount) == 0) flags |= 1u << 16;
    if (a.GroupCount > 1) flags |= 1u << 17;
    if (DataTypesDiffer(q.InputDesc, q.FilterDesc, q.OutputDesc, q.BiasDesc) ||
        PrecisionMismatch(kConvolutionPrecisionOf, q.InputDesc.DataType, a.Precision))
        flags |= 1u << 18;
    flags |= ConvolutionPrecisionBit(a.Precision) << 19;
    mask.words[3] = flags;
    return mask;
}

// Describes the convolution as the matrix product it would be computed by, so the result uses the
// byte order and GemmFlag bits of a GEMM mask. The stride bytes are assembled by hand because the
// operands do not map one to one onto the convolution's tensors: byte 0 draws on both input and
// filter.
MlssCapabilityMask BuildGemmbasedQueryMask(const ConvolutionQueryInput& q)
{
    MlssCapabilityMask mask{};
    const QueryTensorDesc& in = q.InputDesc;
    const QueryTensorDesc& filter = q.FilterDesc;
    const QueryTensorDesc& out = q.OutputDesc;
    mask.bytes[0] = Bit(in.Stride[0], 1) | (in.DimensionCount == 4 ? Bit(in.Stride[2], 3) : Bit(filter.Stride[0], 3)) |
                    (AnyStride(filter, 1, 3) ? 0x10 : 0);
    mask.bytes[1] = Bit(in.Stride[1], 3) | (AnyStride(in, 2, 3) ? 0x10 : 0);
    mask.bytes[2] = Bit(q.BiasDesc.Stride[1], 1) | Bit(q.BiasDesc.Stride[1], 3) | 0x10;
    mask.bytes[3] = 1 | Bit(out.Stride[0], 1);
    // Same bit positions as StrideBits: four dimensions skip bit 2, five use it.
    if (out.DimensionCount == 4) {
        mask.bytes[3] |= Bit(out.Stride[2], 3) | Bit(out.Stride[3], 4);
    } else {
        mask.bytes[3] |= Bit(out.Stride[2], 2) | Bit(out.Stride[3], 3) | Bit(out.Stride[4], 4);
    }
    // The first three operands all report the input's type; a filter or bias of another type shows
    // up through the Mixed flag below.
    mask.bytes[8] = mask.bytes[9] = mask.bytes[10] = TypeByte(in);
    mask.bytes[11] = TypeByte(out);
    std::uint32_t flags = GemmFlag::NotBothTransposed | GemmFlag::TwoMatrices;
    const std::uint64_t type = in.DataType;
    // Types 6 and 7 have no row in the convolution table, so PrecisionMismatch would let them
    // through; they are flagged as mixed here.
    if (DataTypesDiffer(in, filter, out, q.BiasDesc) || type == 6 || type == 7 ||
        PrecisionMismatch(kConvolutionPrecisionOf, type, q.Attributes.Precision))
        flags |= GemmFlag::Mixed;
    if (in.Size[0] > 1) flags |= GemmFlag::Batched;
    flags |= (ConvolutionPrecisionBit(q.Attributes.Precision) & 0xFF) << GemmFlag::PrecisionShift;
    mask.words[3] = flags;
    return mask;
}

struct GemmOperands {
    bool aIsMatrix;
    bool bIsMatrix;
};

// A 5x1 A is a vector when transformed, since it then acts as a single row, and a matrix when not.
// B mirrors this with the roles of the two dimensions exchanged.
GemmOperands QueryOperands(const GemmQueryInput& q)
{
    const bool aVector = q.ADesc.Size[2] == 1 || (q.ADesc.Size[3] == 1 && q.Attributes.ATransform != 0);
    const bool bVector = q.BDesc.Size[3] == 1 || (q.BDesc.Size[2] == 1 && q.Attributes.BTransform != 0);
    return {!aVector, !bVector};
}

// AStrided and BStrided are not set here: QueryMlssGemmSupport turns away strided A, B and output
// before it builds the mask.
MlssCapabilityMask BuildGemmQueryMask(const GemmQueryInput& q)
{
    MlssCapabilityMask mask{};
    SetTensorBytes(mask, {&q.ADesc, &q.BDesc, q.CDesc.IsNull == 0 ? &q.CDesc : nullptr, &q.OutputDesc});
    const VANTO::GemmAttributes& a = q.Attributes;
    std::uint32_t flags = 0;
    if (a.ATransform == 1) flags |= GemmFlag::TransposeA;
    if (a.BTransform == 1) flags |= GemmFlag::TransposeB;
    if (!(a.ATransform == 1 && a.BTransform == 1)) flags |= GemmFlag::NotBothTransposed;
    if (DataTypesDiffer(q.ADesc, q.BDesc, q.OutputDesc, q.CDesc) ||
        PrecisionMismatch(kGemmPrecisionOf, q.ADesc.DataType, a.Precision))
        flags |= GemmFlag::Mixed;
    const GemmOperands operands = QueryOperands(q);
    if (operands.aIsMatrix && operands.bIsMatrix) flags |= GemmFlag::TwoMatrices;
    if (q.ADesc.Size[1] > 1 || q.ADesc.Size[0] > 1) flags |= GemmFlag::Batched;
    flags |= (GemmPrecisionBit(a.Precision) & 0xFF) << GemmFlag::PrecisionShift;
    mask.words[3] = flags;
    return mask;
}

std::uint64_t ElementCount(const QueryTensorDesc& t) { return VANTO::ComputeTensorElementCount(VANTO::ToTensorDesc(t)); }

bool StaticOrManaged(const QueryTensorDesc& t) { return t.Flags == 1 || t.Flags == 2; }

bool Strided(const QueryTensorDesc& t) { return VANTO::TensorHasStrides(VANTO::ToTensorDesc(t)); }

// Flags and strides are tested on input and output alone; the filter and bias may have them. A
// group count of 0 is refused along with oversized tensors, before the attribute check.
bool ConvolutionQueryFits(const ConvolutionQueryInput& q)
{
    const bool biasPresent = q.BiasDesc.IsNull == 0;
    if (TooManyDimensions(q.InputDesc) || TooManyDimensions(q.FilterDesc) || TooManyDimensions(q.OutputDesc) ||
        (biasPresent && TooManyDimensions(q.BiasDesc)) || q.Attributes.GroupCount == 0)
        return false;
    if (!CheckMlssConvolutionAttributes(q.Attributes)) return false;
    if (ElementCount(q.InputDesc) == 0 || ElementCount(q.FilterDesc) == 0 ||
        (biasPresent && ElementCount(q.BiasDesc) == 0) || ElementCount(q.OutputDesc) == 0)
        return false;
    if (StaticOrManaged(q.InputDesc) || StaticOrManaged(q.OutputDesc)) return false;
    if (Strided(q.InputDesc) || Strided(q.OutputDesc)) return false;
    // Filters up to 16 in both of their last two dimensions pass, so 16x16 fits and 17x1 does not.
    // The input must have exactly four dimensions, although the helpers above also handle five.
    return q.FilterDesc.Size[2] <= 16 && q.FilterDesc.Size[3] <= 16 && q.InputDesc.DimensionCount == 4;
}

bool OperandFits(const QueryTensorDesc& t) { return t.DimensionCount >= 4 && t.DimensionCount <= kMaxMlssDimensions; }

// The lower bound of four dimensions matters because rows and columns are read from the fixed
// indices 2 and 3. C is left out of the stride test, and the flags are tested on the output alone.
bool GemmQueryFits(const GemmQueryInput& q)
{
    const bool cPresent = q.CDesc.IsNull == 0;
    if (!OperandFits(q.ADesc) || !OperandFits(q.BDesc) || !OperandFits(q.OutputDesc) ||
        (cPresent && !OperandFits(q.CDesc)))
        return false;
    if (!VANTO::PassesActivationRule(q.Attributes.Activation)) return false;
    if (ElementCount(q.ADesc) == 0 || ElementCount(q.BDesc) == 0 || (cPresent && ElementCount(q.CDesc) == 0) ||
        ElementCount(q.OutputDesc) == 0)
        return false;
    if (StaticOrManaged(q.OutputDesc)) return false;
    return !Strided(q.ADesc) && !Strided(q.BDesc) && !Strided(q.OutputDesc);
}

// Asks each selector in turn until the records cover every entry.
template <class Selector, class Query>
void Enumerate(const std::vector<Selector*>& selectors, std::uint64_t entryCount, MlssQueryAnswer& answer,
               Query&& enumerate)
{
    const unsigned count = VANTO::QueryEntryCount(entryCount);
    for (const Selector* s : selectors) {
        // Tested before each selector, so a query with no entries asks none, and the walk ends
        // once there are as many records as entries.
        if (answer.RecordCount >= count) break;
        enumerate(*s);
    }
}

// A context without an adapter is allowed and reports 0.
std::uint64_t TensorValue(const MlssContext& context)
{
    return context.Adapter ? VANTO::MetaCommandTensorValueOf(*context.Adapter) : 0;
}

}  // namespace

// Null capabilities mean no restriction and accept every layout. Otherwise each layout's bit must
// be present in the byte of its own tensor.
bool CheckQueryEntryLayouts(const MlssCapabilityMask* c, const VANTO::QueryEntry<4>& entry, bool thirdPresent)
{
    if (!c) return true;
    return (c->bytes[4] & MlssLayoutBit(entry.Layout[0])) != 0 && (c->bytes[5] & MlssLayoutBit(entry.Layout[1])) != 0 &&
           (!thirdPresent || (c->bytes[6] & MlssLayoutBit(entry.Layout[2])) != 0) &&
           (c->bytes[7] & MlssLayoutBit(entry.Layout[3])) != 0;
}

void FillMlssTensorSupportBlock(VANTO::QueryTensorBlock& block, std::uint64_t baseAlignment, std::uint64_t layout,
                                const QueryTensorDesc& tensor, std::uint8_t marks, std::uint64_t adapterValue)
{
    const std::uint64_t s = VANTO::GetTensorDataTypeSize(tensor.DataType);
    // The number of elements that fill 4 bytes, at least 1: size 1 gives 4, size 2 gives 2, and
    // size 8 gives 1 because 4 / 8 rounds down to 0. A size of 0 is caught first to avoid the
    // division.
    const std::uint64_t a = s == 0 ? 1 : std::max<std::uint64_t>(4 / s, 1);
    block.BaseAlignment = baseAlignment;
    block.ElementCount = VANTO::ToTensorDesc(tensor).CalcElementCount();
    // Divided by the element size, so 256 with 2-byte elements becomes 128; with size 0 it is
    // passed on undivided.
    block.AdapterValue = s == 0 ? adapterValue : adapterValue / s;
    // Layouts other than the two below keep 1 everywhere. A four-dimensional tensor of 2-byte
    // elements gets 1, 1, 2, 1, 0 for NCHW and 1, 1, 1, 2, 0 for NHWC, the 0 standing in the slot
    // of the fifth dimension it lacks.
    std::uint64_t alignment[5] = {1, 1, 1, 1, 1};
    if (s != 0 && layout == VANTO::TensorLayout::NCHW) {
        if (tensor.DimensionCount == 4) {
            alignment[2] = a;
            alignment[4] = 0;
        } else if (tensor.DimensionCount == 5) {
            alignment[3] = a;
        }
    } else if (s != 0 && layout == VANTO::TensorLayout::NHWC) {
        if (tensor.DimensionCount == 4) {
            alignment[3] = a;
            alignment[4] = 0;
        } else if (tensor.DimensionCount == 5) {
            alignment[4] = a;
        }
    }
    std::copy(std::begin(alignment), std::end(alignment), block.DimensionAlignment);
    // These must match the four-dimension positions in StrideBits. Marks of 0x13 fill dimensions
    // 0, 1 and 3 with all ones and leave dimension 2 at 0.
    static constexpr unsigned kMarkBits[] = {0, 1, 3, 4};
    for (unsigned i = 0; i < 4; ++i) block.DimensionMarks[i] = (marks >> kMarkBits[i]) & 1 ? ~std::uint64_t(0) : 0;
}

// Writes the tensor blocks alone; the entry index and record flags are left to the caller, for
// example through AppendMlssSupportRecord. The GEMM counterpart below does both.
void AddMlssConvolutionSupportRecord(std::uint32_t entry, const ConvolutionQueryInput& q, const MlssMarks& marks,
                                     const MlssContext& context, VANTO::QueryRecord<4>& record)
{
    const std::uint64_t value = TensorValue(context);
    const QueryTensorDesc* tensors[] = {&q.InputDesc, &q.FilterDesc, q.BiasDesc.IsNull == 0 ? &q.BiasDesc : nullptr,
                                        &q.OutputDesc};
    for (unsigned t = 0; t < 4; ++t) {
        // An absent bias leaves its block untouched, and the output keeps index 3 either way.
        if (tensors[t])
            FillMlssTensorSupportBlock(record.Tensors[t], 64, q.Entries[entry].Layout[t], *tensors[t], marks.tensor[t],
                                       value);
    }
}

void AddMlssGemmSupportRecord(std::uint32_t entry, const MlssQueryShape& shape, const MlssMarks& marks,
                              const MlssContext& context, MlssQueryAnswer& answer)
{
    // The query pointer is untyped, and the GEMM-based pass stores a convolution query in the same
    // field. This function may therefore be given only a shape built by QueryMlssGemmSupport.
    const auto& q = *static_cast<const GemmQueryInput*>(shape.query);
    const std::uint64_t value = TensorValue(context);
    const QueryTensorDesc* tensors[] = {&q.ADesc, &q.BDesc, q.CDesc.IsNull == 0 ? &q.CDesc : nullptr, &q.OutputDesc};
    AppendMlssSupportRecord(answer, entry, [&](VANTO::QueryRecord<4>& record) {
        for (unsigned t = 0; t < 4; ++t) {
            if (tensors[t])
                FillMlssTensorSupportBlock(record.Tensors[t], 64, q.Entries[entry].Layout[t], *tensors[t],
                                           marks.tensor[t], value);
        }
    });
}

void QueryMlssConvolutionSupport(const MlssContext& context, const ConvolutionQueryInput& q,
                                 VANTO::ConvolutionQueryAnswer& answer)
{
    // Reset before the checks, so a refused query reports no records instead of an earlier count.
    answer.RecordCount = 0;
    if (!ConvolutionQueryFits(q)) return;
    EntryUsedFlags used{};
    const MlssSelectorLists& lists = GetMlssSelectorLists();
    const VANTO::ConvolutionAttributes& a = q.Attributes;
    // The GEMM-based selectors are asked first, so they get the first chance at every entry. Their
    // pass needs a batch of 1, a single group and unit strides, among other conditions; failing
    // them skips this pass, not the query.
    if (q.InputDesc.Size[0] == 1 && a.GroupCount == 1 && a.Mode == 1 && a.Direction == 0 && a.Stride[0] == 1 &&
        a.Stride[1] == 1 && VANTO::AreAllZero64(&a, q.InputDesc.DimensionCount) == 1 &&
        context.EnableGemmbasedConvolution == 1) {
        // A 32x16x3x3 filter with a 10x10 output gives a product of 32 rows and 100 columns with
        // inner dimension 3 * 3 * 16 = 144. Both operands are declared matrices.
        const MlssQueryShape shape{&q, 1, 1, std::uint32_t(q.FilterDesc.Size[0]),
                                   std::uint32_t(q.OutputDesc.Size[2]) * std::uint32_t(q.OutputDesc.Size[3]),
                                   std::uint32_t(q.FilterDesc.Size[3]) * std::uint32_t(q.FilterDesc.Size[2]) *
                                       std::uint32_t(q.FilterDesc.Size[1])};
        const MlssCapabilityMask mask = BuildGemmbasedQueryMask(q);
        Enumerate(lists.GemmbasedConvolutionSelectors, q.EntryCount, answer, [&](const GemmbasedConvolutionSelector& s) {
            s.EnumerateSupport(shape, mask, answer, used.data(), context.Adapter, context);
        });
    }
    const MlssCapabilityMask mask = BuildConvolutionQueryMask(q);
    // Continues with the same answer and used flags, so these selectors add to the entries still
    // open and do not run if the first pass covered them all.
    Enumerate(lists.ConvolutionSelectors, q.EntryCount, answer, [&](const ConvolutionShaderSelector& s) {
        s.EnumerateSupport(q, mask, answer, used.data(), context.Adapter, context);
    });
}

void QueryMlssGemmSupport(const MlssContext& context, const GemmQueryInput& q, VANTO::GemmQueryAnswer& answer)
{
    answer.RecordCount = 0;
    if (!GemmQueryFits(q)) return;
    const GemmOperands operands = QueryOperands(q);
    // The shape points at the caller's query, so it is valid only during this call. The sizes are
    // the output's rows and columns and the inner dimension, which is A's dimension 2 when A is
    // transposed and dimension 3 otherwise.
    const MlssQueryShape shape{&q,
                               operands.aIsMatrix ? 1u : 0u,
                               operands.bIsMatrix ? 1u : 0u,
                               std::uint32_t(q.OutputDesc.Size[2]),
                               std::uint32_t(q.OutputDesc.Size[3]),
                               std::uint32_t(q.Attributes.ATransform == 1 ? q.ADesc.Size[2] : q.ADesc.Size[3])};
    const MlssCapabilityMask mask = BuildGemmQueryMask(q);
    // Fresh for each query; flags kept from an earlier one would hide entries from the selectors.
    EntryUsedFlags used{};
    Enumerate(GetMlssSelectorLists().GemmSelectors, q.EntryCount, answer, [&](const GemmShaderSelector& s) {
        s.EnumerateSupport(shape, mask, answer, used.data(), context.Adapter, context);
    });
}

}  // namespace MLSS
