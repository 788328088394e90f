// The device-core entry bodies that answer the private-size queries of the device's children, create
// them in the runtime's handle memory and destroy them (entry/device/ChildObject.h holds the protocol).
// Each takes the device (the entry layer checked the device handle: a null one is E_INVALIDARG, which
// a size query answers with 0 and no report, there being no device to report through) and the
// remaining arguments unchanged. Where the table row shares the call with the video DLL's entry of the
// same slot, the entry layer calls it after the body, and only when the body succeeded.
#pragma once

#include "core/Core.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/PipelineArgs.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;
class PipelineState;
class RootSignature;
class ShaderObject;
struct CachedComputeBlob;
struct CachedGraphicsBlob;
struct GraphicsPipelineObjects;

namespace ddi {

// ---- Private sizes (the table adds the video DLL's answer where its row says so) ----
std::size_t ObjectPrivateSize(Device&, const void* args) noexcept;              // 12
std::size_t CheckedPrivateSize(Device&, const void* args);                      // 12; null args E_INVALIDARG
std::size_t ShaderPrivateSize(Device&, const void* args) noexcept;              // 12 with a token stream
std::size_t ShaderPrivateSizeWithArgs(Device&, const void* args) noexcept;      // 12 with arguments
std::size_t VideoOnlyPrivateSize(Device&, const void* args) noexcept;           // 0: the video DLL's alone

// ---- State objects; the older layouts' descriptions are shorter ----
void CreateElementLayout(Device&, const void* args, platform::ddi::D3D12DDI_HELEMENTLAYOUT);
void DestroyElementLayout(Device&, platform::ddi::D3D12DDI_HELEMENTLAYOUT);
void CreateBlendState(Device&, const void* args, platform::ddi::D3D12DDI_HBLENDSTATE);
void CreateBlendState0002(Device&, const void* args, platform::ddi::D3D12DDI_HBLENDSTATE);
void DestroyBlendState(Device&, platform::ddi::D3D12DDI_HBLENDSTATE);
void CreateDepthStencilState(Device&, const void* args, platform::ddi::D3D12DDI_HDEPTHSTENCILSTATE);
void CreateDepthStencilState000A(Device&, const void* args, platform::ddi::D3D12DDI_HDEPTHSTENCILSTATE);
void CreateDepthStencilState0002(Device&, const void* args, platform::ddi::D3D12DDI_HDEPTHSTENCILSTATE);
void DestroyDepthStencilState(Device&, platform::ddi::D3D12DDI_HDEPTHSTENCILSTATE);
void CreateRasterizerState(Device&, const void* args, platform::ddi::D3D12DDI_HRASTERIZERSTATE);
void DestroyRasterizerState(Device&, platform::ddi::D3D12DDI_HRASTERIZERSTATE);

// ---- Shaders: one body per stage kind and description layout; geometry shaders with stream output
// have their own ----
using platform::ddi::ShaderArgsLayout;
void CreateShaderObject(Device&, std::uint32_t kind, ShaderArgsLayout layout, bool streamOutput, const void* args,
                        platform::ddi::D3D12DDI_HSHADER);
template <std::uint32_t Kind, ShaderArgsLayout Layout, bool StreamOutput = false>
void CreateShader(Device& device, const void* args, platform::ddi::D3D12DDI_HSHADER shader)
{
    CreateShaderObject(device, Kind, Layout, StreamOutput, args, shader);
}
void DestroyShader(Device&, platform::ddi::D3D12DDI_HSHADER);

// ---- Queues, allocators, recorders, command lists and fences ----
HRESULT CreateCommandQueue(Device&, const void* args, platform::ddi::D3D12DDI_HCOMMANDQUEUE,
                           platform::ddi::D3D12DDI_HRTCOMMANDQUEUE);
HRESULT CreateCommandQueue0002(Device&, const void* args);
void DestroyCommandQueue(Device&, platform::ddi::D3D12DDI_HCOMMANDQUEUE);
HRESULT CreateCommandAllocator(Device&, const void* args, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR);
void DestroyCommandAllocator(Device&, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR);
void ResetCommandAllocator(Device&, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR);
HRESULT CreateCommandAllocator0002(Device&, const void* args);
void DestroyCommandAllocator0002(Device&, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR);
void ResetCommandAllocator0002(Device&, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR);
HRESULT CreateCommandRecorder(Device&, const void* args, platform::ddi::D3D12DDI_HCOMMANDRECORDER);
void DestroyCommandRecorder(Device&, platform::ddi::D3D12DDI_HCOMMANDRECORDER);
void SetCommandRecorderTarget(Device&, platform::ddi::D3D12DDI_HCOMMANDRECORDER, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR);
HRESULT CreateCommandList(Device&, const void* args, platform::ddi::D3D12DDI_HCOMMANDLIST,
                          platform::ddi::D3D12DDI_HRTCOMMANDLIST);
HRESULT CreateCommandList0002(Device&, const void* args);
void DestroyCommandList(Device&, platform::ddi::D3D12DDI_HCOMMANDLIST);
HRESULT CreateFence(Device&, platform::ddi::D3D12DDI_HFENCE, const void* args);
void DestroyFence(Device&, platform::ddi::D3D12DDI_HFENCE);

// ---- Pipeline objects, query heaps, command signatures, comments, protected sessions ----
// Slot 34 of the newest layouts, of 0xC001E to 0xC003C (also 0xC0014 and 0xC000A, whose rows do not
// call the video DLL) and of 0xC0002 (the handle memory in field 0 of the record).
HRESULT CreatePipelineState(Device&, const void* args, platform::ddi::D3D12DDI_HPIPELINESTATE,
                            platform::ddi::D3D12DDI_HRTPIPELINESTATE);
HRESULT CreatePipelineState001E(Device&, const void* args, platform::ddi::D3D12DDI_HPIPELINESTATE,
                                platform::ddi::D3D12DDI_HRTPIPELINESTATE);
HRESULT CreatePipelineState0002(Device&, const void* args);
// The allocating constructors: the handle protocol around the pipeline constructors (layout 0 newest,
// 1 from 0xC001E on, 2 the oldest record as the runtime laid it out, shifted back by the caller).
PipelineState& ConstructComputeFromBlob(void* handleMemory, Device&, CachedComputeBlob& blob, ShaderObject* program,
                                        RootSignature* root, void* runtimeHandle);
PipelineState& ConstructGraphicsFromBlob(void* handleMemory, Device&, const CachedGraphicsBlob& blob,
                                         const GraphicsPipelineObjects& objects, std::uint32_t viewInstanceCount,
                                         const void* viewInstanceLocations, void* runtimeHandle);
PipelineState& ConstructComputeCompiled(void* handleMemory, Device&, ShaderObject* program, RootSignature* root,
                                        void* runtimeHandle, std::uint32_t compileMode);
PipelineState& ConstructGraphicsCompiled(void* handleMemory, Device&,
                                         const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                         unsigned layout, const GraphicsPipelineObjects& objects,
                                         std::uint32_t viewInstanceCount, const void* viewInstanceLocations,
                                         std::uint32_t viewInstancingFlags, void* runtimeHandle,
                                         std::uint8_t sampleFlag, std::uint32_t compileMode);
// Slots 57-60 of 0xC0002: a pipeline's blob (general heap), its release, and creation from one.
void* GetCachedBlob(platform::ddi::D3D12DDI_HPIPELINESTATE, platform::ddi::D3D12DDI_HDEVICE, std::size_t* size,
                    void** blob);
void FreeCachedBlob(Device&, void* blob);
std::size_t CalcPrivatePipelineStateFromBlobSize(std::uint32_t version, const void* description);
HRESULT CreatePipelineStateFromBlob(std::uint32_t version, const void* description,
                                    platform::ddi::D3D12DDI_HPIPELINESTATE);
void DestroyPipelineState(Device&, platform::ddi::D3D12DDI_HPIPELINESTATE);
HRESULT CreateRootSignature(Device&, const void* args, platform::ddi::D3D12DDI_HROOTSIGNATURE);
HRESULT CreateRootSignature0002(Device&, const void* args, platform::ddi::D3D12DDI_HROOTSIGNATURE);
void DestroyRootSignature(Device&, platform::ddi::D3D12DDI_HROOTSIGNATURE);
HRESULT CreateQueryHeap(Device&, const void* args, platform::ddi::D3D12DDI_HQUERYHEAP);
void DestroyQueryHeap(Device&, platform::ddi::D3D12DDI_HQUERYHEAP);
HRESULT CreateCommandSignature(Device&, const void* args, platform::ddi::D3D12DDI_HCOMMANDSIGNATURE);
void DestroyCommandSignature(Device&, platform::ddi::D3D12DDI_HCOMMANDSIGNATURE);
HRESULT CreatePipelineLibrary(Device&, const void* args, platform::ddi::D3D12DDI_HPIPELINELIBRARY);
void DestroyPipelineLibrary(Device&, platform::ddi::D3D12DDI_HPIPELINELIBRARY);
HRESULT AddPipelineStateToLibrary(Device&, platform::ddi::D3D12DDI_HPIPELINELIBRARY,
                                  platform::ddi::D3D12DDI_HPIPELINESTATE, std::uint32_t index);
std::size_t GetSerializedLibrarySize(Device&, platform::ddi::D3D12DDI_HPIPELINELIBRARY);
// Hands the video DLL (slot 90) the address behind the driver's part.
HRESULT SerializeLibrary(Device&, platform::ddi::D3D12DDI_HPIPELINELIBRARY, void* destination);
// The video DLL's part after the driver's, at end: its serialise answer (0 when it has no such entry).
HRESULT ForwardLibrarySerialize(std::uint8_t* end, Device&, platform::ddi::D3D12DDI_HPIPELINELIBRARY);
// The comment of a graphics or compute pipeline state (any other kind: S_OK, nothing written); the
// entry's row hands the video DLL its turn only after a build that threw nothing.
HRESULT RetrieveShaderComment(Device&, platform::ddi::D3D12DDI_HPIPELINESTATE, char16_t* buffer, std::uint32_t* size);
// Slot 97: the video DLL's alone; the body only answers S_OK.
HRESULT CreateVideoOnlyObject(Device&, const void* args, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION,
                              platform::ddi::D3D12DDI_HRTPROTECTEDRESOURCESESSION) noexcept;

}  // namespace ddi
}  // namespace VANTO
