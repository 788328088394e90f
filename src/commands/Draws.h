// Draws on a command list: DrawInstanced and DrawIndexedInstanced (one path: the checks, the state
// flush, the primitive packet), the primitive topology, view instancing emulated by multiplying the
// instance count, and the newer entries that share the draw path's front end but record no GPU work
// of their own (DispatchMesh, DispatchRays, RsSetShadingRateImage).
#pragma once

#include "commands/CommandListFwd.h"
#include "pipeline/PipelineState.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

struct ReservedSpace;

// Command-list slots 2, 3, 24, 64, 66 and 67. A draw with no or a compute pipeline state bound, or
// with a zero count, records nothing and leaves the command counter as it is.
void DdiDrawInstanced(CommandListRyl9& list, std::uint32_t vertexCount, std::uint32_t instanceCount,
                      std::uint32_t startVertex, std::uint32_t startInstance);
void DdiDrawIndexedInstanced(CommandListRyl9& list, std::uint32_t indexCount, std::uint32_t instanceCount,
                             std::uint32_t startIndex, std::int32_t baseVertex, std::uint32_t startInstance);
void DdiIaSetTopology(CommandListRyl9& list, std::uint32_t topology);
void DdiDispatchRays(CommandListRyl9& list, const void* desc);
void DdiRsSetShadingRateImage(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE image);
void DdiDispatchMesh(CommandListRyl9& list, std::uint32_t x, std::uint32_t y, std::uint32_t z);

// The primitive packet of a direct draw, its place kept in the list, with view instancing applied.
void EmitPrimitive(CommandListRyl9& list, const PipelineState& pipeline, std::uint32_t vertexCount,
                   std::uint32_t instanceCount, std::uint32_t startVertex, std::uint32_t startInstance);
void EmitPrimitiveIndexed(CommandListRyl9& list, const PipelineState& pipeline, std::uint32_t indexCount,
                          std::uint32_t instanceCount, std::uint32_t startIndex, std::int32_t baseVertex,
                          std::uint32_t startInstance);

// The hardware topology of a D3D primitive topology (values past the table give 1, as unlisted ones do).
std::uint32_t HardwareTopology(std::uint32_t topology);
void EmitVfTopology(CommandListRyl9& list, std::uint32_t topology);

// Whether the pipeline emulates view instancing.
inline bool UsesViewInstancing(const PipelineState& pipeline)
{
    return pipeline.viewInstancingUse[0] == 1 || pipeline.viewInstancingUse[1] == 1;
}
// The number of active views; their indices are ORed into packed (when given), 2 bits each.
std::uint32_t GetActiveViewCount(CommandListRyl9& list, const PipelineState& pipeline, std::uint32_t* packed);
// The written primitive's instance count times the active views (0 without any), and the vertex
// stage's three view-instancing constants.
void ApplyViewInstancing(CommandListRyl9& list, const PipelineState& pipeline, const ReservedSpace& primitive);

}  // namespace VANTO
