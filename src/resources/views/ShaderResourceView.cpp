// Shader-resource views of every dimension.
#include "resources/ResourceInfo.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/ViewEncoders.h"
#include "resources/views/ViewFields.h"

#include <array>

namespace VANTO {

namespace {

namespace ddi = platform::ddi;
namespace F = SurfaceFields;
using namespace views;

// A plain format number, not a hardware code; InitTexture compares view formats with it before the
// format table is asked.
constexpr DxgiFormat kR32FloatX8X24Typeless = 21;
constexpr DxgiFormat kX32TypelessG8X24Uint = 22;
constexpr DxgiFormat kR24UnormX8Typeless = 46;
constexpr DxgiFormat kX24TypelessG8Uint = 47;
constexpr std::uint32_t kStencilPlaneFormat = 0x143;   // the stencil plane reads as R8_UINT
// Equals the table's code for R32_FLOAT. The table's own row for R32_FLOAT_X8X24_TYPELESS holds
// 0x088, so this value replaces it when the depth plane is read separately from stencil.
constexpr std::uint32_t kDepthAsR32Float = 0x0D8;

// The stencil value sits in red: a view's green reads it, its red reads zero.
constexpr std::array<ChannelSelect, 8> kStencilSelects = {
    ChannelSelect::Zero, ChannelSelect::One, ChannelSelect::Zero, ChannelSelect::Zero,
    ChannelSelect::Zero, ChannelSelect::Red, ChannelSelect::Blue, ChannelSelect::Alpha,
};

// The mask keeps the index inside the eight entries. Red, Green, Blue and Alpha are 4 to 7, so a
// green select (5) becomes Red and a red select (4) becomes Zero.
ChannelSelect StencilSelect(ChannelSelect s) { return kStencilSelects[static_cast<std::uint32_t>(s) & 7]; }

// The layout pointer is part of the test because InitTexture dereferences it for a stencil view.
// If any condition fails, the view is encoded on the resource's main surface instead.
bool IsStencilView(const ViewResource& resource, DxgiFormat format)
{
    return (format == kX24TypelessG8Uint || format == kX32TypelessG8X24Uint) && resource.HoldsStencil() &&
           resource.stencil.layout != nullptr;
}

// Dword 0 of each texture dimension: surface type, alignment codes 1, all faces for cubes.
struct TextureKind {
    std::uint32_t dimension;
    // Each word also carries format code 0x0C7 in bits 26..18, as the null state does: 0x0C7 << 18
    // is 0x031C0000. That code stays in the view when the format has no view code.
    std::uint32_t dword0;
};
constexpr TextureKind kTextureKinds[] = {
    {ddi::ViewDimension::Texture1D, 0x031D4000},
    {ddi::ViewDimension::Texture2D, 0x231D4000},
    {ddi::ViewDimension::Texture3D, 0x431D4000},
    {ddi::ViewDimension::TextureCube, 0x631D403F},
};

// The resource's own surface, or its stencil plane for a stencil view; returns the layout that the
// tiled-resource fields of a two-dimensional view come from.
const ResourceInfo& InitTexture(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource,
                                DxgiFormat format, std::uint32_t mapping)
{
    // Dereferenced before the stencil test, so a stencil view needs the main layout too; its cache
    // policy is also set with it.
    const ResourceInfo& main = *resource.layout;
    if (IsStencilView(resource, format)) {
        const ResourceInfo& stencil = *resource.stencil.layout;
        SetSurfaceBaseAddress(state, resource.stencil.gpuAddress);
        SetSurfaceField(state, F::Format, kStencilPlaneFormat);
        SetLayoutTiling(state, stencil);
        SetLayoutExtent(state, stencil, false);
        SetSampleFields(state, stencil, true);
        // The mapping is first encoded as for any texture, then read back and passed through
        // StencilSelect. This keeps the decoding of the mapping in one place: source 1 becomes
        // Green here and Red after the remapping.
        EncodeChannelSelects(state, mapping);
        const ChannelSelects read = GetChannelSelects(state);
        SetChannelSelects(state, {StencilSelect(read.red), StencilSelect(read.green), StencilSelect(read.blue),
                                  StencilSelect(read.alpha)});
        SetReadCachePolicy(state, settings, resource, main, CacheSlot::kUsage52);
        return stencil;
    }

    SetLayoutTiling(state, main);
    // Without a stencil plane in the resource this format goes to the table like any other and
    // gets 0x088.
    if (format == kR32FloatX8X24Typeless && resource.HoldsStencil()) {
        SetSurfaceField(state, F::Format, kDepthAsR32Float);
    } else {
        EncodeSurfaceFormat(state, format);
    }
    EncodeBlockCompressedBit(state, format, settings.switches.bcSurfaceBit9);
    SetSurfaceBaseAddress(state, resource.gpuAddress);
    SetLayoutExtent(state, main, HalvesPackedWidth(PackedViewKind::ShaderResource, resource.format, format));
    // A depth of 0 is skipped because subtracting one would wrap. For a volume the Depth field
    // written here is the final one; the other dimensions overwrite both fields in
    // SetArrayAndLodFields.
    if (const std::uint32_t depth = main.Depth(); depth != 0) {
        SetSurfaceField(state, F::ViewExtent, depth - 1);
        SetSurfaceField(state, F::Depth, depth - 1);
    }
    const bool depthFormat = (resource.flags & ResourceFlag::DepthStencil) != 0 ||
                             format == kR32FloatX8X24Typeless || format == kR24UnormX8Typeless;
    SetSampleFields(state, main, depthFormat);
    EncodeChannelSelects(state, mapping);
    ApplyFormatChannelDefaults(state, settings);

    const std::uint32_t mask = resource.auxMask;
    // Hierarchical depth is used for single-sampled resources only. A multisampled one goes on to
    // the second test and gets an auxiliary surface there if its mask has one of those bits. Once
    // this branch is taken there is no fallback to the second, even if SetAuxSurface returns
    // false; the clear value is then not written.
    if ((mask & kAuxHierarchicalDepth) != 0 && main.SampleCount() == 1) {
        if (SetAuxSurface(state, 3, resource.hierarchicalDepth)) {
            state.dw[12] = resource.clearValue.value[0];   // the depth clear value
        }
    } else if ((mask & (kAuxMultisampleControl | kAuxSurfaceCompression | kAuxLibraryCompression)) != 0) {
        SetColorAuxSurface(state, resource);
    }
    SetReadCachePolicy(state, settings, resource, main, CacheSlot::kUsage52);
    return main;
}

void SetArrayAndLodFields(SurfaceState& state, std::uint32_t firstSlice, std::uint32_t arraySize,
                          std::uint32_t mipLevels, std::uint32_t mostDetailedMip, float minLodClamp)
{
    SetSurfaceField(state, F::MipCount, mipLevels - 1);
    SetSurfaceField(state, F::FirstArraySlice, firstSlice);
    // Even a single slice counts as an array: size 1 from slice 0 sets the bit, with Depth and
    // ViewExtent both 0.
    SetSurfaceField(state, F::Array, (arraySize != 0 || firstSlice != 0) ? 1 : 0);
    // Depth and ViewExtent both take the slice count less one and replace what InitTexture wrote
    // from the resource's depth, so this has to run after InitTexture.
    SetSurfaceField(state, F::Depth, arraySize - 1);
    SetSurfaceField(state, F::MostDetailedMip, mostDetailedMip);
    SetSurfaceField(state, F::ViewExtent, arraySize - 1);
    SetSurfaceMinimumLod(state, minLodClamp);
}

// Expects the null state already in place. The layout must be present for a buffer as well, since
// the cache policy and the tiled-resource fields are taken from it.
void EncodeBuffer(SurfaceState& state, const ViewSettings& settings,
                  const ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW& args, const ViewResource& resource)
{
    const auto& buffer = args.Buffer;
    EncodeBufferSurface(state,
                        {(buffer.Flags & ddi::kBufferViewFlagRaw) != 0, buffer.StructureByteStride, args.Format,
                         buffer.FirstElement, buffer.NumElements},
                        resource.gpuAddress);
    EncodeChannelSelects(state, args.Shader4ComponentMapping);
    ApplyFormatChannelDefaults(state, settings);
    SetReadCachePolicy(state, settings, resource, *resource.layout, CacheSlot::kUsage52);
    EncodeTiledResourceFields(state, *resource.layout);
}

void EncodeTexture(SurfaceState& state, const ViewSettings& settings,
                   const ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW& args, const ViewResource& resource,
                   std::uint32_t dword0)
{
    // Replaces the whole dword of the null state, so it must come before InitTexture, which sets
    // the format and other fields within it.
    state.dw[0] = dword0;
    // Differs from the main layout only for a stencil view, and only the two-dimensional case
    // below uses it.
    const ResourceInfo& tiling = InitTexture(state, settings, resource, args.Format, args.Shader4ComponentMapping);
    const ResourceInfo& main = *resource.layout;
    switch (args.ResourceDimension) {
    case ddi::ViewDimension::Texture1D: {
        const auto& t = args.Tex1D;
        SetArrayAndLodFields(state, t.FirstArraySlice, t.ArraySize, t.MipLevels, t.MostDetailedMip,
                             t.ResourceMinLODClamp);
        EncodeTiledResourceFields(state, main);
        break;
    }
    case ddi::ViewDimension::Texture2D: {
        const auto& t = args.Tex2D;
        SetArrayAndLodFields(state, t.FirstArraySlice, t.ArraySize, t.MipLevels, t.MostDetailedMip,
                             t.ResourceMinLODClamp);
        // The two-dimensional case is the one that passes a plane slice on, together with the
        // first array slice.
        SetPlaneOffsetFields(state, settings, resource, args.Format, t.FirstArraySlice, t.PlaneSlice,
                             PlaneRule::ByFormat);
        EncodeTiledResourceFields(state, tiling);
        break;
    }
    case ddi::ViewDimension::Texture3D: {
        const auto& t = args.Tex3D;
        // The view spans the full depth of the volume. No array fields are written here, and Depth
        // keeps the value from InitTexture.
        SetSurfaceField(state, F::ViewExtent, main.Depth() - 1);
        SetSurfaceField(state, F::MostDetailedMip, t.MostDetailedMip);
        SetSurfaceField(state, F::MipCount, t.MipLevels - 1);
        SetSurfaceMinimumLod(state, t.ResourceMinLODClamp);
        EncodeTiledResourceFields(state, main);
        break;
    }
    // Reached for cubes only, because the caller looks the dimension up in kTextureKinds first.
    // The first slice counts faces while the size counts cubes: the third cube alone is first
    // slice 12 with Depth 0.
    default: {
        const auto& t = args.TexCube;
        SetArrayAndLodFields(state, t.First2DArrayFace, t.NumCubes, t.MipLevels, t.MostDetailedMip,
                             t.ResourceMinLODClamp);
        EncodeTiledResourceFields(state, main);
        break;
    }
    }
}

}  // namespace

// Returns false for a dimension it does not know and leaves the state untouched in that case. A
// null resource is valid: the result is the null surface state, and the answer is still true.
bool EncodeShaderResourceView(const ViewSettings& settings, const ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW& args,
                              const ViewResource* resource, SurfaceState& state)
{
    const std::uint32_t dimension = args.ResourceDimension;
    if (dimension == ddi::ViewDimension::AccelerationStructure) {
        // The address comes from the arguments, so the resource pointer is not looked at. The size
        // fields keep the zeros of the null state.
        InitNullSurfaceState(state);
        SetSurfaceField(state, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
        SetSurfaceField(state, F::Format, kRawBufferSurfaceFormat);
        SetSurfaceBaseAddress(state, args.RaytracingAccelerationStructure.Location);
        return true;
    }
    if (dimension == ddi::ViewDimension::Buffer) {
        InitNullSurfaceState(state);
        if (resource != nullptr) {
            EncodeBuffer(state, settings, args, *resource);
        }
        return true;
    }
    for (const TextureKind& kind : kTextureKinds) {
        if (kind.dimension == dimension) {
            InitNullSurfaceState(state);
            if (resource != nullptr) {
                EncodeTexture(state, settings, args, *resource, kind.dword0);
            }
            return true;
        }
    }
    return false;
}

}  // namespace VANTO
