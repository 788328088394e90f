// ExecuteMetaCommand by kind: the kernels of the operator bound to the application's buffers.
#include "metacommands/MetaCommandRecording.h"

#include "commands/CommandList.h"
#include "commands/PipelineSwitchPackets.h"
#include "core/Exception.h"
#include "entry/VideoBridge.h"
#include "metacommands/MetaCommandRecordingSteps.h"
#include "metacommands/MlKernelDispatch.h"
#include "platform/kernel/StructuredException.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// The companion driver's command-list entry that takes the kind-8 value: the position of
// SetComputeRootSignature in the command-list table.
constexpr unsigned kCompanionSlot = 31;
using CompanionEntry = void(VANTO_STDCALL*)(platform::ddi::D3D12DDI_HCOMMANDLIST list, void* value);

// The GEMM kernel's scalar words that hold the element offsets of A, B, C and the output.
constexpr std::size_t kGemmOffsetWordA = 5;
constexpr std::size_t kGemmOffsetWordC = 7;
constexpr std::size_t kGemmOffsetWordOut = 8;

// Up to 32 scalar words on the stack, more on the heap: a copy the batch loop may rewrite.
class ScalarCopy {
public:
    explicit ScalarCopy(const std::vector<std::uint32_t>& words) : count_(static_cast<std::uint32_t>(words.size()))
    {
        if (count_ > local_.size()) {
            heap_ = words;
        } else if (count_ != 0) {
            std::memcpy(local_.data(), words.data(), 4 * count_);
        }
    }
    std::uint32_t* Data() { return count_ > local_.size() ? heap_.data() : local_.data(); }
    std::uint32_t Count() const { return count_; }

private:
    std::array<std::uint32_t, 32> local_{};
    std::vector<std::uint32_t> heap_;
    std::uint32_t count_;
};

// The low word of a managed tensor's buffer (the persistent resource) or of its own.
std::uint64_t Source(const TensorDesc& desc, std::uint64_t own, std::uint64_t persistent)
{
    return desc.Flags == kTensorFlagManaged ? persistent : own;
}

// Each kind's stage lists (0 for a kind without the stage).
constexpr std::uint32_t kExecutionParameters[] = {6, 6, 4, 6, 6, 6, 4, 13, 9};

std::uint64_t SignExtend48(std::uint64_t value)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value << 16) >> 16);
}

// Which of the convolution's buffers its main kernel takes, by algorithm kind.
enum class ConvBuffer : std::uint8_t { Input, Filter, Bias, Output, BiasIfPresent, MaskIfRequired, WinogradIfRequired };
struct ConvBufferOrder {
    std::uint32_t algorithms[4];
    std::uint8_t count;
    ConvBuffer buffers[6];
};
using B = ConvBuffer;
constexpr ConvBufferOrder kConvBufferOrders[] = {
    {{1, 2, 4, 8}, 6, {B::Input, B::Output, B::Filter, B::BiasIfPresent, B::MaskIfRequired, B::WinogradIfRequired}},
    {{3, 3, 3, 3}, 4, {B::Filter, B::Input, B::BiasIfPresent, B::Output}},
    {{9, 9, 9, 9}, 4, {B::Input, B::Filter, B::Bias, B::Output}},
    {{10, 10, 10, 10}, 4, {B::Input, B::Filter, B::Output, B::BiasIfPresent}},
    {{11, 11, 11, 11}, 5, {B::Input, B::Filter, B::Output, B::BiasIfPresent, B::MaskIfRequired}},
};

// The parameters the LSTM operation reads, by name.
namespace lstm_param {
constexpr unsigned kInput = 0, kWeight = 1, kRecurrence = 2, kBias = 3, kHiddenInit = 4, kCellInit = 5,
                   kSequenceLengths = 6, kPeephole = 7, kSingleOutput = 8, kSequenceOutput = 9,
                   kCellSingleOutput = 10, kTemporary = 12;
}  // namespace lstm_param

bool Present(const OptionalTensorDesc& desc) { return desc.IsNull == 0; }
bool PresentAndNotManaged(const OptionalTensorDesc& desc) { return Present(desc) && desc.Flags != kTensorFlagManaged; }

std::uint64_t LstmExtent(const TensorDesc& desc, unsigned dimension)
{
    return desc.DimensionCount == 4 || desc.DimensionCount == 5 ? desc.Size[dimension] : 0;
}

}  // namespace

bool IsPreparedKernel(const MlKernelRecord& record) { return record.dispatchTemplate.walker[0] != 0; }

void BeginMetaCommandRecording(MetaCommand& m, List& list)
{
    list.SwitchPipelineMode(PipelineMode::MetaCommand);
    EmitPipelineSelectBlock(m.PipelineSelect, list, list.CurrentCommandBuffer(), false, false);
}

std::uint32_t ExecutionParameterCount(std::uint32_t kind)
{
    return kind < std::size(kExecutionParameters) ? kExecutionParameters[kind] : 0;
}

void RunCopyKernel(List& list, const MlKernelRecord& copyKernel, const TensorDesc& desc, std::uint64_t source,
                   std::uint64_t destination, std::uint64_t destinationOffset)
{
    const std::uint64_t span = GetTensorElementSpan(desc);
    const std::uint32_t words[3] = {static_cast<std::uint32_t>(span), 0, static_cast<std::uint32_t>(destinationOffset)};
    MlKernelArgs<2> args;
    args.Bind(source);
    args.Bind(destination);
    args.SetScalars(words, 3);
    RunMlKernel2(list, copyKernel, args, {static_cast<std::uint32_t>((span + 15) / 16), 1, 1});
}

void RunTwoBufferKernel(List& list, const MlKernelRecord& kernel, std::uint64_t first, std::uint64_t second)
{
    MlKernelArgs<2> args;
    args.Bind(first);
    args.Bind(second);
    args.SetScalars(kernel);
    RunMlKernel2(list, kernel, args);
}

void ExecuteGemmMetaCommand(GemmMetaCommand& m, List& list, const std::uint64_t* p, std::size_t)
{
    const GemmDesc& d = m.Desc;
    const MlKernelRecord& kernel = m.GemmKernel;
    std::uint64_t a = Source(d.ADesc, p[0], p[4]);
    std::uint64_t b = Source(d.BDesc, p[1], p[4]);
    if (m.GemmOperandsSwapped != 0) {
        std::swap(a, b);
    }
    MlKernelArgs<4> args;
    args.Bind(a);
    args.Bind(b);
    const bool withoutC = d.CDesc.IsNull == 1;
    if (!withoutC) {
        args.Bind(Source(d.CDesc, p[2], p[4]));
    }
    args.Bind(p[3]);
    const std::uint64_t batch = d.ADesc.Size[0] * d.ADesc.Size[1];
    const bool single = batch <= 1 || d.ADesc.Size[2] <= 1 || d.ADesc.Size[3] <= 1 || d.BDesc.Size[2] <= 1 ||
                        d.BDesc.Size[3] <= 1;
    ScalarCopy words(kernel.extraWords);
    if (!single && words.Count() <= kGemmOffsetWordOut) {
        Throw(E_FAIL);   // no offsets to advance: the kernel was not made for batches
    }
    args.SetScalars(words.Data(), words.Count());
    BeginMetaCommandRecording(m, list);
    if (single) {
        RunMlKernel4(list, kernel, args);
        return;
    }
    // Each batch's matrices from their element offsets; the words are the copy's, the record keeps its own.
    const std::uint32_t* base = kernel.extraWords.data();
    std::uint32_t* w = words.Data();
    const auto area = [](const TensorDesc& t) { return static_cast<std::uint32_t>(t.Size[2] * t.Size[3]); };
    for (std::uint64_t i = 0; i < batch; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        w[kGemmOffsetWordA] = base[kGemmOffsetWordA] + n * area(d.ADesc);
        w[kGemmOffsetWordA + 1] = base[kGemmOffsetWordA + 1] + n * area(d.BDesc);
        // C advances only when it is not bound; a bound C keeps its offset for every batch.
        if (withoutC) {
            w[kGemmOffsetWordC] = base[kGemmOffsetWordC] + n * area(d.CDesc);
        }
        w[kGemmOffsetWordOut] = base[kGemmOffsetWordOut] + n * area(d.OutputDesc);
        DispatchMlKernel(list, kernel, WriteMlKernelPayload4(list, kernel, args), GroupsOf(kernel), 0);
    }
}

void ExecutePoolingMetaCommand(PoolingMetaCommand& m, List& list, const std::uint64_t* p, std::size_t size)
{
    const PoolingDesc& d = m.Desc;
    if (size != 0 && (Source(d.InputDesc, p[0], p[2]) == 0 || p[1] == 0)) {
        Throw(E_INVALIDARG);
    }
    BeginMetaCommandRecording(m, list);
    const MlKernelRecord& kernel = m.PoolingKernel;
    // The input is p0 in both forms, a managed one too.
    if (m.PoolingKernelForm == 2) {
        MlKernelArgs<3> args;
        args.Bind(p[0]);
        args.Bind(0);
        args.Bind(p[1]);
        args.SetScalars(kernel);
        DispatchMlKernel(list, kernel, WriteMlKernelPayload3(list, kernel, args), GroupsOf(kernel), 0);
        return;
    }
    RunTwoBufferKernel(list, kernel, p[0], p[1]);
}

void ExecuteMvnMetaCommand(MvnMetaCommand& m, List& list, const std::uint64_t* p, std::size_t size)
{
    const MvnDesc& d = m.Desc;
    if (size != 0) {
        const bool managed = d.InputDesc.Flags == kTensorFlagManaged;
        if (p[3] == 0 || (!managed && p[0] == 0) || (managed && (p[2] == 0 || p[1] == 0))) {
            Throw(E_INVALIDARG);
        }
    }
    BeginMetaCommandRecording(m, list);
    MlKernelArgs<4> args;
    args.Bind(p[0]);
    args.Bind(p[3]);
    if (Present(d.BiasDesc)) {
        args.Bind(Source(d.BiasDesc, p[2], p[4]));
    }
    if (Present(d.ScaleDesc)) {
        args.Bind(Source(d.ScaleDesc, p[1], p[4]));
    }
    args.SetScalars(m.MvnKernel);
    RunMlKernel4(list, m.MvnKernel, args);
}

void BindConvolutionBuffers(const ConvolutionMetaCommand& m, MlKernelArgs<6>& args, const std::uint64_t* p)
{
    const ConvolutionDesc& d = m.Desc;
    const ConvolutionKernelRecord& conv = m.ConvKernel;
    const bool biasPresent = d.BiasDesc.IsNull != 1;
    const std::uint64_t input = conv.inputTransformKind != 0 ? p[5] : p[0];
    const std::uint64_t filter = d.FilterDesc.Flags != 0 ? p[4] : conv.reorderKind != 0 ? p[5] : p[1];
    const std::uint64_t bias = biasPresent && d.BiasDesc.Flags == kTensorFlagManaged ? p[4] : p[2];
    for (const ConvBufferOrder& order : kConvBufferOrders) {
        if (std::find(std::begin(order.algorithms), std::end(order.algorithms), conv.algorithmKind) ==
            std::end(order.algorithms)) {
            continue;
        }
        for (std::uint8_t i = 0; i < order.count; ++i) {
            switch (order.buffers[i]) {
            case B::Input: args.Bind(input); break;
            case B::Filter: args.Bind(filter); break;
            case B::Bias: args.Bind(bias); break;
            case B::Output: args.Bind(p[3]); break;
            case B::BiasIfPresent:
                if (biasPresent) {
                    args.Bind(bias);
                }
                break;
            case B::MaskIfRequired:
                if (d.MaskRequired == 1) {
                    args.Bind(p[4]);
                }
                break;
            case B::WinogradIfRequired:
                if (d.WinogradParamsRequired == 1) {
                    args.Bind(p[4]);
                }
                break;
            }
        }
        return;
    }
}

// The convolution with the main kernel's flush option given.
void ExecuteConvolution(ConvolutionMetaCommand& m, List& list, const std::uint64_t* p, std::uint32_t flushOption)
{
    const ConvolutionDesc& d = m.Desc;
    const ConvolutionKernelRecord& conv = m.ConvKernel;
    BeginMetaCommandRecording(m, list);
    std::atomic_ref<std::uint32_t> prepared(m.FilterPrepared);
    if (prepared.load() == 0) {
        if (conv.reorderKind != 0) {
            RunTwoBufferKernel(list, m.ReorderKernel, p[1], d.FilterDesc.Flags == 1 ? p[4] : p[5]);
        } else if (d.FilterDesc.Flags == 1) {
            RunCopyKernel(list, m.CopyKernel, d.FilterDesc, p[1], p[4], 0);
        }
        if (d.FilterDesc.Flags != 0) {
            prepared.store(1);
        }
    }
    if (conv.inputTransformKind == 1 || conv.inputTransformKind == 2) {
        RunTwoBufferKernel(list, conv.inputTransformKind == 2 ? m.PaddingKernel : m.Expand2ColKernel, p[0], p[5]);
    }
    MlKernelArgs<6> args;
    BindConvolutionBuffers(m, args, p);
    args.SetScalars(conv);
    RunMlKernel6(list, conv, args, flushOption);
}

void ExecuteConvolutionMetaCommand(ConvolutionMetaCommand& m, List& list, const std::uint64_t* p, std::size_t)
{
    ExecuteConvolution(m, list, p, m.ConvKernel.preprocessAtExecute);
}

void ExecuteConvolutionMetaCommandV1(ConvolutionMetaCommand& m, List& list, const std::uint64_t* p, std::size_t)
{
    const std::uint32_t option = m.ConvKernel.preprocessAtExecute;
    const bool first = std::atomic_ref<std::uint32_t>(m.FilterPrepared).load() == 0 && option == 0;
    ExecuteConvolution(m, list, p, first ? kMlFlushBeforeWalker : option);
}

std::uint32_t BuildLstmGemmArgs(MlKernelArgs<6>& args, const std::uint64_t* P, bool withBias, bool withHidden)
{
    namespace lp = lstm_param;
    args = {};
    args.Bind(P[lp::kInput]);
    args.Bind(P[lp::kWeight]);
    if (withBias) {
        args.Bind(P[lp::kBias]);
    }
    if (withHidden) {
        args.Bind(P[lp::kRecurrence]);
        args.Bind(P[lp::kHiddenInit]);
    }
    args.Bind(P[lp::kTemporary]);
    return args.SurfaceCount;
}

void BuildLstmEltArgs(const LstmMetaCommand& m, MlKernelArgs<5>& args, const std::uint64_t* P, bool withCell)
{
    namespace lp = lstm_param;
    const LstmDesc& d = m.LstmFirstStepDesc.desc;
    args = {};
    args.Bind(P[lp::kTemporary]);
    if (Present(d.SequenceOutputDesc)) {
        args.Bind(P[lp::kSequenceOutput]);
    }
    if (Present(d.SingleOutputDesc)) {
        args.Bind(P[lp::kSingleOutput]);
    }
    args.Bind(Present(d.CellSingleOutputDesc) ? P[lp::kCellSingleOutput] : P[lp::kTemporary]);
    if (withCell) {
        args.Bind(P[lp::kCellInit]);
    }
}

void ExecuteLstmMetaCommand(LstmMetaCommand& m, List& list, const std::uint64_t* p, std::size_t size)
{
    namespace lp = lstm_param;
    const LstmDesc& d = m.LstmFirstStepDesc.desc;
    const std::uint64_t seqLen = LstmExtent(d.InputDesc, 1);
    const std::uint64_t directions = LstmExtent(d.WeightDesc, 1);
    const bool withBias = Present(d.BiasDesc);
    const bool withHidden = Present(d.HiddenInitDesc);
    const bool withCell = Present(d.CellMemInitDesc);
    const bool backwardOnly = d.Attributes.Direction == 1;
    const auto backward = [&](std::uint64_t direction) { return direction != 0 || backwardOnly; };
    // Every record the recording would dispatch must have been built by creation.
    const std::uint64_t runs = directions == 0 ? 1 : directions;
    for (std::uint64_t dir = 0; dir < runs && dir < 2; ++dir) {
        const bool back = backward(dir);
        const bool built =
            IsPreparedKernel(m.LstmFirstGemmKernel) &&
            IsPreparedKernel(back ? m.LstmFirstEltBackwardKernel : m.LstmFirstEltForwardKernel) &&
            (seqLen < 2 || (IsPreparedKernel(m.LstmLaterGemmKernel) &&
                            IsPreparedKernel(back ? m.LstmLaterEltBackwardKernel : m.LstmLaterEltForwardKernel)));
        if (!built) {
            Throw(E_INVALIDARG);
        }
    }
    std::uint64_t P[13];
    std::memcpy(P, p, sizeof P);
    BeginMetaCommandRecording(m, list);
    if (size != 0) {
        const bool missing = (P[lp::kInput] == 0 && d.InputDesc.Flags != kTensorFlagManaged) ||
                             (P[lp::kWeight] == 0 && d.WeightDesc.Flags != kTensorFlagManaged) ||
                             (P[lp::kRecurrence] == 0 && d.RecurrenceDesc.Flags != kTensorFlagManaged) ||
                             (P[lp::kBias] == 0 && PresentAndNotManaged(d.BiasDesc)) ||
                             (P[lp::kHiddenInit] == 0 && PresentAndNotManaged(d.HiddenInitDesc)) ||
                             (P[lp::kCellInit] == 0 && PresentAndNotManaged(d.CellMemInitDesc)) ||
                             (P[lp::kSequenceLengths] == 0 && PresentAndNotManaged(d.SequenceLengthsDesc)) ||
                             (P[lp::kPeephole] == 0 && PresentAndNotManaged(d.PeepholeDesc));
        if (missing) {
            Throw(E_INVALIDARG);
        }
    }
    MlKernelArgs<6> gemm;
    MlKernelArgs<5> elt;
    BuildLstmGemmArgs(gemm, P, withBias, withHidden);
    BuildLstmEltArgs(m, elt, P, withCell);
    const auto step = [&](const MlKernelRecord& gemmKernel, const MlKernelRecord& forward, const MlKernelRecord& back,
                          std::uint64_t t, std::uint64_t prev, std::uint64_t dir, std::uint32_t gemmFlush) {
        const std::uint32_t gemmWords[3] = {static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(prev),
                                            static_cast<std::uint32_t>(dir)};
        gemm.SetScalars(gemmWords, 3);
        RunMlKernel6(list, gemmKernel, gemm, gemmFlush);
        const MlKernelRecord& e = backward(dir) ? back : forward;
        const std::uint32_t eltWords[2] = {static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(dir)};
        elt.SetScalars(eltWords, 2);
        DispatchMlKernel(list, e, WriteMlKernelPayload5(list, e, elt), GroupsOf(e), kMlFlushBeforeWalker);
    };
    std::uint64_t dir = 0;
    do {
        const std::uint64_t t = backward(dir) ? seqLen - 1 : 0;
        step(m.LstmFirstGemmKernel, m.LstmFirstEltForwardKernel, m.LstmFirstEltBackwardKernel, t, 0, dir,
             dir != 0 ? kMlFlushBeforeWalker : 0);
    } while (++dir < directions);
    // The later steps read the outputs of the ones before.
    P[lp::kHiddenInit] = Present(d.SequenceOutputDesc) ? P[lp::kSequenceOutput] : P[lp::kSingleOutput];
    P[lp::kCellInit] = Present(d.CellSingleOutputDesc) ? P[lp::kCellSingleOutput] : P[lp::kTemporary];
    BuildLstmEltArgs(m, elt, P, true);
    BuildLstmGemmArgs(gemm, P, withBias, true);
    if (seqLen < 2) {
        return;
    }
    const bool sequenceOutput = d.SequenceOutputDesc.IsNull != 1;
    for (std::uint64_t s = 1; s < seqLen; ++s) {
        dir = 0;
        do {
            const bool back = backward(dir);
            const std::uint64_t t = back ? seqLen - s - 1 : s;
            const std::uint64_t prev = !sequenceOutput ? 0 : back ? seqLen - s : s - 1;
            step(m.LstmLaterGemmKernel, m.LstmLaterEltForwardKernel, m.LstmLaterEltBackwardKernel, t, prev, dir,
                 kMlFlushBeforeWalker);
        } while (++dir < directions);
    }
}

void ExecuteDStorageCustomMetaCommand(DStorageCustomMetaCommand& m, List& list, const std::uint64_t* p, std::size_t)
{
    BeginMetaCommandRecording(m, list);
    if (auto entry = reinterpret_cast<CompanionEntry>(VideoCommandListEntry(list.GetDevice(), kCompanionSlot))) {
        const auto handle = list.Handle();
        void* value = m.CompanionValue;
        platform::RunGuarded(platform::FaultMode::Ignore, [&] { entry(handle, value); });
    }
    MlKernelArgs<5> args;
    const std::uint64_t addresses[] = {p[0], 0, p[4], p[2], p[6]};
    for (std::uint64_t address : addresses) {
        args.Address[args.AddressCount++] = SignExtend48(address);
    }
    const MlKernelRecord& kernel = m.Kernel;
    DispatchMlKernel(list, kernel, WriteMlKernelPayload5(list, kernel, args), GroupsOf(kernel),
                     kernel.preprocessAtExecute);
}

void CheckExecutionParameters(const MetaCommand& m, const void* params, std::size_t size)
{
    const std::uint32_t count = ExecutionParameterCount(m.Kind);
    if (count == 0) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    if (params == nullptr || size < 8ull * count) {
        Throw(E_INVALIDARG);
    }
    if (m.Kind == 8) {
        std::uint64_t p[8];
        std::memcpy(p, params, sizeof p);
        if (std::find(p, p + 8, 0ull) != p + 8) {
            Throw(E_INVALIDARG);
        }
    }
}

void ExecuteMetaCommandOnList(List& list, MetaCommand& m, const void* params, std::size_t size)
{
    CheckExecutionParameters(m, params, size);
    std::uint64_t p[13];
    std::memcpy(p, params, 8ull * ExecutionParameterCount(m.Kind));
    switch (m.Kind) {
    case 0: ExecuteConvolutionMetaCommandV1(static_cast<ConvolutionMetaCommand&>(m), list, p, size); break;
    case 1:
    case 4: ExecuteGemmMetaCommand(static_cast<GemmMetaCommand&>(m), list, p, size); break;
    case 2:
    case 6: ExecutePoolingMetaCommand(static_cast<PoolingMetaCommand&>(m), list, p, size); break;
    case 3: ExecuteConvolutionMetaCommand(static_cast<ConvolutionMetaCommand&>(m), list, p, size); break;
    case 5: ExecuteMvnMetaCommand(static_cast<MvnMetaCommand&>(m), list, p, size); break;
    case 7: ExecuteLstmMetaCommand(static_cast<LstmMetaCommand&>(m), list, p, size); break;
    case 8:
        ExecuteDStorageCustomMetaCommand(static_cast<DStorageCustomMetaCommand&>(m), list, p, size);
        break;
    }
}

}  // namespace VANTO
