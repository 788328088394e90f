// The command-list tables (type 1): the direct table used by direct, compute and copy lists, and the
// bundle table, which records its calls for replay and drops their failures. The newest layout has 70
// slots; older ones are it cut to their size, with older variants of reset, barrier and present.
// The bodies belong to the command-list code.
#include "commands/Bundles.h"
#include "commands/CommandListBodies.h"
#include "commands/ComputeDispatch.h"
#include "commands/DiscardPresent.h"
#include "commands/Draws.h"
#include "commands/FixedFunctionState.h"
#include "commands/IndirectExecution.h"
#include "commands/ListClears.h"
#include "commands/ListCopies.h"
#include "commands/ListMemoryWrites.h"
#include "commands/ListResolves.h"
#include "commands/Markers.h"
#include "commands/MetaCommandEntries.h"
#include "commands/PipelineBinding.h"
#include "commands/Predication.h"
#include "commands/Queries.h"
#include "commands/TileCopies.h"
#include "commands/ResourceBarriers.h"
#include "commands/RootArguments.h"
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
SlotRow Direct(const char* name, LayoutSet layouts = kAll)
{
    return {Slot, layouts, EntryFunction<Shape, Impl>(), name};
}

// A bundle slot that records the call: a failure while recording is dropped, never reported.
template <std::uint16_t Slot, typename Shape, auto Impl = NotImplemented>
SlotRow Record(const char* name)
{
    return {Slot, kAll, EntryFunction<Shape, Impl, kSilent>(), name};
}

}  // namespace

const TableCatalogue& DirectCommandListCatalogue()
{
    static const SlotRow rows[] = {
        Direct<0, sh::CloseCommandList, DdiCloseCommandList>("DdiCloseCommandList"),
        Direct<1, sh::ResetCommandList, DdiResetCommandList>("DdiResetCommandList", From(L::I001E)),
        Direct<1, sh::ResetCommandList, DdiResetCommandListLegacy>("DdiResetCommandListLegacy",
                                                             Between(L::I0002, L::I0014)),
        Direct<2, sh::DrawInstanced, DdiDrawInstanced>("DdiDrawInstanced"),
        Direct<3, sh::DrawIndexedInstanced, DdiDrawIndexedInstanced>("DdiDrawIndexedInstanced"),
        Direct<4, sh::Dispatch, DdiDispatch>("DdiDispatch"),
        Direct<5, sh::ClearUnorderedAccessViewUint, DdiClearUnorderedAccessViewUint>("DdiClearUnorderedAccessViewUint"),
        Direct<6, sh::ClearUnorderedAccessViewFloat, DdiClearUnorderedAccessViewFloat>(
            "DdiClearUnorderedAccessViewFloat"),
        Direct<7, sh::ClearRenderTargetView, DdiClearRenderTargetView>("DdiClearRenderTargetView"),
        Direct<8, sh::ClearDepthStencilView, DdiClearDepthStencilView>("DdiClearDepthStencilView"),
        Direct<9, sh::DiscardResource, DdiDiscardResource>("DdiDiscardResource"),
        Direct<10, sh::CopyTextureRegion, DdiCopyTextureRegion>("DdiCopyTextureRegion"),
        Direct<11, sh::ResourceCopy, DdiResourceCopy>("DdiResourceCopy"),
        Direct<12, sh::CopyTiles, DdiCopyTiles>("DdiCopyTiles"),
        Direct<13, sh::CopyBufferRegion, DdiCopyBufferRegion>("DdiCopyBufferRegion"),
        Direct<14, sh::ResourceResolveSubresource, DdiResourceResolveSubresource>("DdiResourceResolveSubresource"),
        Direct<15, sh::ExecuteBundle, DdiExecuteBundle>("DdiExecuteBundle"),
        Direct<16, sh::ExecuteIndirect, DdiExecuteIndirect>("DdiExecuteIndirect"),
        Direct<17, sh::ResourceBarrier, DdiResourceBarrier>("DdiResourceBarrier", From(L::I0014)),
        Direct<17, sh::ResourceBarrier, DdiResourceBarrierLegacy>("DdiResourceBarrierLegacy",
                                                         Between(L::I0002, L::I000A)),
        Direct<18, sh::Blt, DoNothing>("DdiBlt"),
        // The oldest present ends with a 792-byte output record, the older one with an 800-byte one.
        Direct<19, sh::PresentLegacy, DdiPresentOldest>("DdiPresentOldest", Between(L::I0002, L::I000A)),
        Direct<19, sh::Present, DdiPresent>("DdiPresent", Only(L::I0014)),
        Direct<19, sh::PresentLegacy, DdiPresentLegacy>("DdiPresentLegacy", Between(L::I001E, L::I0028)),
        Direct<19, sh::Present, DdiPresent>("DdiPresent", From(L::I0032)),
        Direct<20, sh::Query, DdiBeginQuery>("DdiBeginQuery"),
        Direct<21, sh::Query, DdiEndQuery>("DdiEndQuery"),
        Direct<22, sh::ResolveQueryData, DdiResolveQueryData>("DdiResolveQueryData"),
        Direct<23, sh::SetPredication, DdiSetPredication>("DdiSetPredication"),
        Direct<24, sh::IaSetTopology, DdiIaSetTopology>("DdiIaSetTopology"),
        Direct<25, sh::RsSetViewports, DdiRsSetViewports>("DdiRsSetViewports"),
        Direct<26, sh::RsSetScissorRects, DdiRsSetScissorRects>("DdiRsSetScissorRects"),
        Direct<27, sh::OmSetBlendFactor, DdiOmSetBlendFactor>("DdiOmSetBlendFactor"),
        Direct<28, sh::OmSetStencilRef, DdiOmSetStencilRef>("DdiOmSetStencilRef"),
        Direct<29, sh::SetPipelineState, DdiSetPipelineState>("DdiSetPipelineState"),
        Direct<30, sh::SetDescriptorHeaps, DdiSetDescriptorHeaps>("DdiSetDescriptorHeaps"),
        Direct<31, sh::SetRootSignature, DdiSetComputeRootSignature>("DdiSetComputeRootSignature"),
        Direct<32, sh::SetRootSignature, DdiSetGraphicsRootSignature>("DdiSetGraphicsRootSignature"),
        Direct<33, sh::SetRootDescriptorTable, DdiSetComputeRootDescriptorTable>("DdiSetComputeRootDescriptorTable"),
        Direct<34, sh::SetRootDescriptorTable, DdiSetGraphicsRootDescriptorTable>("DdiSetGraphicsRootDescriptorTable"),
        Direct<35, sh::SetRoot32BitConstant, DdiSetComputeRoot32BitConstant>("DdiSetComputeRoot32BitConstant"),
        Direct<36, sh::SetRoot32BitConstant, DdiSetGraphicsRoot32BitConstant>("DdiSetGraphicsRoot32BitConstant"),
        Direct<37, sh::SetRoot32BitConstants, DdiSetComputeRoot32BitConstants>("DdiSetComputeRoot32BitConstants"),
        Direct<38, sh::SetRoot32BitConstants, DdiSetGraphicsRoot32BitConstants>("DdiSetGraphicsRoot32BitConstants"),
        // One compute body serves 39, 41 and 43, one graphics body 40, 42 and 44.
        Direct<39, sh::SetRootBufferView, DdiSetComputeRootBufferView>("DdiSetComputeRootBufferView"),
        Direct<40, sh::SetRootBufferView, DdiSetGraphicsRootBufferView>("DdiSetGraphicsRootBufferView"),
        Direct<41, sh::SetRootBufferView, DdiSetComputeRootBufferView>("DdiSetComputeRootBufferView"),
        Direct<42, sh::SetRootBufferView, DdiSetGraphicsRootBufferView>("DdiSetGraphicsRootBufferView"),
        Direct<43, sh::SetRootBufferView, DdiSetComputeRootBufferView>("DdiSetComputeRootBufferView"),
        Direct<44, sh::SetRootBufferView, DdiSetGraphicsRootBufferView>("DdiSetGraphicsRootBufferView"),
        Direct<45, sh::IaSetIndexBuffer, DdiIaSetIndexBuffer>("DdiIaSetIndexBuffer"),
        Direct<46, sh::IaSetVertexBuffers, DdiIaSetVertexBuffers>("DdiIaSetVertexBuffers"),
        Direct<47, sh::SoSetTargets, DdiSoSetTargets>("DdiSoSetTargets"),
        Direct<48, sh::OmSetRenderTargets, DdiOmSetRenderTargets>("DdiOmSetRenderTargets"),
        Direct<49, sh::SetMarker, DdiSetMarker>("DdiSetMarker"),
        Direct<50, sh::ClearRootArguments, DdiClearRootArguments>("DdiClearRootArguments"),
        Direct<51, sh::AtomicCopyBuffer, DdiAtomicCopyBuffer>("DdiAtomicCopyBuffer"),
        Direct<52, sh::OmSetDepthBounds, DoNothing>("DdiNoOpCommand"),  // accepted and ignored
        Direct<53, sh::SetSamplePositions, DdiSetSamplePositions>("DdiSetSamplePositions"),
        Direct<54, sh::ResourceResolveSubresourceRegion, DdiResourceResolveSubresourceRegion>(
            "DdiResourceResolveSubresourceRegion"),
        Direct<55, sh::SetProtectedResourceSession, DdiSetProtectedResourceSession>(
            "DdiSetProtectedResourceSession"),
        Direct<56, sh::WriteBufferImmediate, DdiWriteBufferImmediate>("DdiWriteBufferImmediate"),
        Direct<57, sh::SetViewInstanceMask, DdiSetViewInstanceMask>("DdiSetViewInstanceMask"),
        Direct<58, sh::MetaCommandCall, DdiInitializeMetaCommand>("DdiInitializeMetaCommand"),
        Direct<59, sh::MetaCommandCall, DdiExecuteMetaCommand>("DdiExecuteMetaCommand"),
        // One body serves the three acceleration-structure operations.
        Direct<60, sh::BuildRaytracingAccelerationStructure, DdiUnsupportedRaytracingCommand>(
            "DdiUnsupportedRaytracingCommand"),
        Direct<61, sh::EmitRaytracingAccelerationStructurePostbuildInfo, DdiUnsupportedRaytracingCommand>(
            "DdiUnsupportedRaytracingCommand"),
        Direct<62, sh::CopyRaytracingAccelerationStructure, DdiUnsupportedRaytracingCommand>(
            "DdiUnsupportedRaytracingCommand"),
        Direct<63, sh::SetPipelineState1, DdiSetPipelineState1>("DdiSetPipelineState1"),
        Direct<64, sh::DispatchRays, DdiDispatchRays>("DdiDispatchRays"),
        Direct<65, sh::RsSetShadingRate, DoNothing>("DdiNoOpCommand"),  // accepted and ignored
        Direct<66, sh::RsSetShadingRateImage, DdiRsSetShadingRateImage>("DdiRsSetShadingRateImage"),
        Direct<67, sh::DispatchMesh, DdiDispatchMesh>("DdiDispatchMesh"),
        Direct<68, sh::Barrier, DoNothing>("DdiNoOp"),
        // Slot 69 of the newest layout stays null.
    };
    static const TableCatalogue catalogue = MakeCatalogue("direct command list", rows, kCounts);
    return catalogue;
}

// Bundles never see clears, copies, resolves, barriers, queries, presents, bundle execution or
// metacommand initialisation: those slots stay null.
const TableCatalogue& BundleCommandListCatalogue()
{
    static const SlotRow rows[] = {
        Direct<0, sh::CloseCommandList, DoNothing>("DdiNoOp"),
        Direct<1, sh::BundleResetCommandList, DdiBundleResetCommandList>("DdiBundleResetCommandList"),
        Record<2, sh::DrawInstanced, RecordPlain<2>>("RecordDrawInstanced"),
        Record<3, sh::DrawIndexedInstanced, RecordPlain<3>>("RecordDrawIndexedInstanced"),
        Record<4, sh::Dispatch, RecordPlain<4>>("RecordDispatch"),
        Record<16, sh::ExecuteIndirect, RecordPlain<16>>("RecordExecuteIndirect"),
        Record<24, sh::IaSetTopology, RecordPlain<24>>("RecordIaSetTopology"),
        Record<25, sh::RsSetViewports, RecordRsSetViewports>("RecordRsSetViewports"),
        Record<26, sh::RsSetScissorRects, RecordRsSetScissorRects>("RecordRsSetScissorRects"),
        Record<27, sh::OmSetBlendFactor, RecordOmSetBlendFactor>("RecordOmSetBlendFactor"),
        Record<28, sh::OmSetStencilRef, RecordPlain<28>>("RecordOmSetStencilRef"),
        Record<29, sh::SetPipelineState, RecordPlain<29>>("RecordSetPipelineState"),
        Direct<30, sh::SetDescriptorHeaps, DoNothing>("DdiNoOp"),  // the executing list's heaps serve
        Record<31, sh::SetRootSignature, RecordPlain<31>>("RecordSetComputeRootSignature"),
        Record<32, sh::SetRootSignature, RecordPlain<32>>("RecordSetGraphicsRootSignature"),
        Record<33, sh::SetRootDescriptorTable, RecordPlain<33>>("RecordSetComputeRootDescriptorTable"),
        Record<34, sh::SetRootDescriptorTable, RecordPlain<34>>("RecordSetGraphicsRootDescriptorTable"),
        Record<35, sh::SetRoot32BitConstant, RecordPlain<35>>("RecordSetComputeRoot32BitConstant"),
        Record<36, sh::SetRoot32BitConstant, RecordPlain<36>>("RecordSetGraphicsRoot32BitConstant"),
        Record<37, sh::SetRoot32BitConstants, RecordSetComputeRoot32BitConstants>(
            "RecordSetComputeRoot32BitConstants"),
        Record<38, sh::SetRoot32BitConstants, RecordSetGraphicsRoot32BitConstants>(
            "RecordSetGraphicsRoot32BitConstants"),
        Record<39, sh::SetRootBufferView, RecordPlain<39>>("RecordSetComputeRootBufferView"),
        Record<40, sh::SetRootBufferView, RecordPlain<40>>("RecordSetGraphicsRootBufferView"),
        Record<41, sh::SetRootBufferView, RecordPlain<41>>("RecordSetComputeRootBufferView"),
        Record<42, sh::SetRootBufferView, RecordPlain<42>>("RecordSetGraphicsRootBufferView"),
        Record<43, sh::SetRootBufferView, RecordPlain<43>>("RecordSetComputeRootBufferView"),
        Record<44, sh::SetRootBufferView, RecordPlain<44>>("RecordSetGraphicsRootBufferView"),
        Record<45, sh::IaSetIndexBuffer, RecordIaSetIndexBuffer>("RecordIaSetIndexBuffer"),
        Record<46, sh::IaSetVertexBuffers, RecordIaSetVertexBuffers>("RecordIaSetVertexBuffers"),
        Record<47, sh::SoSetTargets, RecordSoSetTargets>("RecordSoSetTargets"),
        Record<48, sh::OmSetRenderTargets, RecordOmSetRenderTargets>("RecordOmSetRenderTargets"),
        Record<49, sh::SetMarker, RecordPlain<49>>("RecordSetMarker"),
        Record<50, sh::ClearRootArguments, RecordPlain<50>>("RecordClearRootArguments"),
        Record<52, sh::OmSetDepthBounds, RecordPlain<52>>("RecordNoOpCommand"),
        Record<53, sh::SetSamplePositions, RecordSetSamplePositions>("RecordSetSamplePositions"),
        Record<55, sh::SetProtectedResourceSession, RecordPlain<55>>("RecordSetProtectedResourceSession"),
        Record<56, sh::WriteBufferImmediate, RecordWriteBufferImmediate>("RecordWriteBufferImmediate"),
        Record<57, sh::SetViewInstanceMask, RecordPlain<57>>("RecordSetViewInstanceMask"),
        Record<59, sh::MetaCommandCall, RecordExecuteMetaCommand>("RecordExecuteMetaCommand"),
        Record<65, sh::RsSetShadingRate, RecordRsSetShadingRate>("RecordNoOpCommand"),
        Record<66, sh::RsSetShadingRateImage, RecordPlain<66>>("RecordRsSetShadingRateImage"),
        Record<67, sh::DispatchMesh, RecordPlain<67>>("RecordDispatchMesh"),
    };
    static const TableCatalogue catalogue = MakeCatalogue("bundle command list", rows, kCounts);
    return catalogue;
}

}  // namespace VANTO::ddi
