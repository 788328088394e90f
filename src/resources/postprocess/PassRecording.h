// What a run records through the part's command-list table: barriers, a program dispatched directly
// or indirectly, and the binding of the root signature, descriptor heap and root arguments.
#pragma once

#include "platform/ddi/BarrierArgs.h"
#include "resources/postprocess/DevicePartBase.h"
#include "resources/postprocess/PartChildren.h"

#include <cstdint>
#include <initializer_list>

namespace VANTO::postprocess {

platform::ddi::D3D12DDI_RESOURCE_BARRIER Transition(void* resource, std::uint32_t subresource, std::uint32_t before,
                                                    std::uint32_t after);
platform::ddi::D3D12DDI_RESOURCE_BARRIER UavBarrier(void* resource);

// One ResourceBarrier call with the barriers in order.
void RecordBarriers(const DevicePartBase& part, platform::ddi::D3D12DDI_HCOMMANDLIST list,
                    std::initializer_list<platform::ddi::D3D12DDI_RESOURCE_BARRIER> barriers);
// The pipeline's state, then Dispatch.
void RecordDispatch(const DevicePartBase& part, platform::ddi::D3D12DDI_HCOMMANDLIST list,
                    const PipelineRecord& pipeline, std::uint32_t x, std::uint32_t y, std::uint32_t z);
// The pipeline's state, then ExecuteIndirect of at most one command whose arguments are at offset 0
// of `arguments`, without a count buffer.
void RecordIndirect(const DevicePartBase& part, platform::ddi::D3D12DDI_HCOMMANDLIST list,
                    const PipelineRecord& pipeline, void* signature, void* arguments);
// The compute root signature (and, when given, root constant 1 at offset 0), the one descriptor heap,
// and descriptor table 0 at `table`.
void RecordBinding(const DevicePartBase& part, platform::ddi::D3D12DDI_HCOMMANDLIST list, void* rootSignature,
                   const std::uint32_t* rootConstant, void* descriptorHeap, std::uint64_t table);
void RecordDescriptorTable(const DevicePartBase& part, platform::ddi::D3D12DDI_HCOMMANDLIST list,
                           std::uint64_t table);

// ceil(extent / group).
constexpr std::uint32_t Groups(std::uint32_t extent, std::uint32_t group)
{
    return static_cast<std::uint32_t>((std::uint64_t{extent} + group - 1) / group);
}

}  // namespace VANTO::postprocess
