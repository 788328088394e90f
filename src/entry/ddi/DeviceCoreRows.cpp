// The device-core table (type 0). The newest layout has 122 slots; each older one is it cut to its size,
// with older variants of some DDIs in place; the 89-slot layout of 0xC0002 differs from slot 57 on.
// Bodies are filled by the owners of the DDIs (device objects, resources, views, pipelines, metacommands).
#include "entry/ddi/CommonBodies.h"
#include "entry/ddi/TableCatalogue.h"
#include "platform/ddi/DeviceShapes.h"

namespace VANTO::ddi {

namespace {

namespace sh = platform::ddi::shape;
using L = Layout;

constexpr LayoutSet kAll = kAllLayouts;
constexpr LayoutSet kNew = From(L::I000A);  // every layout but the 0xC0002 one
constexpr LayoutSet k0002 = Only(L::I0002);
constexpr LayoutSet k000A = Only(L::I000A);
constexpr LayoutSet k0014 = Only(L::I0014);

// A device entry that shares the call with the video DLL's entry of the same slot.
template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented, Video V = Video::After>
SlotRow Forwarded(LayoutSet layouts)
{
    return {Slot, layouts, EntryFunction<Shape, Impl, Shared(Slot, V)>()};
}

// A private-size query: 12 plus the video DLL's answer for the same slot.
template <std::uint16_t Slot, typename Shape = sh::CalcPrivateSize, auto Impl = NotImplemented>
SlotRow Size(LayoutSet layouts)
{
    return Forwarded<Slot, Shape, Impl, Video::AddAnswer>(layouts);
}

// An entry that does not call the video DLL itself (older variants, or bodies that decide themselves).
template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented, EntryOptions O = EntryOptions{}>
SlotRow Alone(LayoutSet layouts)
{
    return {Slot, layouts, EntryFunction<Shape, Impl, O>()};
}

template <std::uint16_t Slot>
SlotRow Twelve(LayoutSet layouts)
{
    return Alone<Slot, sh::CalcPrivateSize, AnswerTwelve>(layouts);
}

const SlotRow* Rows(std::size_t& count)
{
    static const SlotRow rows[] = {
        // Formats and mip packing.
        Forwarded<0, sh::CheckFormatSupport>(kAll),
        Forwarded<1, sh::CheckMultisampleQualityLevels>(kAll),
        Forwarded<2, sh::GetMipPacking>(kAll),
        // State objects and shaders; 0xC000A and 0xC0002 hold older variants.
        Size<3>(kNew), Twelve<3>(k0002),
        Forwarded<4, sh::CreateElementLayout>(kNew), Alone<4, sh::CreateElementLayout>(k0002),
        Forwarded<5, sh::DestroyElementLayout>(kAll),
        Size<6>(kNew), Twelve<6>(k0002),
        Forwarded<7, sh::CreateBlendState>(kNew), Alone<7, sh::CreateBlendState>(k0002),
        Forwarded<8, sh::DestroyBlendState>(kAll),
        Size<9>(From(L::I0014)), Twelve<9>(Between(L::I0002, L::I000A)),
        Forwarded<10, sh::CreateDepthStencilState>(From(L::I0014)),
        Alone<10, sh::CreateDepthStencilState>(k000A), Alone<10, sh::CreateDepthStencilState>(k0002),
        Forwarded<11, sh::DestroyDepthStencilState>(kAll),
        Size<12>(kNew), Twelve<12>(k0002),
        Forwarded<13, sh::CreateRasterizerState>(kNew), Alone<13, sh::CreateRasterizerState>(k0002),
        Forwarded<14, sh::DestroyRasterizerState>(kAll),
        // Slots 15 and 22 share one older body per layout.
        Size<15>(From(L::I0014)), Alone<15, sh::CalcPrivateSize>(k000A), Alone<15, sh::CalcPrivateSize>(k0002),
        Forwarded<16, sh::CreateShader>(From(L::I0014)), Alone<16, sh::CreateShader>(k000A), Alone<16, sh::CreateShader>(k0002),
        Forwarded<17, sh::CreateShader>(From(L::I0014)), Alone<17, sh::CreateShader>(k000A), Alone<17, sh::CreateShader>(k0002),
        Forwarded<18, sh::CreateShader>(From(L::I0014)), Alone<18, sh::CreateShader>(k000A), Alone<18, sh::CreateShader>(k0002),
        Forwarded<19, sh::CreateShader>(From(L::I0014)), Alone<19, sh::CreateShader>(k000A), Alone<19, sh::CreateShader>(k0002),
        Size<20>(From(L::I0014)), Alone<20, sh::CalcPrivateSize>(Between(L::I0002, L::I000A)),
        Forwarded<21, sh::CreateShader>(From(L::I0014)), Alone<21, sh::CreateShader>(k000A), Alone<21, sh::CreateShader>(k0002),
        Size<22>(From(L::I0014)), Alone<22, sh::CalcPrivateSize>(k000A), Alone<22, sh::CalcPrivateSize>(k0002),
        Forwarded<23, sh::CreateShader>(From(L::I0014)), Alone<23, sh::CreateShader>(k000A), Alone<23, sh::CreateShader>(k0002),
        Forwarded<24, sh::CreateShader>(From(L::I0014)), Alone<24, sh::CreateShader>(k000A), Alone<24, sh::CreateShader>(k0002),
        Forwarded<25, sh::DestroyShader>(kAll),
        // Command queues, allocators, pipeline states, command lists and fences.
        Size<26>(From(L::I0014)), Twelve<26>(Between(L::I0002, L::I000A)),
        Forwarded<27, sh::CreateCommandQueue>(From(L::I0014)),
        Alone<27, sh::CreateCommandQueueLegacy>(Between(L::I0002, L::I000A)),
        Forwarded<28, sh::DestroyCommandQueue>(kAll),
        Size<29>(From(L::I0028)), Alone<29, sh::CalcPrivateSize>(Between(L::I0002, L::I001E)),
        Forwarded<30, sh::CreateCommandAllocator>(From(L::I0028)),
        Alone<30, sh::CreateCommandAllocatorLegacy>(Between(L::I0002, L::I001E)),
        Forwarded<31, sh::DestroyCommandAllocator>(From(L::I0028)),
        Alone<31, sh::DestroyCommandAllocator>(Between(L::I0002, L::I001E)),
        Forwarded<32, sh::ResetCommandAllocator>(From(L::I0028)),
        Alone<32, sh::ResetCommandAllocator>(Between(L::I0002, L::I001E)),
        Size<33>(From(L::I001E)), Twelve<33>(Between(L::I0002, L::I0014)),
        Forwarded<34, sh::CreatePipelineState>(From(L::I0046)),
        Forwarded<34, sh::CreatePipelineState>(Between(L::I001E, L::I003C)),
        Alone<34, sh::CreatePipelineState>(k0014), Alone<34, sh::CreatePipelineState>(k000A),
        Alone<34, sh::CreatePipelineStateLegacy>(k0002),
        Forwarded<35, sh::DestroyPipelineState>(kAll),
        Size<36>(kAll),
        Forwarded<37, sh::CreateCommandList>(From(L::I0028)),
        Alone<37, sh::CreateCommandListLegacy>(Between(L::I0002, L::I001E)),
        Forwarded<38, sh::DestroyCommandList>(kAll),
        Size<39>(kAll),
        Forwarded<40, sh::CreateFence>(kAll),
        Forwarded<41, sh::DestroyFence>(kAll),
        // Descriptor heaps and views.
        Size<42>(kAll),
        Forwarded<43, sh::CreateDescriptorHeap>(kAll),
        Forwarded<44, sh::DestroyDescriptorHeap>(kAll),
        Forwarded<45, sh::GetDescriptorSizeInBytes>(kAll),
        Forwarded<46, sh::GetCpuDescriptorHandleForHeapStart>(kAll),
        Forwarded<47, sh::GetGpuDescriptorHandleForHeapStart>(kAll),
        Forwarded<48, sh::CreateView>(kAll),
        Forwarded<49, sh::CreateView>(kAll),
        Forwarded<50, sh::CreateView>(kAll),
        Forwarded<51, sh::CreateView>(kAll),
        Forwarded<52, sh::CreateView>(kAll),
        Forwarded<53, sh::CreateView>(kAll),
        // Root signatures.
        Size<54>(kNew), Twelve<54>(k0002),
        Forwarded<55, sh::CreateRootSignature>(kNew), Alone<55, sh::CreateRootSignature>(k0002),
        Forwarded<56, sh::DestroyRootSignature>(kAll),
        // Heaps and resources. Their bodies decide themselves when the video DLL is called.
        Alone<57, sh::MapHeap>(kNew),
        Alone<58, sh::UnmapHeap>(kNew),
        Alone<59, sh::CalcPrivateHeapAndResourceSizes>(From(L::I0046)),
        Alone<59, sh::CalcPrivateHeapAndResourceSizes>(Between(L::I001E, L::I003C)),
        Alone<59, sh::CalcPrivateHeapAndResourceSizesLegacy>(Between(L::I000A, L::I0014)),
        Alone<60, sh::CreateHeapAndResource>(From(L::I0050B8)),
        Alone<60, sh::CreateHeapAndResource>(Between(L::I0046, L::I0050)),
        Alone<60, sh::CreateHeapAndResource>(Between(L::I001E, L::I003C)),
        Alone<60, sh::CreateHeapAndResourceLegacy>(Between(L::I000A, L::I0014)),
        Forwarded<61, sh::DestroyHeapAndResource>(kNew),
        Alone<62, sh::MakeResident>(kNew),
        Forwarded<63, sh::Evict>(kNew),
        Alone<64, sh::CalcPrivateOpenedHeapAndResourceSizes>(From(L::I0028)),
        Alone<64, sh::CalcPrivateOpenedHeapAndResourceSizesLegacy>(Between(L::I000A, L::I001E)),
        Forwarded<65, sh::OpenHeapAndResource>(From(L::I0028)),
        Forwarded<65, sh::OpenHeapAndResourceLegacy>(Between(L::I000A, L::I001E)),
        Forwarded<66, sh::CopyDescriptors>(kNew),
        Forwarded<67, sh::CopyDescriptorsSimple>(kNew),
        // Query heaps and command signatures.
        Size<68>(kNew),
        Forwarded<69, sh::CreateQueryHeap>(kNew),
        Forwarded<70, sh::DestroyQueryHeap>(kNew),
        Size<71>(kNew),
        Forwarded<72, sh::CreateCommandSignature>(kNew),
        Forwarded<73, sh::DestroyCommandSignature>(kNew),
        // Allocation queries.
        Forwarded<74, sh::CheckResourceVirtualAddress>(kNew),
        Forwarded<75, sh::CheckResourceAllocationInfo>(From(L::I0050B8)),
        Forwarded<75, sh::CheckResourceAllocationInfo>(Between(L::I0046, L::I0050)),
        Forwarded<75, sh::CheckResourceAllocationInfo>(Between(L::I0014, L::I003C)),
        Alone<75, sh::CheckResourceAllocationInfoLegacy>(k000A),
        Forwarded<76, sh::CheckSubresourceInfo>(kNew),
        Forwarded<77, sh::CheckExistingResourceAllocationInfo>(From(L::I0014)),
        Alone<77, sh::CheckExistingResourceAllocationInfoLegacy>(k000A),
        // Residency, adapter masks, node map, shader comments.
        Forwarded<78, sh::OfferResources>(kNew),
        Forwarded<79, sh::ReclaimResources>(kNew),
        Forwarded<80, sh::GetImplicitPhysicalAdapterMask>(kNew),
        Forwarded<81, sh::GetPresentPrivateDriverDataSize>(kNew),
        Forwarded<82, sh::QueryNodeMap>(kNew),
        Forwarded<83, sh::RetrieveShaderComment>(kNew),
        Forwarded<84, sh::CheckResourceAllocationHandle>(kNew),
        // Pipeline libraries.
        Size<85>(kNew),
        Forwarded<86, sh::CreatePipelineLibrary>(kNew),
        Forwarded<87, sh::DestroyPipelineLibrary>(kNew),
        Forwarded<88, sh::AddPipelineStateToLibrary>(kNew),
        Size<89, sh::GetSerializedLibrarySize>(kNew),
        Alone<90, sh::SerializeLibrary>(kNew),  // hands the video DLL the address behind its own data
        Forwarded<91, sh::GetDebugAllocationInfo>(kNew),
        // Command recorders (0xC0028 on).
        Size<92>(From(L::I0028)),
        Forwarded<93, sh::CreateCommandRecorder>(From(L::I0028)),
        Forwarded<94, sh::DestroyCommandRecorder>(From(L::I0028)),
        Forwarded<95, sh::CommandRecorderSetCommandPoolAsTarget>(From(L::I0028)),
        // Protected sessions, answered by the video DLL alone (0xC0032 on).
        Alone<96, sh::CalcPrivateSize>(From(L::I0032)),
        Alone<97, sh::CreateProtectedResourceSession>(From(L::I0032)),
        Alone<98, sh::DestroyProtectedResourceSession>(From(L::I0032)),
        // Metacommands: each body decides on its video call.
        Alone<99, sh::EnumerateMetaCommands>(From(L::I0032)),
        Alone<100, sh::EnumerateMetaCommandParameters>(From(L::I0032)),
        Alone<101, sh::CalcPrivateMetaCommandSize>(From(L::I0032)),
        Alone<102, sh::CreateMetaCommand>(From(L::I0032)),
        Alone<103, sh::DestroyMetaCommand>(From(L::I0032)),
        Alone<104, sh::GetMetaCommandRequiredParameterInfo, NotImplemented, kSilent>(From(L::I0032)),
        // State objects and the newer device calls.
        Size<105>(From(L::I0032)),
        Forwarded<106, sh::CreateStateObject>(From(L::I0032)),
        Forwarded<107, sh::DestroyStateObject>(From(L::I0032)),
        Forwarded<108, sh::GetRaytracingAccelerationStructurePrebuildInfo>(From(L::I0032)),
        Forwarded<109, sh::CheckDriverMatchingIdentifier>(From(L::I0032)),
        Alone<110, sh::GetShaderIdentifier>(From(L::I0032)),
        Alone<111, sh::GetShaderStackSize>(From(L::I0032)),
        Alone<112, sh::GetPipelineStackSize>(From(L::I0032)),
        Alone<113, sh::SetPipelineStackSize, DoNothing>(From(L::I0032)),
        Forwarded<114, sh::SetBackgroundProcessingMode>(From(L::I003C)),
        Size<115>(From(L::I0046)),
        Forwarded<116, sh::AddToStateObject>(From(L::I0046)),
        Forwarded<117, sh::CreateSamplerFeedbackUnorderedAccessView>(From(L::I0046)),
        Forwarded<118, sh::CreateShader>(From(L::I0046)),
        Forwarded<119, sh::CreateShader>(From(L::I0046)),
        Size<120>(From(L::I0046)),
        Forwarded<121, sh::DeviceCall121>(From(L::I0050)),

        // The 0xC0002 layout from slot 57 on: its cached-blob entries, then the heap, residency,
        // descriptor, query, signature and query DDIs four places later than in the other layouts.
        Alone<57, sh::GetCachedBlob>(k0002),
        Alone<58, sh::FreeCachedBlob>(k0002),
        Alone<59, sh::CalcPrivatePipelineStateFromBlobSize>(k0002),
        Alone<60, sh::CreatePipelineStateFromBlob>(k0002),
        Alone<61, sh::MapHeap>(k0002),
        Alone<62, sh::UnmapHeap>(k0002),
        Alone<63, sh::CalcPrivateHeapAndResourceSizesLegacy>(k0002),
        Alone<64, sh::CreateHeapAndResourceLegacy>(k0002),
        Alone<65, sh::DestroyHeapAndResource>(k0002),
        Alone<66, sh::MakeResident>(k0002),
        Alone<67, sh::Evict>(k0002),
        Alone<68, sh::CalcPrivateOpenedHeapAndResourceSizesLegacy>(k0002),
        Alone<69, sh::OpenHeapAndResourceLegacy>(k0002),
        Alone<70, sh::CopyDescriptors>(k0002),
        Alone<71, sh::CopyDescriptorsSimple>(k0002),
        Alone<72, sh::CalcPrivateSize>(k0002),
        Alone<73, sh::CreateQueryHeap>(k0002),
        Alone<74, sh::DestroyQueryHeap>(k0002),
        Alone<75, sh::CalcPrivateSize>(k0002),
        Alone<76, sh::CreateCommandSignature>(k0002),
        Alone<77, sh::DestroyCommandSignature>(k0002),
        Alone<78, sh::CheckResourceVirtualAddress>(k0002),
        Alone<79, sh::CheckResourceAllocationInfoLegacy>(k0002),
        Alone<80, sh::CheckSubresourceInfo>(k0002),
        Alone<81, sh::CheckExistingResourceAllocationInfoLegacy>(k0002),
        Alone<82, sh::OfferResources>(k0002),
        Alone<83, sh::ReclaimResources>(k0002),
        Alone<84, sh::GetImplicitPhysicalAdapterMask>(k0002),
        Alone<85, sh::GetPresentPrivateDriverDataSize>(k0002),
        Alone<86, sh::QueryNodeMap>(k0002),
        Alone<87, sh::RetrieveShaderComment>(k0002),
        Alone<88, sh::CheckResourceAllocationHandle>(k0002),
    };
    count = std::size(rows);
    return rows;
}

}  // namespace

const TableCatalogue& DeviceCoreCatalogue()
{
    static const TableCatalogue catalogue = [] {
        std::size_t count = 0;
        const SlotRow* rows = Rows(count);
        //                       0002 000A 0014 001E 0028 0032 003C 0046 0050 B8   B5C
        return TableCatalogue{"device core", {rows, count}, {89, 92, 92, 92, 96, 114, 115, 121, 122, 122, 122}};
    }();
    return catalogue;
}

}  // namespace VANTO::ddi
