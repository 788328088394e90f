// The GEMM, mean-variance normalisation, pooling and LSTM support queries. Each empties its answer,
// validates the configuration (a throw leaves the answer empty) and lists the entries its kernels run
// in, one record per entry.
#include "metacommands/MetaCommandSupport.h"

#include "metacommands/MetaCommandValidation.h"
#include "metacommands/SupportQueryAnswer.h"

#include <algorithm>
#include <iterator>

namespace VANTO {

namespace {

// One tensor block of a record: filled when the tensor is present, left zero otherwise.
struct BlockSource {
    const QueryTensorDesc& tensor;
    bool present;
    bool marks;
};

template <unsigned N>
void FillRecord(QueryRecord<N>& record, const BlockSource (&sources)[N], std::uint64_t adapterValue)
{
    for (unsigned t = 0; t < N; ++t) {
        if (sources[t].present) {
            FillQueryTensorBlock(record.Tensors[t], sources[t].tensor, adapterValue, sources[t].marks);
        }
    }
}

// An entry lists NCHW for each tensor present; absent tensors' layouts are not looked at.
template <unsigned N>
bool NchwWherePresent(const QueryEntry<N>& entry, const BlockSource (&sources)[N])
{
    for (unsigned t = 0; t < N; ++t) {
        if (sources[t].present && entry.Layout[t] != TensorLayout::NCHW) {
            return false;
        }
    }
    return true;
}

// The checks the pooling query makes itself; no texts.
void CheckPoolingQuery(const PoolingQueryInput& q)
{
    const PoolingDesc d = ToCreationDesc(q);
    const TensorDesc& in = d.InputDesc;
    const TensorDesc& out = d.OutputDesc;
    const std::uint64_t precision = d.Attributes.Precision;
    const bool runs = in.DataType == precision && out.DataType == precision && !TensorHasStrides(in) &&
                      !TensorHasStrides(out) && in.DimensionCount == out.DimensionCount && in.DimensionCount == 4 &&
                      in.Flags != kTensorFlagManaged && out.Flags != kTensorFlagManaged;
    if (!runs) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

}  // namespace

void QueryGemmMetaCommandSupport(const void* in, void* out, const Adapter& adapter)
{
    const auto& q = *static_cast<const GemmQueryInput*>(in);
    QueryAnswerWriter<4> answer(out);
    ValidateGemmArgs(q);
    // B's marks stay clear.
    const BlockSource sources[] = {
        {q.ADesc, true, true}, {q.BDesc, true, false}, {q.CDesc, q.CDesc.IsNull == 0, true}, {q.OutputDesc, true, true}};
    for (unsigned i = 0; i < QueryEntryCount(q.EntryCount); ++i) {
        if (NchwWherePresent(q.Entries[i], sources)) {
            FillRecord(answer.AppendInOrder(i), sources, MetaCommandTensorValueOf(adapter));
        }
    }
}

void QueryMvnMetaCommandSupport(const void* in, void* out, const Adapter& adapter)
{
    const auto& q = *static_cast<const MvnQueryInput*>(in);
    QueryAnswerWriter<4> answer(out);
    ValidateMvnArgs(q, adapter);
    const BlockSource sources[] = {{q.InputDesc, true, true},
                                   {q.ScaleDesc, q.ScaleDesc.IsNull == 0, true},
                                   {q.BiasDesc, q.BiasDesc.IsNull == 0, true},
                                   {q.OutputDesc, true, true}};
    for (unsigned i = 0; i < QueryEntryCount(q.EntryCount); ++i) {
        if (NchwWherePresent(q.Entries[i], sources)) {
            FillRecord(answer.AppendInOrder(i), sources, MetaCommandTensorValueOf(adapter));
        }
    }
}

// NCHW input everywhere; NHWC in and out from the newer product family on, preferred there.
void QueryPoolingMetaCommandSupport(const void* in, void* out, const Adapter& adapter)
{
    const auto& q = *static_cast<const PoolingQueryInput*>(in);
    QueryAnswerWriter<2> answer(out);
    CheckPoolingQuery(q);
    const bool newer = ProductFamilyOf(adapter) >= kNewerProductFamily;
    unsigned remembered = 0;
    bool anyPreferred = false;
    for (unsigned i = 0; i < QueryEntryCount(q.EntryCount); ++i) {
        const std::uint64_t inLayout = q.Entries[i].Layout[0];
        const std::uint64_t outLayout = q.Entries[i].Layout[1];
        const bool nhwc = newer && inLayout == TensorLayout::NHWC && outLayout == TensorLayout::NHWC;
        if (inLayout != TensorLayout::NCHW && !nhwc) {
            continue;
        }
        const bool preferred = nhwc || !anyPreferred;
        QueryRecord<2>& record =
            answer.Append(i, preferred ? QueryRecordFlag::Preferred : QueryRecordFlag::Supported);
        if (preferred) {
            remembered = answer.Count() - 1;
            anyPreferred = true;
        }
        const BlockSource sources[] = {{q.InputDesc, true, inLayout != TensorLayout::NHWC},
                                       {q.OutputDesc, true, outLayout != TensorLayout::NHWC}};
        FillRecord(record, sources, MetaCommandTensorValueOf(adapter));
    }
    answer.SwapWithFirst(remembered);
}

void FillLstmQueryRecord(QueryRecord<kLstmTensors>& record, const LstmQueryInput& q, const Adapter& adapter)
{
    const BlockSource sources[] = {{q.InputDesc, true, true},
                                   {q.WeightDesc, true, true},
                                   {q.RecurrenceDesc, true, true},
                                   {q.BiasDesc, q.BiasDesc.IsNull == 0, true},
                                   {q.HiddenInitDesc, q.HiddenInitDesc.IsNull == 0, true},
                                   {q.CellMemInitDesc, q.CellMemInitDesc.IsNull == 0, true},
                                   {q.SequenceLengthsDesc, q.SequenceLengthsDesc.IsNull == 0, true},
                                   {q.PeepholeDesc, q.PeepholeDesc.IsNull == 0, true},
                                   {q.SingleOutputDesc, q.SingleOutputDesc.IsNull == 0, true},
                                   {q.SequenceOutputDesc, q.SequenceOutputDesc.IsNull == 0, true},
                                   {q.CellSingleOutputDesc, q.CellSingleOutputDesc.IsNull == 0, true}};
    FillRecord(record, sources, MetaCommandTensorValueOf(adapter));
}

// Every one of the eleven layouts NCHW, present or not.
void QueryLstmMetaCommandSupport(const void* in, void* out, const Adapter& adapter)
{
    const auto& q = *static_cast<const LstmQueryInput*>(in);
    QueryAnswerWriter<kLstmTensors> answer(out);
    ValidateLstmArgs(q, adapter);
    for (unsigned i = 0; i < QueryEntryCount(q.EntryCount); ++i) {
        const auto& layouts = q.Entries[i].Layout;
        if (std::all_of(std::begin(layouts), std::end(layouts), [](std::uint64_t l) { return l == TensorLayout::NCHW; })) {
            FillLstmQueryRecord(answer.AppendInOrder(i), q, adapter);
        }
    }
}

}  // namespace VANTO
