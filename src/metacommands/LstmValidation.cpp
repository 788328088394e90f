// What the LSTM kernels run. The rules run over the eleven tensors; "all" is the three required ones
// and every optional one that is present. The query form converts its input into the creation form
// and holds it to a subset of the rules, without texts.
#include "metacommands/MetaCommandValidation.h"

#include <array>
#include <tuple>

namespace VANTO {

namespace {

// Block order.
constexpr unsigned kSequenceLengths = 6;
// Both constants are positions in the array that TensorsOf builds: three required tensors, then
// the optional ones, of which the peephole is at index 4, so 3 + 4 = 7. They have to move with
// that order.
constexpr unsigned kPeephole = 7;
// The texts name the tensors in block order, except that the sequence output comes before the single
// output.
constexpr std::array<unsigned, kLstmTensors> kTextOrder = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 10};

// A view of one tensor. It points into the LstmDesc it was made from and owns nothing, so that
// description has to outlive it.
struct LstmTensor {
    const TensorDesc* desc;
    bool present;
};
using LstmTensors = std::array<LstmTensor, kLstmTensors>;

// Callers keep the description in a named object for as long as they use the result; a temporary
// would leave the pointers dangling.
LstmTensors TensorsOf(const LstmDesc& d)
{
    // Only the required tensors are set here; the other entries start as null and absent until the
    // loop fills them.
    LstmTensors t{{{&d.InputDesc, true}, {&d.WeightDesc, true}, {&d.RecurrenceDesc, true}}};
    const OptionalTensorDesc* optional[] = {&d.BiasDesc,         &d.HiddenInitDesc,   &d.CellMemInitDesc,
                                            &d.SequenceLengthsDesc, &d.PeepholeDesc, &d.SingleOutputDesc,
                                            &d.SequenceOutputDesc, &d.CellSingleOutputDesc};
    for (unsigned i = 0; i < std::size(optional); ++i) {
        // The pointer is set for an absent tensor too, because RefuseLstmRule reads a field of
        // every entry, present or not.
        t[3 + i] = {optional[i], optional[i]->IsNull == 0};
    }
    return t;
}

// The rule receives the tensor and its block index, so it can treat one position differently, as
// DataTypesMatch does. The first failure ends the walk.
template <typename Rule>
bool AllPresent(const LstmTensors& t, Rule rule)
{
    for (unsigned i = 0; i < kLstmTensors; ++i) {
        // Presence is tested first, so what an absent optional tensor's fields hold cannot fail a
        // rule.
        if (t[i].present && !rule(*t[i].desc, i)) {
            return false;
        }
    }
    return true;
}

// A failed rule: its text with one value per tensor in text order, after the leading values.
template <typename Field, typename... Leading>
[[noreturn]] void RefuseLstmRule(std::string text, const LstmTensors& t, Field field, const Leading&... leading)
{
    using Value = decltype(field(*t[0].desc));
    std::array<Value, kLstmTensors> values;
    for (unsigned i = 0; i < kLstmTensors; ++i) {
        // At i = 8 this reads entry 9, the sequence output, and at i = 9 entry 8. A text has to
        // list its tensors in that order or its values end up under the wrong names.
        values[i] = field(*t[kTextOrder[i]].desc);
    }
    // Unpacks the array into separate arguments behind the leading ones. In the data type text the
    // precision fills the first placeholder and the tensors fill the rest.
    std::apply([&](const auto&... v) { MlDebugPrint(std::move(text), leading..., v...); }, values);
    Throw(DXGI_ERROR_UNSUPPORTED);
}

// The sequence lengths are counts, whatever the precision.
bool DataTypesMatch(const LstmTensors& t, std::uint64_t precision)
{
    return AllPresent(t, [&](const TensorDesc& d, unsigned i) {
        // For FLOAT32 every present tensor has to be FLOAT32, except entry 6, which has to be
        // UINT32.
        return d.DataType == (i == kSequenceLengths ? MlDataType::Uint32 : precision);
    });
}

bool AllFourDimensional(const LstmTensors& t)
{
    return AllPresent(t, [](const TensorDesc& d, unsigned) { return d.DimensionCount == 4; });
}

// The counts execution loops over: as many directions as the Direction attribute names (0 forward and
// 1 backward one, 2 both ways two; no other value names a count), and a sequence execution can record.
bool CountsExecutionTakes(const LstmDesc& desc)
{
    const std::uint64_t direction = desc.Attributes.Direction;
    // Direction 0 or 1 needs a weight Size[1] of 1, direction 2 needs kMaxLstmDirections, and
    // direction 3 fails on the first test whatever the weights are.
    return direction <= 2 && desc.WeightDesc.Size[1] == (direction == 2 ? kMaxLstmDirections : 1) &&
           desc.InputDesc.Size[1] <= kMaxLstmSequenceLength;
}

}  // namespace

// Shared by creation and query, and run by both ahead of the tensor rules.
void ValidateLstmAttributes(const LstmAttributes& a)
{
    if (a.Precision == MlDataType::Float16) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED,
                   "Unsupported LSTM Precision. Given Desc.Precision=%d. (Precision Params: "
                   "META_COMMAND_PRECISION_FLOAT32 = 0, META_COMMAND_PRECISION_FLOAT16 = 1) ",
                   a.Precision);
    }
    // Any value other than 0 is refused, not just the one the text names.
    if (a.BindFlags != 0) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED, "Unsupported BindFlag. (None=0, Volatile=1) BindFlag=%d", a.BindFlags);
    }
}

// Each rule throws, so the first one that fails decides the only text printed; reordering the
// rules changes what is reported for a description with several faults. The direction and sequence
// counts are not examined here but in ValidateLstmCounts.
void ValidateLstmDesc(const LstmDesc& desc)
{
    const LstmTensors t = TensorsOf(desc);
    const std::uint64_t precision = desc.Attributes.Precision;
    ValidateLstmAttributes(desc.Attributes);
    // Sequence lengths of a wrong type are reported here as mixed precision, before the rule that
    // refuses them altogether.
    if (!DataTypesMatch(t, precision)) {
        RefuseLstmRule("Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). Attr.Precision=%d, "
                       "InputDataType=%d, WeightDataType=%d, RecurrenceDataType=%d, BiasDataType=%d, "
                       "HiddenInitDataType=%d, CellMemInitDataType=%d, SequenceLengthsDataType=%d, "
                       "PeepholeDataType=%d, SequenceOutputDataType=%d, SingleOutputDataType=%d, "
                       "CellSingleOutputDataType=%d",
                       t, [](const TensorDesc& d) { return d.DataType; }, precision);
    }
    if (!AllPresent(t, [](const TensorDesc& d, unsigned) { return !d.IsBroadcasted(); })) {
        RefuseLstmRule("Descriptor passed is/are broadcast type.(Not Broadcast=0, Broadcast=1) InputBroadcast=%d, "
                       "WeightBroadcast=%d, RecurrenceBroadcast=%d, BiasBroadcast=%d, HiddenInitBroadcast=%d, "
                       "CellMemInitBroadcast=%d, SequenceLengthsBroadcast=%d, PeepholeBroadcast=%d, "
                       "SequenceOutputBroadcast=%d, SingleOutputBroadcast=%d, CellSingleOutputBroadcast=%d",
                       t, [](const TensorDesc& d) { return d.IsBroadcasted(); });
    }
    if (!AllPresent(t, [](const TensorDesc& d, unsigned) { return d.GetLayout() == TensorLayout::NCHW; })) {
        RefuseLstmRule("Unsupported Layout (NCHW=0, NHCW=1, NHWC=2) Input Layout=%d, Weight Layout=%d, Recurrence "
                       "Layout=%d, Bias Layout=%d, HiddenInit Layout=%d, CellMemInit Layout=%d, SequenceLengths "
                       "Layout=%d, Peephole Layout=%d, SequenceOutput Layout=%d, SingleOutput Layout=%d, "
                       "CellSingleOutput Layout=%d",
                       t, [](const TensorDesc& d) { return d.GetLayout(); });
    }
    if (!AllFourDimensional(t)) {
        RefuseLstmRule("Unsupported LSTM dimension. Supported only if Dim = 4 InputDim=%d, WeightDim=%d, "
                       "RecurrenceDim=%d, BiasDim=%d, HiddenInitDim=%d, CellMemInitDim=%d, SequenceLengthsDim=%d, "
                       "PeepholeDim=%d, SequenceOutputDim=%d, SingleOutputDim=%d, CellSingleOutputDim=%d",
                       t, [](const TensorDesc& d) { return d.DimensionCount; });
    }
    // Presence alone is enough to refuse, even with the right type, layout and dimension count.
    if (t[kSequenceLengths].present) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED, "Unsupported LSTM SequenceLength");
    }
    // Fires when a peephole tensor is given; an absent one passes.
    if (t[kPeephole].present) {
        RefuseRule(DXGI_ERROR_UNSUPPORTED, "Unsupported LSTM Peephole is Null");
    }
    // Sequence lengths and peephole are absent by now.
    if (!AllPresent(t, [](const TensorDesc& d, unsigned) { return d.Flags != kTensorFlagManaged; })) {
        RefuseLstmRule("Unsupported flag. Managed Tensor(s). (None=0, Static=1, Managed=2) Input Flag = % d, Weight "
                       "Flag = % d, Recurrence Flag = % d, Bias Flag = % d, HiddenInit Flag = % d, CellMemInit Flag "
                       "= % d, SequenceLengths Flag = % d, Peephole Flag = % d, SequenceOutput Flag = % d, "
                       "SingleOutput Flag = % d, CellSingleOutput Flag = % d ",
                       t, [](const TensorDesc& d) { return d.Flags; });
    }
}

// Applies the same count test that the query includes in its own condition, so both hold direction
// and sequence length to the same limits.
void ValidateLstmCounts(const LstmDesc& desc) { RequireArgument(CountsExecutionTakes(desc)); }

void ValidateLstmArgs(const LstmQueryInput& query, const Adapter& adapter)
{
    // Has to be a named local, because the tensor list on the next line points into it.
    const LstmDesc desc = ToCreationDesc(query);
    const LstmTensors t = TensorsOf(desc);
    ValidateLstmAttributes(desc.Attributes);
    // The order matters at the end: four dimensions are established before the counts are read
    // from Size[1]. Layout, broadcasting, flags and the presence of sequence lengths or a peephole
    // are not tested, so passing here does not promise that ValidateLstmDesc passes.
    const bool runs = RenderCoreFamilyOf(adapter) >= kNewerRenderCoreFamily && DataTypesMatch(t, desc.Attributes.Precision) &&
                      AllPresent(t, [](const TensorDesc& d, unsigned) { return !TensorHasStrides(d); }) &&
                      AllFourDimensional(t) && CountsExecutionTakes(desc);
    // An older render core family, a type mismatch, strides and a bad count all give this same
    // error.
    if (!runs) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

}  // namespace VANTO
