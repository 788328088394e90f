// The argument lists of the device-core DDI table and the small tables, one function type per entry.
// Every entry is called stdcall: the callee pops exactly these arguments, so the driver's entry
// functions and the runtime stand-in's calls are both built from these types. Argument records whose
// layout belongs to a later part of the driver are passed as untyped pointers.
#pragma once

#include "platform/ddi/AdapterInterface.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform::ddi {

// The table types of FillDdiTable.
namespace TableType {
inline constexpr std::uint32_t DeviceCore = 0;
inline constexpr std::uint32_t CommandList = 1;
inline constexpr std::uint32_t CommandQueue = 2;
inline constexpr std::uint32_t Dxgi = 3;
inline constexpr std::uint32_t ExtendedFeatures = 8;
inline constexpr std::uint32_t Type9 = 9;
inline constexpr std::uint32_t Type20 = 20;
}  // namespace TableType

// The command-list table variants (FillDdiTable's fifth argument).
namespace CommandListVariant {
inline constexpr std::uint32_t Direct = 0;
inline constexpr std::uint32_t Bundle = 1;
}  // namespace CommandListVariant

// The stdcall pointer of an entry shape.
template <typename Shape>
struct StdcallPointer;
template <typename R, typename... A>
struct StdcallPointer<R(A...)> {
    using Type = R(VANTO_STDCALL*)(A...);
};
template <typename Shape>
using Pfn = typename StdcallPointer<Shape>::Type;

namespace shape {

using Dev = D3D12DDI_HDEVICE;
using Cpu = D3D12DDI_CPU_DESCRIPTOR_HANDLE;
using Size = std::size_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using In = const void*;
using Out = void*;

// The adapter function table, D3D12DDI_ADAPTERFUNCS.
using CalcPrivateDeviceSize = Size(D3D12DDI_HADAPTER, const D3D12DDIARG_CREATEDEVICE_0003*);
using CreateDevice = HRESULT(D3D12DDI_HADAPTER, D3D12DDIARG_CREATEDEVICE_0003*);
using CloseAdapter = HRESULT(D3D12DDI_HADAPTER);
using GetSupportedVersions = HRESULT(D3D12DDI_HADAPTER, U32* count, U64* versions);
using GetCaps = HRESULT(D3D12DDI_HADAPTER, const D3D12DDIARG_GETCAPS*);
using GetOptionalDdiTables = HRESULT(D3D12DDI_HADAPTER, U32* count, void* unused);
using FillDdiTable = HRESULT(D3D12DDI_HADAPTER, U32 type, void* table, U32 size, U32 variant, D3D12DDI_HRTTABLE);
using DestroyDevice = void(D3D12DDI_HDEVICE);

// Private-size queries of one argument record; also the plain size body that answers 12.
using CalcPrivateSize = Size(Dev, In);

using CheckFormatSupport = void(Dev, U32 format, U32* support);
using CheckMultisampleQualityLevels = void(Dev, U32 format, U32 sampleCount, U32 flags, U32* levels);
using GetMipPacking = void(Dev, D3D12DDI_HRESOURCE, U32* packedMips, U32* tiles);

using CreateElementLayout = void(Dev, In, D3D12DDI_HELEMENTLAYOUT);
using DestroyElementLayout = void(Dev, D3D12DDI_HELEMENTLAYOUT);
using CreateBlendState = void(Dev, In, D3D12DDI_HBLENDSTATE);
using DestroyBlendState = void(Dev, D3D12DDI_HBLENDSTATE);
using CreateDepthStencilState = void(Dev, In, D3D12DDI_HDEPTHSTENCILSTATE);
using DestroyDepthStencilState = void(Dev, D3D12DDI_HDEPTHSTENCILSTATE);
using CreateRasterizerState = void(Dev, In, D3D12DDI_HRASTERIZERSTATE);
using DestroyRasterizerState = void(Dev, D3D12DDI_HRASTERIZERSTATE);
using CreateShader = void(Dev, In, D3D12DDI_HSHADER);
using DestroyShader = void(Dev, D3D12DDI_HSHADER);

using CreateCommandQueue = HRESULT(Dev, In, D3D12DDI_HCOMMANDQUEUE, D3D12DDI_HRTCOMMANDQUEUE);
using CreateCommandQueueLegacy = HRESULT(Dev, In);  // handle memory, runtime handle and flags in the record
using DestroyCommandQueue = void(Dev, D3D12DDI_HCOMMANDQUEUE);
using CreateCommandAllocator = HRESULT(Dev, In, D3D12DDI_HCOMMANDALLOCATOR);
using CreateCommandAllocatorLegacy = HRESULT(Dev, In);  // handle memory first in the record
using DestroyCommandAllocator = void(Dev, D3D12DDI_HCOMMANDALLOCATOR);
using ResetCommandAllocator = void(Dev, D3D12DDI_HCOMMANDALLOCATOR);
using CreatePipelineState = HRESULT(Dev, In, D3D12DDI_HPIPELINESTATE, D3D12DDI_HRTPIPELINESTATE);
using CreatePipelineStateLegacy = HRESULT(Dev, In);  // 0xC0002: handle memory in field 0 of the record
using DestroyPipelineState = void(Dev, D3D12DDI_HPIPELINESTATE);
using CreateCommandList = HRESULT(Dev, In, D3D12DDI_HCOMMANDLIST, D3D12DDI_HRTCOMMANDLIST);
using CreateCommandListLegacy = HRESULT(Dev, In);  // handle memory and runtime handle in the record
using DestroyCommandList = void(Dev, D3D12DDI_HCOMMANDLIST);
using CreateFence = HRESULT(Dev, D3D12DDI_HFENCE, In);
using DestroyFence = void(Dev, D3D12DDI_HFENCE);

using CreateDescriptorHeap = HRESULT(Dev, In, D3D12DDI_HDESCRIPTORHEAP);
using DestroyDescriptorHeap = void(Dev, D3D12DDI_HDESCRIPTORHEAP);
using GetDescriptorSizeInBytes = U32(Dev, U32 heapType);
// The descriptor handles come back as scalars, in EAX and EDX:EAX.
using GetCpuDescriptorHandleForHeapStart = Size(Dev, D3D12DDI_HDESCRIPTORHEAP);
using GetGpuDescriptorHandleForHeapStart = U64(Dev, D3D12DDI_HDESCRIPTORHEAP);
using CreateView = void(Dev, In, Cpu);  // shader resource, constant buffer, sampler, UAV, RTV, DSV
using CreateRootSignature = HRESULT(Dev, In, D3D12DDI_HROOTSIGNATURE);
using DestroyRootSignature = void(Dev, D3D12DDI_HROOTSIGNATURE);

using MapHeap = HRESULT(Dev, D3D12DDI_HHEAP, void** data);
using UnmapHeap = void(Dev, D3D12DDI_HHEAP);
// The pair of sizes {heap, resource} comes back in one 64-bit value.
using CalcPrivateHeapAndResourceSizes = U64(Dev, In heap, In resource, D3D12DDI_HPROTECTEDRESOURCESESSION);
using CalcPrivateHeapAndResourceSizesLegacy = U64(Dev, In heap, In resource);
using CreateHeapAndResource = HRESULT(Dev, In heap, D3D12DDI_HHEAP, D3D10DDI_HRTRESOURCE, In resource,
                                      In clearValue, D3D12DDI_HPROTECTEDRESOURCESESSION, D3D12DDI_HRESOURCE);
using CreateHeapAndResourceLegacy = HRESULT(Dev, In heap, D3D12DDI_HHEAP, D3D10DDI_HRTRESOURCE, In resource,
                                            In clearValue, D3D12DDI_HRESOURCE);
using DestroyHeapAndResource = void(Dev, D3D12DDI_HHEAP, D3D12DDI_HRESOURCE);
using MakeResident = HRESULT(Dev, Out);
using Evict = HRESULT(Dev, In);
using CalcPrivateOpenedHeapAndResourceSizes = U64(Dev, In open, D3D12DDI_HPROTECTEDRESOURCESESSION);
using CalcPrivateOpenedHeapAndResourceSizesLegacy = U64(Dev, In open);
using OpenHeapAndResource = HRESULT(Dev, In open, D3D12DDI_HHEAP, D3D10DDI_HRTRESOURCE,
                                    D3D12DDI_HPROTECTEDRESOURCESESSION, D3D12DDI_HRESOURCE);
using OpenHeapAndResourceLegacy = HRESULT(Dev, In open, D3D12DDI_HHEAP, D3D10DDI_HRTRESOURCE, D3D12DDI_HRESOURCE);
using CopyDescriptors = void(Dev, U32 destRanges, const Cpu* destStarts, const U32* destSizes, U32 srcRanges,
                             const Cpu* srcStarts, const U32* srcSizes, U32 heapType);
using CopyDescriptorsSimple = void(Dev, U32 count, Cpu dest, Cpu src, U32 heapType);

using CreateQueryHeap = HRESULT(Dev, In, D3D12DDI_HQUERYHEAP);
using DestroyQueryHeap = void(Dev, D3D12DDI_HQUERYHEAP);
using CreateCommandSignature = HRESULT(Dev, In, D3D12DDI_HCOMMANDSIGNATURE);
using DestroyCommandSignature = void(Dev, D3D12DDI_HCOMMANDSIGNATURE);

using CheckResourceVirtualAddress = U64(Dev, D3D12DDI_HRESOURCE);
using CheckResourceAllocationInfo = void(Dev, In resource, U32 flags, U32 alignment, U32 nodeMask, Out info);
using CheckResourceAllocationInfoLegacy = void(Dev, In resource, U32 flags, U64 alignment, U32 nodeMask, Out info);
using CheckSubresourceInfo = void(Dev, D3D12DDI_HRESOURCE, U32 subresource, Out info);
using CheckExistingResourceAllocationInfo = void(Dev, D3D12DDI_HRESOURCE, Out info);
using CheckExistingResourceAllocationInfoLegacy = void(Dev, D3D12DDI_HRESOURCE, Out info, U32* allocation);
using OfferResources = HRESULT(Dev, In);
using ReclaimResources = HRESULT(Dev, Out);
using GetImplicitPhysicalAdapterMask = U32(Dev);
using GetPresentPrivateDriverDataSize = U32(Dev, In);
using QueryNodeMap = void(Dev, U32 count, U32* map);
using RetrieveShaderComment = HRESULT(Dev, D3D12DDI_HPIPELINESTATE, char16_t* buffer, U32* bufferSize);
using CheckResourceAllocationHandle = U32(Dev, D3D12DDI_HRESOURCE);

using CreatePipelineLibrary = HRESULT(Dev, In, D3D12DDI_HPIPELINELIBRARY);
using DestroyPipelineLibrary = void(Dev, D3D12DDI_HPIPELINELIBRARY);
using AddPipelineStateToLibrary = HRESULT(Dev, D3D12DDI_HPIPELINELIBRARY, D3D12DDI_HPIPELINESTATE, U32 index);
using GetSerializedLibrarySize = Size(Dev, D3D12DDI_HPIPELINELIBRARY);
using SerializeLibrary = HRESULT(Dev, D3D12DDI_HPIPELINELIBRARY, Out blob);
// The object handle is any driver handle; its kind is the third argument.
using GetDebugAllocationInfo = void(Dev, void* handle, U32 handleType, U32* rangeCount, Out ranges,
                                    U32* allocationCount, Out allocations);

using CreateCommandRecorder = HRESULT(Dev, In, D3D12DDI_HCOMMANDRECORDER);
using DestroyCommandRecorder = void(Dev, D3D12DDI_HCOMMANDRECORDER);
using CommandRecorderSetCommandPoolAsTarget = void(Dev, D3D12DDI_HCOMMANDRECORDER, D3D12DDI_HCOMMANDALLOCATOR);
using CreateProtectedResourceSession = HRESULT(Dev, In, D3D12DDI_HPROTECTEDRESOURCESESSION,
                                               D3D12DDI_HRTPROTECTEDRESOURCESESSION);
using DestroyProtectedResourceSession = void(Dev, D3D12DDI_HPROTECTEDRESOURCESESSION);

// The metacommand entries take the GUID by value.
using EnumerateMetaCommands = HRESULT(Dev, U32* count, Out descs);
using EnumerateMetaCommandParameters = HRESULT(Dev, GUID, U32 stage, U32* count, Out descs);
using CalcPrivateMetaCommandSize = Size(Dev, GUID, U32 nodeMask, In params, Size paramsSize);
using CreateMetaCommand = HRESULT(Dev, GUID, U32 nodeMask, In params, Size paramsSize, D3D12DDI_HMETACOMMAND,
                                  D3D12DDI_HRTMETACOMMAND);
using DestroyMetaCommand = void(Dev, D3D12DDI_HMETACOMMAND);
using GetMetaCommandRequiredParameterInfo = void(D3D12DDI_HMETACOMMAND, U32 stage, U32 index, U64* value);

using CreateStateObject = HRESULT(Dev, In, D3D12DDI_HSTATEOBJECT, D3D12DDI_HRTSTATEOBJECT);
using DestroyStateObject = void(Dev, D3D12DDI_HSTATEOBJECT);
using GetRaytracingAccelerationStructurePrebuildInfo = void(Dev, In, Out);
using CheckDriverMatchingIdentifier = U32(Dev, U32 dataType, In identifier);
using GetShaderIdentifier = const void*(Dev, D3D12DDI_HSTATEOBJECT, const char16_t* exportName);
using GetShaderStackSize = U64(Dev, D3D12DDI_HSTATEOBJECT, const char16_t* exportName);
using GetPipelineStackSize = U64(Dev, D3D12DDI_HSTATEOBJECT);
using SetPipelineStackSize = void(Dev, D3D12DDI_HSTATEOBJECT, U64 size);
using SetBackgroundProcessingMode = HRESULT(Dev, U32 mode, U32 measurementsAction, void* event);
using AddToStateObject = HRESULT(Dev, In, D3D12DDI_HSTATEOBJECT, D3D12DDI_HRTSTATEOBJECT);
using CreateSamplerFeedbackUnorderedAccessView = void(Dev, D3D12DDI_HRESOURCE targeted, D3D12DDI_HRESOURCE feedback,
                                                      Cpu dest);
// Slot 121 of the newest layouts: the device and one argument.
using DeviceCall121 = void(Dev, In);

// Entries 57-60 of the 0xC0002 table: cached pipeline-state blobs.
using GetCachedBlob = void*(D3D12DDI_HPIPELINESTATE, Dev, Size* size, void** blob);
using FreeCachedBlob = void(Dev, void* blob);
using CalcPrivatePipelineStateFromBlobSize = Size(U32 version, In desc);
using CreatePipelineStateFromBlob = HRESULT(U32 version, In desc, D3D12DDI_HPIPELINESTATE);

// Type 3, the DXGI functions: one argument record whose first field is the driver's device.
using DxgiFunction = HRESULT(Out args);

// Type 8, the extended features.
using ExtendedFeatureIds = HRESULT(Dev, U32* count, U32* ids);
using ExtendedFeatureSupport = HRESULT(Dev, U32 id, U32* a, U32* b);
using ExtendedFeatureEnable = HRESULT(Dev, U32 id, U32 value);
using ExtendedFeatureData = HRESULT(Dev, U32 kind, In data, Size size);

// Type 9.
using Type9CalcPrivateSize = Size(Dev, In);
using Type9Create = HRESULT(Dev, In, D3D12DDI_HTYPE9OBJECT);
using Type9Destroy = void(Dev, D3D12DDI_HTYPE9OBJECT);
using Type9Query = HRESULT(Dev, U32 ignored, U32* count, Out entries);
using Type9CommandListObject = void(D3D12DDI_HCOMMANDLIST, In object);
using Type9CommandList = void(D3D12DDI_HCOMMANDLIST);
using Type9DeviceValue = U32(Dev);

// The accessor the video device part reaches handles through: the address 16 bytes into the object.
using HandleAccessor = void*(void* handle);

}  // namespace shape

static_assert(
    std::is_same_v<Pfn<shape::CalcPrivateDeviceSize>, decltype(D3D12DDI_ADAPTERFUNCS::pfnCalcPrivateDeviceSize)>);
static_assert(std::is_same_v<Pfn<shape::CreateDevice>, decltype(D3D12DDI_ADAPTERFUNCS::pfnCreateDevice)>);
static_assert(std::is_same_v<Pfn<shape::CloseAdapter>, decltype(D3D12DDI_ADAPTERFUNCS::pfnCloseAdapter)>);
static_assert(
    std::is_same_v<Pfn<shape::GetSupportedVersions>, decltype(D3D12DDI_ADAPTERFUNCS::pfnGetSupportedVersions)>);
static_assert(std::is_same_v<Pfn<shape::GetCaps>, decltype(D3D12DDI_ADAPTERFUNCS::pfnGetCaps)>);
static_assert(
    std::is_same_v<Pfn<shape::GetOptionalDdiTables>, decltype(D3D12DDI_ADAPTERFUNCS::pfnGetOptionalDdiTables)>);
static_assert(std::is_same_v<Pfn<shape::FillDdiTable>, decltype(D3D12DDI_ADAPTERFUNCS::pfnFillDdiTable)>);
static_assert(std::is_same_v<Pfn<shape::DestroyDevice>, decltype(D3D12DDI_ADAPTERFUNCS::pfnDestroyDevice)>);

}  // namespace platform::ddi
