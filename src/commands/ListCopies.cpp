#include "commands/ListCopies.h"

#include "blit/Blit.h"
#include "commands/CanonicalAddress.h"
#include "commands/ClearCopyPairs.h"
#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/RegionCopyPlan.h"
#include "commands/ResourceRanges.h"
#include "commands/ResourceSurfaceFacts.h"
#include "core/Exception.h"
#include "entry/VendorExtension.h"
#include "entry/device/Device.h"
#include "resources/ExtensionHeap.h"
#include "resources/ResourceInfo.h"
#include "resources/views/SurfaceFormatTable.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using List = CommandListRyl9;

constexpr std::uint32_t kCopyOperation = 5;
constexpr std::uint32_t kKernelDispatchWidth = 2;
constexpr std::uint32_t kCopyStateDirty = 0x7D;
constexpr BlitInvocation kCopyInvocation{.dispatchWidth = kKernelDispatchWidth, .validateCopy = true};
// The layout type of buffers, as the copy dispatcher tells a linear copy from a texture one.
constexpr std::uint32_t kBufferLayoutType = 6;

// DXGI formats the copies name.
constexpr DxgiFormat kR8Uint = 62;
constexpr DxgiFormat kR16Uint = 57;
constexpr DxgiFormat kR32Uint = 42;
constexpr DxgiFormat kR16Typeless = 53;
constexpr DxgiFormat kD16Unorm = 55;
constexpr DxgiFormat kR24G8Typeless = 44;
constexpr DxgiFormat kR24UnormX8Typeless = 46;

// The element kinds of plane layouts and the format each plane is copied as.
struct PlaneFormatRule {
    std::uint32_t elementKind;
    DxgiFormat format;
};
constexpr PlaneFormatRule kPlaneFormats[] = {{325, kR8Uint}, {326, kR16Uint}, {328, kR32Uint}};

constexpr std::uint32_t kExtensionAcknowledged = 20009;

// Flag bits 2 to 4 name an auxiliary surface a copy carries; bit 4 also keeps the clear colour in memory.
constexpr std::uint32_t kCopyAuxBits = kAuxMultisampleControl | kAuxRenderTargetCompression | kAuxSurfaceCompression;
constexpr std::uint32_t kHizAuxMode = 3;

std::optional<DxgiFormat> PlaneFormatOf(const ResourceInfo* layout)
{
    if (layout == nullptr) {
        return std::nullopt;
    }
    for (const PlaneFormatRule& rule : kPlaneFormats) {
        if (layout->Format() == rule.elementKind) {
            return rule.format;
        }
    }
    return std::nullopt;
}

FormatDescriptor DescriptorOf(DxgiFormat format) { return FormatDescriptor::Of(GetFormatInfo(format)); }

// A resource with a depth and a stencil plane.
bool TwoPlanes(const Resource& r) { return r.FlagBytes().combinedDepthStencil || PlaneRecord(r, kSlotSeparateStencil) != nullptr; }

// The resource a location names (null when its handle names none); a null handle is E_INVALIDARG.
Resource* LocationResource(const pd::D3D12DDI_TEXTURE_COPY_LOCATION& location)
{
    if (location.hResource.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    return ResourceOrNull(location.hResource);
}

bool NamesSubresource(const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& d) { return d.Kind == pd::TextureCopyKind::SubresourceIndex; }

bool IsPlaced(const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& d)
{
    return d.Kind == pd::TextureCopyKind::PlacedFootprint && d.pFootprint != nullptr;
}

bool IsBufferLayout(const ResourceInfo* layout) { return layout != nullptr && layout->Type() == kBufferLayoutType; }

// One side of a region copy as the request names it; the request points into it while the copy encodes.
struct CopySide : CopySurface {
    std::uint32_t subresource = 0;
    bool placed = false;
    CopyFootprint footprint;
    FormatDescriptor format;
    DxgiFormat dxgi = 0;
};

void SetCompressionAux(const Resource& r, const ResourceInfo*& aux, std::uint64_t& auxAddress, std::uint32_t& mode)
{
    if ((AuxFlags(r) & kCopyAuxBits) == 0) {
        return;
    }
    if (const SurfaceRecord* plane = CompressionPlane(r)) {
        aux = plane->chunk.layout;
        auxAddress = plane->chunk.gpuAddress;
        mode = AuxSurfaceMode(r);
    }
}

// A source's hierarchical-depth surface goes with it when it has one sample and a format the
// hierarchical-depth reads serve.
void SetHierarchicalDepthAux(const Resource& r, const ResourceInfo* layout, const ResourceInfo*& aux,
                             std::uint64_t& auxAddress, std::uint32_t& mode)
{
    const DxgiFormat format = r.Description().format;
    const SurfaceRecord* hiz = HierarchicalDepthPlane(r);
    if (hiz != nullptr && layout != nullptr && layout->SampleCount() == 1 &&
        (format < kR24G8Typeless || format > kR24UnormX8Typeless)) {
        aux = hiz->chunk.layout;
        auxAddress = hiz->chunk.gpuAddress;
        mode = kHizAuxMode;
    }
}

void CopyClearColour(const Resource& r, std::uint32_t (&words)[4])
{
    std::memcpy(words, &r.ClearValue().Color, sizeof words);
}

CopySide DescribeLocation(const Resource& r, const pd::D3D12DDI_TEXTURE_COPY_LOCATION& location,
                          const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& desc, bool stencilCopy, bool depthCopy,
                          bool source)
{
    CopySide side;
    side.placed = IsPlaced(desc);
    side.subresource = side.placed ? 0 : static_cast<std::uint32_t>(location.SubresourceOrOffset);
    const std::uint32_t perPlane = SubresourceCount(r);
    side.layout = r.MainLayout();
    side.address = r.GpuAddress();
    if (IsStencilPlaneLocation(location, desc)) {
        if (const SurfaceRecord* second = PlaneRecord(r, kSlotSeparateStencil)) {
            side.layout = second->chunk.layout;
            side.address = second->chunk.gpuAddress;
            side.subresource %= perPlane;
        }
    } else {
        const DxgiFormat own = r.Description().format;
        // A 16-bit depth format keeps its auxiliary surface out of a two-plane destination.
        if (source || !TwoPlanes(r) || (own != kR16Typeless && own != kD16Unorm)) {
            SetCompressionAux(r, side.aux, side.auxAddress, side.auxMode);
        }
        CopyClearColour(r, side.clearColor);
        if (source) {
            SetHierarchicalDepthAux(r, side.layout, side.aux, side.auxAddress, side.auxMode);
        }
    }

    DxgiFormat format = side.placed ? desc.pFootprint->Format : r.Description().format;
    if (stencilCopy) {
        format = kR8Uint;
    } else if (depthCopy) {
        const std::uint32_t bits = DescriptorOf(format).BitsPerElement();
        format = bits == 16 ? kR16Uint : (bits == 32 || bits == 64) ? kR32Uint : format;
    }
    if (!side.placed && IsPlanarTexture2D(location)) {
        const std::uint32_t plane = side.subresource / perPlane + (DescriptorOf(format).PlaneCode() > 1 ? 1 : 0);
        const ResourceSurfaces& surfaces = r.Surfaces();
        if (plane >= 2 && plane - 2 < surfaces.planeCount && surfaces.planes[plane - 2].chunk.layout != nullptr) {
            side.layout = surfaces.planes[plane - 2].chunk.layout;
            side.address = surfaces.planes[plane - 2].chunk.gpuAddress;
            side.subresource %= perPlane;
        }
        format = PlaneFormatOf(side.layout).value_or(format);
    }
    side.dxgi = format;
    side.format = DescriptorOf(format);
    if (side.placed) {
        const pd::D3D12DDI_SUBRESOURCE_FOOTPRINT& f = *desc.pFootprint;
        // The footprint's offset field is 32 bits: what lies above goes into the surface's address.
        const std::uint64_t offset = location.SubresourceOrOffset;
        side.address += offset & ~std::uint64_t{0xFFFFFFFF};
        side.footprint = {nullptr, side.format.BitsPerElement(), f.Width, f.Height, f.Depth, f.RowPitch, f.Extra,
                          static_cast<std::uint32_t>(offset)};
    }
    return side;
}

std::uint32_t AlignUpTo(std::uint32_t v, std::uint32_t block) { return std::max((v + block - 1) / block, 1u) * block; }

// The whole footprint, or the source subresource's mip in whole blocks.
CopyBox DefaultBox(const CopySide& s, const Resource& r)
{
    if (s.placed) {
        return {0, 0, 0, s.footprint.width, s.footprint.height, s.footprint.depth};
    }
    const StoredDescription& d = r.Description();
    const std::uint32_t mip = s.subresource % MipLevels(r);
    const auto level = [mip](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(mip < 64 ? v >> mip : 0, 1));
    };
    const std::uint32_t depth = d.type == pd::ResourceType::Texture3D ? level(d.depthOrArraySize) : 1;
    return {0,
            0,
            0,
            AlignUpTo(level(d.width), s.format.BlockWidth()),
            AlignUpTo(level(d.height), s.format.BlockHeight()),
            AlignUpTo(depth, s.format.BlockDepth())};
}

// Every edge of the box within the whole source, edges given in any order.
bool BoxInside(const CopyBox& box, const CopyBox& whole)
{
    return std::max(box.left, box.right) <= whole.right && std::max(box.top, box.bottom) <= whole.bottom &&
           std::max(box.front, box.back) <= whole.back;
}

std::uint64_t CeilDiv(std::uint64_t v, std::uint32_t d) { return (v + d - 1) / d; }
std::uint64_t Saturated(std::uint64_t a, std::uint64_t b) { return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b; }

// The encoder counts block-compressed and packed formats in blocks.
bool InBlocks(const FormatDescriptor& f) { return f.IsBlockCompressed() || f.IsPackedTwoTexel(); }

// A placed footprint in elements: its slices and rows of blocks and the bytes of one row.
struct FootprintShape {
    std::uint64_t slices = 0;
    std::uint64_t rows = 0;
    std::uint64_t rowBytes = 0;
};

FootprintShape ShapeOf(const CopyFootprint& f, const FormatDescriptor& format)
{
    if (f.width == 0 || f.height == 0 || f.depth == 0) {
        return {};
    }
    return {CeilDiv(f.depth, format.BlockDepth()), CeilDiv(f.height, format.BlockHeight()),
            CeilDiv(f.width, format.BlockWidth()) * (format.BitsPerElement() / 8)};
}

// The bytes a placed footprint spans from its offset, as the copy addresses it: every slice but the last
// at the slice pitch, every row but the last at the row pitch, and the last row's elements (not a whole
// pitch). An empty footprint spans none.
std::uint64_t FootprintBytes(const CopyFootprint& f, const FootprintShape& s)
{
    if (s.rows == 0) {
        return 0;
    }
    return Saturated((s.slices - 1) * f.slicePitch, Saturated((s.rows - 1) * f.rowPitch, s.rowBytes));
}

// Rows and slices laid out one after another: a row pitch below a row's bytes, or a slice pitch below a
// slice's rows, would have the copy write one row or slice over the next.
bool PitchesHoldTheirRows(const CopyFootprint& f, const FootprintShape& s)
{
    return (s.rows < 2 || f.rowPitch >= s.rowBytes) &&
           (s.slices < 2 || f.slicePitch >= Saturated((s.rows - 1) * f.rowPitch, s.rowBytes));
}

// A location names what its resource holds: a subresource index of one of its planes, or a footprint
// placed in a buffer, its rows and slices apart, whose bytes lie inside the buffer (offset and span
// without wrapping).
void RequireLocationInside(const Resource& r, const pd::D3D12DDI_TEXTURE_COPY_LOCATION& location, const CopySide& side)
{
    if (!side.placed) {
        const std::uint32_t planes = std::max(PlaneCount(r), TwoPlanes(r) ? 2u : 1u);
        RequireArgument(location.SubresourceOrOffset < std::uint64_t{SubresourceCount(r)} * planes);
        return;
    }
    RequireArgument(r.Description().type == pd::ResourceType::Buffer);
    const FootprintShape shape = ShapeOf(side.footprint, side.format);
    RequireArgument(PitchesHoldTheirRows(side.footprint, shape));
    RequireBufferRange(r, location.SubresourceOrOffset, FootprintBytes(side.footprint, shape));
}

// The elements from lo to hi (none when the edges are inverted or equal), in blocks of the given size
// when the format counts blocks: every block the range touches.
std::uint64_t ElementsBetween(std::uint64_t lo, std::uint64_t hi, std::uint32_t block, bool blocks)
{
    if (hi <= lo) {
        return 0;
    }
    return blocks ? CeilDiv(hi, block) - lo / block : hi - lo;
}

// Where the copy writes, in the destination's elements as the encoder places it: from the destination
// position (divided by the destination's blocks) as far as the source box reaches in the source's
// elements. It lies inside the destination subresource's mip, or inside its footprint.
void RequireDestinationInside(const CopySide& d, const Resource& destination, const CopySide& s, const CopyBox& box,
                              std::uint32_t dstX, std::uint32_t dstY, std::uint32_t dstZ)
{
    const FormatDescriptor& sf = s.format;
    const FormatDescriptor& df = d.format;
    const bool sourceBlocks = InBlocks(sf);
    const bool destinationBlocks = InBlocks(df);
    const CopyBox whole = DefaultBox(d, destination);
    const auto fits = [destinationBlocks](std::uint32_t at, std::uint64_t extent, std::uint32_t end, std::uint32_t block) {
        const std::uint64_t first = destinationBlocks ? at / block : at;
        return first + extent <= ElementsBetween(0, end, block, destinationBlocks);
    };
    RequireArgument(
        fits(dstX, ElementsBetween(box.left, box.right, sf.BlockWidth(), sourceBlocks), whole.right, df.BlockWidth()) &&
        fits(dstY, ElementsBetween(box.top, box.bottom, sf.BlockHeight(), sourceBlocks), whole.bottom, df.BlockHeight()) &&
        fits(dstZ, ElementsBetween(box.front, box.back, sf.BlockDepth(), sourceBlocks), whole.back, df.BlockDepth()));
}

// A whole-resource copy takes the source's extents into every mip and slice both resources have: a
// source of another kind, or larger than the destination in elements, would be written past it.
void RequireSourceFits(const Resource& destination, const Resource& source)
{
    const StoredDescription& d = destination.Description();
    const StoredDescription& s = source.Description();
    const FormatDescriptor df = DescriptorOf(d.format);
    const FormatDescriptor sf = DescriptorOf(s.format);
    const auto fits = [&](std::uint64_t from, std::uint64_t to, std::uint32_t fromBlock, std::uint32_t toBlock) {
        return ElementsBetween(0, from, fromBlock, InBlocks(sf)) <= ElementsBetween(0, to, toBlock, InBlocks(df));
    };
    const bool volume = d.type == pd::ResourceType::Texture3D;
    RequireArgument(d.type == s.type && fits(s.width, d.width, sf.BlockWidth(), df.BlockWidth()) &&
                    fits(s.height, d.height, sf.BlockHeight(), df.BlockHeight()) &&
                    (!volume || fits(s.depthOrArraySize, d.depthOrArraySize, sf.BlockDepth(), df.BlockDepth())));
}

void StampSide(List& list, const Resource& r, const ResourceInfo* layout, DxgiFormat format)
{
    if ((AuxFlags(r) & kAuxSurfaceCompression) != 0 && layout != nullptr) {
        StampClearColorBuffer(list, *layout, ClearColorBuffer(r), format);
    }
}

void SetSurfaces(CopyParams& op, const CopySurface& d, const CopySurface& s)
{
    op.dst = d.layout;
    op.dstAddress = d.address;
    op.dstAux = d.aux;
    op.dstAuxAddress = d.auxAddress;
    op.dstAuxMode = d.auxMode;
    std::copy(std::begin(d.clearColor), std::end(d.clearColor), op.dstClearColor);
    op.src = s.layout;
    op.srcAddress = s.address;
    op.srcAux = s.aux;
    op.srcAuxAddress = s.auxAddress;
    op.srcAuxMode = s.auxMode;
    std::copy(std::begin(s.clearColor), std::end(s.clearColor), op.srcClearColor);
}

void OpenCopy(List& list)
{
    list.SwitchPipelineMode(PipelineMode::Blit);
    EmitCopyFlushPair(list);
    EmitVertexCacheInvalidate(list.GetDevice(), list.CurrentCommandBuffer());
}

CopyPlaneRecord MainPlaneRecord(const Resource& r, bool source)
{
    CopyPlaneRecord plane;
    plane.resource = &r;
    plane.layout = r.MainLayout();
    plane.address = r.GpuAddress();
    SetCompressionAux(r, plane.aux, plane.auxAddress, plane.auxMode);
    if (source) {
        SetHierarchicalDepthAux(r, plane.layout, plane.aux, plane.auxAddress, plane.auxMode);
    }
    CopyClearColour(r, plane.clearColor);
    plane.format = r.Description().format;
    return plane;
}

CopyPlaneRecord PlaneOnly(const Resource& r, const SurfaceRecord& surface, DxgiFormat format)
{
    CopyPlaneRecord plane;
    plane.resource = &r;
    plane.layout = surface.chunk.layout;
    plane.address = surface.chunk.gpuAddress;
    plane.format = format;
    return plane;
}

void AnswerExtensionCall(const Resource& source)
{
    const ExtensionHeap* heap = source.ExtensionHeapRef().get();
    // The block's header must be there before any of it is read: the block is the application's memory.
    if (heap == nullptr || heap->Memory() == nullptr || heap->Size() < ExtensionField::HeaderSize) {
        Throw(E_INVALIDARG);
    }
    std::uint8_t* block = heap->Memory();
    const ExtensionMagic magic = FindExtensionMagic(block + ExtensionField::Magic);
    if (magic != ExtensionMagic::Request1 && magic != ExtensionMagic::Request2) {
        Throw(E_INVALIDARG);
    }
    std::uint32_t function = 0;
    std::memcpy(&function, block + ExtensionField::Kind, sizeof function);
    const HRESULT status = function == kExtensionAcknowledged ? S_OK : E_INVALIDARG;
    std::memcpy(block + ExtensionField::Result, &status, sizeof status);
}

}  // namespace

bool IsStencilPlaneLocation(const pd::D3D12DDI_TEXTURE_COPY_LOCATION& location,
                            const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& descriptor)
{
    const Resource* r = LocationResource(location);
    return r != nullptr && NamesSubresource(descriptor) && TwoPlanes(*r) &&
           location.SubresourceOrOffset >= SubresourceCount(*r);
}

bool IsDepthPlaneLocation(const pd::D3D12DDI_TEXTURE_COPY_LOCATION& location,
                          const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& descriptor)
{
    const Resource* r = LocationResource(location);
    return r != nullptr && NamesSubresource(descriptor) && TwoPlanes(*r) &&
           location.SubresourceOrOffset < SubresourceCount(*r);
}

bool IsPlanarTexture2D(const pd::D3D12DDI_TEXTURE_COPY_LOCATION& location)
{
    const Resource* r = LocationResource(location);
    return r != nullptr && r->Description().type == pd::ResourceType::Texture2D &&
           DescriptorOf(r->Description().format).PlaneCode() > 1;
}

void StampClearColorBuffer(CommandListRyl9& list, const ResourceInfo& layout, std::uint64_t clearColorBuffer,
                           DxgiFormat format)
{
    if (clearColorBuffer == 0) {
        return;
    }
    const std::uint32_t f = GetSurfaceFormatCode(format) & 0x1FF;
    const std::uint32_t k = layout.ArraySize() > 1 ? 0xC00 : 0x800;
    const std::uint32_t word = ((((f | k) * 4 + layout.GetVerticalAlignmentCode()) * 4 +
                                 layout.GetHorizontalAlignmentCode()) *
                                    4 +
                                layout.GetSurfaceTileMode()) *
                               4096;
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    EmitMemoryDwordWrite(buffer, clearColorBuffer + 4, 1);
    EmitMemoryDwordWrite(buffer, clearColorBuffer + 8, word);
}

void List::CopyTextureRegion(const pd::D3D12DDI_TEXTURE_COPY_LOCATION& dst,
                             const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& dstDesc, std::uint32_t dstX,
                             std::uint32_t dstY, std::uint32_t dstZ, const pd::D3D12DDI_TEXTURE_COPY_LOCATION& src,
                             const pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& srcDesc, const CopyBox* srcBox)
{
    const Resource* destination = LocationResource(dst);
    const Resource* source = LocationResource(src);
    if (destination == nullptr || source == nullptr) {
        FlushPendingTransitions(*this);
        return;
    }
    const bool stencil = IsStencilPlaneLocation(dst, dstDesc) || IsStencilPlaneLocation(src, srcDesc);
    const bool depth = IsDepthPlaneLocation(dst, dstDesc) || IsDepthPlaneLocation(src, srcDesc);
    CopySide d = DescribeLocation(*destination, dst, dstDesc, stencil, depth, false);
    CopySide s = DescribeLocation(*source, src, srcDesc, stencil, depth, true);
    d.footprint.format = &d.format;
    s.footprint.format = &s.format;
    // Refused before anything is recorded: a subresource a side lacks, a footprint leaving its buffer, a
    // box reaching past the source subresource (its extent decides how many encodes the copy takes; an
    // inverted box inside it copies nothing), and a destination position from which the copy would
    // write past the destination subresource.
    RequireLocationInside(*destination, dst, d);
    RequireLocationInside(*source, src, s);
    const CopyBox whole = DefaultBox(s, *source);
    if (srcBox != nullptr) {
        RequireArgument(BoxInside(*srcBox, whole));
    }
    RequireDestinationInside(d, *destination, s, srcBox != nullptr ? *srcBox : whole, dstX, dstY, dstZ);
    FlushPendingTransitions(*this);
    OpenCopy(*this);
    StampSide(*this, *source, s.layout, s.dxgi);
    StampSide(*this, *destination, d.layout, d.dxgi);

    const CopyBox box = srcBox != nullptr ? *srcBox : whole;
    const bool linear = IsBufferLayout(d.layout) && IsBufferLayout(s.layout) && !d.placed && !s.placed;
    const CopyPair& pair = linear ? ListClearCopyPairs().linearCopy : ListClearCopyPairs().textureRegionCopy;

    RegionCopyPlan plan(box, s.format.BitsPerElement());
    RegionCopyPiece piece;
    while (plan.Next(piece)) {
        CopyParams op;
        SetBlitHead(op, *this, 1);
        op.rasterModeIndex = kCopyOperation;
        SetSurfaces(op, d, s);
        op.dstSubresource = d.subresource;
        op.dstFormat = &d.format;
        op.srcSubresource = s.subresource;
        op.srcFormat = &s.format;
        op.dstAddress += piece.advance;
        op.srcAddress += piece.advance;
        op.dstFootprint = d.placed ? &d.footprint : nullptr;
        op.srcFootprint = s.placed ? &s.footprint : nullptr;
        op.dstX = dstX;
        op.dstY = dstY;
        // A later batch writes the slices after the ones before it.
        op.dstZ = dstZ + piece.dstZOffset;
        op.srcBox = &piece.box;
        op.copyFlags = CopyFlag::Region;
        InvokeBlit(*this, op, pair, kCopyInvocation);
        EmitCopyFlushPair(*this);
        EmitVertexCacheInvalidate(*device_, CurrentCommandBuffer());
    }
    MarkStateDirty(*this, kCopyStateDirty);
}

void List::ResourceCopy(Resource* dst, Resource* src)
{
    if (dst != nullptr && src != nullptr) {
        RequireSourceFits(*dst, *src);
    }
    FlushPendingTransitions(*this);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    CopyPlaneRecord d = MainPlaneRecord(*dst, false);
    CopyPlaneRecord s = MainPlaneRecord(*src, true);
    const SurfaceRecord* dstSecond = PlaneRecord(*dst, kSlotSeparateStencil);
    const SurfaceRecord* srcSecond = PlaneRecord(*src, kSlotSeparateStencil);
    if (dstSecond != nullptr || srcSecond != nullptr) {
        d.format = s.format = kR32Uint;
    }
    if (((AuxFlags(*dst) | AuxFlags(*src)) & kCopyAuxBits) != 0) {
        StampSide(*this, *src, s.layout, s.format);
        StampSide(*this, *dst, d.layout, d.format);
    }
    CopyResourcePlane(d, s);

    if (dstSecond != nullptr && srcSecond != nullptr) {
        CopyPlaneRecord d2 = PlaneOnly(*dst, *dstSecond, kR8Uint);
        CopyPlaneRecord s2 = PlaneOnly(*src, *srcSecond, kR8Uint);
        if (s.auxMode != 0 && s2.layout != nullptr) {
            s2.aux = s.aux;
            s2.auxMode = s.auxMode;
            s2.auxAddress = s2.address + s2.layout->GetAuxSurfaceOffset(1);
        }
        CopyResourcePlane(d2, s2);
    }
    const std::uint32_t planes = std::min(dst->Surfaces().planeCount, src->Surfaces().planeCount);
    for (std::uint32_t i = 0; i < planes; ++i) {
        const SurfaceRecord& dp = dst->Surfaces().planes[i];
        const SurfaceRecord& sp = src->Surfaces().planes[i];
        const DxgiFormat format = PlaneFormatOf(sp.chunk.layout).value_or(s.format);
        CopyResourcePlane(PlaneOnly(*dst, dp, format), PlaneOnly(*src, sp, format));
    }
}

void List::CopyResourcePlane(const CopyPlaneRecord& dst, const CopyPlaneRecord& src)
{
    OpenCopy(*this);
    const FormatDescriptor dstFormat = DescriptorOf(dst.format);
    const FormatDescriptor srcFormat = DescriptorOf(src.format);
    const std::uint32_t m = std::max(srcFormat.PlaneCode(), 1u);
    const std::uint32_t mips = src.resource != nullptr ? MipLevels(*src.resource) : 1;
    const std::uint32_t arrays = src.resource != nullptr ? ArraySize(*src.resource) : 1;
    const std::uint32_t perBatch = std::max(kCopySlicesPerEncode / (m * mips), 1u);
    const std::uint32_t batches = (arrays + perBatch - 1) / perBatch;
    const bool buffers = IsBufferLayout(dst.layout) && IsBufferLayout(src.layout);
    const CopyPair& pair = buffers ? ListClearCopyPairs().bufferCopy : ListClearCopyPairs().resourceCopy;
    for (std::uint32_t b = 0; b < std::max(batches, 1u); ++b) {
        CopyParams op;
        SetBlitHead(op, *this, 1);
        op.rasterModeIndex = kCopyOperation;
        SetSurfaces(op, dst, src);
        op.dstFormat = &dstFormat;
        op.srcFormat = &srcFormat;
        op.copyFlags = CopyFlag::WholeResource;
        if (batches > 1) {
            op.firstSlice = b * perBatch;
            op.endSlice = std::min(op.firstSlice + perBatch, arrays);
        }
        InvokeBlit(*this, op, pair, kCopyInvocation);
        EmitCopyFlushPair(*this);
        EmitVertexCacheInvalidate(*device_, CurrentCommandBuffer());
    }
    MarkStateDirty(*this, kCopyStateDirty);
}

void List::CopyBufferRegion(Resource* dst, std::uint64_t dstOffset, Resource* src, std::uint64_t srcOffset,
                            std::uint64_t bytes)
{
    if (bytes == 0) {
        return;
    }
    const bool extensionCall = src != nullptr && (src->FlagBytes().extensionHeap || src->ExtensionHeapRef() != nullptr);
    // A copy leaving either buffer is refused before anything is recorded; it also bounds the pieces.
    if (dst != nullptr && src != nullptr && !extensionCall) {
        RequireBufferRange(*dst, dstOffset, bytes);
        RequireBufferRange(*src, srcOffset, bytes);
    }
    FlushPendingTransitions(*this);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    if (extensionCall) {
        AnswerExtensionCall(*src);
        return;
    }
    OpenCopy(*this);
    const FormatDescriptor dstFormat = DescriptorOf(dst->Description().format);
    const FormatDescriptor srcFormat = DescriptorOf(src->Description().format);
    for (std::uint64_t done = 0; done < bytes; done += kBufferCopyPieceBytes) {
        const auto piece = static_cast<std::uint32_t>(std::min(bytes - done, kBufferCopyPieceBytes));
        const CopyBox box{0, 0, 0, piece, 1, 1};
        CopyParams op;
        SetBlitHead(op, *this, 1);
        op.rasterModeIndex = kCopyOperation;
        op.dst = dst->MainLayout();
        op.dstAddress = dst->GpuAddress() + dstOffset + done;
        op.dstFormat = &dstFormat;
        op.src = src->MainLayout();
        op.srcAddress = src->GpuAddress() + srcOffset + done;
        op.srcFormat = &srcFormat;
        op.srcBox = &box;
        op.copyFlags = CopyFlag::BufferRegion;
        InvokeBlit(*this, op, ListClearCopyPairs().bufferCopy, kCopyInvocation);
    }
    EmitCopyFlushPair(*this);
    EmitVertexCacheInvalidate(*device_, CurrentCommandBuffer());
    MarkStateDirty(*this, kCopyStateDirty);
}

void DdiCopyTextureRegion(CommandListRyl9& list, const pd::D3D12DDI_TEXTURE_COPY_LOCATION* dst,
                          pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR dstDesc, std::uint32_t dstX, std::uint32_t dstY,
                          std::uint32_t dstZ, const pd::D3D12DDI_TEXTURE_COPY_LOCATION* src,
                          pd::D3D12DDI_TEXTURE_COPY_DESCRIPTOR srcDesc, const void* srcBox)
{
    if (dst == nullptr || src == nullptr || dst->hResource.pDrvPrivate == nullptr ||
        src->hResource.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    // A placed footprint must come with its record.
    if ((dstDesc.Kind == pd::TextureCopyKind::PlacedFootprint && dstDesc.pFootprint == nullptr) ||
        (srcDesc.Kind == pd::TextureCopyKind::PlacedFootprint && srcDesc.pFootprint == nullptr)) {
        Throw(E_INVALIDARG);
    }
    list.CopyTextureRegion(*dst, dstDesc, dstX, dstY, dstZ, *src, srcDesc, static_cast<const CopyBox*>(srcBox));
}

void DdiResourceCopy(CommandListRyl9& list, pd::D3D12DDI_HRESOURCE dst, pd::D3D12DDI_HRESOURCE src)
{
    if (dst.pDrvPrivate == nullptr || src.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    list.ResourceCopy(ResourceOrNull(dst), ResourceOrNull(src));
}

void DdiCopyBufferRegion(CommandListRyl9& list, pd::D3D12DDI_BUFFER_LOCATION dst, pd::D3D12DDI_BUFFER_LOCATION src,
                         std::uint64_t bytes)
{
    if (dst.hResource.pDrvPrivate == nullptr || src.hResource.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    list.CopyBufferRegion(ResourceOrNull(dst.hResource), dst.Offset, ResourceOrNull(src.hResource), src.Offset, bytes);
}

}  // namespace VANTO
