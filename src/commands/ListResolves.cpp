/*
 * Records resolves of one subresource into another, choosing between the resolve kernel, a
 * decompressing region copy and a plain region copy. The Ddi entries turn handles into resources
 * and check the source rectangle; the list methods then flush pending transitions and pick the
 * path from the source's sample count, the device and the mode. Each path switches to the blit
 * mode, records its flushes, describes both surfaces and runs the blit, with flushes again around
 * or after the work. The helpers supply what the paths share: plane choice, auxiliary mode, clear
 * colour and the split of a subresource index into mip and slice.
 */
#include "commands/ListResolves.h"

#include "commands/BlitInvocation.h"
#include "commands/CanonicalAddress.h"
#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/RegionCopyPieces.h"
#include "commands/ResourceSurfaceFacts.h"
#include "commands/TransferPairs.h"
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using List = CommandListRyl9;

constexpr std::uint32_t kResolveLeadWord = 1;
constexpr std::uint32_t kResolveRasterMode = 5;
constexpr std::uint32_t kKernelDispatchWidth = 2;
constexpr std::uint32_t kResolveStateDirty = 0x7D;
constexpr std::uint32_t kCacheInvalidateFlush = 0x00000C0C;

// The hardware formats the resolve kernel takes in place of the format's own, and whether both surfaces
// are then the stencil planes.
struct ResolveFormatOverride {
    std::uint32_t dxgi;
    std::uint32_t sourceCode;
    std::uint32_t destinationCode;
    bool stencilPlanes;
};
// A format without a row keeps its own code on both sides and uses the main planes. Only the first
// row gives source and destination different codes.
constexpr ResolveFormatOverride kResolveFormatOverrides[] = {
    {46, 0xAD, 0xB4, false},   // R24_UNORM_X8_TYPELESS
    {21, 0xAE, 0xAE, false},   // R32_FLOAT_X8X24_TYPELESS
    {22, 0x6A, 0x6A, true},    // X32_TYPELESS_G8X24_UINT
    {47, 0x6A, 0x6A, true},    // X24_TYPELESS_G8_UINT
};

// The decompressing copy of a two-plane resource: the stencil formats go to the second plane as
// R8_UINT, anything else to the main plane as the unsigned depth format of its size.
constexpr std::uint32_t kStencilResolveFormats[] = {45, 20};
constexpr DxgiFormat kStencilPlaneFormat = 62;   // R8_UINT
constexpr DxgiFormat kDepth16PlaneFormat = 57;   // R16_UINT
constexpr DxgiFormat kDepth32PlaneFormat = 42;   // R32_UINT

bool ResolvesSamples(const Device& device, const Resource& source)
{
    // Both conditions count: a resource described with 4 samples is still copied when the device
    // creates such resources single-sampled.
    return source.Description().sampleCount > 1 && !device.CreatesMultisampledSingleSampled();
}

// Min and max keep their kernels' operations; every other mode averages.
std::uint32_t ResolveOperation(std::uint32_t mode)
{
    switch (mode) {
    case pd::ResolveModeValue::Min:
        return ResolveMode::Minimum;
    case pd::ResolveModeValue::Max:
        return ResolveMode::Maximum;
    default:
        return ResolveMode::Average;
    }
}

struct SubresourcePosition {
    std::uint32_t mip = 0;
    std::uint32_t slice = 0;
};
// The index wraps into the layout's subresources.
SubresourcePosition PositionIn(const ResourceInfo* layout, std::uint32_t subresource)
{
    // Without a layout the counts are 1 and 1, which puts every index at mip 0, slice 0. The array
    // size is raised to at least 1 so that the remainder below never divides by zero.
    const std::uint32_t mips = layout != nullptr ? layout->HighestMip() + 1 : 1;
    const std::uint32_t slices = layout != nullptr ? std::max<std::uint32_t>(layout->ArraySize(), 1) : 1;
    // Mips run fastest. With 3 mips and 2 slices, index 4 is mip 1 of slice 1, and index 7 wraps
    // to 1, which is mip 1 of slice 0.
    const std::uint32_t inRange = subresource % (mips * slices);
    return {inRange % mips, inRange / mips};
}

// A source rectangle, in 64 bits: not inverted and inside the source subresource's mip. A resource
// without a layout has no texels to resolve from.
void RequireRectInsideSource(const Resource& source, std::uint32_t subresource, const pd::D3D12_RECT& rect)
{
    const ResourceInfo* layout = source.MainLayout();
    RequireArgument(layout != nullptr);
    const std::uint32_t mip = PositionIn(layout, subresource).mip;
    const std::int64_t width = layout->GetMipWidth(mip);
    const std::int64_t height = layout->GetMipHeight(mip);
    // The right and bottom edges are exclusive: in a mip 64 texels wide, right = 64 passes and 65
    // is refused. An empty rectangle, with left equal to right, passes too.
    RequireArgument(rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
                    std::int64_t{rect.right} <= width && std::int64_t{rect.bottom} <= height);
}

std::uint32_t Extent(std::int32_t from, std::int32_t to)
{
    // Widened before subtracting, so that the difference cannot overflow a signed 32-bit value.
    // The result is a true size only when from is not above to, which the rectangle check ensures
    // for the region entry.
    return static_cast<std::uint32_t>(std::int64_t{to} - std::int64_t{from});
}

bool IsArray(const ResourceInfo* layout) { return layout != nullptr && layout->ArraySize() >= 2; }

void ClearColorBits(const Resource& resource, std::uint32_t (&out)[4])
{
    // The bits are kept, not the number: 1.0f becomes 0x3F800000.
    for (unsigned i = 0; i < 4; ++i) {
        out[i] = std::bit_cast<std::uint32_t>(resource.ClearValue().Color[i]);
    }
}

// The bracket of a kernel resolve: a cache flush, the vertex-cache invalidation and the scratch write.
void EmitResolveBracket(List& list)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    // Recorded both before and after the kernel runs. The buffer is taken from the list on each
    // call, not kept across the blit between them.
    EmitFlush(buffer, kCacheInvalidateFlush);
    EmitVertexCacheInvalidate(list.GetDevice(), buffer);
    EmitScratchWriteFlush(list.GetDevice(), buffer);
}

// One side of a region copy from a resource's plane.
RegionCopySide SideOf(const Resource& resource, const SurfaceRecord& plane, std::uint32_t subresource,
                      DxgiFormat format, bool withAux)
{
    RegionCopySide side;
    side.layout = plane.chunk.layout;
    side.address = plane.chunk.gpuAddress;
    side.subresource = subresource;
    side.format = FormatDescriptor::Of(GetFormatInfo(format));
    // Without this the auxiliary surface, its mode and the clear colour stay at the side's
    // defaults. A resource with no compression plane still gets its clear colour here.
    if (withAux) {
        if (const SurfaceRecord* aux = CompressionPlane(resource)) {
            side.auxLayout = aux->chunk.layout;
            side.auxAddress = aux->chunk.gpuAddress;
            side.auxMode = ResolveAuxMode(resource);
        }
        ClearColorBits(resource, side.clearColor);
    }
    return side;
}

// The decompressing copy's plane and format rules.
RegionCopySide DecompressSideOf(const Resource& resource, std::uint32_t subresource, DxgiFormat format)
{
    // The test is made for each side by itself, so source and destination may take different
    // branches. Both two-plane branches leave out the auxiliary surface; a one-plane resource
    // keeps the caller's format and its auxiliary surface.
    if (const SurfaceRecord* stencil = StencilPlane(resource)) {
        if (std::find(std::begin(kStencilResolveFormats), std::end(kStencilResolveFormats), format) !=
            std::end(kStencilResolveFormats)) {
            return SideOf(resource, *stencil, subresource, kStencilPlaneFormat, false);
        }
        // Only a 16-bit format takes R16_UINT; every other size is copied as R32_UINT.
        const std::uint32_t bits = FormatDescriptor::Of(GetFormatInfo(format)).BitsPerElement();
        return SideOf(resource, resource.Surfaces().main, subresource,
                      bits == 16 ? kDepth16PlaneFormat : kDepth32PlaneFormat, false);
    }
    return SideOf(resource, resource.Surfaces().main, subresource, format, true);
}

// The source box: the rectangle, or the whole mip of the source subresource.
CopyBox SourceBox(const RegionCopySide& source, const pd::D3D12_RECT* rect)
{
    // The casts rely on the entry having refused negative edges. The box is one texel deep, from 0
    // to 1.
    if (rect != nullptr) {
        return {static_cast<std::uint32_t>(rect->left), static_cast<std::uint32_t>(rect->top), 0,
                static_cast<std::uint32_t>(rect->right), static_cast<std::uint32_t>(rect->bottom), 1};
    }
    CopyBox box;
    // Without a layout the box stays as constructed. Otherwise it has the size of the source's
    // mip, its depth included.
    if (source.layout != nullptr) {
        const std::uint32_t mip = PositionIn(source.layout, source.subresource).mip;
        box.right = source.layout->GetMipWidth(mip);
        box.bottom = source.layout->GetMipHeight(mip);
        box.back = source.layout->GetMipDepth(mip);
    }
    return box;
}

}  // namespace

const SurfaceRecord* StencilPlane(const Resource& resource) { return PlaneRecord(resource, kSlotSeparateStencil); }

std::uint32_t ResolveAuxMode(const Resource& resource)
{
    // The order of the tests decides: a stencil plane gives 0 whatever the flags say, and surface
    // compression gives 5 even when one of the flags for mode 1 is set as well.
    if (StencilPlane(resource) != nullptr) {
        return 0;
    }
    const std::uint32_t flags = AuxFlags(resource);
    if ((flags & kAuxSurfaceCompression) != 0) {
        return 5;
    }
    return (flags & (kAuxMultisampleControl | kAuxRenderTargetCompression)) != 0 ? 1 : 0;
}

void List::ResolveSubresource(Resource& dst, std::uint32_t dstSub, Resource& src, std::uint32_t srcSub,
                              std::uint32_t format)
{
    FlushPendingTransitions(*this);
    // The whole subresource goes to the destination's origin. The format argument matters only to
    // the kernel; the copy uses each resource's own format.
    if (ResolvesSamples(*device_, src)) {
        ResolveWithKernel(dst, dstSub, 0, 0, src, srcSub, nullptr, format, pd::ResolveModeValue::Average, false);
    } else {
        ResolveAsCopy(dst, dstSub, 0, 0, src, srcSub, nullptr);
    }
}

void List::ResolveSubresourceRegion(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY,
                                    Resource& src, std::uint32_t srcSub, const pd::D3D12_RECT* rect,
                                    std::uint32_t format, std::uint32_t mode)
{
    // Comes before the mode is looked at, so pending transitions are flushed even for the
    // sampler-feedback modes that return below.
    FlushPendingTransitions(*this);
    if (mode == pd::ResolveModeValue::EncodeSamplerFeedback || mode == pd::ResolveModeValue::DecodeSamplerFeedback) {
        return;
    }
    // The sample test comes before the decompress test, so a source that is not resolved by
    // samples is copied in every remaining mode, and the format and mode arguments are then not
    // used.
    if (!ResolvesSamples(*device_, src)) {
        ResolveAsCopy(dst, dstSub, dstX, dstY, src, srcSub, rect);
    } else if (mode == pd::ResolveModeValue::Decompress) {
        ResolveDecompress(dst, dstSub, dstX, dstY, src, srcSub, rect, format, mode);
    } else {
        ResolveWithKernel(dst, dstSub, dstX, dstY, src, srcSub, rect, format, mode, true);
    }
}

// Fills one parameter block for the resolve kernel and invokes it between two flush brackets. The
// region flag forces an explicit region; without it, one is given only when either surface is an
// array.
void List::ResolveWithKernel(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY,
                             Resource& src, std::uint32_t srcSub, const pd::D3D12_RECT* rect, std::uint32_t format,
                             std::uint32_t mode, bool region)
{
    SwitchPipelineMode(PipelineMode::Blit);
    EmitResolveBracket(*this);

    // Both sides start from the format passed in, not from the formats of the resources; a row of
    // the table then changes only the hardware codes.
    FormatDescriptor srcFormat = FormatDescriptor::Of(GetFormatInfo(format));
    FormatDescriptor dstFormat = srcFormat;
    bool stencilPlanes = false;
    for (const ResolveFormatOverride& row : kResolveFormatOverrides) {
        if (row.dxgi == format) {
            srcFormat.formatCode = row.sourceCode;
            dstFormat.formatCode = row.destinationCode;
            stencilPlanes = row.stencilPlanes;
        }
    }
    // Looked up only for the stencil formats. A resource without a second plane falls back to its
    // main plane, each side on its own.
    const SurfaceRecord* srcStencil = stencilPlanes ? StencilPlane(src) : nullptr;
    const SurfaceRecord* dstStencil = stencilPlanes ? StencilPlane(dst) : nullptr;
    const SurfaceRecord& srcPlane = srcStencil != nullptr ? *srcStencil : src.Surfaces().main;
    const SurfaceRecord& dstPlane = dstStencil != nullptr ? *dstStencil : dst.Surfaces().main;

    // The block holds pointers to the two local formats and, further down, to the local region, so
    // all three must live until InvokeBlit has returned. That is why the region is declared
    // outside its condition.
    ResolveParams op;
    SetBlitHead(op, *this, kResolveLeadWord);
    op.rasterModeIndex = kResolveRasterMode;
    op.dst = dstPlane.chunk.layout;
    op.dstAddress = dstPlane.chunk.gpuAddress;
    op.dstFormat = &dstFormat;
    op.src = srcPlane.chunk.layout;
    op.srcAddress = srcPlane.chunk.gpuAddress;
    op.srcFormat = &srcFormat;
    // The source's auxiliary surface is passed only when it is a multisample control surface,
    // while the destination's is passed whenever there is one. The modes are set in either case.
    if (const SurfaceRecord* aux = CompressionPlane(src); aux != nullptr && (AuxFlags(src) & kAuxMultisampleControl) != 0) {
        op.srcAux = aux->chunk.layout;
        op.srcAuxAddress = aux->chunk.gpuAddress;
    }
    op.srcAuxMode = ResolveAuxMode(src);
    if (const SurfaceRecord* aux = CompressionPlane(dst)) {
        op.dstAux = aux->chunk.layout;
        op.dstAuxAddress = aux->chunk.gpuAddress;
    }
    op.dstAuxMode = ResolveAuxMode(dst);
    ClearColorBits(src, op.srcClearColor);

    // The indices are split by the layout of the chosen plane. With a stencil plane of one mip and
    // one slice, subresource 1 wraps to mip 0, slice 0.
    const SubresourcePosition d = PositionIn(op.dst, dstSub);
    const SubresourcePosition s = PositionIn(op.src, srcSub);
    op.dstMip = d.mip;
    ResolveRegion block;
    // An array needs its slices named, so it takes this path even for a plain resolve. Otherwise
    // the region fields and the resolve mode keep their defaults, and only the destination mip is
    // set.
    if (region || IsArray(op.src) || IsArray(op.dst)) {
        block.srcArrayIndex = s.slice;
        block.sliceCount = 1;
        block.dstMip = d.mip;
        block.dstArrayIndex = d.slice;
        block.dstSliceCount = 1;
        block.dstX = dstX;
        block.dstY = dstY;
        if (rect != nullptr) {
            // A rectangle from (16, 8) to (80, 40) gives srcX 16, srcY 8, width 64 and height 32.
            block.srcX = static_cast<std::uint32_t>(rect->left);
            block.srcY = static_cast<std::uint32_t>(rect->top);
            block.width = Extent(rect->left, rect->right);
            block.height = Extent(rect->top, rect->bottom);
        } else if (op.src != nullptr) {
            block.width = op.src->Width();
            block.height = op.src->Height();
            block.depth = op.src->Depth();
        }
        op.hasRegions = 1;
        op.regionCount = 1;
        op.regions = &block;
        op.resolveMode = ResolveOperation(mode);
    }
    InvokeBlit(*this, op, ListTransferPairs().resolve, {.dispatchWidth = kKernelDispatchWidth});

    EmitResolveBracket(*this);
    MarkStateDirty(*this, kResolveStateDirty);
}

// Runs the decompress mode as a region copy, with no resolve kernel. The unnamed last parameter is
// the mode, which the caller has already tested.
void List::ResolveDecompress(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY,
                             Resource& src, std::uint32_t srcSub, const pd::D3D12_RECT* rect, std::uint32_t format,
                             std::uint32_t)
{
    SwitchPipelineMode(PipelineMode::Blit);
    EmitFlushThenScratchWrite(*this);
    EmitVertexCacheInvalidate(*device_, CurrentCommandBuffer());

    // Both sides go through the same plane and format rules, so two resources with two planes are
    // copied between matching planes in the same unsigned format.
    const RegionCopySide source = DecompressSideOf(src, srcSub, format);
    const RegionCopySide destination = DecompressSideOf(dst, dstSub, format);
    // Destination first, then source. The destination offset has no depth part, so its last
    // coordinate is 0.
    RegionCopy copy{destination, source, SourceBox(source, rect), dstX, dstY, 0};
    copy.batchSlices = false;
    RunRegionCopyPieces(*this, copy, [](List& list) {
        EmitFlushThenScratchWrite(list);
        EmitVertexCacheInvalidate(list.GetDevice(), list.CurrentCommandBuffer());
    });
}

// Copies texels with no averaging, each side's main plane in the format of its own description and
// with its auxiliary surface. A null rectangle takes the whole source mip.
void List::ResolveAsCopy(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY, Resource& src,
                         std::uint32_t srcSub, const pd::D3D12_RECT* rect)
{
    SwitchPipelineMode(PipelineMode::Blit);
    EmitCopyFlushPair(*this);
    EmitVertexCacheInvalidate(*device_, CurrentCommandBuffer());

    const RegionCopySide source = SideOf(src, src.Surfaces().main, srcSub, src.Description().format, true);
    const RegionCopySide destination = SideOf(dst, dst.Surfaces().main, dstSub, dst.Description().format, true);
    RegionCopy copy{destination, source, SourceBox(source, rect), dstX, dstY, 0};
    // The callback records the same flush and invalidation as were recorded before the copy, and
    // reads the current command buffer anew each time it runs.
    RunRegionCopyPieces(*this, copy, [](List& list) {
        EmitCopyFlushPair(list);
        EmitVertexCacheInvalidate(list.GetDevice(), list.CurrentCommandBuffer());
    });
}

void DdiResourceResolveSubresource(CommandListRyl9& list, pd::D3D12DDI_HRESOURCE dst, std::uint32_t dstSub,
                                   pd::D3D12DDI_HRESOURCE src, std::uint32_t srcSub, std::uint32_t format)
{
    Resource& destination = GetExistingObject(dst);
    Resource& source = GetExistingObject(src);
    list.ResolveSubresource(destination, dstSub, source, srcSub, format);
}

void DdiResourceResolveSubresourceRegion(CommandListRyl9& list, pd::D3D12DDI_HRESOURCE dst, std::uint32_t dstSub,
                                         std::uint32_t dstX, std::uint32_t dstY, pd::D3D12DDI_HRESOURCE src,
                                         std::uint32_t srcSub, const void* rect, std::uint32_t format,
                                         std::uint32_t mode)
{
    Resource& destination = GetExistingObject(dst);
    Resource& source = GetExistingObject(src);
    // Null stands for the whole source subresource and needs no check.
    const auto* sourceRect = static_cast<const pd::D3D12_RECT*>(rect);
    // Refused before anything is recorded: an inverted or outside rectangle would be a region of up to
    // four billion texels.
    if (sourceRect != nullptr) {
        RequireRectInsideSource(source, srcSub, *sourceRect);
    }
    list.ResolveSubresourceRegion(destination, dstSub, dstX, dstY, source, srcSub, sourceRect, format, mode);
}

}  // namespace VANTO
