/*
 * Turns an LSTM description into the dispatch sizes, parameter block and compile options of its
 * two kernels. Each creator has its Prepare function fill the kernel record and one member of the
 * output's union, then sets the kernel code that tells BuildLstmKernelOptions which member to
 * read. The gemm kernel's output and the elt kernel's input are both described by GateBufferWords,
 * so the two agree on the gate buffer. Because the parameter blocks share storage, a kernel's
 * options have to be built before another creator writes to the same output.
 */
#include "mlss/LstmKernels.h"

#include "metacommands/ActivationDesc.h"
#include "metacommands/MetaCommandValidation.h"
#include "metacommands/MlDebugPrint.h"
#include "mlss/EmbeddedSource.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace VANTO {

namespace {

// The work-group width in three places that must agree: the local size, the LWG_WIDTH option and
// the division that yields the thread groups in x.
constexpr std::uint32_t kGroupWidth = 8;

// Sizes and strides are 64-bit in the descriptions and 32-bit in the options; the upper half is
// dropped.
std::uint32_t Word(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// Sizes (x, y, feature, batch) and pitches of a tensor as the LSTM options take them from its
// dimensions: x from 3, y from 1, feature from 0, batch from 2.
TensorOptionWords HiddenLayoutWords(const TensorDesc& t, std::uint32_t featureNum, std::uint32_t offset)
{
    // The feature count is the caller's: Size[0] for the hidden output, 1 for the hidden and cell
    // states. The feature pitch comes from Stride[0] either way.
    return {Word(t.Size[3]),   Word(t.Size[1]),   featureNum,        Word(t.Size[2]), Word(t.Stride[3]),
            Word(t.Stride[1]), Word(t.Stride[0]), Word(t.Stride[2]), offset};
}

// In the tensor's own order: x from 3, y from 2, feature from 1, batch from 0.
TensorOptionWords PlainWords(const TensorDesc& t)
{
    return {Word(t.Size[3]),   Word(t.Size[2]),   Word(t.Size[1]),   Word(t.Size[0]), Word(t.Stride[3]),
            Word(t.Stride[2]), Word(t.Stride[1]), Word(t.Stride[0]), 0};
}

// The gate buffer: rows of R2 gates, R1 directions, I2 batches.
TensorOptionWords GateBufferWords(const LstmDesc& d)
{
    const std::uint32_t r1 = Word(d.RecurrenceDesc.Size[1]);
    const std::uint32_t r2 = Word(d.RecurrenceDesc.Size[2]);
    // Tightly packed: with 512 gates and 2 directions, a direction starts every 512 elements and a
    // batch every 1024.
    return {r2, 1, r1, Word(d.InputDesc.Size[2]), 1, r2, r2, r1 * r2, 0};
}

// The hidden output: the sequence output, or the single output without it.
const OptionalTensorDesc& HiddenOutput(const LstmDesc& d)
{
    return d.SequenceOutputDesc.IsNull == 1 ? d.SingleOutputDesc : d.SequenceOutputDesc;
}

// Size[count - 2] of a tensor of 2 to 5 dimensions, 0 for any other count.
std::uint64_t SecondInnermost(const TensorDesc& t)
{
    // The count is capped before it is used as an index, so the read stays inside Size. Four
    // dimensions give Size[2], five give Size[3].
    const std::uint64_t count = std::min<std::uint64_t>(t.DimensionCount, kMaxTensorDimensions);
    return count >= 2 ? t.Size[count - 2] : 0;
}

// Without a cell single output the cell state lives in the temporary buffer behind the gate buffer.
std::uint32_t CellOffset(const LstmDesc& d)
{
    if (d.CellSingleOutputDesc.IsNull != 1) {
        return 0;
    }
    const TensorDesc& r = d.RecurrenceDesc;
    const std::uint64_t directions = r.DimensionCount == 4 || r.DimensionCount == 5 ? r.Size[1] : 0;
    // In elements, and equal to the gate buffer's length for a four-dimensional recurrence tensor:
    // 2 directions, 4 batches and 512 gates give 4096, which is 4 batches at GateBufferWords'
    // batch pitch of 1024. The cell state therefore starts right behind the last gate.
    return Word(directions * SecondInnermost(d.InputDesc) * SecondInnermost(r));
}

bool Half(const LstmDesc& d) { return d.InputDesc.DataType == MlDataType::Float16; }

void SetThreadGroups(MlKernelRecord& record, const LstmWorkSizes& sizes)
{
    // Rounded up so that a partial group still covers the last elements: 20 work items in x need 3
    // groups of 8. The group is 1 high, so y needs no division.
    record.threadGroupsX = (sizes.global[0] + kGroupWidth - 1) / kGroupWidth;
    record.threadGroupsY = sizes.global[1];
    record.threadGroupsZ = 1;
}

void SetGroupWords(std::uint32_t (&lwg)[3], std::uint32_t& fp16, const LstmDesc& d)
{
    lwg[0] = kGroupWidth;
    lwg[1] = 1;
    lwg[2] = 1;
    // The input's data type alone decides the precision, and the Write functions apply it to all
    // the types they define.
    fp16 = Half(d) ? 1 : 0;
}

void WriteGroup(MLSS::OptionStream& s, const std::uint32_t (&lwg)[3], std::uint32_t fp16)
{
    s.Define("LWG_WIDTH", lwg[0]).Define("LWG_HEIGHT", lwg[1]).Define("LWG_DEPTH", lwg[2]);
    DefineUnitType(s, fp16);
}

void WriteTypes(MLSS::OptionStream& s, std::initializer_list<const char*> names, bool half)
{
    for (const char* name : names) {
        DefineType(s, name, half);
    }
}

void WriteGemmOptions(MLSS::OptionStream& s, const LstmGemmKernelParams& p)
{
    WriteGroup(s, p.lwg, p.fp16);
    DefineTensor(s, "INPUT0", p.input);
    DefineTensor(s, "WEIGHTS", p.weights);
    DefineTensor(s, "RECURRENT", p.recurrent);
    DefineTensor(s, "OUTPUT", p.output);
    s.Define("BIAS_TERM", p.biasTerm).Define("HIDDEN_TERM", p.hiddenTerm);
    // The optional tensors' sizes are defined only with their term, since the block holds zeros
    // for an absent one. The terms themselves and the type names are defined in either case.
    if (p.hiddenTerm == 1) {
        DefineTensor(s, "HIDDEN", p.hidden);
    }
    if (p.biasTerm == 1) {
        DefineTensor(s, "BIAS", p.bias);
    }
    s.Define("SIZE", p.size);
    DefineOutputLayout(s, p.layout);
    WriteTypes(s, {"UNIT_TYPE", "INPUT0_TYPE", "WEIGHTS_TYPE", "RECURRENT_TYPE", "BIAS_TYPE", "OUTPUT_TYPE",
                   "HIDDEN_TYPE"},
               p.fp16 != 0);
}

void WriteEltOptions(MLSS::OptionStream& s, const LstmEltKernelParams& p)
{
    WriteGroup(s, p.lwg, p.fp16);
    for (unsigned i = 0; i < 3; ++i) {
        const LstmActivationWords& a = p.activations[i];
        const std::string slot = std::to_string(i + 1);
        // The function's name becomes part of the macro's name, not its value. Slots count from 1,
        // so index 0 yields ACTIVATION_1_ followed by the name, with ACTIVATION1_ALPHA and
        // ACTIVATION1_BETA beside it.
        s.Text(" -DACTIVATION_" + slot + "_" + GetActivationFunctionName(a.function))
            .Define("ACTIVATION" + slot + "_ALPHA", a.alpha)
            .Define("ACTIVATION" + slot + "_BETA", a.beta);
    }
    DefineTensor(s, "INPUT0", p.input);
    s.Define("GEMM_OFFSET_I", p.gemmOffset[0])
        .Define("GEMM_OFFSET_F", p.gemmOffset[1])
        .Define("GEMM_OFFSET_Z", p.gemmOffset[2])
        .Define("GEMM_OFFSET_O", p.gemmOffset[3]);
    DefineTensor(s, "OUTPUT", p.output);
    DefineTensor(s, "OUTPUT_CELL", p.outputCell);
    s.Define("OUTPUT_SEQUENCE_ENABLED", p.sequenceEnabled)
        .Define("OUTPUT_SINGLE_ENABLED", p.singleEnabled)
        .Define("CELL_TERM", p.cellTerm)
        .Define("INPUT_FORGET", p.inputForget)
        .Define("USE_CLIP_THRESHOLD", p.useClipThreshold);
    if (p.cellTerm == 1) {
        DefineTensor(s, "CELL", p.cell);
    }
    if (p.useClipThreshold == 1) {
        s.Define("POS_CLIP_THRESHOLD", p.posClipThreshold).Define("NEG_CLIP_THRESHOLD", p.negClipThreshold);
    }
    DefineOutputLayout(s, p.layout);
    WriteTypes(s, {"UNIT_TYPE", "INPUT0_TYPE", "OUTPUT_TYPE"}, p.fp16 != 0);
}

}  // namespace

LstmWorkSizes SetLstmWorkSizes(std::uint64_t first, std::uint64_t second, std::uint64_t layout)
{
    LstmWorkSizes sizes;
    // Other layouts keep the zeros of the default values, which SetThreadGroups turns into zero
    // groups in x and y.
    if (layout == TensorLayout::NCHW) {
        sizes.global[0] = Word(first);
        sizes.global[1] = Word(second);
        sizes.global[2] = 1;
        sizes.local[0] = kGroupWidth;
        sizes.local[1] = 1;
        sizes.local[2] = 1;
    }
    return sizes;
}

std::uint32_t PrepareLstmGemmKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmGemmKernelParams& p)
{
    const LstmDesc& d = copy.desc;
    const TensorDesc& in = d.InputDesc;
    const TensorDesc& r = d.RecurrenceDesc;
    // One work item for each row of the weights in x and each batch of the input in y.
    SetThreadGroups(record, SetLstmWorkSizes(d.WeightDesc.Size[2], in.Size[2], in.GetLayout()));
    // Clears what an earlier kernel left in the shared storage; the hidden and bias words stay
    // zero when their terms are off.
    p = {};
    SetGroupWords(p.lwg, p.fp16, d);
    // The row length comes from dimension 3 and the batch count from dimension 2. Size[1] is left
    // out and y and feature are 1, because one dispatch handles a single time step.
    p.input = {Word(in.Size[3]),   1, 1, Word(in.Size[2]), Word(in.Stride[3]), Word(in.Stride[0]),
               Word(in.Stride[1]), Word(in.Stride[2]), 0};
    p.weights = PlainWords(d.WeightDesc);
    p.recurrent = PlainWords(r);
    p.output = GateBufferWords(d);
    p.biasTerm = d.BiasDesc.IsNull == 1 ? 0 : 1;
    // The hidden state: the initial one in the first step (when given), the previous step's output after.
    const TensorDesc* hidden = nullptr;
    // Later steps take the previous output even when an initial state was given. A first step
    // without an initial state leaves the pointer null and the hidden term 0.
    if (copy.firstStep == 0) {
        hidden = &HiddenOutput(d);
    } else if (d.HiddenInitDesc.IsNull == 0) {
        hidden = &d.HiddenInitDesc;
    }
    p.hiddenTerm = hidden != nullptr ? 1 : 0;
    if (hidden != nullptr) {
        p.hidden = HiddenLayoutWords(*hidden, 1, 0);
    }
    if (p.biasTerm == 1) {
        p.bias = PlainWords(d.BiasDesc);
    }
    p.size = Word(in.Size[3]);
    p.layout = Word(in.GetLayout());
    SetEmbeddedSource<kernels::ml_text::LstmGemm>(record);
    MlDebugPrint("LSTM Kernel: g_lstm_gemm_ref_OCL");
    return 1;
}

std::uint32_t PrepareLstmEltKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmEltKernelParams& p)
{
    const LstmDesc& d = copy.desc;
    const LstmAttributes& a = d.Attributes;
    const TensorDesc& t = HiddenOutput(d);
    const std::uint32_t r3 = Word(d.RecurrenceDesc.Size[3]);
    const std::uint32_t cellOffset = CellOffset(d);
    // One work item for each hidden element in x and each batch in y.
    SetThreadGroups(record, SetLstmWorkSizes(t.Size[3], t.Size[2], d.InputDesc.GetLayout()));
    p = {};
    SetGroupWords(p.lwg, p.fp16, d);
    // The reverse direction of a bidirectional LSTM has activations of its own.
    const unsigned firstActivation = copy.reversePass == 1 && a.Direction == 2 ? 3 : 0;
    for (unsigned i = 0; i < 3; ++i) {
        const LstmActivation& activation = a.Activation[firstActivation + i];
        p.activations[i] = {Word(activation.Function), activation.Params.first, activation.Params.second};
    }
    p.input = GateBufferWords(d);
    // Each gate occupies r3 consecutive elements of a row, stored in the order I, O, F, Z, while
    // the array is in the order I, F, Z, O. With r3 = 128 the offsets are 0, 256, 384 and 128.
    p.gemmOffset[0] = 0;
    p.gemmOffset[1] = 2 * r3;
    p.gemmOffset[2] = 3 * r3;
    p.gemmOffset[3] = r3;
    p.output = HiddenLayoutWords(t, Word(t.Size[0]), 0);
    p.outputCell = HiddenLayoutWords(t, 1, cellOffset);
    // The words above carry the hidden output's strides, which don't apply inside the temporary
    // buffer. With 2 directions of 128 elements, a direction starts every 128 elements and a batch
    // every 256, counted from cellOffset.
    if (d.CellSingleOutputDesc.IsNull != 0) {
        // Packed behind the gates: hidden elements, directions, batches.
        const std::uint32_t row = Word(t.Size[1] * t.Size[3]);
        p.outputCell.xPitch = 1;
        p.outputCell.yPitch = Word(t.Size[3]);
        p.outputCell.featurePitch = row;
        p.outputCell.batchPitch = row;
    }
    p.sequenceEnabled = d.SequenceOutputDesc.IsNull == 1 ? 0 : 1;
    p.singleEnabled = d.SingleOutputDesc.IsNull == 1 ? 0 : 1;
    // A later step reads the cell state from where the previous step wrote it, so this copy has to
    // follow the pitch changes above. In the first step the term stays 0 unless an initial cell
    // state is given.
    if (copy.firstStep == 0) {
        p.cellTerm = 1;
        p.cell = p.outputCell;
    } else if (d.CellMemInitDesc.IsNull == 0) {
        p.cellTerm = 1;
        p.cell = HiddenLayoutWords(d.CellMemInitDesc, 1, 0);
    }
    p.inputForget = Word(a.CoupleInputForget);
    p.useClipThreshold = Word(a.UseClipThreshold);
    // One threshold gives a symmetric range: 3 clips to between -3 and 3. Without clipping both
    // stay 0 and WriteEltOptions leaves them out.
    if (a.UseClipThreshold == 1) {
        p.posClipThreshold = a.ClipThreshold;
        p.negClipThreshold = -a.ClipThreshold;
    }
    p.layout = Word(d.InputDesc.GetLayout());
    SetEmbeddedSource<kernels::ml_text::LstmElt>(record);
    MlDebugPrint("LSTM Kernel: g_lstm_elt_ref_OCL");
    return 1;
}

std::uint32_t CreateLstmGemmKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmCreatorOutput& output)
{
    // The lambda fills the record that CreateKernelRecord hands it, while the parameters go
    // straight into the caller's output.
    CreateKernelRecord(record, [&](MlKernelRecord& local) { PrepareLstmGemmKernel(copy, local, output.params.gemm); });
    output.kernelCode = lstm_kernel::kGemm;
    return 1;
}

std::uint32_t CreateLstmEltKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmCreatorOutput& output)
{
    CreateKernelRecord(record, [&](MlKernelRecord& local) { PrepareLstmEltKernel(copy, local, output.params.elt); });
    output.kernelCode = lstm_kernel::kElt;
    return 1;
}

void BuildLstmKernelOptions(const LstmCreatorOutput& output, std::string& options)
{
    MLSS::OptionStream s;
    switch (output.kernelCode) {
    case lstm_kernel::kGemm:
        WriteGemmOptions(s, output.params.gemm);
        break;
    case lstm_kernel::kElt:
        WriteEltOptions(s, output.params.elt);
        break;
    default:
        // The caller's string is left as it was, not cleared.
        return;
    }
    options = s.Str();
}

}  // namespace VANTO
