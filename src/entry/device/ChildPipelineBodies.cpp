// The device's shaders, pipeline states, root signatures, pipeline libraries, query heaps, command
// signatures, the shader-comment entry and the video DLL's protected sessions.
#include "commands/CommandSignature.h"
#include "commands/QueryHeap.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/EntryBody.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/ChildBodies.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineObjects.h"
#include "pipeline/PipelineState.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/ddi/QueryHeapArgs.h"

namespace VANTO::ddi {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

namespace {

// The object goes whatever the compiler answers for what it released; a fault there is reported
// afterwards.
template <typename Tag, typename Release>
void DestroyAfterRelease(pd::DriverHandle<Tag> handle, Release release)
{
    HRESULT released = S_OK;
    if (handle.pDrvPrivate != nullptr) {
        if (auto* object = ObjectInHandle(handle); object != nullptr) {
            released = release(*object);
        }
    }
    DestroyInHandle<ObjectOf<Tag>>(handle.pDrvPrivate);
    ThrowIfFailed(released);
}

}  // namespace

void CreateShaderObject(Device& device, std::uint32_t kind, ShaderArgsLayout layout, bool streamOutput,
                        const void* args, pd::D3D12DDI_HSHADER handle)
{
    const ShaderCreateFields fields = ReadShaderCreateFields(args, layout, streamOutput);
    RequireArgument(fields.Shader().hRootSignature.pDrvPrivate != nullptr);
    CreateInHandle<ShaderObject>(handle.pDrvPrivate, device, static_cast<ShaderKind>(kind), fields, handle.pDrvPrivate);
    if (static_cast<ShaderKind>(kind) == ShaderKind::Pixel) {
        device.GetAdapter().PixelShaderMatches().Match(fields.Shader().pTokens, handle.pDrvPrivate);
    }
}

void DestroyShader(Device&, pd::D3D12DDI_HSHADER handle)
{
    DestroyAfterRelease(handle, [](ShaderObject& shader) { return shader.Release(); });
}

void DestroyPipelineState(Device&, pd::D3D12DDI_HPIPELINESTATE handle)
{
    RequireArgument(handle.pDrvPrivate != nullptr);
    // Graphics and compute states each tear down as their kind.
    DestroyInHandle<PipelineState>(handle.pDrvPrivate);
}

HRESULT CreateRootSignature(Device& device, const void* args, pd::D3D12DDI_HROOTSIGNATURE handle)
{
    const auto* create = static_cast<const pd::D3D12DDIARG_CREATE_ROOT_SIGNATURE*>(args);
    RequireArgument(create != nullptr && create->pRootSignature != nullptr);
    CreateInHandle<RootSignature>(handle.pDrvPrivate, device, *create->pRootSignature, handle.pDrvPrivate);
    return S_OK;
}

HRESULT CreateRootSignature0002(Device& device, const void* args, pd::D3D12DDI_HROOTSIGNATURE handle)
{
    RequireArgument(args != nullptr);
    CreateInHandle<RootSignature>(handle.pDrvPrivate, device, *static_cast<const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_0*>(args),
                                  handle.pDrvPrivate);
    return S_OK;
}

void DestroyRootSignature(Device&, pd::D3D12DDI_HROOTSIGNATURE handle)
{
    DestroyAfterRelease(handle, [](RootSignature& root) { return root.ReleaseLayout(); });
}

HRESULT CreateQueryHeap(Device& device, const void* args, pd::D3D12DDI_HQUERYHEAP handle)
{
    CreateInHandle<QueryHeap>(handle.pDrvPrivate, device.Memory(), &device.Callbacks(),
                              static_cast<const pd::D3D12DDIARG_CREATE_QUERY_HEAP*>(args), handle.pDrvPrivate);
    return S_OK;
}

void DestroyQueryHeap(Device&, pd::D3D12DDI_HQUERYHEAP handle) { DestroyInHandle<QueryHeap>(handle.pDrvPrivate); }

HRESULT CreateCommandSignature(Device& device, const void* args, pd::D3D12DDI_HCOMMANDSIGNATURE handle)
{
    RequireArgument(args != nullptr);
    CreateInHandle<CommandSignature>(handle.pDrvPrivate, device, args, handle.pDrvPrivate);
    return S_OK;
}

void DestroyCommandSignature(Device&, pd::D3D12DDI_HCOMMANDSIGNATURE handle)
{
    DestroyInHandle<CommandSignature>(handle.pDrvPrivate);
}

HRESULT CreatePipelineLibrary(Device& device, const void* args, pd::D3D12DDI_HPIPELINELIBRARY handle)
{
    CreateInHandle<PipelineLibrary>(handle.pDrvPrivate, device, args, handle.pDrvPrivate);
    return S_OK;
}

void DestroyPipelineLibrary(Device&, pd::D3D12DDI_HPIPELINELIBRARY handle)
{
    DestroyInHandle<PipelineLibrary>(handle.pDrvPrivate);
}

HRESULT AddPipelineStateToLibrary(Device&, pd::D3D12DDI_HPIPELINELIBRARY library, pd::D3D12DDI_HPIPELINESTATE state,
                                  std::uint32_t index)
{
    GetExistingObject(library).Add(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(state.pDrvPrivate)),
                                   index);
    return S_OK;
}

std::size_t GetSerializedLibrarySize(Device&, pd::D3D12DDI_HPIPELINELIBRARY library)
{
    return GetExistingObject(library).SerializedSize();
}

HRESULT SerializeLibrary(Device& device, pd::D3D12DDI_HPIPELINELIBRARY library, void* destination)
{
    RequireArgument(destination != nullptr);
    std::uint8_t* end = GetExistingObject(library).Serialize(static_cast<std::uint8_t*>(destination));
    ForwardLibrarySerialize(end, device, library);
    return S_OK;
}

HRESULT ForwardLibrarySerialize(std::uint8_t* end, Device& device, pd::D3D12DDI_HPIPELINELIBRARY library)
{
    return CallVideo<sh::SerializeLibrary, HRESULT>(device, 90, pd::D3D12DDI_HDEVICE{device.HandleMemory()}, library,
                                                    static_cast<void*>(end));
}

HRESULT RetrieveShaderComment(Device& device, pd::D3D12DDI_HPIPELINESTATE state, char16_t* buffer,
                              std::uint32_t* size)
{
    IsaDisassembler& disassembler = device.GetAdapter().Disassembler();
    disassembler.LoadIsaDisassembler();
    PipelineState& pipeline = GetExistingObject(state);
    RequireArgument(size != nullptr);
    switch (static_cast<std::uint32_t>(pipeline.GetKind())) {
    case static_cast<std::uint32_t>(PipelineState::Kind::Graphics):
        return disassembler.BuildGraphicsShaderComment(device, pipeline, buffer, size);
    case static_cast<std::uint32_t>(PipelineState::Kind::Compute):
        return disassembler.BuildComputeShaderComment(device, pipeline, buffer, size);
    }
    return S_OK;
}

HRESULT CreateVideoOnlyObject(Device&, const void*, pd::D3D12DDI_HPROTECTEDRESOURCESESSION,
                              pd::D3D12DDI_HRTPROTECTEDRESOURCESESSION) noexcept
{
    return S_OK;
}

}  // namespace VANTO::ddi
