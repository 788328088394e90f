// The device-core table (type 0). The newest layout has 122 slots; each older one is it cut to its size,
// with older variants of some DDIs in place; the 89-slot layout of 0xC0002 differs from slot 57 on.
// Bodies are filled by the owners of the DDIs (device objects, resources, views, pipelines, metacommands).
#include "entry/DeviceCoreBodies.h"
#include "entry/ddi/CommonBodies.h"
#include "entry/device/ChildBodies.h"
#include "entry/ddi/TableCatalogue.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandRecording.h"
#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/DeviceShapes.h"
#include "resources/AllocationInfoQuery.h"
#include "resources/Descriptors.h"
#include "resources/HeapResourceBodies.h"
#include "resources/ResourceQueries.h"

namespace VANTO::ddi {

namespace {

namespace sh = platform::ddi::shape;
using L = Layout;

constexpr LayoutSet kAll = kAllLayouts;
constexpr LayoutSet kNew = From(L::I000A);  // every layout but the 0xC0002 one
constexpr LayoutSet k0002 = Only(L::I0002);
constexpr LayoutSet k000A = Only(L::I000A);
constexpr LayoutSet k0014 = Only(L::I0014);
//                                                         0002 000A 0014 001E 0028 0032 003C 0046 0050 B8   B5C
constexpr std::array<std::uint8_t, kLayoutCount> kCounts = {89, 92, 92, 92, 96, 114, 115, 121, 122, 122, 122};

// A device entry that shares the call with the video DLL's entry of the same slot.
template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented, Video V = Video::After>
SlotRow Forwarded(const char* name, LayoutSet layouts)
{
    return {Slot, layouts, EntryFunction<Shape, Impl, Shared(Slot, V)>(), name};
}

// A private-size query: 12 plus the video DLL's answer for the same slot.
template <std::uint16_t Slot, typename Shape = sh::CalcPrivateSize, auto Impl = NotImplemented>
SlotRow Size(const char* name, LayoutSet layouts)
{
    return Forwarded<Slot, Shape, Impl, Video::AddAnswer>(name, layouts);
}

// An entry that does not call the video DLL itself (older variants, or bodies that decide themselves).
template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented, EntryOptions O = EntryOptions{}>
SlotRow Alone(const char* name, LayoutSet layouts)
{
    return {Slot, layouts, EntryFunction<Shape, Impl, O>(), name};
}

template <std::uint16_t Slot>
SlotRow Twelve(const char* name, LayoutSet layouts)
{
    return Alone<Slot, sh::CalcPrivateSize, AnswerTwelve>(name, layouts);
}

// CopyDescriptors gives the video DLL its turn (at Slot; 0 for none) only when something was copied.
template <unsigned Slot>
void CopyDescriptorsShared(Device& device, std::uint32_t destinationRanges, const sh::Cpu* destinationStarts,
                           const std::uint32_t* destinationSizes, std::uint32_t sourceRanges,
                           const sh::Cpu* sourceStarts, const std::uint32_t* sourceSizes, std::uint32_t heapType)
{
    const bool copied = CopyDescriptors(device, destinationRanges, destinationStarts, destinationSizes, sourceRanges,
                                        sourceStarts, sourceSizes, heapType);
    if (copied && Slot != 0) {
        CallVideo<sh::CopyDescriptors, void>(device, Slot, platform::ddi::D3D12DDI_HDEVICE{device.HandleMemory()},
                                             destinationRanges, destinationStarts, destinationSizes, sourceRanges,
                                             sourceStarts, sourceSizes, heapType);
    }
}


}  // namespace

const TableCatalogue& DeviceCoreCatalogue()
{
    static const SlotRow rows[] = {
        // Formats and mip packing.
        Forwarded<0, sh::CheckFormatSupport, CheckFormatSupport>("CheckFormatSupport", kAll),
        Forwarded<1, sh::CheckMultisampleQualityLevels, CheckMultisampleQualityLevels>("CheckMultisampleQualityLevels",
                                                                                      kAll),
        Forwarded<2, sh::GetMipPacking, GetMipPacking>("GetMipPacking", kAll),
        // State objects and shaders; 0xC000A and 0xC0002 hold older variants.
        Size<3, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateElementLayoutSize", kNew),
        Twelve<3>("PlainPrivateSize", k0002),
        Forwarded<4, sh::CreateElementLayout, CreateElementLayout>("CreateElementLayout", kNew),
        Alone<4, sh::CreateElementLayout, CreateElementLayout>("CreateElementLayout_0002", k0002),
        Forwarded<5, sh::DestroyElementLayout, DestroyElementLayout>("DestroyElementLayout", kAll),
        Size<6, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateBlendStateSize", kNew),
        Twelve<6>("PlainPrivateSize", k0002),
        Forwarded<7, sh::CreateBlendState, CreateBlendState>("CreateBlendState", kNew),
        Alone<7, sh::CreateBlendState, CreateBlendState0002>("CreateBlendState_0002", k0002),
        Forwarded<8, sh::DestroyBlendState, DestroyBlendState>("DestroyBlendState", kAll),
        Size<9, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateDepthStencilStateSize", From(L::I0014)),
        Twelve<9>("PlainPrivateSize", Between(L::I0002, L::I000A)),
        Forwarded<10, sh::CreateDepthStencilState, CreateDepthStencilState>("CreateDepthStencilState", From(L::I0014)),
        Alone<10, sh::CreateDepthStencilState, CreateDepthStencilState000A>("CreateDepthStencilState_000A", k000A),
        Alone<10, sh::CreateDepthStencilState, CreateDepthStencilState0002>("CreateDepthStencilState_0002", k0002),
        Forwarded<11, sh::DestroyDepthStencilState, DestroyDepthStencilState>("DestroyDepthStencilState", kAll),
        Size<12, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateRasterizerStateSize", kNew),
        Twelve<12>("PlainPrivateSize", k0002),
        Forwarded<13, sh::CreateRasterizerState, CreateRasterizerState>("CreateRasterizerState", kNew),
        Alone<13, sh::CreateRasterizerState, CreateRasterizerState>("CreateRasterizerState_0002", k0002),
        Forwarded<14, sh::DestroyRasterizerState, DestroyRasterizerState>("DestroyRasterizerState", kAll),
        // Slots 15 and 22 share one older body per layout.
        Size<15, sh::CalcPrivateSize, ShaderPrivateSize>("CalcPrivateShaderSize", From(L::I0014)),
        Alone<15, sh::CalcPrivateSize, ShaderPrivateSize>("CalcPrivateShaderSize_000A", k000A),
        Alone<15, sh::CalcPrivateSize, ShaderPrivateSizeWithArgs>("CalcPrivateShaderSize_0002", k0002),
        Forwarded<16, sh::CreateShader, CreateShader<1, ShaderArgsLayout::Newest>>("CreateVertexShader", From(L::I0014)),
        Alone<16, sh::CreateShader, CreateShader<1, ShaderArgsLayout::NoHash>>("CreateVertexShader_000A", k000A),
        Alone<16, sh::CreateShader, CreateShader<1, ShaderArgsLayout::Oldest>>("CreateVertexShader_0002", k0002),
        Forwarded<17, sh::CreateShader, CreateShader<0, ShaderArgsLayout::Newest>>("CreatePixelShader", From(L::I0014)),
        Alone<17, sh::CreateShader, CreateShader<0, ShaderArgsLayout::NoHash>>("CreatePixelShader_000A", k000A),
        Alone<17, sh::CreateShader, CreateShader<0, ShaderArgsLayout::Oldest>>("CreatePixelShader_0002", k0002),
        Forwarded<18, sh::CreateShader, CreateShader<2, ShaderArgsLayout::Newest>>("CreateGeometryShader", From(L::I0014)),
        Alone<18, sh::CreateShader, CreateShader<2, ShaderArgsLayout::NoHash>>("CreateGeometryShader_000A", k000A),
        Alone<18, sh::CreateShader, CreateShader<2, ShaderArgsLayout::Oldest>>("CreateGeometryShader_0002", k0002),
        Forwarded<19, sh::CreateShader, CreateShader<5, ShaderArgsLayout::Newest>>("CreateComputeShader", From(L::I0014)),
        Alone<19, sh::CreateShader, CreateShader<5, ShaderArgsLayout::NoHash>>("CreateComputeShader_000A", k000A),
        Alone<19, sh::CreateShader, CreateShader<5, ShaderArgsLayout::Oldest>>("CreateComputeShader_0002", k0002),
        Size<20, sh::CalcPrivateSize, ShaderPrivateSizeWithArgs>("CalcPrivateGeometryShaderWithStreamOutput", From(L::I0014)),
        Alone<20, sh::CalcPrivateSize, ShaderPrivateSizeWithArgs>("CalcPrivateGeometryShaderWithStreamOutput_0002",
                                                                    Between(L::I0002, L::I000A)),
        Forwarded<21, sh::CreateShader, CreateShader<2, ShaderArgsLayout::Newest, true>>(
            "CreateGeometryShaderWithStreamOutput", From(L::I0014)),
        Alone<21, sh::CreateShader, CreateShader<2, ShaderArgsLayout::NoHash, true>>(
            "CreateGeometryShaderWithStreamOutput_000A", k000A),
        Alone<21, sh::CreateShader, CreateShader<2, ShaderArgsLayout::Oldest, true>>(
            "CreateGeometryShaderWithStreamOutput_0002", k0002),
        Size<22, sh::CalcPrivateSize, ShaderPrivateSize>("CalcPrivateTessellationShaderSize", From(L::I0014)),
        Alone<22, sh::CalcPrivateSize, ShaderPrivateSize>("CalcPrivateTessellationShaderSize_000A", k000A),
        Alone<22, sh::CalcPrivateSize, ShaderPrivateSizeWithArgs>("CalcPrivateTessellationShaderSize_0002", k0002),
        Forwarded<23, sh::CreateShader, CreateShader<3, ShaderArgsLayout::Newest>>("CreateHullShader", From(L::I0014)),
        Alone<23, sh::CreateShader, CreateShader<3, ShaderArgsLayout::NoHash>>("CreateHullShader_000A", k000A),
        Alone<23, sh::CreateShader, CreateShader<3, ShaderArgsLayout::Oldest>>("CreateHullShader_0002", k0002),
        Forwarded<24, sh::CreateShader, CreateShader<4, ShaderArgsLayout::Newest>>("CreateDomainShader", From(L::I0014)),
        Alone<24, sh::CreateShader, CreateShader<4, ShaderArgsLayout::NoHash>>("CreateDomainShader_000A", k000A),
        Alone<24, sh::CreateShader, CreateShader<4, ShaderArgsLayout::Oldest>>("CreateDomainShader_0002", k0002),
        Forwarded<25, sh::DestroyShader, DestroyShader>("DestroyShader", kAll),
        // Command queues, allocators, pipeline states, command lists and fences.
        Size<26, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateCommandQueueSize", From(L::I0014)),
        Twelve<26>("PlainPrivateSize", Between(L::I0002, L::I000A)),
        Forwarded<27, sh::CreateCommandQueue, CreateCommandQueue>("CreateCommandQueue", From(L::I0014)),
        Alone<27, sh::CreateCommandQueueLegacy, CreateCommandQueue0002>("CreateCommandQueue_0002", Between(L::I0002, L::I000A)),
        Forwarded<28, sh::DestroyCommandQueue, DestroyCommandQueue>("DestroyCommandQueue", kAll),
        Size<29, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateCommandAllocatorSize", From(L::I0028)),
        Alone<29, sh::CalcPrivateSize, CheckedPrivateSize>("CalcPrivateCommandAllocatorSize_0002", Between(L::I0002, L::I001E)),
        Forwarded<30, sh::CreateCommandAllocator, CreateCommandAllocator>("CreateCommandAllocator", From(L::I0028)),
        Alone<30, sh::CreateCommandAllocatorLegacy, CreateCommandAllocator0002>("CreateCommandAllocator_0002",
                                                                             Between(L::I0002, L::I001E)),
        Forwarded<31, sh::DestroyCommandAllocator, DestroyCommandAllocator>("DestroyCommandAllocator", From(L::I0028)),
        Alone<31, sh::DestroyCommandAllocator, DestroyCommandAllocator0002>("DestroyCommandAllocator_0002",
                                                                          Between(L::I0002, L::I001E)),
        Forwarded<32, sh::ResetCommandAllocator, ResetCommandAllocator>("ResetCommandAllocator", From(L::I0028)),
        Alone<32, sh::ResetCommandAllocator, ResetCommandAllocator0002>("ResetCommandAllocator_0002", Between(L::I0002, L::I001E)),
        Size<33, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivatePipelineStateSize", From(L::I001E)),
        Twelve<33>("PlainPrivateSize", Between(L::I0002, L::I0014)),
        Forwarded<34, sh::CreatePipelineState, CreatePipelineState>("CreatePipelineState", From(L::I0046)),
        Forwarded<34, sh::CreatePipelineState, CreatePipelineState001E>("CreatePipelineState_001E",
                                                                       Between(L::I001E, L::I003C)),
        Alone<34, sh::CreatePipelineState, CreatePipelineState001E>("CreatePipelineState_0014", k0014),
        Alone<34, sh::CreatePipelineState, CreatePipelineState001E>("CreatePipelineState_000A", k000A),
        Alone<34, sh::CreatePipelineStateLegacy, CreatePipelineState0002>("CreatePipelineState_0002", k0002),
        Forwarded<35, sh::DestroyPipelineState, DestroyPipelineState>("DestroyPipelineState", kAll),
        Size<36, sh::CalcPrivateSize, CheckedPrivateSize>("CalcPrivateCommandListSize", kAll),
        // The list bodies decide themselves whether the list is the video DLL's.
        Alone<37, sh::CreateCommandList, CreateCommandList>("CreateCommandList", From(L::I0028)),
        Alone<37, sh::CreateCommandListLegacy, CreateCommandList0002>("CreateCommandList_0002", Between(L::I0002, L::I001E)),
        Alone<38, sh::DestroyCommandList, DestroyCommandList>("DestroyCommandList", kAll),
        Size<39, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateFenceSize", kAll),
        Forwarded<40, sh::CreateFence, CreateFence>("CreateFence", kAll),
        Forwarded<41, sh::DestroyFence, DestroyFence>("DestroyFence", kAll),
        // Descriptor heaps and views.
        Size<42, sh::CalcPrivateSize, CalcPrivateDescriptorHeapSize>("CalcPrivateDescriptorHeapSize", kAll),
        Forwarded<43, sh::CreateDescriptorHeap, CreateDescriptorHeap>("CreateDescriptorHeap", kAll),
        Forwarded<44, sh::DestroyDescriptorHeap, DestroyDescriptorHeap>("DestroyDescriptorHeap", kAll),
        Forwarded<45, sh::GetDescriptorSizeInBytes, GetDescriptorSizeInBytes>("GetDescriptorSizeInBytes", kAll),
        Forwarded<46, sh::GetCpuDescriptorHandleForHeapStart, GetCpuDescriptorHandleForHeapStart>(
            "GetCpuDescriptorHandleForHeapStart", kAll),
        Forwarded<47, sh::GetGpuDescriptorHandleForHeapStart, GetGpuDescriptorHandleForHeapStart>(
            "GetGpuDescriptorHandleForHeapStart", kAll),
        Forwarded<48, sh::CreateView, CreateShaderResourceView>("CreateShaderResourceView", kAll),
        Forwarded<49, sh::CreateView, CreateConstantBufferView>("CreateConstantBufferView", kAll),
        Forwarded<50, sh::CreateView, CreateSampler>("CreateSampler", kAll),
        Forwarded<51, sh::CreateView, CreateUnorderedAccessView>("CreateUnorderedAccessView", kAll),
        Forwarded<52, sh::CreateView, CreateRenderTargetView>("CreateRenderTargetView", kAll),
        Forwarded<53, sh::CreateView, CreateDepthStencilView>("CreateDepthStencilView", kAll),
        // Root signatures.
        Size<54, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateRootSignatureSize", kNew),
        Twelve<54>("PlainPrivateSize", k0002),
        Forwarded<55, sh::CreateRootSignature, CreateRootSignature>("CreateRootSignature", kNew),
        Alone<55, sh::CreateRootSignature, CreateRootSignature0002>("CreateRootSignature_0002", k0002),
        Forwarded<56, sh::DestroyRootSignature, DestroyRootSignature>("DestroyRootSignature", kAll),
        // Heaps and resources. Their bodies decide themselves when the video DLL is called.
        Alone<57, sh::MapHeap, MapHeap<57>>("MapHeap", kNew),
        Alone<58, sh::UnmapHeap, UnmapHeap<58>>("UnmapHeap", kNew),
        Alone<59, sh::CalcPrivateHeapAndResourceSizes, CalcPrivateHeapAndResourceSizes>("CalcPrivateHeapAndResourceSizes",
                                                                                          From(L::I0046)),
        Alone<59, sh::CalcPrivateHeapAndResourceSizes, CalcPrivateHeapAndResourceSizesLegacyThenVideo>(
            "CalcPrivateHeapAndResourceSizes_001E", Between(L::I001E, L::I003C)),
        Alone<59, sh::CalcPrivateHeapAndResourceSizesLegacy, CalcPrivateHeapAndResourceSizesLegacy>(
            "CalcPrivateHeapAndResourceSizes_000A",
                                                             Between(L::I000A, L::I0014)),
        Alone<60, sh::CreateHeapAndResource, CreateHeapAndResource<DescriptionLayout::Bytes88>>("CreateHeapAndResource",
                                                                                                From(L::I0050B8)),
        Alone<60, sh::CreateHeapAndResource, CreateHeapAndResource<DescriptionLayout::Bytes80>>(
            "CreateHeapAndResource_0046", Between(L::I0046, L::I0050)),
        Alone<60, sh::CreateHeapAndResource, CreateHeapAndResource<DescriptionLayout::Bytes72>>(
            "CreateHeapAndResource_001E", Between(L::I001E, L::I003C)),
        Alone<60, sh::CreateHeapAndResourceLegacy, CreateHeapAndResourceLegacy>("CreateHeapAndResource_000A",
                                                                                Between(L::I000A, L::I0014)),
        Forwarded<61, sh::DestroyHeapAndResource, DestroyHeapAndResource>("DestroyHeapAndResource", kNew),
        Alone<62, sh::MakeResident, MakeResidentBody<62>>("MakeResident", kNew),
        Forwarded<63, sh::Evict, EvictBody>("Evict", kNew),
        Alone<64, sh::CalcPrivateOpenedHeapAndResourceSizes, CalcPrivateOpenedHeapAndResourceSizes<64>>(
            "CalcPrivateOpenedHeapAndResourceSizes", From(L::I0028)),
        Alone<64, sh::CalcPrivateOpenedHeapAndResourceSizesLegacy, CalcPrivateOpenedHeapAndResourceSizesLegacy<64>>(
            "CalcPrivateOpenedHeapAndResourceSizes_000A",
                                                                   Between(L::I000A, L::I001E)),
        Forwarded<65, sh::OpenHeapAndResource, OpenHeapAndResource>("OpenHeapAndResource", From(L::I0028)),
        Forwarded<65, sh::OpenHeapAndResourceLegacy, OpenHeapAndResourceLegacy>("OpenHeapAndResource_000A",
                                                                                 Between(L::I000A, L::I001E)),
        Alone<66, sh::CopyDescriptors, CopyDescriptorsShared<66>>("CopyDescriptors", kNew),
        Forwarded<67, sh::CopyDescriptorsSimple, CopyDescriptorsSimple>("CopyDescriptorsSimple", kNew),
        // Query heaps and command signatures.
        Size<68, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateQueryHeapSize", kNew),
        Forwarded<69, sh::CreateQueryHeap, CreateQueryHeap>("CreateQueryHeap", kNew),
        Forwarded<70, sh::DestroyQueryHeap, DestroyQueryHeap>("DestroyQueryHeap", kNew),
        Size<71, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateCommandSignatureSize", kNew),
        Forwarded<72, sh::CreateCommandSignature, CreateCommandSignature>("CreateCommandSignature", kNew),
        Forwarded<73, sh::DestroyCommandSignature, DestroyCommandSignature>("DestroyCommandSignature", kNew),
        // Allocation queries.
        Forwarded<74, sh::CheckResourceVirtualAddress, CheckResourceVirtualAddress>("CheckResourceVirtualAddress", kNew),
        Forwarded<75, sh::CheckResourceAllocationInfo, DdiCheckResourceAllocationInfo>(
            "CheckResourceAllocationInfo", From(L::I0050B8)),
        Forwarded<75, sh::CheckResourceAllocationInfo, DdiCheckResourceAllocationInfoV46>(
            "CheckResourceAllocationInfo_0046", Between(L::I0046, L::I0050)),
        Forwarded<75, sh::CheckResourceAllocationInfo, DdiCheckResourceAllocationInfoV28>(
            "CheckResourceAllocationInfo_0014", Between(L::I0014, L::I003C)),
        Alone<75, sh::CheckResourceAllocationInfoLegacy, DdiCheckResourceAllocationInfoLegacy>(
            "CheckResourceAllocationInfo_000A", k000A),
        Forwarded<76, sh::CheckSubresourceInfo, CheckSubresourceInfo>("CheckSubresourceInfo", kNew),
        Forwarded<77, sh::CheckExistingResourceAllocationInfo, CheckExistingResourceAllocationInfo>(
            "CheckExistingResourceAllocationInfo", From(L::I0014)),
        Alone<77, sh::CheckExistingResourceAllocationInfoLegacy, CheckExistingResourceAllocationInfoLegacy>(
            "CheckExistingResourceAllocationInfo_000A", k000A),
        // Residency, adapter masks, node map, shader comments.
        Forwarded<78, sh::OfferResources, OfferResourcesBody>("OfferResources", kNew),
        Forwarded<79, sh::ReclaimResources, ReclaimResourcesBody>("ReclaimResources", kNew),
        Forwarded<80, sh::GetImplicitPhysicalAdapterMask, GetImplicitPhysicalAdapterMask>("GetImplicitPhysicalAdapterMask",
                                                                                          kNew),
        Forwarded<81, sh::GetPresentPrivateDriverDataSize, GetPresentPrivateDriverDataSize>(
            "GetPresentPrivateDriverDataSize", kNew),
        Forwarded<82, sh::QueryNodeMap, QueryNodeMap>("QueryNodeMap", kNew),
        Forwarded<83, sh::RetrieveShaderComment, RetrieveShaderComment>("RetrieveShaderComment", kNew),
        Forwarded<84, sh::CheckResourceAllocationHandle, CheckResourceAllocationHandle>("CheckResourceAllocationHandle",
                                                                                        kNew),
        // Pipeline libraries.
        Size<85, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivatePipelineLibrarySize", kNew),
        Forwarded<86, sh::CreatePipelineLibrary, CreatePipelineLibrary>("CreatePipelineLibrary", kNew),
        Forwarded<87, sh::DestroyPipelineLibrary, DestroyPipelineLibrary>("DestroyPipelineLibrary", kNew),
        Forwarded<88, sh::AddPipelineStateToLibrary, AddPipelineStateToLibrary>("AddPipelineStateToLibrary", kNew),
        Size<89, sh::GetSerializedLibrarySize, GetSerializedLibrarySize>("GetSerializedLibrarySize", kNew),
        // Hands the video DLL the address behind its own data.
        Alone<90, sh::SerializeLibrary, SerializeLibrary>("SerializeLibrary", kNew),
        Forwarded<91, sh::GetDebugAllocationInfo, GetDebugAllocationInfo>("GetDebugAllocationInfo", kNew),
        // Command recorders (0xC0028 on).
        Size<92, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateCommandRecorderSize", From(L::I0028)),
        Forwarded<93, sh::CreateCommandRecorder, CreateCommandRecorder>("CreateCommandRecorder", From(L::I0028)),
        Forwarded<94, sh::DestroyCommandRecorder, DestroyCommandRecorder>("DestroyCommandRecorder", From(L::I0028)),
        Forwarded<95, sh::CommandRecorderSetCommandPoolAsTarget, SetCommandRecorderTarget>("CommandRecorderSetCommandPoolAsTarget",
                                                                 From(L::I0028)),
        // Protected sessions, answered by the video DLL alone (0xC0032 on).
        Size<96, sh::CalcPrivateSize, VideoOnlyPrivateSize>("CalcPrivateProtectedResourceSessionSize", From(L::I0032)),
        Forwarded<97, sh::CreateProtectedResourceSession, CreateVideoOnlyObject>("CreateProtectedResourceSession", From(L::I0032)),
        Forwarded<98, sh::DestroyProtectedResourceSession, DoNothing>("DestroyProtectedResourceSession", From(L::I0032)),
        // Metacommands: each body decides on its video call.
        Alone<99, sh::EnumerateMetaCommands, DdiEnumerateMetaCommands>("EnumerateMetaCommands", From(L::I0032)),
        Alone<100, sh::EnumerateMetaCommandParameters, DdiEnumerateMetaCommandParameters>(
            "EnumerateMetaCommandParameters", From(L::I0032)),
        Alone<101, sh::CalcPrivateMetaCommandSize, DdiCalcPrivateMetaCommandSize>("CalcPrivateMetaCommandSize",
                                                                                  From(L::I0032)),
        Alone<102, sh::CreateMetaCommand, DdiCreateMetaCommand>("CreateMetaCommand", From(L::I0032)),
        Alone<103, sh::DestroyMetaCommand, DdiDestroyMetaCommand>("DestroyMetaCommand", From(L::I0032)),
        Alone<104, sh::GetMetaCommandRequiredParameterInfo, DdiGetMetaCommandRequiredParameterInfo, kSilent>(
            "GetMetaCommandRequiredParameterInfo", From(L::I0032)),
        // State objects and the newer device calls.
        Size<105, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateStateObjectSize", From(L::I0032)),
        Forwarded<106, sh::CreateStateObject, CreateStateObject>("CreateStateObject", From(L::I0032)),
        Forwarded<107, sh::DestroyStateObject, DestroyStateObject>("DestroyStateObject", From(L::I0032)),
        Forwarded<108, sh::GetRaytracingAccelerationStructurePrebuildInfo, DoNothing>(
            "GetRaytracingAccelerationStructurePrebuildInfo", From(L::I0032)),
        Forwarded<109, sh::CheckDriverMatchingIdentifier, CheckDriverMatchingIdentifier>("CheckDriverMatchingIdentifier",
                                                                                        From(L::I0032)),
        Alone<110, sh::GetShaderIdentifier, GetShaderIdentifier>("GetShaderIdentifier", From(L::I0032)),
        Alone<111, sh::GetShaderStackSize, GetShaderStackSize>("GetShaderStackSize", From(L::I0032)),
        Alone<112, sh::GetPipelineStackSize, GetPipelineStackSize>("GetPipelineStackSize", From(L::I0032)),
        Alone<113, sh::SetPipelineStackSize, DoNothing>("SetPipelineStackSize", From(L::I0032)),
        Forwarded<114, sh::SetBackgroundProcessingMode, SetBackgroundProcessingMode>("SetBackgroundProcessingMode",
                                                                                    From(L::I003C)),
        Size<115, sh::CalcPrivateSize, AddToStateObjectPrivateSize>("CalcPrivateAddToStateObjectSize", From(L::I0046)),
        Forwarded<116, sh::AddToStateObject, AddToStateObject>("AddToStateObject", From(L::I0046)),
        Forwarded<117, sh::CreateSamplerFeedbackUnorderedAccessView, CreateSamplerFeedbackUnorderedAccessView>(
            "CreateSamplerFeedbackUnorderedAccessView", From(L::I0046)),
        Forwarded<118, sh::CreateShader, CreateShader<14, ShaderArgsLayout::Newest>>("CreateShader118", From(L::I0046)),
        Forwarded<119, sh::CreateShader, CreateShader<13, ShaderArgsLayout::Newest>>("CreateShader119", From(L::I0046)),
        Size<120, sh::CalcPrivateSize, ShaderPrivateSize>("CalcPrivateShaderSize120", From(L::I0046)),
        Forwarded<121, sh::DeviceCall121, DoNothing>("DeviceCall121", From(L::I0050)),

        // The 0xC0002 layout from slot 57 on: its cached-blob entries, then the heap, residency,
        // descriptor, query, signature and query DDIs four places later than in the other layouts.
        Alone<57, sh::GetCachedBlob, GetCachedBlob>("GetCachedBlob", k0002),
        Alone<58, sh::FreeCachedBlob, FreeCachedBlob>("FreeCachedBlob", k0002),
        Alone<59, sh::CalcPrivatePipelineStateFromBlobSize, CalcPrivatePipelineStateFromBlobSize>(
            "CalcPrivatePipelineStateFromBlobSize", k0002),
        Alone<60, sh::CreatePipelineStateFromBlob, CreatePipelineStateFromBlob>("CreatePipelineStateFromBlob", k0002),
        Alone<61, sh::MapHeap, MapHeap<61>>("MapHeap", k0002),
        Alone<62, sh::UnmapHeap, UnmapHeap<62>>("UnmapHeap", k0002),
        Alone<63, sh::CalcPrivateHeapAndResourceSizesLegacy, CalcPrivateHeapAndResourceSizesLegacy>(
            "CalcPrivateHeapAndResourceSizes_000A", k0002),
        Alone<64, sh::CreateHeapAndResourceLegacy, CreateHeapAndResourceLegacy>("CreateHeapAndResource_000A", k0002),
        Alone<65, sh::DestroyHeapAndResource, DestroyHeapAndResource>("DestroyHeapAndResource", k0002),
        Alone<66, sh::MakeResident, MakeResidentBody<66>>("MakeResident", k0002),
        Alone<67, sh::Evict, EvictBody>("Evict", k0002),
        Alone<68, sh::CalcPrivateOpenedHeapAndResourceSizesLegacy, CalcPrivateOpenedHeapAndResourceSizesLegacy<68>>(
            "CalcPrivateOpenedHeapAndResourceSizes_000A", k0002),
        Alone<69, sh::OpenHeapAndResourceLegacy, OpenHeapAndResourceLegacy>("OpenHeapAndResource_000A", k0002),
        Alone<70, sh::CopyDescriptors, CopyDescriptorsShared<0>>("CopyDescriptors", k0002),
        Alone<71, sh::CopyDescriptorsSimple, CopyDescriptorsSimple>("CopyDescriptorsSimple", k0002),
        Alone<72, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateQueryHeapSize", k0002),
        Alone<73, sh::CreateQueryHeap, CreateQueryHeap>("CreateQueryHeap", k0002),
        Alone<74, sh::DestroyQueryHeap, DestroyQueryHeap>("DestroyQueryHeap", k0002),
        Alone<75, sh::CalcPrivateSize, ObjectPrivateSize>("CalcPrivateCommandSignatureSize", k0002),
        Alone<76, sh::CreateCommandSignature, CreateCommandSignature>("CreateCommandSignature", k0002),
        Alone<77, sh::DestroyCommandSignature, DestroyCommandSignature>("DestroyCommandSignature", k0002),
        Alone<78, sh::CheckResourceVirtualAddress, CheckResourceVirtualAddress>("CheckResourceVirtualAddress", k0002),
        Alone<79, sh::CheckResourceAllocationInfoLegacy, DdiCheckResourceAllocationInfoLegacy>(
            "CheckResourceAllocationInfo_000A", k0002),
        Alone<80, sh::CheckSubresourceInfo, CheckSubresourceInfo>("CheckSubresourceInfo", k0002),
        Alone<81, sh::CheckExistingResourceAllocationInfoLegacy, CheckExistingResourceAllocationInfoLegacy>(
            "CheckExistingResourceAllocationInfo_000A", k0002),
        Forwarded<82, sh::OfferResources, OfferResourcesBody>("OfferResources", k0002),
        Forwarded<83, sh::ReclaimResources, ReclaimResourcesBody>("ReclaimResources", k0002),
        Forwarded<84, sh::GetImplicitPhysicalAdapterMask, GetImplicitPhysicalAdapterMask>("GetImplicitPhysicalAdapterMask",
                                                                                          k0002),
        Forwarded<85, sh::GetPresentPrivateDriverDataSize, GetPresentPrivateDriverDataSize>(
            "GetPresentPrivateDriverDataSize", k0002),
        Forwarded<86, sh::QueryNodeMap, QueryNodeMap>("QueryNodeMap", k0002),
        Alone<87, sh::RetrieveShaderComment, RetrieveShaderComment>("RetrieveShaderComment", k0002),
        Forwarded<88, sh::CheckResourceAllocationHandle, CheckResourceAllocationHandle>("CheckResourceAllocationHandle",
                                                                                        k0002),
    };
    static const TableCatalogue catalogue = MakeCatalogue("device core", rows, kCounts);
    return catalogue;
}

}  // namespace VANTO::ddi
