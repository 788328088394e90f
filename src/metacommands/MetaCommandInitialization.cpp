// InitializeMetaCommand by kind: managed tensors copied into the persistent resource, the convolution's
// persistent kernels run. Persistent layouts, in elements of each tensor's type, 64-byte areas:
// - GEMM: C (present and managed) at 0, then a managed A, then a managed B;
// - convolution: a managed bias at the description's BiasCopyOffset, the filter behind it;
// - MVN: the managed bias and the managed scale, each at the start.
#include "metacommands/MetaCommandRecording.h"

#include "core/Exception.h"
#include "metacommands/MetaCommandRecordingSteps.h"
#include "metacommands/MlKernelDispatch.h"

#include <atomic>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kInitializationParameters[] = {1, 1, 1, 5, 5, 5, 3, 10, 0};

bool Managed(const TensorDesc& desc) { return desc.Flags == kTensorFlagManaged; }

// The elements an area of count elements of the tensor's type takes, rounded up to 64 bytes.
std::uint64_t RoundedElements(const TensorDesc& desc, std::uint64_t count)
{
    const std::uint64_t size = GetTensorDataTypeSize(desc.DataType);
    if (size == 0) {
        Throw(E_INVALIDARG);   // a type without a size has no layout
    }
    return (count * size + 63) / 64 * 64 / size;
}

}  // namespace

std::uint32_t InitializationParameterCount(std::uint32_t kind)
{
    return kind < std::size(kInitializationParameters) ? kInitializationParameters[kind] : 0;
}

void InitializeGemmMetaCommand(GemmMetaCommand& m, List& list, const std::uint64_t* p, std::size_t size)
{
    const GemmDesc& d = m.Desc;
    const bool c = d.CDesc.IsNull == 0 && Managed(d.CDesc);
    const bool a = Managed(d.ADesc);
    const bool b = Managed(d.BDesc);
    if (size == 0 || !(a || b || c)) {
        return;
    }
    BeginMetaCommandRecording(m, list);
    std::uint64_t offset = 0;
    if (c) {
        RunCopyKernel(list, m.GemmCopyKernel, d.CDesc, p[2], p[3], 0);
        offset = RoundedElements(d.CDesc, GetTensorElementSpan(d.CDesc));
    }
    if (a) {
        RunCopyKernel(list, m.GemmCopyKernel, d.ADesc, p[0], p[3], offset);
        offset += RoundedElements(d.ADesc, GetTensorElementSpan(d.ADesc));
    }
    if (b) {
        RunCopyKernel(list, m.GemmCopyKernel, d.BDesc, p[1], p[3], offset);
    }
}

void InitializeConvolutionMetaCommand(ConvolutionMetaCommand& m, List& list, const std::uint64_t* p, std::size_t size)
{
    const ConvolutionDesc& d = m.Desc;
    const bool bias = d.BiasDesc.IsNull != 1 && Managed(d.BiasDesc);
    const bool filter = Managed(d.FilterDesc);
    const bool mask = d.MaskRequired == 1;
    const bool winograd = d.WinogradParamsRequired == 1;
    if (size == 0 || !(bias || filter || mask || winograd)) {
        return;
    }
    BeginMetaCommandRecording(m, list);
    std::uint64_t offset = 0;
    if (bias) {
        RunCopyKernel(list, m.CopyKernel, d.BiasDesc, p[2], p[3], d.BiasCopyOffset);
        offset = d.BiasCopyOffset + RoundedElements(d.BiasDesc, GetTensorPhysicalSize(d.BiasDesc));
    }
    if (filter) {
        if (m.ConvKernel.reorderKind != 0) {
            RunTwoBufferKernel(list, m.ReorderKernel, p[1], p[3]);
        } else {
            RunCopyKernel(list, m.CopyKernel, d.FilterDesc, p[1], p[3], offset);
        }
        std::atomic_ref<std::uint32_t>(m.FilterPrepared).store(1);
    }
    if (mask) {
        RunMlKernel1ByValue(list, m.MaskKernel, p[3]);
    }
    if (winograd) {
        RunMlKernel1ByValue(list, m.WinogradParamsKernel, p[3]);
    }
}

void InitializeConvolutionMetaCommandV1(ConvolutionMetaCommand& m, List& list, const std::uint64_t* p,
                                        std::size_t size)
{
    if (size == 0) {
        return;
    }
    const ConvolutionDesc& d = m.Desc;
    // A filter the first execution does not touch counts as prepared; any other is prepared there.
    const bool untouched = m.ConvKernel.reorderKind == 0 && d.FilterDesc.Flags == 0;
    std::atomic_ref<std::uint32_t>(m.FilterPrepared).store(untouched ? 1 : 0);
    const bool mask = d.MaskRequired == 1;
    const bool winograd = d.WinogradParamsRequired == 1;
    if (!mask && !winograd) {
        return;
    }
    BeginMetaCommandRecording(m, list);
    if (mask) {
        RunMlKernel1ByValue(list, m.MaskKernel, p[0]);
    }
    if (winograd) {
        RunMlKernel1ByValue(list, m.WinogradParamsKernel, p[0]);
    }
}

void InitializeMvnMetaCommand(MvnMetaCommand& m, List& list, const std::uint64_t* p, std::size_t size)
{
    const MvnDesc& d = m.Desc;
    const bool bias = d.BiasDesc.IsNull == 0 && Managed(d.BiasDesc);
    const bool scale = d.ScaleDesc.IsNull == 0 && Managed(d.ScaleDesc);
    if (size == 0 || !(bias || scale)) {
        return;
    }
    BeginMetaCommandRecording(m, list);
    if (bias) {
        RunTwoBufferKernel(list, m.MvnKernel, p[2], p[3]);
    }
    if (scale) {
        RunTwoBufferKernel(list, m.MvnKernel, p[1], p[3]);
    }
}

namespace {
// Kinds 1, 2, 6, 7 and 8 have nothing to initialize.
bool ReadsInitializationParameters(std::uint32_t kind) { return kind == 0 || kind == 3 || kind == 4 || kind == 5; }
}  // namespace

void CheckInitializationParameters(const MetaCommand& m, const void* params, std::size_t size)
{
    if (m.Kind > 8) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    if (ReadsInitializationParameters(m.Kind) && size != 0 &&
        (params == nullptr || size < 8ull * InitializationParameterCount(m.Kind))) {
        Throw(E_INVALIDARG);
    }
}

void InitializeMetaCommandOnList(List& list, MetaCommand& m, const void* params, std::size_t size)
{
    CheckInitializationParameters(m, params, size);
    if (!ReadsInitializationParameters(m.Kind) || size == 0) {
        return;
    }
    const std::uint32_t count = InitializationParameterCount(m.Kind);
    std::uint64_t p[5];
    std::memcpy(p, params, 8ull * count);
    switch (m.Kind) {
    case 0: InitializeConvolutionMetaCommandV1(static_cast<ConvolutionMetaCommand&>(m), list, p, size); break;
    case 3: InitializeConvolutionMetaCommand(static_cast<ConvolutionMetaCommand&>(m), list, p, size); break;
    case 4: InitializeGemmMetaCommand(static_cast<GemmMetaCommand&>(m), list, p, size); break;
    case 5: InitializeMvnMetaCommand(static_cast<MvnMetaCommand&>(m), list, p, size); break;
    }
}

}  // namespace VANTO
