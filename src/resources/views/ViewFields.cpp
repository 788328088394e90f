/*
 * Translates a resource's layout, a view's format and the adapter's settings into surface-state
 * fields for the view encoders. Each helper changes only its own fields of the caller's record,
 * and nothing is kept between calls, so the record itself carries the state from one step to the
 * next. That makes order matter: plane offsets replace the address, slice and pitch values set
 * from the main layout, and the clear colour and channel defaults depend on the format code
 * already being in dword 0. Sizes are mostly stored minus one, which is why zero values are
 * handled apart in several places.
 */
#include "resources/views/ViewFields.h"

#include "resources/FormatInfoTable.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/SurfaceFormatTable.h"

#include <algorithm>
#include <cstring>

namespace VANTO::views {

namespace {

namespace F = SurfaceFields;

// Lies outside the face indices 0 to 5. Offset requests carry it because they choose a slice
// through arrayIndex instead.
constexpr std::uint32_t kCubeFaceNone = 7;

// One allowed pairing. HalvesPackedWidth needs all three members to match, so a pairing allowed
// for one kind of view says nothing about the other.
struct PackedView {
    PackedViewKind kind;
    DxgiFormat resourceFormat;
    DxgiFormat viewFormat;
};

// YUY2 (107) read as R8G8B8A8_UNORM/UINT (28, 30); Y210 and Y216 (108, 109) read as R16G16B16A16
// UNORM/UINT (11, 12), unordered-access views only as UINT.
constexpr PackedView kPackedViews[] = {
    {PackedViewKind::ShaderResource, 107, 28},  {PackedViewKind::ShaderResource, 107, 30},
    {PackedViewKind::ShaderResource, 108, 11},  {PackedViewKind::ShaderResource, 108, 12},
    {PackedViewKind::ShaderResource, 109, 11},  {PackedViewKind::ShaderResource, 109, 12},
    {PackedViewKind::UnorderedAccess, 107, 28}, {PackedViewKind::UnorderedAccess, 107, 30},
    {PackedViewKind::UnorderedAccess, 108, 12}, {PackedViewKind::UnorderedAccess, 109, 12},
};

// Maps a view format to the plane number of the offset request, and says whether width and height
// are halved for it.
struct ChromaPlane {
    DxgiFormat viewFormat;
    std::uint32_t plane;
    bool halvesSize;
};

// Shader-resource views of a planar resource without plane records pick the plane by format: the
// two-channel chroma formats plane 2 at half size, the one-channel ones plane 1.
constexpr ChromaPlane kChromaPlanes[] = {
    {35, 2, true}, {36, 2, true}, {49, 2, true}, {50, 2, true}, {61, 1, false}, {62, 1, false},
};

// Turns rows between slices into the field's units of four rows: 256 rows give 64. Main and
// auxiliary layouts both go through it.
std::uint32_t SlicePitchOf(const ResourceInfo& layout) { return layout.GetAuxSlicePitch() >> 2; }

}  // namespace

// Clamps a size to what the 32-bit size - 1 encoding can hold. Sizes 0 and 1 both give 0, and 4
// GiB or more gives 0xFFFFFFFF.
std::uint32_t BufferSizeMinusOne(std::uint64_t size)
{
    // Without this, 0 - 1 would wrap and describe an empty buffer as the largest one.
    if (size == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, std::uint64_t{1} << 32) - 1);
}

// Sizes are counted in bytes for raw and structured buffers but in elements for typed ones, while
// the start offset is in bytes for both. A raw view of 256 elements from element 16 covers 1024
// bytes, stores 1023 (width 127, height 7) and starts 64 bytes into the resource.
void EncodeBufferSurface(SurfaceState& state, const BufferRange& range, std::uint64_t resourceAddress)
{
    SetSurfaceField(state, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
    std::uint64_t unitBytes;
    std::uint64_t size;
    if (range.raw || range.stride != 0) {
        // Raw wins over a stride: its unit is 4 bytes whatever stride was given. The 64-bit unit
        // keeps the product below from wrapping at 32 bits before it is clamped.
        unitBytes = range.raw ? 4 : range.stride;
        size = unitBytes * range.elements;   // in bytes; the pitch field stays 0
        SetSurfaceField(state, F::Format, kRawBufferSurfaceFormat);
    } else {
        unitBytes = GetFormatInfo(range.format).BytesPerElement();
        size = range.elements;               // in elements
        EncodeSurfaceFormat(state, range.format);
        SetSurfaceField(state, F::Pitch, static_cast<std::uint32_t>(unitBytes) - 1);
    }
    SetBufferSizeFields(state, BufferSizeMinusOne(size));
    SetSurfaceBaseAddress(state, resourceAddress + range.firstElement * unitBytes);
}

void EncodeTiledResourceFields(SurfaceState& state, const ResourceInfo& layout)
{
    EncodeSurfaceTiledResourceFields(state, {layout.GetTiledResourceMode(), layout.MipTailFirstLevel()});
}

// The slice pitch set here comes from the main layout; SetPlaneOffsetFields recomputes it for
// planar resources.
void SetLayoutTiling(SurfaceState& state, const ResourceInfo& layout)
{
    SetSurfaceField(state, F::TileMode, layout.GetSurfaceTileMode());
    SetSurfaceField(state, F::VerticalAlignment, layout.GetVerticalAlignmentCode());
    SetSurfaceField(state, F::HorizontalAlignment, layout.GetHorizontalAlignmentCode());
    SetSurfaceField(state, F::SlicePitch, SlicePitchOf(layout));
}

// Only the width is halved for packed views; the row pitch is in bytes and does not change. A
// 1920-wide packed surface viewed at half width stores 959.
void SetLayoutExtent(SurfaceState& state, const ResourceInfo& layout, bool halveWidth)
{
    SetSurfaceField(state, F::Width, (halveWidth ? layout.Width() / 2 : layout.Width()) - 1);
    SetSurfaceField(state, F::Height, layout.Height() - 1);
    const std::uint64_t rowPitch = layout.RowPitch();
    // A pitch of 0 leaves the field as it was; subtracting one would fill it with ones.
    if (rowPitch != 0) {
        SetSurfaceField(state, F::Pitch, static_cast<std::uint32_t>(rowPitch - 1));
    }
}

// A single-sampled layout writes only the code 0, leaving the sample layout and storage bits as
// the record had them. Four samples give the code 2.
void SetSampleFields(SurfaceState& state, const ResourceInfo& layout, bool multisampleStorage)
{
    const std::uint32_t samples = layout.SampleCount();
    SetSurfaceField(state, F::SampleCountCode, GetSampleCountCode(samples));
    if (samples > 1) {
        SetSurfaceField(state, F::SampleLayout, layout.SamplePattern() == 1 ? 2 : 0);
        SetSurfaceField(state, F::MultisampleStorage, multisampleStorage ? 1 : 0);
    }
}

// Returns false with the record unchanged when the plane has no layout, so that callers can skip
// what depends on an auxiliary surface.
bool SetAuxSurface(SurfaceState& state, std::uint32_t mode, const ViewPlane& plane)
{
    if (plane.layout == nullptr) {
        return false;   // a mask bit without its surface: nothing to point at
    }
    SetSurfaceField(state, F::AuxMode, mode);
    SetAuxSurfaceBaseAddress(state, plane.gpuAddress);
    SetSurfaceField(state, F::AuxPitch, static_cast<std::uint32_t>(plane.layout->GetPitchInTiles()) - 1);
    SetSurfaceField(state, F::AuxSlicePitch, SlicePitchOf(*plane.layout));
    return true;
}

// Needs the surface format encoded first, because the clear colour is converted for the format
// code in the record. Without an auxiliary surface no clear colour is written.
void SetColorAuxSurface(SurfaceState& state, const ViewResource& resource)
{
    const std::uint32_t mask = resource.auxMask;
    // Surface compression is tested first, so a mask that also has multisample control still gives
    // 5. Either of the other two bits gives 1.
    const std::uint32_t mode = (mask & kAuxSurfaceCompression) != 0 ? 5
                               : (mask & (kAuxMultisampleControl | kAuxRenderTargetCompression)) != 0
                                   ? 1
                                   : 0;
    if (!SetAuxSurface(state, mode, resource.aux)) {
        return;
    }
    float clear[4];
    std::memcpy(clear, resource.clearValue.value, sizeof(clear));
    SetSurfaceClearColor(state, clear);
}

// True only for the listed pairings: Y210 (108) viewed as 12 halves for both kinds of view, but
// viewed as 11 only for shader resources.
bool HalvesPackedWidth(PackedViewKind kind, DxgiFormat resourceFormat, DxgiFormat viewFormat)
{
    if (!GetFormatInfo(resourceFormat).IsPackedTwoPixel()) {
        return false;   // the common case, without the table walk
    }
    return std::any_of(std::begin(kPackedViews), std::end(kPackedViews), [&](const PackedView& v) {
        return v.kind == kind && v.resourceFormat == resourceFormat && v.viewFormat == viewFormat;
    });
}

// Points a view of a planar format at one plane. The record is left unchanged when there is no
// layout client, the format is not planar or the requested plane has no layout. Otherwise the base
// address, offsets, first slice and slice pitch are replaced, so this runs after the general
// layout fields are set.
void SetPlaneOffsetFields(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource,
                          DxgiFormat viewFormat, std::uint32_t firstSlice, std::uint32_t planeSlice, PlaneRule rule)
{
    const auto libraryFormat = static_cast<std::uint32_t>(GetFormatInfo(resource.format).LibraryFormatCode());
    if (settings.layoutClient == nullptr || !settings.layoutClient->IsPlanarFormat(libraryFormat)) {
        return;
    }
    const ResourceInfo& main = *resource.layout;
    const ResourceInfo* asked = &main;
    LayoutOffsetRequest request{};
    request.arrayIndex = firstSlice;
    request.cubeFace = kCubeFaceNone;
    std::uint64_t base;
    // No plane records: all planes share the main layout, and the request's plane number selects
    // one. A format missing from the chroma table keeps plane 0.
    if (resource.planeCount == 0) {
        request.requestBits = 1;   // render offset
        if (rule == PlaneRule::BySliceIndex) {
            request.plane = planeSlice == 1 ? 2 : 1;
        } else {
            const auto* chroma = std::find_if(std::begin(kChromaPlanes), std::end(kChromaPlanes),
                                              [&](const ChromaPlane& c) { return c.viewFormat == viewFormat; });
            if (chroma != std::end(kChromaPlanes)) {
                request.plane = chroma->plane;
                if (chroma->halvesSize) {
                    // Chroma at half size in both directions: a 1920 x 1080 surface stores 959 and
                    // 539.
                    SetSurfaceField(state, F::Width, main.Width() / 2 - 1);
                    SetSurfaceField(state, F::Height, main.Height() / 2 - 1);
                }
            }
        }
        main.GetRenderOffset(&request);
        base = resource.gpuAddress + request.renderOffset;
    } else {
        // With plane records, slice 0 is the main layout and slice n is planes[n - 1], each with
        // its own address.
        request.requestBits = 5;   // render and standard-layout offsets
        std::uint64_t planeAddress = resource.gpuAddress;
        if (planeSlice != 0) {
            // The runtime keeps plane slices below the plane count; one beyond the records has no plane.
            if (planeSlice > resource.planeCount || resource.planes[planeSlice - 1].layout == nullptr) {
                return;
            }
            asked = resource.planes[planeSlice - 1].layout;
            planeAddress = resource.planes[planeSlice - 1].gpuAddress;
        }
        asked->GetRenderOffset(&request);
        base = planeAddress + request.standardLayoutOffset;
    }
    SetSurfaceBaseAddress(state, base);
    // The request already carried the first slice in arrayIndex, so the offset accounts for it;
    // keeping it here would apply it twice.
    SetSurfaceField(state, F::FirstArraySlice, 0);
    const std::uint32_t bytesPerElement = GetFormatInfo(viewFormat).BytesPerElement();
    // The x offset is in bytes and the field in units of four elements: 64 bytes of a 4-byte
    // format are 16 elements, stored as 4.
    const std::uint32_t xBytes = request.xOffset & 0xFFFF;
    SetSurfaceField(state, F::XOffset, bytesPerElement != 0 ? xBytes / bytesPerElement / 4 : 0);
    SetSurfaceField(state, F::YOffset, (request.yOffset & 0xFFFF) / 4);
    const std::uint64_t rowPitch = asked->RowPitch();
    // Distance over pitch gives rows, then units of four: 524288 bytes at a pitch of 2048 are 256
    // rows, stored as 64. The test avoids dividing by 0.
    SetSurfaceField(state, F::SlicePitch,
                    rowPitch != 0 ? static_cast<std::uint32_t>(asked->PlaneDistance() / rowPitch / 4) : 0);
}

// The layout's flags outrank the resource's, and the cross-adapter slot needs both resource flags
// set. If neither case applies, the caller's default slot stands.
void SetReadCachePolicy(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource,
                        const ResourceInfo& layout, unsigned defaultSlot)
{
    constexpr std::uint32_t kCrossAdapterTarget = ResourceFlag::CrossAdapter | ResourceFlag::RenderTarget;
    unsigned slot = defaultSlot;
    if ((layout.Flags(0) & 0x100080) != 0 || (layout.Flags(3) & 0x40) != 0) {
        slot = CacheSlot::kUsage32;
    } else if ((resource.flags & kCrossAdapterTarget) == kCrossAdapterTarget) {
        slot = CacheSlot::kUsage79;
    }
    SetSurfaceCachePolicy(state, settings.CachePolicy(slot));
    // Written for unprotected resources too, so the policy's low bit always ends up holding the
    // session state.
    SetSurfaceField(state, F::ProtectedSession, resource.protectedSession ? 1 : 0);
}

// Differs from the read policy in having a fixed default slot and no cross-adapter case; the flag
// in word 1 counts only when the first test fails.
void SetUnorderedAccessCachePolicy(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource)
{
    const ResourceInfo& layout = *resource.layout;
    unsigned slot = CacheSlot::kUsage78;
    if ((layout.Flags(0) & 0x100080) != 0 || (layout.Flags(3) & 0x40) != 0) {
        slot = CacheSlot::kUsage32;
    } else if ((layout.Flags(1) & 0x8) != 0) {
        slot = CacheSlot::kUsage72;
    }
    SetSurfaceCachePolicy(state, settings.CachePolicy(slot));
    SetSurfaceField(state, F::ProtectedSession, resource.protectedSession ? 1 : 0);
}

// Replaces a channel select only if the view left it at identity and the format's default is the
// constant zero or one. With a default alpha of one, an alpha select of Alpha becomes One, while a
// red select of Alpha stays as the view asked.
void ApplyFormatChannelDefaults(SurfaceState& state, const ViewSettings& settings)
{
    if (!settings.switches.formatChannelDefaults) {
        return;
    }
    // Reads the format code back from the record, so the format and the view's channel selects
    // must be encoded before this call.
    const ChannelSelects defaults = GetFormatChannelDefaults(GetSurfaceField(state, F::Format));
    ChannelSelects selects = GetChannelSelects(state);
    auto apply = [](ChannelSelect& current, ChannelSelect identity, ChannelSelect fallback) {
        if (current == identity && (fallback == ChannelSelect::Zero || fallback == ChannelSelect::One)) {
            current = fallback;
        }
    };
    apply(selects.red, ChannelSelect::Red, defaults.red);
    apply(selects.green, ChannelSelect::Green, defaults.green);
    apply(selects.blue, ChannelSelect::Blue, defaults.blue);
    apply(selects.alpha, ChannelSelect::Alpha, defaults.alpha);
    SetChannelSelects(state, selects);
}

}  // namespace VANTO::views
