// Constant-buffer views: a raw buffer of the given size at the given GPU address.
#include "resources/views/ViewEncoders.h"
#include "resources/views/ViewFields.h"

namespace VANTO {

void EncodeConstantBufferView(const ViewSettings& settings,
                              const platform::ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW& args, SurfaceState& state)
{
    namespace F = SurfaceFields;
    InitNullSurfaceState(state);
    if (args.BufferLocation == 0) {
        return;
    }
    SetSurfaceField(state, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
    SetSurfaceField(state, F::Format, kRawBufferSurfaceFormat);
    SetSurfaceBaseAddress(state, args.BufferLocation);
    SetBufferSizeFields(state, views::BufferSizeMinusOne(args.SizeInBytes));
    // Constant buffers carry no protected-session bit: the address names no resource.
    SetSurfaceCachePolicy(state, settings.CachePolicy(CacheSlot::kUsage49));
}

}  // namespace VANTO
