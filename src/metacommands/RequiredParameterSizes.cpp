// GetMetaCommandRequiredParameterInfo: the bytes of each resource parameter, by kind, stage and index,
// as the initialize and execute operations read and write them. Each kind's answers are a table per
// stage; a null entry is an index the kind refuses.
#include "metacommands/MetaCommandRecording.h"

#include "core/Exception.h"
#include "entry/ddi/HandleLookup.h"
#include "ml/ConvolutionBuffers.h"

#include <optional>
#include <span>

namespace VANTO {

namespace {

template <typename M>
using SizeTerm = std::uint64_t (*)(const M&);

constexpr std::uint32_t kCreationStage = 0;
constexpr std::uint32_t kInitializationStage = 1;
constexpr std::uint32_t kExecutionStage = 2;

std::uint64_t ElementSize(const TensorDesc& t) { return GetTensorDataTypeSize(t.DataType); }
std::uint64_t Bytes(const TensorDesc& t) { return GetTensorElementSpan(t) * ElementSize(t); }
std::uint64_t Physical(const TensorDesc& t) { return GetTensorPhysicalSize(t) * ElementSize(t); }
std::uint64_t Round64(std::uint64_t x) { return (x + 63) / 64 * 64; }
std::uint64_t Dense(const TensorDesc& t)
{
    if (t.DimensionCount == 0) {
        return 0;
    }
    std::uint64_t product = ElementSize(t);
    for (std::uint64_t i = 0; i < t.DimensionCount && i < kMaxTensorDimensions; ++i) {
        product *= t.Size[i];
    }
    return product;
}
// Size[DimensionCount - back]; 0 where the dimension count names no entry.
std::uint64_t SizeFromBack(const TensorDesc& t, std::uint64_t back)
{
    return t.DimensionCount >= back && t.DimensionCount - back < kMaxTensorDimensions ? t.Size[t.DimensionCount - back]
                                                                                      : 0;
}
std::uint64_t Directions(const TensorDesc& t)
{
    return t.DimensionCount == 4 || t.DimensionCount == 5 ? t.Size[1] : 0;
}
std::uint64_t Zero(const auto&) { return 0; }

// The answer of a stage's table: nothing for a stage without one, unsupported past its end.
template <typename M>
std::uint64_t Answer(const M& m, std::span<const SizeTerm<M>> row, std::uint32_t index)
{
    if (index >= row.size() || row[index] == nullptr) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    return row[index](m);
}

// ---- Convolution (kinds 0 and 3) ----
using Conv = ConvolutionMetaCommand;

std::uint64_t ConvBiasBytes(const Conv& m) { return m.Desc.BiasDesc.IsNull != 0 ? 0 : Bytes(m.Desc.BiasDesc); }

std::uint64_t ConvPersistent(const Conv& m)
{
    const ConvolutionDesc& d = m.Desc;
    std::uint64_t total = 0;
    if (m.ConvKernel.inputTransformKind == 0 && d.MaskRequired == 1) {
        total += GetConvolutionAuxBufferSize(d);
    }
    if (d.FilterDesc.Flags != 0) {
        total += m.ConvKernel.reorderKind != 0 ? m.ReorderedFilterSize : Round64(Physical(d.FilterDesc));
    }
    if (d.BiasDesc.IsNull == 0 && d.BiasDesc.Flags == kTensorFlagManaged) {
        total += Round64(Physical(d.BiasDesc));
    }
    if (d.WinogradParamsRequired != 0) {
        total += 64;
    }
    return total;
}

std::uint64_t ConvTemporary(const Conv& m)
{
    const ConvolutionDesc& d = m.Desc;
    std::uint64_t total = 0;
    if (m.ConvKernel.inputTransformKind == 2) {
        total = d.PaddedInputDesc.DimensionCount == 4 ? (Physical(d.PaddedInputDesc) + 3) / 4 * 4 : 0;
    } else if (m.ConvKernel.inputTransformKind == 1) {
        total = m.Expand2ColBufferSize;
    }
    if (d.FilterDesc.Flags == 0 && m.ConvKernel.reorderKind != 0) {
        total += m.ReorderedFilterSize;
    }
    return total;
}

constexpr SizeTerm<Conv> kConvInitialization[] = {
    [](const Conv& m) { return Bytes(m.Desc.InputDesc); }, [](const Conv& m) { return Bytes(m.Desc.FilterDesc); },
    ConvBiasBytes, ConvPersistent, Zero};
constexpr SizeTerm<Conv> kConvInitializationV1[] = {ConvPersistent, nullptr, nullptr, nullptr, nullptr};
constexpr SizeTerm<Conv> kConvExecution[] = {
    [](const Conv& m) { return Bytes(m.Desc.InputDesc); }, [](const Conv& m) { return Bytes(m.Desc.FilterDesc); },
    ConvBiasBytes, [](const Conv& m) { return Bytes(m.Desc.OutputDesc); }, ConvPersistent, ConvTemporary};

// ---- GEMM (kinds 1 and 4) ----
using Gemm = GemmMetaCommand;

std::uint64_t GemmCBytes(const Gemm& m) { return m.Desc.CDesc.IsNull != 0 ? 0 : Bytes(m.Desc.CDesc); }

std::uint64_t GemmPersistent(const Gemm& m)
{
    const GemmDesc& d = m.Desc;
    std::uint64_t total = 0;
    for (const TensorDesc* t : {&d.ADesc, &d.BDesc}) {
        total += t->Flags == kTensorFlagManaged ? Round64(Bytes(*t)) : 0;
    }
    if (d.CDesc.IsNull == 0 && d.CDesc.Flags == kTensorFlagManaged) {
        total += Round64(Bytes(d.CDesc));
    }
    return total;
}

constexpr SizeTerm<Gemm> kGemmInitialization[] = {[](const Gemm& m) { return Bytes(m.Desc.ADesc); },
                                                  [](const Gemm& m) { return Bytes(m.Desc.BDesc); }, GemmCBytes,
                                                  GemmPersistent, Zero};
constexpr SizeTerm<Gemm> kGemmInitializationV1[] = {GemmPersistent, nullptr, nullptr, nullptr, nullptr};
constexpr SizeTerm<Gemm> kGemmExecution[] = {
    [](const Gemm& m) { return Bytes(m.Desc.ADesc); }, [](const Gemm& m) { return Bytes(m.Desc.BDesc); }, GemmCBytes,
    [](const Gemm& m) { return Bytes(m.Desc.OutputDesc); }, GemmPersistent, Zero};

// ---- Pooling (kinds 2 and 6) ----
using Pool = PoolingMetaCommand;

constexpr SizeTerm<Pool> kPoolInitialization[] = {[](const Pool& m) { return Bytes(m.Desc.InputDesc); }, Zero, Zero};
constexpr SizeTerm<Pool> kPoolInitializationV1[] = {Zero, nullptr, nullptr};
constexpr SizeTerm<Pool> kPoolExecution[] = {[](const Pool& m) { return Bytes(m.Desc.InputDesc); },
                                             [](const Pool& m) { return Bytes(m.Desc.OutputDesc); }, Zero, Zero};

// ---- MVN (kind 5); the scale and bias sizes do not look at IsNull ----
using Mvn = MvnMetaCommand;

std::uint64_t MvnPersistent(const Mvn& m)
{
    const MvnDesc& d = m.Desc;
    if (d.BiasDesc.IsNull == 0 && d.BiasDesc.Flags == kTensorFlagManaged) {
        return Round64(Physical(d.BiasDesc));
    }
    if (d.ScaleDesc.IsNull == 0 && d.ScaleDesc.Flags == kTensorFlagManaged) {
        return Round64(Physical(d.ScaleDesc));
    }
    return 0;
}

constexpr SizeTerm<Mvn> kMvnInitialization[] = {
    [](const Mvn& m) { return Bytes(m.Desc.InputDesc); }, [](const Mvn& m) { return Bytes(m.Desc.ScaleDesc); },
    [](const Mvn& m) { return Bytes(m.Desc.BiasDesc); }, MvnPersistent, Zero};
constexpr SizeTerm<Mvn> kMvnExecution[] = {
    [](const Mvn& m) { return Bytes(m.Desc.InputDesc); }, [](const Mvn& m) { return Bytes(m.Desc.ScaleDesc); },
    [](const Mvn& m) { return Bytes(m.Desc.BiasDesc); }, [](const Mvn& m) { return Bytes(m.Desc.OutputDesc); },
    MvnPersistent, Zero};

// ---- LSTM (kind 7) ----
using Lstm = LstmMetaCommand;

const LstmDesc& LstmOf(const Lstm& m) { return m.LstmFirstStepDesc.desc; }

std::uint64_t LstmTemporary(const Lstm& m)
{
    const LstmDesc& d = LstmOf(m);
    const TensorDesc& r = d.RecurrenceDesc;
    const std::uint64_t t1 =
        ElementSize(d.InputDesc) * SizeFromBack(r, 2) * SizeFromBack(d.InputDesc, 2) * Directions(r);
    if (d.CellSingleOutputDesc.IsNull == 0) {
        return t1;
    }
    const TensorDesc& o = d.SingleOutputDesc.IsNull == 0 ? d.SingleOutputDesc : d.SequenceOutputDesc;
    return t1 + ElementSize(o) * SizeFromBack(o, 1) * SizeFromBack(o, 2) * Directions(o);
}

#define VANTO_LSTM_DENSE(field) [](const Lstm& m) { return Dense(LstmOf(m).field); }
#define VANTO_LSTM_INPUTS                                                                                        \
    VANTO_LSTM_DENSE(InputDesc), VANTO_LSTM_DENSE(WeightDesc), VANTO_LSTM_DENSE(RecurrenceDesc),                 \
        VANTO_LSTM_DENSE(BiasDesc), VANTO_LSTM_DENSE(HiddenInitDesc), VANTO_LSTM_DENSE(CellMemInitDesc),         \
        VANTO_LSTM_DENSE(SequenceLengthsDesc), VANTO_LSTM_DENSE(PeepholeDesc)
constexpr SizeTerm<Lstm> kLstmInitialization[] = {VANTO_LSTM_INPUTS, Zero, Zero};
constexpr SizeTerm<Lstm> kLstmExecution[] = {VANTO_LSTM_INPUTS,
                                             VANTO_LSTM_DENSE(SingleOutputDesc),
                                             VANTO_LSTM_DENSE(SequenceOutputDesc),
                                             VANTO_LSTM_DENSE(CellSingleOutputDesc),
                                             VANTO_LSTM_DENSE(InputDesc),
                                             LstmTemporary};
#undef VANTO_LSTM_INPUTS
#undef VANTO_LSTM_DENSE

// ---- DStorageCustom (kind 8) ----
using Custom = DStorageCustomMetaCommand;

constexpr SizeTerm<Custom> kCustomExecution[] = {
    [](const Custom&) -> std::uint64_t { return 128ull << 20; },
    [](const Custom&) -> std::uint64_t { return 256ull << 20; },
    [](const Custom& m) { return m.MaxStreams * 8 + 4; },
    [](const Custom& m) { return m.MaxStreams * 4; }};

// Stages 1 and 2 from their tables; stage 0 refused unless the kind leaves it alone; above 2 nothing.
template <typename M>
std::optional<std::uint64_t> AnswerStages(const M& m, bool refuseCreation,
                                          std::span<const SizeTerm<M>> initialization,
                                          std::span<const SizeTerm<M>> execution, std::uint32_t stage,
                                          std::uint32_t index)
{
    if (stage == kCreationStage && refuseCreation) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    if (stage == kInitializationStage) {
        return Answer(m, initialization, index);
    }
    if (stage == kExecutionStage) {
        return Answer(m, execution, index);
    }
    return std::nullopt;
}

}  // namespace

RequiredSize GetConvolutionRequiredParameterInfo(const Conv& m, std::uint32_t stage, std::uint32_t index)
{
    return AnswerStages<Conv>(m, false, m.Kind == 0 ? std::span(kConvInitializationV1) : std::span(kConvInitialization),
                       kConvExecution, stage, index);
}

RequiredSize GetGemmRequiredParameterInfo(const Gemm& m, std::uint32_t stage, std::uint32_t index)
{
    return AnswerStages<Gemm>(m, true, m.Kind == 1 ? std::span(kGemmInitializationV1) : std::span(kGemmInitialization),
                       kGemmExecution, stage, index);
}

RequiredSize GetPoolingRequiredParameterInfo(const Pool& m, std::uint32_t stage, std::uint32_t index)
{
    return AnswerStages<Pool>(m, true, m.Kind == 2 ? std::span(kPoolInitializationV1) : std::span(kPoolInitialization),
                       kPoolExecution, stage, index);
}

RequiredSize GetMvnRequiredParameterInfo(const Mvn& m, std::uint32_t stage, std::uint32_t index)
{
    return AnswerStages<Mvn>(m, true, kMvnInitialization, kMvnExecution, stage, index);
}

RequiredSize GetLstmRequiredParameterInfo(const Lstm& m, std::uint32_t stage, std::uint32_t index)
{
    return AnswerStages<Lstm>(m, true, kLstmInitialization, kLstmExecution, stage, index);
}

RequiredSize GetDStorageCustomRequiredParameterInfo(const Custom& m, std::uint32_t stage, std::uint32_t index)
{
    if (stage == kExecutionStage) {
        return Answer<Custom>(m, kCustomExecution, index);
    }
    return std::nullopt;
}

void DdiGetMetaCommandRequiredParameterInfo(platform::ddi::D3D12DDI_HMETACOMMAND handle, std::uint32_t stage,
                                            std::uint32_t index, std::uint64_t* result)
{
    if (result == nullptr) {
        return;
    }
    try {
        const MetaCommand& m = GetExistingObject(handle);
        RequiredSize value;
        switch (m.Kind) {
        case 0:
        case 3: value = GetConvolutionRequiredParameterInfo(static_cast<const Conv&>(m), stage, index); break;
        case 1:
        case 4: value = GetGemmRequiredParameterInfo(static_cast<const Gemm&>(m), stage, index); break;
        case 2:
        case 6: value = GetPoolingRequiredParameterInfo(static_cast<const Pool&>(m), stage, index); break;
        case 5: value = GetMvnRequiredParameterInfo(static_cast<const Mvn&>(m), stage, index); break;
        case 7: value = GetLstmRequiredParameterInfo(static_cast<const Lstm&>(m), stage, index); break;
        case 8: value = GetDStorageCustomRequiredParameterInfo(static_cast<const Custom&>(m), stage, index); break;
        default: Throw(DXGI_ERROR_UNSUPPORTED);
        }
        // What a size function did not write stays as the caller left it, unrounded.
        if (value) {
            *result = *value == 0 ? 0 : (*value + 3) / 4 * 4;
        }
    } catch (...) {
        // Every failure leaves the result as it was, and nothing is reported.
    }
}

}  // namespace VANTO
