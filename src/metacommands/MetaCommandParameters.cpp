// Device-core slot 100 (EnumerateMetaCommandParameters) and the list operations behind it.
#include "metacommands/MetaCommandParameters.h"

#include "entry/EntryLayer.h"
#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/DeviceShapes.h"

#include <iterator>

namespace VANTO {

namespace {

namespace sh = platform::ddi::shape;
using metacommands::ParameterList;
using platform::ddi::MetaCommandStage::Execution;
using platform::ddi::MetaCommandStage::Initialization;

// Also passed to CallVideo below, so the video DLL is entered through this same slot.
constexpr unsigned kParametersSlot = 100;
constexpr std::uint32_t kStageCount = 3;

// Writes list.count entries without checking the room in descs; both callers first make sure that
// the caller's count equals list.count.
void WriteList(const ParameterList& list, MetaCommandParameterDesc* descs)
{
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const metacommands::ParameterShape& shape = list.shapes[i];
        descs[i] = {list.Name(i), shape.type, shape.flags, shape.state};
    }
}

// A caller asks twice. For a list of 5 entries, the first call with null descs stores 5 in *count;
// the second, with an array and *count still 5, fills it.
HRESULT AnswerStage(unsigned kind, std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    // The stage must be checked before the lookup, because MetaCommandParameterList is defined for
    // stages 0 to 2 only.
    if (stage >= kStageCount || count == nullptr) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    const ParameterList& list = MetaCommandParameterList(kind, stage);
    if (descs == nullptr) {
        *count = list.count;
        return S_OK;
    }
    // The match is exact: for 5 entries both 4 and 6 are refused, so a larger array is not partly
    // filled. *count keeps the caller's value.
    if (*count != list.count) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    WriteList(list, descs);
    return S_OK;
}

// Kind 8 follows the protocol leniently: no count or a count that does not match is no error, and its
// initialization stage has nothing to say.
HRESULT GetDStorageCustomParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    // Tested before anything else, so this stage succeeds without touching *count: a caller asking
    // for the length keeps its old value rather than getting 0.
    if (stage == Initialization) {
        return S_OK;
    }
    if (stage >= kStageCount) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    const ParameterList& list = MetaCommandParameterList(MetaCommandKind::DStorageCustom, stage);
    if (count == nullptr) {
        return S_OK;
    }
    // With an array and a different count neither branch runs: the result is S_OK, yet nothing is
    // written and *count does not change.
    if (descs == nullptr) {
        *count = list.count;
    } else if (*count == list.count) {
        WriteList(list, descs);
    }
    return S_OK;
}

using ListOperation = HRESULT (*)(std::uint32_t, std::uint32_t*, MetaCommandParameterDesc*);

// Index = kind; kind 9 has no list of the driver's.
constexpr ListOperation kListOperations[] = {
    GetConvolutionV1ParameterDescs, GetGemmV1ParameterDescs, GetPoolingV1ParameterDescs,
    GetConvolutionParameterDescs,   GetGemmParameterDescs,   GetMvnParameterDescs,
    GetPoolingParameterDescs,       GetLstmParameterDescs,   GetDStorageCustomParameterDescs,
    nullptr,
};
// The entry point indexes this table by kind without an upper bound check, so it needs one entry
// per kind: 9 + 1 = 10. The order of the entries must follow the kind numbers too, which this
// assertion cannot catch.
static_assert(std::size(kListOperations) == MetaCommandKind::Forwarded + 1);

}  // namespace

HRESULT GetConvolutionV1ParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return AnswerStage(MetaCommandKind::ConvolutionV1, stage, count, descs);
}

HRESULT GetGemmV1ParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return AnswerStage(MetaCommandKind::GemmV1, stage, count, descs);
}

HRESULT GetPoolingV1ParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return AnswerStage(MetaCommandKind::PoolingV1, stage, count, descs);
}

// The current convolution, GEMM and pooling execute with the resources of their first versions.
HRESULT GetConvolutionParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    // Stage 2 is answered from the list of kind 0, stages 0 and 1 from this kind's own. A stage
    // such as 5 also takes the second path and is refused there.
    return stage == Execution ? GetConvolutionV1ParameterDescs(Execution, count, descs)
                              : AnswerStage(MetaCommandKind::Convolution, stage, count, descs);
}

HRESULT GetGemmParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return stage == Execution ? GetGemmV1ParameterDescs(Execution, count, descs)
                              : AnswerStage(MetaCommandKind::Gemm, stage, count, descs);
}

HRESULT GetMvnParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return AnswerStage(MetaCommandKind::MeanVarianceNormalization, stage, count, descs);
}

HRESULT GetPoolingParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return stage == Execution ? GetPoolingV1ParameterDescs(Execution, count, descs)
                              : AnswerStage(MetaCommandKind::Pooling, stage, count, descs);
}

HRESULT GetLstmParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs)
{
    return AnswerStage(MetaCommandKind::Lstm, stage, count, descs);
}

HRESULT DdiEnumerateMetaCommandParameters(Device& device, platform::ddi::GUID guid, std::uint32_t stage,
                                          std::uint32_t* count, void* descs)
{
    // This refusal comes before the forwarding below, so without the feature bit the video DLL is
    // not called either.
    if (!MetaCommandsOffered(device.GetAdapter())) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT result = S_OK;
    const std::int32_t kind = FindMetaCommandGuid(guid);
    // An unknown GUID gives -1 and kind 9 has a null entry. Both skip the list, leave result at
    // S_OK and let the call go on to the video DLL. The sign test must come first, since -1 would
    // index before the table.
    if (kind >= 0 && kListOperations[kind] != nullptr) {
        result = kListOperations[kind](stage, count, static_cast<MetaCommandParameterDesc*>(descs));
    }
    // Runs even when the list operation failed, and with the same pointers, so it sees *count and
    // descs as that operation left them. Its own HRESULT is dropped: the caller gets only the
    // result of this driver's list.
    ddi::CallVideo<sh::EnumerateMetaCommandParameters, HRESULT>(device, kParametersSlot,
                                                                platform::ddi::D3D12DDI_HDEVICE{device.HandleMemory()},
                                                                guid, stage, count, descs);
    return result;
}

}  // namespace VANTO
