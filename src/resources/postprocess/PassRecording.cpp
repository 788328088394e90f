/*
 * Turns the steps of a post-processing run into calls through the device part's command-list
 * table. Transition and UavBarrier only fill in structures; nothing reaches the list until
 * RecordBarriers passes them on. RecordBinding comes before any program, since it sets the root
 * signature, the heap and the table that programs read through; RecordDescriptorTable alone then
 * moves to another slice's views. No state is kept here between calls.
 */
#include "resources/postprocess/PassRecording.h"

#include "platform/ddi/CommandListShapes.h"

namespace VANTO::postprocess {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

pd::D3D12DDI_RESOURCE_BARRIER Transition(void* resource, std::uint32_t subresource, std::uint32_t before,
                                         std::uint32_t after)
{
    pd::D3D12DDI_RESOURCE_BARRIER barrier{};
    barrier.Type = pd::BarrierType::Transition;
    barrier.Transition = {pd::D3D12DDI_HRESOURCE{resource}, subresource, before, after};
    return barrier;
}

// Changes no state: it makes later unordered accesses to the resource wait for earlier ones, as
// when one program reads what the previous one wrote.
pd::D3D12DDI_RESOURCE_BARRIER UavBarrier(void* resource)
{
    pd::D3D12DDI_RESOURCE_BARRIER barrier{};
    barrier.Type = pd::BarrierType::UnorderedAccess;
    barrier.UAV.hResource.pDrvPrivate = resource;
    return barrier;
}

void RecordBarriers(const DevicePartBase& part, pd::D3D12DDI_HCOMMANDLIST list,
                    std::initializer_list<pd::D3D12DDI_RESOURCE_BARRIER> barriers)
{
    // The barriers sit in the initializer list's temporary array, so the pointer is good for this
    // call and must not be kept.
    part.List<sh::ResourceBarrier>(ListSlot::ResourceBarrier, list, static_cast<std::uint32_t>(barriers.size()),
                                   static_cast<const void*>(barriers.begin()));
}

void RecordDispatch(const DevicePartBase& part, pd::D3D12DDI_HCOMMANDLIST list, const PipelineRecord& pipeline,
                    std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    part.List<sh::SetPipelineState>(ListSlot::SetPipelineState, list, pd::D3D12DDI_HPIPELINESTATE{pipeline.pipeline});
    part.List<sh::Dispatch>(ListSlot::Dispatch, list, x, y, z);
}

void RecordIndirect(const DevicePartBase& part, pd::D3D12DDI_HCOMMANDLIST list, const PipelineRecord& pipeline,
                    void* signature, void* arguments)
{
    part.List<sh::SetPipelineState>(ListSlot::SetPipelineState, list, pd::D3D12DDI_HPIPELINESTATE{pipeline.pipeline});
    // With a null count buffer the maximum of 1 is the exact count. The GPU reads the arguments
    // when the list executes, so the program that writes them has to be recorded earlier.
    part.List<sh::ExecuteIndirect>(ListSlot::ExecuteIndirect, list, pd::D3D12DDI_HCOMMANDSIGNATURE{signature}, 1u,
                                   pd::D3D12DDI_HRESOURCE{arguments}, std::uint64_t{0}, pd::D3D12DDI_HRESOURCE{nullptr},
                                   std::uint64_t{0});
}

void RecordBinding(const DevicePartBase& part, pd::D3D12DDI_HCOMMANDLIST list, void* rootSignature,
                   const std::uint32_t* rootConstant, void* descriptorHeap, std::uint64_t table)
{
    // The root signature goes first, because changing it invalidates root arguments already set.
    part.List<sh::SetRootSignature>(ListSlot::SetComputeRootSignature, list, pd::D3D12DDI_HROOTSIGNATURE{rootSignature});
    if (rootConstant != nullptr) {
        part.List<sh::SetRoot32BitConstant>(ListSlot::SetComputeRoot32BitConstant, list, 1u, *rootConstant, 0u);
    }
    // The heap is set before the table, whose GPU handle must point into the heap that is current.
    const pd::D3D12DDI_HDESCRIPTORHEAP heaps[] = {{descriptorHeap}};
    part.List<sh::SetDescriptorHeaps>(ListSlot::SetDescriptorHeaps, list, 1u, heaps);
    RecordDescriptorTable(part, list, table);
}

void RecordDescriptorTable(const DevicePartBase& part, pd::D3D12DDI_HCOMMANDLIST list, std::uint64_t table)
{
    part.List<sh::SetRootDescriptorTable>(ListSlot::SetComputeRootDescriptorTable, list, 0u,
                                          pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE{table});
}

}  // namespace VANTO::postprocess
