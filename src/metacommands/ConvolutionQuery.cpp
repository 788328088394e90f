// The convolution support query: the configuration is validated once, then each entry's input and
// output layouts decide whether it is listed. NHWC entries need the NHWC kernel, whose conditions are
// decided once for the whole query.
#include "metacommands/MetaCommandSupport.h"

#include "metacommands/MetaCommandValidation.h"
#include "metacommands/SupportQueryAnswer.h"

#include <algorithm>
#include <iterator>

namespace VANTO {

namespace {

// Entry tensors and dimensions of a four-dimensional tensor.
constexpr unsigned kInput = 0;
constexpr unsigned kFilter = 1;
constexpr unsigned kBias = 2;
constexpr unsigned kOutput = 3;
constexpr unsigned kC = 1;
constexpr unsigned kH = 2;
constexpr unsigned kW = 3;

// value x factor <= limit, without the product wrapping round for channel counts near 2^64.
bool TimesAtMost(std::uint64_t value, std::uint64_t factor, std::uint64_t limit) { return value <= limit / factor; }

bool NhwcKernelRuns(const ConvolutionQueryInput& q, const Adapter& adapter)
{
    const ConvolutionDesc d = ToCreationDesc(q);
    const ConvolutionAttributes& a = d.Attributes;
    const TensorDesc& input = d.InputDesc;
    const TensorDesc& filter = d.FilterDesc;
    const OptionalTensorDesc& bias = d.BiasDesc;
    const TensorDesc& output = d.OutputDesc;
    const std::uint64_t inC = input.Size[kC];
    const std::uint64_t outC = output.Size[kC];
    const bool channels = inC % 16 == 0 && outC % 16 == 0 && TimesAtMost(inC, 8, 16384) &&
                          TimesAtMost(outC, 3, 16384) &&   // a multiple of 16 is its own multiple of 8
                          inC / outC < 4 && outC / inC < 4 &&   // validation has made both at least 1
                          (input.Size[kH] == input.Size[kW] || (inC > 64 && outC > 64));
    const bool activation =
        a.Activation.IsNull != 0 || MapActivationToKernelCode(std::uint32_t(a.Activation.Function)) != 0;
    const bool padded = (a.StartPadding[0] | a.StartPadding[1] | a.EndPadding[0] | a.EndPadding[1]) != 0 &&
                        (input.Size[kH] >= 14 || input.Size[kW] >= 14);
    return a.GroupCount <= 1 && filter.Size[kH] == 3 && filter.Size[kW] == 3 && a.Stride[0] == 1 && a.Stride[1] == 1 &&
           a.Dilation[0] == 1 && a.Dilation[1] == 1 && channels &&
           (input.DataType == MlDataType::Float32 || input.DataType == MlDataType::Float16) && activation &&
           a.OutputPadding[2] == 0 && a.OutputPadding[3] == 0 && !TensorHasStrides(output) &&
           (bias.IsNull != 0 || !TensorHasStrides(bias)) && (input.DataType != MlDataType::Float32 || padded) &&
           filter.DataType != MlDataType::Float16 && RenderCoreFamilyOf(adapter) >= kNewerRenderCoreFamily;
}

// The input/output layout pairs listed, and how.
struct EntryRow {
    std::uint64_t input;
    std::uint64_t output;
    std::uint64_t flags;
    bool nhwcKernel;
};
constexpr EntryRow kEntryRows[] = {
    {TensorLayout::NCHW, TensorLayout::NCHW, QueryRecordFlag::Supported, false},
    {TensorLayout::NCHW, TensorLayout::NHWC, QueryRecordFlag::Supported, false},
    {TensorLayout::NHWC, TensorLayout::NHWC, QueryRecordFlag::Preferred, true},
    {TensorLayout::NHWC, TensorLayout::NCHW, QueryRecordFlag::Preferred, true},
};

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The input's block: the alignment of its element size on the width (NCHW) or the channels (NHWC),
// and an element count over the aligned sizes.
void FillInputBlock(QueryTensorBlock& block, const QueryTensorDesc& input, std::uint64_t inputLayout,
                    std::uint64_t adapterValue)
{
    FillQueryTensorBlock(block, input, adapterValue, true);
    const std::uint64_t elementSize = GetTensorDataTypeSize(input.DataType);
    const std::uint64_t alignment = elementSize == 0 ? 1 : std::max<std::uint64_t>(4 / elementSize, 1);
    block.DimensionAlignment[inputLayout == TensorLayout::NHWC ? 3 : 2] = alignment;
    const unsigned n = unsigned(std::min<std::uint64_t>(input.DimensionCount, kMaxTensorDimensions));
    std::uint64_t count = input.Size[0];
    for (unsigned d = 1; d < n; ++d) {
        count *= RoundUp(input.Size[d], block.DimensionAlignment[d - 1]);
    }
    block.ElementCount = count;
}

}  // namespace

void QueryConvolutionMetaCommandSupport(const void* in, void* out, const Adapter& adapter)
{
    const auto& q = *static_cast<const ConvolutionQueryInput*>(in);
    QueryAnswerWriter<4> answer(out);
    ValidateConvolutionArgs(q, adapter);
    const bool nhwcKernel = NhwcKernelRuns(q, adapter);
    const std::uint64_t value = MetaCommandTensorValueOf(adapter);
    const bool biasPresent = q.BiasDesc.IsNull == 0;
    unsigned preferred = 0;
    bool anyPreferred = false;
    for (unsigned i = 0; i < QueryEntryCount(q.EntryCount); ++i) {
        const std::uint64_t inLayout = q.Entries[i].Layout[kInput];
        const std::uint64_t outLayout = q.Entries[i].Layout[kOutput];
        const bool bothNhwc = inLayout == TensorLayout::NHWC && outLayout == TensorLayout::NHWC;
        const EntryRow* row = std::find_if(std::begin(kEntryRows), std::end(kEntryRows), [&](const EntryRow& r) {
            return r.input == inLayout && r.output == outLayout;
        });
        if ((q.Attributes.GroupCount != 1 && !bothNhwc) || row == std::end(kEntryRows) ||
            (row->nhwcKernel && !nhwcKernel)) {
            continue;
        }
        QueryRecord<4>& record = answer.Append(i, row->flags);
        if (row->flags == QueryRecordFlag::Preferred) {
            preferred = answer.Count() - 1;
            anyPreferred = true;
        }
        FillInputBlock(record.Tensors[kInput], q.InputDesc, inLayout, value);
        FillQueryTensorBlock(record.Tensors[kFilter], q.FilterDesc, value, true);
        if (biasPresent) {
            FillQueryTensorBlock(record.Tensors[kBias], q.BiasDesc, value, inLayout != TensorLayout::NHWC);
        }
        FillQueryTensorBlock(record.Tensors[kOutput], q.OutputDesc, value,
                             !(outLayout == TensorLayout::NHWC && nhwcKernel));
    }
    if (anyPreferred) {
        answer.SwapWithFirst(preferred);
    } else if (answer.Count() > 0) {
        answer.Record(0).Header.RecordFlags = QueryRecordFlag::Preferred;
    }
}

}  // namespace VANTO
