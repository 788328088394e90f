// View and sampler DDIs: each encodes its record aside and then copies it into the descriptor, so that
// a call that fails or does not know its dimension leaves the descriptor as it was.
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "resources/views/DescriptorDdi.h"
#include "resources/views/ViewEncoders.h"

#include <cstring>

namespace VANTO {

namespace rt = platform::ddi;

namespace {

ViewSettings SettingsOf(const Device& device)
{
    const Adapter& adapter = device.GetAdapter();
    return {&adapter.LayoutLibrary().CacheValues(), adapter.LayoutLibrary().Client(), adapter.Switches().views};
}

// The resource a view names, or null for a null view (a null handle).
const ViewResource* ResolveResource(rt::D3D12DDI_HRESOURCE handle, ViewResource& out)
{
    if (handle.pDrvPrivate == nullptr) {
        return nullptr;
    }
    out = DescribeViewResource(GetExistingObject(handle));
    RequireArgument(out.layout != nullptr);   // a resource whose surfaces are released views nothing
    return &out;
}

// The arguments, and a descriptor that names descriptor memory (not null, nor computed from the null
// CPU start of a heap without CPU handles).
template <typename Args>
const Args& ArgsOf(const Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    RequireArgument(args != nullptr && descriptor.ptr >= device.DescriptorAddressFloor());
    return *static_cast<const Args*>(args);
}

// One view call: its checked arguments, the device's view settings and the viewed resource.
template <typename Args>
struct ViewCall {
    ViewCall(const Device& device, const void* raw, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
        : args(ArgsOf<Args>(device, raw, descriptor)), settings(SettingsOf(device)),
          resource(ResolveResource(args.hDrvResource, storage)),
          at(reinterpret_cast<unsigned char*>(descriptor.ptr))
    {
    }

    const Args& args;
    const ViewSettings settings;
    ViewResource storage;
    const ViewResource* resource;
    unsigned char* at;
};

}  // namespace

void CreateShaderResourceView(Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    const ViewCall<rt::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW> call(device, args, descriptor);
    SurfaceState state;
    if (EncodeShaderResourceView(call.settings, call.args, call.resource, state)) {
        std::memcpy(call.at, &state, sizeof(state));
    }
}

void CreateUnorderedAccessView(Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    const ViewCall<rt::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW> call(device, args, descriptor);
    ViewResource counterResource;
    const ViewResource* counter = call.args.ResourceDimension == rt::ViewDimension::Buffer
                                      ? ResolveResource(call.args.Buffer.hDrvCounterResource, counterResource)
                                      : nullptr;
    SurfaceState state;
    if (EncodeUnorderedAccessView(call.settings, call.args, call.resource, counter, state)) {
        std::memcpy(call.at, &state, sizeof(state));
    }
}

void CreateConstantBufferView(Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    const auto& view = ArgsOf<rt::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW>(device, args, descriptor);
    SurfaceState state;
    EncodeConstantBufferView(SettingsOf(device), view, state);
    std::memcpy(reinterpret_cast<void*>(descriptor.ptr), &state, sizeof(state));
}

void CreateRenderTargetView(Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    const ViewCall<rt::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW> call(device, args, descriptor);
    RenderTargetDescriptor record;
    EncodeRenderTargetView(call.settings, call.args, call.resource, record);
    std::memcpy(call.at, &record, kRenderTargetRecordBytes);
}

void CreateDepthStencilView(Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    const ViewCall<rt::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW> call(device, args, descriptor);
    DepthStencilDescriptor record;
    if (EncodeDepthStencilView(call.settings, call.args, call.resource, record)) {
        const auto* from = reinterpret_cast<const unsigned char*>(&record);
        std::memcpy(call.at, from, kDepthStencilWrittenHead);
        std::memcpy(call.at + kDepthStencilWrittenTail, from + kDepthStencilWrittenTail,
                    kDepthStencilWrittenTailEnd - kDepthStencilWrittenTail);
    }
}

void CreateSampler(Device& device, const void* args, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE descriptor)
{
    const auto& sampler = ArgsOf<rt::D3D12DDIARG_CREATE_SAMPLER>(device, args, descriptor);
    RequireArgument(sampler.pSamplerDesc != nullptr);
    const rt::D3D12DDI_SAMPLER_DESC& desc = *sampler.pSamplerDesc;
    SamplerState state;
    EncodeSamplerState(device.GetAdapter().Switches().views, desc, state);
    if (SamplerReadsBorderColor(desc)) {
        BorderColor colour;
        std::memcpy(colour.data(), desc.BorderColor, sizeof(colour));
        SetSamplerBorderColorAddress(state, device.BorderColors().FindOrAdd(colour));
    }
    std::memcpy(reinterpret_cast<void*>(descriptor.ptr), &state, sizeof(state));
}

}  // namespace VANTO
