// The command-list tables (type 1): the direct table used by direct, compute and copy lists, and the
// bundle table, which records its calls for replay and drops their failures. The newest layout has 70
// slots; older ones are it cut to their size, with older variants of reset, barrier and present.
// The bodies belong to the command-list code.
#include "entry/ddi/TableCatalogue.h"
#include "platform/ddi/CommandListShapes.h"

namespace VANTO::ddi {

namespace {

namespace sh = platform::ddi::shape;
using L = Layout;

constexpr LayoutSet kAll = kAllLayouts;
//                                                         0002 000A 0014 001E 0028 0032 003C 0046 0050 B8  B5C
constexpr std::array<std::uint8_t, kLayoutCount> kCounts = {51, 51, 55, 58, 58, 65, 67, 68, 68, 69, 70};

template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented>
SlotRow Direct(LayoutSet layouts = kAll)
{
    return {Slot, layouts, EntryFunction<Shape, Impl>()};
}

// A bundle slot that records the call: a failure while recording is dropped, never reported.
template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented>
SlotRow Record()
{
    return {Slot, kAll, EntryFunction<Shape, Impl, kSilent>()};
}

const SlotRow* DirectRows(std::size_t& count)
{
    static const SlotRow rows[] = {
        Direct<0, sh::CloseCommandList>(),
        Direct<1, sh::ResetCommandList>(From(L::I001E)),
        Direct<1, sh::ResetCommandList>(Between(L::I0002, L::I0014)),  // the older reset
        Direct<2, sh::DrawInstanced>(),
        Direct<3, sh::DrawIndexedInstanced>(),
        Direct<4, sh::Dispatch>(),
        Direct<5, sh::ClearUnorderedAccessViewUint>(),
        Direct<6, sh::ClearUnorderedAccessViewFloat>(),
        Direct<7, sh::ClearRenderTargetView>(),
        Direct<8, sh::ClearDepthStencilView>(),
        Direct<9, sh::DiscardResource>(),
        Direct<10, sh::CopyTextureRegion>(),
        Direct<11, sh::ResourceCopy>(),
        Direct<12, sh::CopyTiles>(),
        Direct<13, sh::CopyBufferRegion>(),
        Direct<14, sh::ResourceResolveSubresource>(),
        Direct<15, sh::ExecuteBundle>(),
        Direct<16, sh::ExecuteIndirect>(),
        Direct<17, sh::ResourceBarrier>(From(L::I0014)),
        Direct<17, sh::ResourceBarrier>(Between(L::I0002, L::I000A)),  // the older barrier
        Direct<18, sh::Blt>(),
        Direct<19, sh::PresentLegacy>(Between(L::I0002, L::I000A)),  // the oldest present (792-byte output)
        Direct<19, sh::Present>(Only(L::I0014)),
        Direct<19, sh::PresentLegacy>(Between(L::I001E, L::I0028)),  // the older present (800-byte output)
        Direct<19, sh::Present>(From(L::I0032)),
        Direct<20, sh::Query>(),
        Direct<21, sh::Query>(),
        Direct<22, sh::ResolveQueryData>(),
        Direct<23, sh::SetPredication>(),
        Direct<24, sh::IaSetTopology>(),
        Direct<25, sh::RsSetViewports>(),
        Direct<26, sh::RsSetScissorRects>(),
        Direct<27, sh::OmSetBlendFactor>(),
        Direct<28, sh::OmSetStencilRef>(),
        Direct<29, sh::SetPipelineState>(),
        Direct<30, sh::SetDescriptorHeaps>(),
        Direct<31, sh::SetRootSignature>(),
        Direct<32, sh::SetRootSignature>(),
        Direct<33, sh::SetRootDescriptorTable>(),
        Direct<34, sh::SetRootDescriptorTable>(),
        Direct<35, sh::SetRoot32BitConstant>(),
        Direct<36, sh::SetRoot32BitConstant>(),
        Direct<37, sh::SetRoot32BitConstants>(),
        Direct<38, sh::SetRoot32BitConstants>(),
        // One compute body serves 39, 41 and 43, one graphics body 40, 42 and 44.
        Direct<39, sh::SetRootBufferView>(),
        Direct<40, sh::SetRootBufferView>(),
        Direct<41, sh::SetRootBufferView>(),
        Direct<42, sh::SetRootBufferView>(),
        Direct<43, sh::SetRootBufferView>(),
        Direct<44, sh::SetRootBufferView>(),
        Direct<45, sh::IaSetIndexBuffer>(),
        Direct<46, sh::IaSetVertexBuffers>(),
        Direct<47, sh::SoSetTargets>(),
        Direct<48, sh::OmSetRenderTargets>(),
        Direct<49, sh::SetMarker>(),
        Direct<50, sh::ClearRootArguments>(),
        Direct<51, sh::AtomicCopyBuffer>(),
        Direct<52, sh::OmSetDepthBounds, DoNothing>(),  // accepted and ignored
        Direct<53, sh::SetSamplePositions>(),
        Direct<54, sh::ResourceResolveSubresourceRegion>(),
        Direct<55, sh::SetProtectedResourceSession>(),
        Direct<56, sh::WriteBufferImmediate>(),
        Direct<57, sh::SetViewInstanceMask>(),
        Direct<58, sh::MetaCommandCall>(),
        Direct<59, sh::MetaCommandCall>(),
        // One body serves the three acceleration-structure operations.
        Direct<60, sh::BuildRaytracingAccelerationStructure>(),
        Direct<61, sh::EmitRaytracingAccelerationStructurePostbuildInfo>(),
        Direct<62, sh::CopyRaytracingAccelerationStructure>(),
        Direct<63, sh::SetPipelineState1>(),
        Direct<64, sh::DispatchRays>(),
        Direct<65, sh::RsSetShadingRate, DoNothing>(),  // accepted and ignored
        Direct<66, sh::RsSetShadingRateImage>(),
        Direct<67, sh::DispatchMesh>(),
        Direct<68, sh::Barrier, DoNothing>(),
        // Slot 69 of the newest layout stays null.
    };
    count = std::size(rows);
    return rows;
}

// Bundles never see clears, copies, resolves, barriers, queries, presents, bundle execution or
// metacommand initialisation: those slots stay null.
const SlotRow* BundleRows(std::size_t& count)
{
    static const SlotRow rows[] = {
        Direct<0, sh::CloseCommandList, DoNothing>(),
        Direct<1, sh::BundleResetCommandList>(),
        Record<2, sh::DrawInstanced>(),
        Record<3, sh::DrawIndexedInstanced>(),
        Record<4, sh::Dispatch>(),
        Record<16, sh::ExecuteIndirect>(),
        Record<24, sh::IaSetTopology>(),
        Record<25, sh::RsSetViewports>(),
        Record<26, sh::RsSetScissorRects>(),
        Record<27, sh::OmSetBlendFactor>(),
        Record<28, sh::OmSetStencilRef>(),
        Record<29, sh::SetPipelineState>(),
        Direct<30, sh::SetDescriptorHeaps, DoNothing>(),  // the executing list's heaps serve
        Record<31, sh::SetRootSignature>(),
        Record<32, sh::SetRootSignature>(),
        Record<33, sh::SetRootDescriptorTable>(),
        Record<34, sh::SetRootDescriptorTable>(),
        Record<35, sh::SetRoot32BitConstant>(),
        Record<36, sh::SetRoot32BitConstant>(),
        Record<37, sh::SetRoot32BitConstants>(),
        Record<38, sh::SetRoot32BitConstants>(),
        Record<39, sh::SetRootBufferView>(),
        Record<40, sh::SetRootBufferView>(),
        Record<41, sh::SetRootBufferView>(),
        Record<42, sh::SetRootBufferView>(),
        Record<43, sh::SetRootBufferView>(),
        Record<44, sh::SetRootBufferView>(),
        Record<45, sh::IaSetIndexBuffer>(),
        Record<46, sh::IaSetVertexBuffers>(),
        Record<47, sh::SoSetTargets>(),
        Record<48, sh::OmSetRenderTargets>(),
        Record<49, sh::SetMarker>(),
        Record<50, sh::ClearRootArguments>(),
        Record<52, sh::OmSetDepthBounds>(),
        Record<53, sh::SetSamplePositions>(),
        Record<55, sh::SetProtectedResourceSession>(),
        Record<56, sh::WriteBufferImmediate>(),
        Record<57, sh::SetViewInstanceMask>(),
        Record<59, sh::MetaCommandCall>(),
        Record<65, sh::RsSetShadingRate>(),
        Record<66, sh::RsSetShadingRateImage>(),
        Record<67, sh::DispatchMesh>(),
    };
    count = std::size(rows);
    return rows;
}

}  // namespace

const TableCatalogue& DirectCommandListCatalogue()
{
    static const TableCatalogue catalogue = [] {
        std::size_t count = 0;
        const SlotRow* rows = DirectRows(count);
        return TableCatalogue{"direct command list", {rows, count}, kCounts};
    }();
    return catalogue;
}

const TableCatalogue& BundleCommandListCatalogue()
{
    static const TableCatalogue catalogue = [] {
        std::size_t count = 0;
        const SlotRow* rows = BundleRows(count);
        return TableCatalogue{"bundle command list", {rows, count}, kCounts};
    }();
    return catalogue;
}

}  // namespace VANTO::ddi
