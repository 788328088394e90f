#include "metacommands/SupportQueryAnswer.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

TensorDesc ToTensorDesc(const QueryTensorDesc& query)
{
    TensorDesc desc{};
    std::memcpy(static_cast<void*>(&desc), &query, sizeof query);
    return desc;
}

OptionalTensorDesc ToTensorDesc(const OptionalQueryTensorDesc& query)
{
    OptionalTensorDesc desc{};
    static_cast<TensorDesc&>(desc) = ToTensorDesc(static_cast<const QueryTensorDesc&>(query));
    desc.IsNull = query.IsNull;
    return desc;
}

namespace {

template <typename T>
void CopyBits(T& out, const T& in)
{
    std::memcpy(static_cast<void*>(&out), &in, sizeof out);
}

}  // namespace

ConvolutionDesc ToCreationDesc(const ConvolutionQueryInput& q)
{
    ConvolutionDesc d{};
    d.InputDesc = ToTensorDesc(q.InputDesc);
    d.FilterDesc = ToTensorDesc(q.FilterDesc);
    d.BiasDesc = ToTensorDesc(q.BiasDesc);
    d.OutputDesc = ToTensorDesc(q.OutputDesc);
    CopyBits(d.Attributes, q.Attributes);
    return d;
}

GemmDesc ToCreationDesc(const GemmQueryInput& q)
{
    GemmDesc d{};
    d.ADesc = ToTensorDesc(q.ADesc);
    d.BDesc = ToTensorDesc(q.BDesc);
    d.CDesc = ToTensorDesc(q.CDesc);
    d.OutputDesc = ToTensorDesc(q.OutputDesc);
    CopyBits(d.Attributes, q.Attributes);
    return d;
}

MvnDesc ToCreationDesc(const MvnQueryInput& q)
{
    MvnDesc d{};
    d.InputDesc = ToTensorDesc(q.InputDesc);
    d.ScaleDesc = ToTensorDesc(q.ScaleDesc);
    d.BiasDesc = ToTensorDesc(q.BiasDesc);
    d.OutputDesc = ToTensorDesc(q.OutputDesc);
    CopyBits(d.Attributes, q.Attributes);
    return d;
}

PoolingDesc ToCreationDesc(const PoolingQueryInput& q)
{
    PoolingDesc d{};
    d.InputDesc = ToTensorDesc(q.InputDesc);
    d.OutputDesc = ToTensorDesc(q.OutputDesc);
    CopyBits(d.Attributes, q.Attributes);
    return d;
}

LstmDesc ToCreationDesc(const LstmQueryInput& q)
{
    LstmDesc d{};
    d.InputDesc = ToTensorDesc(q.InputDesc);
    d.WeightDesc = ToTensorDesc(q.WeightDesc);
    d.RecurrenceDesc = ToTensorDesc(q.RecurrenceDesc);
    d.BiasDesc = ToTensorDesc(q.BiasDesc);
    d.HiddenInitDesc = ToTensorDesc(q.HiddenInitDesc);
    d.CellMemInitDesc = ToTensorDesc(q.CellMemInitDesc);
    d.SequenceLengthsDesc = ToTensorDesc(q.SequenceLengthsDesc);
    d.PeepholeDesc = ToTensorDesc(q.PeepholeDesc);
    d.SingleOutputDesc = ToTensorDesc(q.SingleOutputDesc);
    d.SequenceOutputDesc = ToTensorDesc(q.SequenceOutputDesc);
    d.CellSingleOutputDesc = ToTensorDesc(q.CellSingleOutputDesc);
    CopyBits(d.Attributes, q.Attributes);
    return d;
}

unsigned QueryEntryCount(std::uint64_t entryCount)
{
    return unsigned(std::min<std::uint64_t>(entryCount, kQueryEntries));
}

void FillQueryTensorBlock(QueryTensorBlock& block, const QueryTensorDesc& tensor, std::uint64_t adapterValue,
                          bool marks)
{
    constexpr std::uint64_t kAlignments[kMaxTensorDimensions] = {1, 1, 1, 1, 0};
    const std::uint64_t mark = marks ? ~std::uint64_t(0) : 0;
    block.BaseAlignment = 4;
    block.ElementCount = ToTensorDesc(tensor).CalcElementCount();
    block.AdapterValue = adapterValue;
    std::copy(std::begin(kAlignments), std::end(kAlignments), block.DimensionAlignment);
    std::fill_n(block.DimensionMarks, 4, mark);
    block.DimensionMarks[4] = 0;
}

}  // namespace VANTO
