// Depth-stencil views: the depth-buffer, stencil-buffer and hierarchical-depth packets that binding
// the view emits, pre-encoded into the descriptor, with the stencil surface state of one-dimensional
// views and the resource's clear value and sample count.
#include "commands/Commands.h"
#include "resources/ResourceInfo.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/ViewEncoders.h"

#include <cstring>

namespace VANTO {

namespace {

namespace ddi = platform::ddi;

// A field of a packet: dword, lowest bit, width.
struct PacketField {
    std::uint8_t dword;
    std::uint8_t lowBit;
    std::uint8_t width;
};

// Replaces one field and keeps the other bits of the dword. For Depth::Format, low bit 18 and
// width 3, the mask is 7 << 18 = 0x001C0000; value bits beyond the width are cut off and do not
// spill into neighbouring fields.
void SetField(std::uint32_t* packet, PacketField field, std::uint32_t value)
{
    // Shifting a 32-bit value by 32 is undefined, so a full-width field starts from 0 instead, and
    // 0 - 1 wraps to all ones.
    const std::uint32_t mask = ((field.width >= 32 ? 0u : (1u << field.width)) - 1u) << field.lowBit;
    packet[field.dword] = (packet[field.dword] & ~mask) | ((value << field.lowBit) & mask);
}

// The field must be narrower than 32 bits, since there is no full-width case here as there is in
// SetField.
std::uint32_t GetField(const std::uint32_t* packet, PacketField field)
{
    return (packet[field.dword] >> field.lowBit) & ((1u << field.width) - 1u);
}

namespace Depth {
constexpr PacketField SurfaceType{1, 29, 3};
constexpr PacketField DepthWrite{1, 28, 1};
constexpr PacketField StencilWrite{1, 27, 1};
constexpr PacketField HierarchicalDepth{1, 22, 1};
constexpr PacketField Format{1, 18, 3};
// Storing the pitch minus one lets 18 bits reach a pitch of 262144 bytes.
constexpr PacketField Pitch{1, 0, 18};          // row pitch - 1
// Fourteen bits, again minus one, cover heights of 1 to 16384; the width field has the same range.
constexpr PacketField Height{4, 18, 14};        // height - 1
constexpr PacketField Width{4, 4, 14};          // width - 1
constexpr PacketField MipSlice{4, 0, 4};
constexpr PacketField ArraySize{5, 21, 11};     // array size - 1
constexpr PacketField FirstSlice{5, 10, 11};
constexpr PacketField CachePolicy{5, 0, 7};
constexpr PacketField Protected{5, 0, 1};       // overlays the cache policy's low bit
constexpr PacketField TiledMode{6, 30, 2};
constexpr PacketField MipTail{6, 26, 4};
constexpr PacketField RenderExtent{7, 21, 11};  // array size - 1
constexpr PacketField SlicePitch{7, 0, 15};     // rows / 4
}  // namespace Depth

// The stencil-buffer and hierarchical-depth packets share their address and slice-pitch fields.
namespace Plane {
constexpr PacketField StencilEnable{1, 31, 1};
constexpr PacketField StencilCachePolicy{1, 22, 7};
constexpr PacketField StencilProtected{1, 22, 1};
constexpr PacketField HizCachePolicy{1, 25, 7};
constexpr PacketField HizProtected{1, 25, 1};
constexpr PacketField Pitch{1, 0, 17};          // row pitch - 1
constexpr PacketField SlicePitch{4, 0, 15};     // rows / 4
}  // namespace Plane

// In terms of the fields above, this is 7 in SurfaceType and 1 in Format, with the write enables,
// the hierarchical-depth bit and the pitch all zero.
constexpr std::uint32_t kEmptyDepthDword1 = 0xE0040000;   // null surface, 32-bit float depth
constexpr std::uint32_t kStencilSurfaceDword0 = 0x250D4000;   // two-dimensional, R8_UINT, alignment codes 1
constexpr DxgiFormat kD32Float = 40;
constexpr DxgiFormat kD16Unorm = 55;

void SetPacketAddress(std::uint32_t* packet, std::uint64_t address)
{
    SetAddressField(packet, 2, 0, AddressForm::Canonical, address);
}

// The low two bits are dropped: 128 rows are stored as 32.
std::uint32_t SlicePitchOf(const ResourceInfo& layout) { return layout.GetAuxSlicePitch() >> 2; }
// A row pitch of 512 bytes is stored as 511.
std::uint32_t PitchOf(const ResourceInfo& layout) { return static_cast<std::uint32_t>(layout.RowPitch()) - 1; }

// Needs a non-null stencil layout and a packet that InitDepthStencilPackets has already filled,
// because only single fields are changed here.
void EncodeStencilPacket(std::uint32_t* packet, const ViewSettings& settings, const ViewResource& resource)
{
    const ResourceInfo& stencil = *resource.stencil.layout;
    SetField(packet, Plane::StencilEnable, 1);
    SetField(packet, Plane::StencilCachePolicy, settings.CachePolicy(CacheSlot::kUsage54));
    // Shares bit 22 with the cache policy, so it has to be written second. It replaces the
    // policy's low bit in both cases, with 1 for a protected session and 0 otherwise.
    SetField(packet, Plane::StencilProtected, resource.protectedSession ? 1 : 0);
    SetField(packet, Plane::Pitch, PitchOf(stencil));
    SetPacketAddress(packet, resource.stencil.gpuAddress);
    SetField(packet, Plane::SlicePitch, SlicePitchOf(stencil));
}

// The counterpart of EncodeStencilPacket for the hierarchical-depth plane, with the same
// preconditions. The cache policy and the protected bit start at bit 25 here, and their order
// matters in the same way.
void EncodeHierarchicalDepthPacket(std::uint32_t* packet, const ViewSettings& settings, const ViewResource& resource)
{
    const ResourceInfo& hiz = *resource.hierarchicalDepth.layout;
    SetField(packet, Plane::HizCachePolicy, settings.CachePolicy(CacheSlot::kUsage43));
    SetField(packet, Plane::HizProtected, resource.protectedSession ? 1 : 0);
    SetField(packet, Plane::Pitch, PitchOf(hiz));
    SetPacketAddress(packet, resource.hierarchicalDepth.gpuAddress);
    SetField(packet, Plane::SlicePitch, SlicePitchOf(hiz));
}

// One-dimensional views of a resource with separate stencil read the stencil as a 2D R8_UINT surface.
void EncodeStencilSurface(DepthStencilDescriptor& record, const ViewResource& resource)
{
    namespace F = SurfaceFields;
    const ResourceInfo& stencil = *resource.stencil.layout;
    SurfaceState& state = record.stencilState;
    // Overwrites the whole first dword of the null surface state, so it has to come before the
    // field writes that follow.
    state.dw[0] = kStencilSurfaceDword0;
    SetSurfaceField(state, F::SlicePitch, SlicePitchOf(stencil));
    // Width and height are read back from the depth packet, already reduced by one, so that packet
    // must have its size before this runs.
    SetSurfaceField(state, F::Width, GetField(record.depthBuffer, Depth::Width));
    SetSurfaceField(state, F::Height, GetField(record.depthBuffer, Depth::Height));
    SetSurfaceField(state, F::Pitch, PitchOf(stencil));
    SetSurfaceBaseAddress(state, resource.stencil.gpuAddress);
}

}  // namespace

// Brings a record to the empty state: packets with their headers but no surface, a null stencil
// surface state, and no resource, clear value or sample count. EncodeDepthStencilView builds on
// this.
void InitDepthStencilPackets(DepthStencilDescriptor& record)
{
    WritePacket(reinterpret_cast<std::byte*>(record.depthBuffer), Packet::DepthBuffer);
    // Set after WritePacket so that this value is the one that stays in dword 1.
    record.depthBuffer[1] = kEmptyDepthDword1;
    WritePacket(reinterpret_cast<std::byte*>(record.stencilBuffer), Packet::StencilBuffer);
    WritePacket(reinterpret_cast<std::byte*>(record.hierarchicalDepth), Packet::HierarchicalDepthBuffer);
    InitNullSurfaceState(record.stencilState);
    record.resource = nullptr;
    record.clearValue = {};
    record.sampleCount = 0;
    record.zero168[0] = record.zero168[1] = 0;
    record.wholeResource = 0;
}

// Recognises an initialised record by its three packet headers. It does not tell whether a
// resource is bound, since a view of a null resource carries the same headers.
bool DepthStencilPacketsWritten(const DepthStencilDescriptor& record)
{
    return record.depthBuffer[0] == PacketOf(Packet::DepthBuffer).header &&
           record.stencilBuffer[0] == PacketOf(Packet::StencilBuffer).header &&
           record.hierarchicalDepth[0] == PacketOf(Packet::HierarchicalDepthBuffer).header;
}

// Encodes in layers: the empty packets, the resource's address and layout, the fields taken from
// the view arguments, and last the stencil and hierarchical-depth planes. An unsupported dimension
// returns false before the record is touched.
bool EncodeDepthStencilView(const ViewSettings& settings, const ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW& args,
                            const ViewResource* resource, DepthStencilDescriptor& record)
{
    const std::uint32_t dimension = args.ResourceDimension;
    if (dimension != ddi::ViewDimension::Texture1D && dimension != ddi::ViewDimension::Texture2D &&
        dimension != ddi::ViewDimension::TextureCube) {
        return false;
    }
    // The three dimensions agree in their fields.
    const auto& view = args.Tex2D;
    // SetField preserves whatever surrounds a field, so without this reset, values from an earlier
    // view in the same record could survive.
    InitDepthStencilPackets(record);
    std::uint32_t* depth = record.depthBuffer;
    record.resource = resource != nullptr ? resource->object : nullptr;
    if (resource != nullptr) {
        const ResourceInfo& layout = *resource->layout;
        SetPacketAddress(depth, resource->gpuAddress);
        // Width and height must be at least 1; a width of 1920 is stored as 1919.
        SetField(depth, Depth::Width, static_cast<std::uint32_t>(resource->width) - 1);
        SetField(depth, Depth::Height, resource->height - 1);
        SetField(depth, Depth::Pitch, PitchOf(layout));
        SetField(depth, Depth::SlicePitch, SlicePitchOf(layout));
        SetField(depth, Depth::HierarchicalDepth, (resource->auxMask & kAuxHierarchicalDepth) != 0 ? 1 : 0);
        SetField(depth, Depth::TiledMode, layout.GetTiledResourceMode());
        SetField(depth, Depth::MipTail, layout.MipTailFirstLevel());
        // Set only when the view covers everything: a six-slice, single-mip resource qualifies
        // with slices 0 to 5, but not with slices 1 to 5.
        record.wholeResource = (resource->mipLevels == 1 && view.MipSlice == 0 && view.FirstArraySlice == 0 &&
                                view.ArraySize == resource->depthOrArraySize)
                                   ? 1
                                   : 0;
    }
    // One-dimensional views are encoded as two-dimensional surfaces too.
    const std::uint32_t surfaceType = dimension == ddi::ViewDimension::TextureCube
                                          ? static_cast<std::uint32_t>(SurfaceType::Cube)
                                          : static_cast<std::uint32_t>(SurfaceType::TwoD);
    // Replaces the null surface type left by the reset, for a null resource as well.
    SetField(depth, Depth::SurfaceType, surfaceType);
    SetField(depth, Depth::Format, GetDepthBufferFormatCode(args.Format));
    SetField(depth, Depth::DepthWrite, (args.Flags & ddi::kDepthStencilViewReadOnlyDepth) == 0 ? 1 : 0);
    // D16 and D32 float have no stencil, so writes stay off for them even when the read-only flag
    // is absent.
    const bool stencilWrite = (args.Flags & ddi::kDepthStencilViewReadOnlyStencil) == 0 && args.Format != kD16Unorm &&
                              args.Format != kD32Float;
    SetField(depth, Depth::StencilWrite, stencilWrite ? 1 : 0);
    SetField(depth, Depth::MipSlice, view.MipSlice);
    SetField(depth, Depth::ArraySize, view.ArraySize - 1);
    // Takes the same count as ArraySize: a view of one slice stores 0 in both.
    SetField(depth, Depth::RenderExtent, view.ArraySize - 1);
    SetField(depth, Depth::FirstSlice, view.FirstArraySlice);
    SetField(depth, Depth::CachePolicy, settings.CachePolicy(CacheSlot::kUsage31));
    // Comes after CachePolicy because it overlays bit 0 of that field; the other way round, the
    // policy would overwrite it.
    SetField(depth, Depth::Protected, resource != nullptr && resource->protectedSession ? 1 : 0);
    // A null resource is a valid view. Address, size and pitch keep their reset values, and there
    // are no planes to encode.
    if (resource == nullptr) {
        return true;
    }

    // The mask bit alone is not enough, because the stencil encoders dereference the layout
    // pointer.
    const bool separateStencil =
        (resource->auxMask & kAuxSeparateStencil) != 0 && resource->stencil.layout != nullptr;
    if (separateStencil) {
        EncodeStencilPacket(record.stencilBuffer, settings, *resource);
    }
    if ((resource->auxMask & kAuxHierarchicalDepth) != 0 && resource->hierarchicalDepth.layout != nullptr) {
        EncodeHierarchicalDepthPacket(record.hierarchicalDepth, settings, *resource);
    }
    // Runs after the depth packet has received its width and height, which EncodeStencilSurface
    // reads.
    if (dimension == ddi::ViewDimension::Texture1D && separateStencil) {
        EncodeStencilSurface(record, *resource);
    }
    // The byte count is that of the destination, so the resource's clear value must be at least as
    // large.
    std::memcpy(&record.clearValue, &resource->clearValue, sizeof(record.clearValue));
    record.sampleCount = resource->layout->SampleCount();
    return true;
}

}  // namespace VANTO
