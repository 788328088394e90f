/*
 * Prepares the mean-variance-normalization kernel: sizes its work-group from the output plane and
 * the adapter, sets the dispatch and source in the record, and fills the parameter block. The
 * work-group is settled first, since the items, leftovers and LWS values in the block follow from
 * it. CreateMvnKernel stores the block with a status, and BuildMvnKernelOptions later writes the
 * options from these alone, without the description or the adapter. A new option therefore needs
 * its value in the block.
 */
#include "mlss/MvnKernel.h"

#include "entry/Adapter.h"
#include "metacommands/ActivationDesc.h"
#include "metacommands/MetaCommandValidation.h"
#include "mlss/EmbeddedSource.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint64_t kMaxWorkGroup = 1024;
constexpr std::uint32_t kMaxItemsPerWorkItem = 32;

std::uint32_t Word(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// W, H, C, N and their pitches; the N pitch 0 where asked for a tensor whose N is 1.
MvnTensorOptionWords TensorWords(const TensorDesc& t, bool zeroSingleBatchPitch = false)
{
    const bool singleBatch = zeroSingleBatchPitch && t.Size[0] == 1;
    return {Word(t.Size[3]), Word(t.Size[2]),   Word(t.Size[1]),   Word(t.Size[0]),
            0,               Word(t.Stride[3]), Word(t.Stride[2]), Word(t.Stride[1]),
            singleBatch ? 0 : Word(t.Stride[0])};
}

// A count the adapter does not report reads as 1 in a division.
std::uint64_t Count(std::uint32_t value) { return value != 0 ? value : 1; }

}  // namespace

// The group stays a power of two and items equals planeSize / lws rounded down. A plane of 1000
// with a limit of 256 goes through 2/500, 4/250, 8/125 and 16/62 to 32/31, where both conditions
// are met. A limit below 2 leaves one work item reading the whole plane.
MvnWorkGroup ComputeMvnWorkGroup(std::uint32_t planeSize, std::uint64_t limit)
{
    MvnWorkGroup group{1, planeSize};
    while ((group.items > kMaxItemsPerWorkItem || group.lws < group.items) && 2 * std::uint64_t{group.lws} <= limit) {
        group.lws *= 2;
        group.items /= 2;
    }
    return group;
}

std::uint64_t MvnWorkGroupLimit(const Adapter& adapter, bool fp16)
{
    const AdapterHardwareInfo& hw = adapter.HardwareInfo();
    // Rounds the threads down to a multiple of euCount: 168 threads, 24 EUs and 3 subslices give
    // 168 * 8 / 3 = 448, so maxGroup becomes 256. An unreported euCount still multiplies as 0 and
    // leaves maxGroup at 1.
    const std::uint64_t threads = hw.threadCount / Count(hw.euCount) * hw.euCount * 8 / Count(hw.subsliceCount);
    std::uint64_t maxGroup = 1;
    while (maxGroup * 2 <= std::min(threads, kMaxWorkGroup)) {
        maxGroup *= 2;
    }
    // Allows one work item per 4 bytes of local memory for fp16, per 8 otherwise.
    const std::uint64_t memoryLimit = hw.localMemoryBytes / (fp16 ? 4 : 8);
    return std::min(maxGroup, memoryLimit);
}

void FillMvnKernelArguments(MvnKernelParams& p, const MvnDesc& desc, const MvnWorkGroup& group)
{
    const TensorDesc& out = desc.OutputDesc;
    const std::uint32_t planeSize = Word(out.Size[2] * out.Size[3]);
    const ActivationDesc& activation = desc.Attributes.Activation;
    const bool hasActivation = activation.IsNull == 0;
    // Clearing the block first keeps the bias and scale words at zero when those tensors are
    // absent.
    p = {};
    p.fp16 = desc.InputDesc.DataType == MlDataType::Float16 ? 1 : 0;
    p.dataSetSize = planeSize;
    p.dataSetsCount = Word(out.Size[0] * out.Size[1]);
    p.itemsNum = group.items;
    // The elements that lws work items reading `items` each do not cover: 1000 - 32 * 31 = 8.
    p.leftovers = planeSize % group.lws;
    p.lws = group.lws;
    p.normalizeVariance = desc.Attributes.NormalizeVariance != 0 ? 1 : 0;
    p.epsilon = desc.Attributes.Epsilon;
    p.biasUsed = desc.BiasDesc.IsNull == 0 ? 1 : 0;
    p.scaleUsed = desc.ScaleDesc.IsNull == 0 ? 1 : 0;
    // A scale of 1 x C x 1 x 1 gives 0, one with H or W above 1 gives 1. The flag is set even
    // without a scale, but the options then leave it out.
    p.scalePerElem = desc.ScaleDesc.Size[3] == 1 && desc.ScaleDesc.Size[2] == 1 ? 0 : 1;
    p.biasPerElem = desc.BiasDesc.Size[3] == 1 && desc.BiasDesc.Size[2] == 1 ? 0 : 1;
    p.activation = hasActivation ? Word(activation.Function) : ActivationFunction::NoActivation;
    p.nlM = hasActivation ? activation.Params.first : 0.0f;
    p.nlN = hasActivation ? activation.Params.second : 0.0f;
    p.input = TensorWords(desc.InputDesc);
    p.output = TensorWords(out);
    if (p.biasUsed != 0) {
        p.bias = TensorWords(desc.BiasDesc, true);
    }
    if (p.scaleUsed != 0) {
        p.scale = TensorWords(desc.ScaleDesc, true);
    }
}

std::uint32_t PrepareMvnKernel(const MvnDesc& desc, MlKernelRecord& record, MvnKernelParams& params,
                               const Adapter& adapter)
{
    const TensorDesc& out = desc.OutputDesc;
    const bool fp16 = desc.InputDesc.DataType == MlDataType::Float16;
    const MvnWorkGroup group = ComputeMvnWorkGroup(Word(out.Size[2] * out.Size[3]), MvnWorkGroupLimit(adapter, fp16));
    record.threadGroupsX = 1;
    // One thread group per data set: N = 2 and C = 3 dispatch 6 groups. The group's own size goes
    // into the block as lws.
    record.threadGroupsY = Word(out.Size[0] * out.Size[1]);
    record.threadGroupsZ = 1;
    FillMvnKernelArguments(params, desc, group);
    SetEmbeddedSource<kernels::ml_text::Mvn>(record);
    return 1;
}

std::uint32_t CreateMvnKernel(const MvnDesc& desc, MlKernelRecord& record, MvnCreatorOutput& output,
                              const Adapter& adapter)
{
    // The record is prepared through `local`, while the parameters are written straight into the
    // caller's output.
    CreateKernelRecord(record, [&](MlKernelRecord& local) { PrepareMvnKernel(desc, local, output.params, adapter); });
    output.status = 1;
    return 1;
}

void BuildMvnKernelOptions(const MvnCreatorOutput& output, std::string& options)
{
    // Leaves the caller's string untouched.
    if (output.status != 1) {
        return;
    }
    const MvnKernelParams& p = output.params;
    MLSS::OptionStream s;
    // These definitions do not depend on any condition, so the text is not empty when its first
    // character is dropped at the end.
    s.Define("DATA_SET_SIZE", p.dataSetSize)
        .Define("DATA_SETS_COUNT", p.dataSetsCount)
        .Define("ITEMS_NUM", p.itemsNum)
        .Define("LEFTOVERS", p.leftovers)
        .Define("LWS", p.lws)
        .Define("NORMALIZE_VARIANCE", p.normalizeVariance)
        .Define("EPSILON", p.epsilon)
        .Define("BIAS_USED", p.biasUsed)
        .Define("SCALE_USED", p.scaleUsed);
    DefineTensor(s, "INPUT", p.input);
    DefineTensor(s, "OUTPUT", p.output);
    DefineUnitType(s, p.fp16);
    if (p.activation != ActivationFunction::NoActivation) {
        s.Define(GetActivationFunctionName(p.activation), 1).Define("NL_M", p.nlM).Define("NL_N", p.nlN);
    }
    if (p.biasUsed != 0) {
        DefineTensor(s, "BIAS", p.bias);
        s.Define("BIAS_PER_ELEM", p.biasPerElem);
    }
    if (p.scaleUsed != 0) {
        DefineTensor(s, "SCALE", p.scale);
        s.Define("SCALE_PER_ELEM", p.scalePerElem);
    }
    // The string begins with its first option, without a blank.
    options = s.Str().substr(1);
}

}  // namespace VANTO
