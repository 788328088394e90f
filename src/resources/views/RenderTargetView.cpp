// Render-target views: the surface state with the fields the command lists need when the target is
// bound (clear-colour buffer, resource, whole-resource and compression flags).
#include "core/Exception.h"
#include "resources/ResourceInfo.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/ViewEncoders.h"
#include "resources/views/ViewFields.h"

namespace VANTO {

namespace {

namespace ddi = platform::ddi;
namespace F = SurfaceFields;
using namespace views;

constexpr std::uint32_t kDepthPerMip = 0x10;   // flag word 2 bit 4

// The part shared by the texture cases. It runs before SetArrayFields, which replaces the depth
// written here unless the surface is three-dimensional.
void SetLayoutFields(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource)
{
    const ResourceInfo& layout = *resource.layout;
    SetLayoutTiling(state, layout);
    SetLayoutExtent(state, layout, false);
    // The field holds the depth less one, so 64 is stored as 63; a depth of 0 would wrap around
    // and is left out.
    if (const std::uint32_t depth = layout.Depth(); depth != 0) {
        SetSurfaceField(state, F::Depth, depth - 1);
    }
    SetSampleFields(state, layout, false);
    SetReadCachePolicy(state, settings, resource, layout, CacheSlot::kUsage51);
}

// Needs the surface type already set by BeginTexture, because it reads the type back from the
// state to decide who owns the depth field.
void SetArrayFields(RenderTargetDescriptor& record, const ViewResource& resource, std::uint32_t firstSlice,
                    std::uint32_t arraySize, std::uint32_t mipSlice)
{
    SurfaceState& state = record.state;
    SetSurfaceField(state, F::Array, (arraySize != 0 || firstSlice != 0) ? 1 : 0);
    // For a render target this field takes the index of the one mip level being drawn to, not a
    // number of levels.
    SetSurfaceField(state, F::MipCount, mipSlice);
    SetSurfaceField(state, F::FirstArraySlice, firstSlice);
    // A 2D view of 6 slices stores 5 in both Depth and ViewExtent. A 3D surface keeps the depth of
    // its layout, and only ViewExtent narrows to the slices of the view.
    if (GetSurfaceField(state, F::Type) != static_cast<std::uint32_t>(SurfaceType::ThreeD)) {
        SetSurfaceField(state, F::Depth, arraySize - 1);
    }
    SetSurfaceField(state, F::ViewExtent, arraySize - 1);
    // With 6 slices in the resource, a view of mip 0 from slice 0 counts as whole with a size of
    // 6, but not with a size of 5.
    record.wholeResource = (mipSlice == 0 && firstSlice == 0 && arraySize == resource.depthOrArraySize) ? 1 : 0;
    record.compression = (resource.auxMask & kAuxRenderTargetCompression) != 0 ? 1 : 0;
}

void SetAuxFields(RenderTargetDescriptor& record, const ViewResource& resource)
{
    const std::uint32_t mask = resource.auxMask;
    constexpr std::uint32_t kColorAux =
        kAuxMultisampleControl | kAuxRenderTargetCompression | kAuxSurfaceCompression;
    if ((mask & kColorAux) != 0) {
        SetColorAuxSurface(record.state, resource);
        // An auxiliary surface without the clear-colour bit leaves the record without a
        // clear-colour buffer.
        record.clearColorBuffer = (mask & kAuxClearColour) != 0 ? resource.clearColorBuffer : 0;
    }
    // Comes after the colour block so that it wins when both kinds of bit are set: the clear value
    // goes straight into the state and the record names no buffer.
    if ((mask & kAuxHierarchicalDepth) != 0) {
        record.clearColorBuffer = 0;
        record.state.dw[12] = resource.clearValue.value[0];
    }
}

void BeginTexture(SurfaceState& state, const ViewResource& resource, DxgiFormat format, SurfaceType type)
{
    SetSurfaceBaseAddress(state, resource.gpuAddress);
    EncodeSurfaceFormat(state, format);
    SetSurfaceField(state, F::Type, static_cast<std::uint32_t>(type));
}

}  // namespace

void EncodeRenderTargetView(const ViewSettings& settings, const ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW& args,
                            const ViewResource* resource, RenderTargetDescriptor& record)
{
    const std::uint32_t dimension = args.ResourceDimension;
    // The dimension matters only when there is a resource; a null view accepts any value. The
    // upper bound is also what lets the default case below stand for TextureCube.
    RequireArgument(resource == nullptr ||
                    (dimension >= ddi::ViewDimension::Buffer && dimension <= ddi::ViewDimension::TextureCube));
    // The null surface and the cleared fields are the finished descriptor of a view without a
    // resource. With one, they are the starting values that the cases below overwrite, so a buffer
    // view keeps wholeResource and compression at 0.
    InitNullSurfaceState(record.state);
    record.clearColorBuffer = 0;
    record.resource = resource != nullptr ? resource->object : nullptr;
    record.wholeResource = 0;
    record.compression = 0;
    if (resource == nullptr) {
        return;
    }
    SurfaceState& state = record.state;
    const ResourceInfo& layout = *resource->layout;
    switch (dimension) {
    case ddi::ViewDimension::Buffer:
        EncodeBufferSurface(state, {false, 0, args.Format, args.Buffer.FirstElement, args.Buffer.NumElements},
                            resource->gpuAddress);
        EncodeTiledResourceFields(state, layout);
        SetReadCachePolicy(state, settings, *resource, layout, CacheSlot::kUsage51);
        break;
    case ddi::ViewDimension::Texture1D:
        BeginTexture(state, *resource, args.Format, SurfaceType::OneD);
        SetLayoutFields(state, settings, *resource);
        SetArrayFields(record, *resource, args.Tex1D.FirstArraySlice, args.Tex1D.ArraySize, args.Tex1D.MipSlice);
        break;
    case ddi::ViewDimension::Texture2D: {
        const auto& t = args.Tex2D;
        BeginTexture(state, *resource, args.Format, SurfaceType::TwoD);
        SetLayoutFields(state, settings, *resource);
        SetArrayFields(record, *resource, t.FirstArraySlice, t.ArraySize, t.MipSlice);
        // Follows SetLayoutFields and SetArrayFields. This is the only case whose arguments carry
        // a plane slice, so the other dimensions set no plane offset.
        SetPlaneOffsetFields(state, settings, *resource, args.Format, t.FirstArraySlice, t.PlaneSlice,
                             PlaneRule::BySliceIndex);
        EncodeTiledResourceFields(state, layout);
        SetAuxFields(record, *resource);
        break;
    }
    case ddi::ViewDimension::Texture3D: {
        const auto& t = args.Tex3D;
        BeginTexture(state, *resource, args.Format, SurfaceType::ThreeD);
        SetLayoutFields(state, settings, *resource);
        // With the flag set, the view spans the full depth of its mip level and WSize is ignored.
        // Otherwise WSize counts: FirstWSlice 2 with WSize 4 gives first slice 2 and a ViewExtent
        // of 3.
        const std::uint32_t extent = (layout.Flags(2) & kDepthPerMip) != 0 ? layout.GetMipDepth(t.MipSlice) : t.WSize;
        SetArrayFields(record, *resource, t.FirstWSlice, extent, t.MipSlice);
        EncodeTiledResourceFields(state, layout);
        SetAuxFields(record, *resource);
        break;
    }
    default: {
        const auto& t = args.TexCube;
        BeginTexture(state, *resource, args.Format, SurfaceType::Cube);
        SetSurfaceField(state, F::CubeFaces, kAllCubeFaces);
        SetLayoutFields(state, settings, *resource);
        // A cube goes through the same path as a 2D array, since its type is not ThreeD: an array
        // size of 6 stores 5 as depth and extent.
        SetArrayFields(record, *resource, t.FirstArraySlice, t.ArraySize, t.MipSlice);
        EncodeTiledResourceFields(state, layout);
        break;
    }
    }
}

}  // namespace VANTO
