// The encoders of every descriptor kind: they fill a record from the runtime's view or sampler
// arguments and the viewed resource (null for a null view). They allocate nothing and write only the
// record they are given; the DDI bodies build the record aside and copy it into the descriptor.
#pragma once

#include "platform/ddi/ViewArgs.h"
#include "resources/views/SurfaceState.h"
#include "resources/views/ViewDescriptors.h"
#include "resources/views/ViewResource.h"
#include "resources/views/ViewSettings.h"

#include <cstdint>

namespace VANTO {

// False for a dimension the view does not know: the descriptor is to stay as it was.
bool EncodeShaderResourceView(const ViewSettings& settings,
                              const platform::ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW& args,
                              const ViewResource* resource, SurfaceState& state);

// counter: the buffer view's counter resource, or null.
bool EncodeUnorderedAccessView(const ViewSettings& settings,
                               const platform::ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW& args,
                               const ViewResource* resource, const ViewResource* counter, SurfaceState& state);

// A buffer location of 0 is the null record.
void EncodeConstantBufferView(const ViewSettings& settings,
                              const platform::ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW& args, SurfaceState& state);

// A resource viewed with a dimension other than 1 to 5 throws E_INVALIDARG, leaving the record alone.
void EncodeRenderTargetView(const ViewSettings& settings,
                            const platform::ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW& args,
                            const ViewResource* resource, RenderTargetDescriptor& record);

// False for a dimension other than one-dimensional, two-dimensional or cube.
bool EncodeDepthStencilView(const ViewSettings& settings,
                            const platform::ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW& args,
                            const ViewResource* resource, DepthStencilDescriptor& record);

// The empty depth-stencil record: the three packet headers, depth dword 1 = 0xE0040000, the null
// surface state, every other written field 0.
void InitDepthStencilPackets(DepthStencilDescriptor& record);
// Whether a depth-stencil view was written into the record: creating one always writes the headers of
// its three packets, which command lists copy into their buffers as they stand.
bool DepthStencilPacketsWritten(const DepthStencilDescriptor& record);

// Dwords 0..3 of a sampler, without the border colour's address.
void EncodeSamplerState(const ViewSwitches& switches, const platform::ddi::D3D12DDI_SAMPLER_DESC& desc,
                        SamplerState& state);

// Any address mode is border: the sampler reads a border colour.
bool SamplerReadsBorderColor(const platform::ddi::D3D12DDI_SAMPLER_DESC& desc);

// Dword 2 bits 23..6 from the border colour's GPU address; the other bits stay.
void SetSamplerBorderColorAddress(SamplerState& state, std::uint64_t address);

}  // namespace VANTO
