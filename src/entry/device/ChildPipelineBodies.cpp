// The device's shaders, pipeline states, root signatures, pipeline libraries, query heaps, command
// signatures, the shader-comment entry and the video DLL's protected sessions.
#include "commands/CommandSignature.h"
#include "commands/QueryHeap.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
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

void CreateShaderObject(Device& device, std::uint32_t kind, bool newestFields, const void* args,
                        pd::D3D12DDI_HSHADER handle)
{
    const auto* fields = static_cast<const pd::D3D12DDIARG_CREATESHADER_FIELDS*>(args);
    RequireArgument(fields != nullptr && fields->pShaderCode != nullptr);
    CreateInHandle<ShaderObject>(handle.pDrvPrivate, device, static_cast<ShaderKind>(kind), args, newestFields,
                                 handle.pDrvPrivate);
    if (static_cast<ShaderKind>(kind) == ShaderKind::Pixel) {
        device.GetAdapter().PixelShaderMatches().Match(fields->pTokens, handle.pDrvPrivate);
    }
}

void DestroyShader(Device&, pd::D3D12DDI_HSHADER handle) { DestroyInHandle<ShaderObject>(handle.pDrvPrivate); }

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

// The object goes whatever the compiler answers for its layout; a fault there is reported afterwards.
void DestroyRootSignature(Device&, pd::D3D12DDI_HROOTSIGNATURE handle)
{
    HRESULT released = S_OK;
    if (handle.pDrvPrivate != nullptr) {
        if (RootSignature* root = ObjectInHandle(handle); root != nullptr) {
            released = root->ReleaseLayout();
        }
    }
    DestroyInHandle<RootSignature>(handle.pDrvPrivate);
    ThrowIfFailed(released);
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

HRESULT RetrieveShaderComment(Device& device, pd::D3D12DDI_HPIPELINESTATE state, char* buffer, std::size_t* size)
{
    LoadIsaDisassembler(device);
    PipelineState* pipeline = GetObjectFromHandle(state);
    if (pipeline == nullptr) {
        return S_OK;
    }
    switch (pipeline->GetKind()) {
    case PipelineState::Kind::Graphics:
        return BuildShaderCommentDxbc(*pipeline, buffer, size);
    case PipelineState::Kind::Compute:
        return BuildShaderCommentText(*pipeline, buffer, size);
    }
    return S_OK;
}

HRESULT CreateVideoOnlyObject(Device&, const void*, pd::D3D12DDI_HPROTECTEDRESOURCESESSION,
                              pd::D3D12DDI_HRTPROTECTEDRESOURCESESSION) noexcept
{
    return S_OK;
}

}  // namespace VANTO::ddi
