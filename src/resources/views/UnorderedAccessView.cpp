// Unordered-access views of buffers and of one-, two- and three-dimensional textures.
#include "resources/ResourceInfo.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/ViewEncoders.h"
#include "resources/views/ViewFields.h"

namespace VANTO {

namespace {

namespace ddi = platform::ddi;
namespace F = SurfaceFields;
using namespace views;

// Bit 4 of flag word 2: the layout's depth differs per mip level.
constexpr std::uint32_t kDepthPerMip = 0x10;
// Written beside the counter's address in the auxiliary fields, so for a buffer view the auxiliary
// surface is the counter.
constexpr std::uint32_t kCounterAuxMode = 2;

// Shared by the array and volume paths. The resource's own format is compared with the view's
// format because a packed two-pixel format viewed as a four-channel one covers half as many
// elements per row.
void SetLayoutFields(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource,
                     DxgiFormat format)
{
    const ResourceInfo& layout = *resource.layout;
    SetLayoutTiling(state, layout);
    SetLayoutExtent(state, layout, HalvesPackedWidth(PackedViewKind::UnorderedAccess, resource.format, format));
    EncodeBlockCompressedBit(state, format, settings.switches.bcSurfaceBit9);
}

// Starts a texture record with address, format and type. The address is that of the whole
// resource; for planar two-dimensional views SetPlaneOffsetFields replaces it later.
void BeginTexture(SurfaceState& state, const ViewResource& resource, DxgiFormat format, SurfaceType type)
{
    SetSurfaceBaseAddress(state, resource.gpuAddress);
    EncodeSurfaceFormat(state, format);
    SetSurfaceField(state, F::Type, static_cast<std::uint32_t>(type));
}

// The range goes to EncodeBufferSurface, which chooses between raw, structured and typed layouts.
// Without a counter the auxiliary fields keep the zeros of the null record.
void EncodeBuffer(SurfaceState& state, const ViewSettings& settings,
                  const ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW& args, const ViewResource& resource,
                  const ViewResource* counter)
{
    const auto& buffer = args.Buffer;
    EncodeBufferSurface(state,
                        {(buffer.Flags & ddi::kBufferViewFlagRaw) != 0, buffer.StructureByteStride, args.Format,
                         buffer.FirstElement, buffer.NumElements},
                        resource.gpuAddress);
    if (counter != nullptr) {
        SetAuxSurfaceBaseAddress(state,
                                 counter->gpuAddress + static_cast<std::uint32_t>(buffer.CounterOffsetInBytes));
        SetSurfaceField(state, F::AuxMode, kCounterAuxMode);
    }
    EncodeTiledResourceFields(state, *resource.layout);
    SetUnorderedAccessCachePolicy(state, settings, resource);
}

// Covers one- and two-dimensional views, single or arrayed. The order matters for planar formats,
// since the plane step overwrites fields that the layout and slice steps have just set.
void EncodeArray(SurfaceState& state, const ViewSettings& settings,
                 const ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW& args, const ViewResource& resource)
{
    const bool twoD = args.ResourceDimension == ddi::ViewDimension::Texture2D;
    // The one- and two-dimensional parts agree in their first three fields.
    const std::uint32_t mipSlice = args.Tex2D.MipSlice;
    const std::uint32_t firstSlice = args.Tex2D.FirstArraySlice;
    const std::uint32_t arraySize = args.Tex2D.ArraySize;
    BeginTexture(state, resource, args.Format, twoD ? SurfaceType::TwoD : SurfaceType::OneD);
    // Stored as count - 1, so six slices give 5. The array bit below is set even for a single
    // slice and stays clear only for a count of 0.
    SetSurfaceField(state, F::Depth, arraySize - 1);
    SetSurfaceField(state, F::Array, arraySize != 0 ? 1 : 0);
    SetLayoutFields(state, settings, resource, args.Format);
    // An unordered-access view reaches one mip level: this field names it, and a mip count field
    // of 0 stands for one level.
    SetSurfaceField(state, F::MostDetailedMip, mipSlice);
    SetSurfaceField(state, F::MipCount, 0);
    SetSurfaceField(state, F::FirstArraySlice, firstSlice);
    SetSurfaceField(state, F::ViewExtent, arraySize - 1);
    if (twoD) {
        // Must follow SetLayoutFields and the FirstArraySlice write: for planar formats it folds
        // the slice into the base address, then resets the slice field and recomputes the slice
        // pitch.
        SetPlaneOffsetFields(state, settings, resource, args.Format, firstSlice, args.Tex2D.PlaneSlice,
                             PlaneRule::BySliceIndex);
        EncodeTiledResourceFields(state, *resource.layout);
    }
    SetUnorderedAccessCachePolicy(state, settings, resource);
}

// A view of a range of W slices in one mip level. Depth describes the whole resource, while
// FirstArraySlice and ViewExtent describe the range.
void EncodeVolume(SurfaceState& state, const ViewSettings& settings,
                  const ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW& args, const ViewResource& resource)
{
    const auto& t = args.Tex3D;
    const ResourceInfo& layout = *resource.layout;
    BeginTexture(state, resource, args.Format, SurfaceType::ThreeD);
    SetSurfaceField(state, F::Depth, resource.depthOrArraySize - 1);
    SetLayoutFields(state, settings, resource, args.Format);
    // With per-mip depth the layout's depth for this level is used and the caller's WSize is
    // ignored.
    const std::uint32_t extent = (layout.Flags(2) & kDepthPerMip) != 0 ? layout.GetMipDepth(t.MipSlice) : t.WSize;
    SetSurfaceField(state, F::FirstArraySlice, t.FirstWSlice);
    SetSurfaceField(state, F::ViewExtent, extent - 1);
    SetSurfaceField(state, F::MostDetailedMip, t.MipSlice);
    EncodeTiledResourceFields(state, layout);
    SetUnorderedAccessCachePolicy(state, settings, resource);
    // Comes after the first Depth write because it replaces it. With the switch on, 16 slices
    // viewed at mip 0 of a 64-deep resource, without per-mip depth, change Depth from 63 to 15.
    if (settings.switches.uav3DExtentAsDepth && t.MipSlice == 0) {
        SetSurfaceField(state, F::Depth, extent - 1);
    }
}

}  // namespace

// Returns false only for an unsupported dimension. A null resource still succeeds, so the caller
// copies a valid null record into the descriptor.
bool EncodeUnorderedAccessView(const ViewSettings& settings,
                               const ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW& args,
                               const ViewResource* resource, const ViewResource* counter, SurfaceState& state)
{
    // Checked before the record is initialised, so a rejected dimension leaves state untouched,
    // even when the resource is null.
    switch (args.ResourceDimension) {
    case ddi::ViewDimension::Buffer:
    case ddi::ViewDimension::Texture1D:
    case ddi::ViewDimension::Texture2D:
    case ddi::ViewDimension::Texture3D:
        break;
    default:
        return false;
    }
    InitNullSurfaceState(state);
    if (resource == nullptr) {
        return true;
    }
    switch (args.ResourceDimension) {
    case ddi::ViewDimension::Buffer:
        EncodeBuffer(state, settings, args, *resource, counter);
        break;
    case ddi::ViewDimension::Texture3D:
        EncodeVolume(state, settings, args, *resource);
        break;
    // Only one- and two-dimensional textures get here, as the first switch has turned away
    // everything else.
    default:
        EncodeArray(state, settings, args, *resource);
        break;
    }
    return true;
}

}  // namespace VANTO
