// Device-core slots 102 (CreateMetaCommand) and 103 (DestroyMetaCommand): the object by kind, its
// description copied, normalised and validated and its kernels built; a failure anywhere destroys
// what was built. Both hand the call to the video DLL's entry of their slot on their own terms.
#include "entry/EntryLayer.h"
#include "entry/device/ChildObject.h"
#include "metacommands/MetaCommandKernels.h"
#include "metacommands/MetaCommandKinds.h"
#include "metacommands/MetaCommandSupport.h"
#include "metacommands/MetaCommandValidation.h"
#include "platform/ddi/DeviceShapes.h"

#include <cstring>
#include <new>

namespace VANTO {

namespace {

namespace sh = platform::ddi::shape;
namespace K = MetaCommandKind;

constexpr unsigned kCreateSlot = 102;
constexpr unsigned kDestroySlot = 103;
constexpr std::size_t kLegacyGemmPrecisionOffset = 456;

platform::ddi::D3D12DDI_HDEVICE HandleOf(const Device& device) { return {device.HandleMemory()}; }

void Require(bool condition)
{
    if (!condition) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

template <typename Block>
const Block& BlockOf(const void* params)
{
    return *static_cast<const Block*>(params);
}

void CreateConvolution(Device& device, unsigned kind, const void* params, void* handle)
{
    ConvolutionMetaCommand& m = CreateConvolutionMetaCommandObject(device, kind, handle);
    if (kind == K::ConvolutionV1) {
        ConvertLegacyConvolutionDesc(m.Desc, BlockOf<LegacyConvolutionDesc>(params));
    } else {
        std::memcpy(&m.Desc, params, kConvolutionBlockBytes);
        Require(CheckDescTensors(params));
    }
    ValidateConvolutionDesc(m.Desc, device.GetAdapter());
    NormalizeConvolutionDesc(m.Desc);
    BuildConvolutionMetaCommandKernels(m);
    AnnounceConvolutionKernels(m);
}

void CreateGemm(Device& device, unsigned kind, const void* params, void* handle)
{
    GemmMetaCommand& m = CreateGemmMetaCommandObject(device, kind, handle);
    if (kind == K::GemmV1) {
        std::uint64_t precision;
        std::memcpy(&precision, static_cast<const std::byte*>(params) + kLegacyGemmPrecisionOffset, sizeof precision);
        Require(precision != MlDataType::Float16);
        InitGemmDescFromLegacy(m.Desc, BlockOf<LegacyGemmDesc>(params));
    } else {
        Require(CheckDescTensors(params));
        CopyGemmDesc(m.Desc, params);
    }
    ValidateGemmDesc(m.Desc);
    CreateGemmMetaCommandKernels(m);
    AnnounceGemmKernels(m);
}

void CreatePooling(Device& device, unsigned kind, const void* params, void* handle)
{
    PoolingMetaCommand& m = CreatePoolingMetaCommandObject(device, kind, handle);
    if (kind == K::PoolingV1) {
        InitPoolingDescFromLegacy(m.Desc, BlockOf<LegacyPoolingDesc>(params));
    } else {
        const PoolingDesc& block = BlockOf<PoolingDesc>(params);
        Require(block.InputDesc.CheckStrides() && block.OutputDesc.CheckStrides());
        CopyPoolingDesc(m.Desc, params);
    }
    ValidatePoolingDesc(m.Desc, device.GetAdapter());
    CreatePoolingMetaCommandKernels(m);
    AnnouncePoolingKernels(m);
}

void CreateByKind(Device& device, unsigned kind, const void* params, std::size_t paramsSize, void* handle)
{
    // Every kind reads its whole block: a shorter one, or none, is refused before any read. The handle's
    // words are cleared first, so the clean-up finds no object in them.
    if (handle != nullptr) {
        std::memset(handle, 0, kHandleRecordBytes);
    }
    RequireArgument(params != nullptr && paramsSize >= MetaCommandKindTable()[kind].descriptionBytes);
    switch (kind) {
    case K::ConvolutionV1:
    case K::Convolution:
        CreateConvolution(device, kind, params, handle);
        return;
    case K::GemmV1:
    case K::Gemm:
        CreateGemm(device, kind, params, handle);
        return;
    case K::PoolingV1:
    case K::Pooling:
        CreatePooling(device, kind, params, handle);
        return;
    case K::MeanVarianceNormalization:
        CreateMvnMetaCommandKernels(CreateMvnMetaCommandObject(device, handle), params);
        return;
    default:
        CreateLstmMetaCommandKernels(CreateLstmMetaCommandObject(device, handle), params);
        return;
    }
}

}  // namespace

HRESULT DdiCreateMetaCommand(Device& device, platform::ddi::GUID guid, std::uint32_t nodeMask, const void* params,
                             std::size_t paramsSize, platform::ddi::D3D12DDI_HMETACOMMAND driverHandle,
                             platform::ddi::D3D12DDI_HRTMETACOMMAND runtimeHandle)
{
    if (GuidEquals(guid, GetMetaCommandGuidTable()[K::DStorageCustom])) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    if (!MetaCommandsOffered(device.GetAdapter())) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT result = S_OK;
    try {
        const std::int32_t kind = FindMetaCommandGuid(guid);
        if (kind < 0 || unsigned(kind) == K::Forwarded) {
            result = DXGI_ERROR_UNSUPPORTED;
        } else {
            CreateByKind(device, unsigned(kind), params, paramsSize, driverHandle.pDrvPrivate);
        }
    } catch (const Exception& e) {
        DdiDestroyMetaCommand(device, driverHandle);
        return e.Result();
    } catch (const std::bad_alloc&) {
        DdiDestroyMetaCommand(device, driverHandle);
        return E_OUTOFMEMORY;
    } catch (...) {
        DdiDestroyMetaCommand(device, driverHandle);
        return E_FAIL;
    }
    ddi::CallVideo<sh::CreateMetaCommand, HRESULT>(device, kCreateSlot, HandleOf(device), guid, nodeMask, params,
                                                   paramsSize, driverHandle, runtimeHandle);
    return result;
}

void DdiDestroyMetaCommand(Device& device, platform::ddi::D3D12DDI_HMETACOMMAND driverHandle)
{
    try {
        RequireArgument(driverHandle.pDrvPrivate != nullptr);
        DestroyMetaCommandObject(driverHandle.pDrvPrivate);
        ddi::CallVideo<sh::DestroyMetaCommand, void>(device, kDestroySlot, HandleOf(device), driverHandle);
    } catch (const Exception& e) {
        ReportDeviceError(e.Result(), HandleOf(device));
    } catch (...) {
        ReportDeviceError(E_FAIL, HandleOf(device));
    }
}

}  // namespace VANTO
