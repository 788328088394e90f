/*
 * Turns a resource description into the layout requests of its main surface, extra planes and
 * auxiliary surfaces, using constant tables and no shared mutable state. The main request is
 * filled first and the others copy their extent from it. The auxiliary decisions then go back and
 * add flag bits to the main request when compression or clear colour lies inside it, and padding
 * changes its size last, so it is final only on return. DeriveTextureLayout goes the other way,
 * from flag words back to a texture layout.
 */
#include "resources/SurfaceRequests.h"

#include "resources/FormatInfoTable.h"
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/SurfaceFormatTable.h"

#include <algorithm>

namespace VANTO {

namespace {

namespace RT = platform::ddi::ResourceType;

template <typename T, std::size_t N>
constexpr bool Listed(const T (&list)[N], T value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

constexpr DxgiFormat kCompressionExcludedFormats[] = {20, 34, 40, 45, 55, 101, 102, 107, 108, 109};
constexpr DxgiFormat kTypelessFormats[] = {1, 5, 9, 15, 23, 27, 33, 39, 48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97};
constexpr DxgiFormat kStencilFormats[] = {19, 20, 21, 22, 44, 45, 46, 47};
// The R32G8X24 family is laid out with a code of its own.
constexpr DxgiFormat kWideDepthStencilFormats[] = {19, 20, 21};
// The packed and planar video formats: no render-target compression.
constexpr DxgiFormat kNoRenderTargetCompressionFormats[] = {101, 102, 107, 108, 109};

struct TypeRow {
    std::uint32_t ddiType;
    std::uint32_t layoutType;
};
constexpr TypeRow kLayoutTypes[] = {
    {RT::Buffer, 6}, {RT::Texture1D, 1}, {RT::Texture2D, 2}, {RT::Texture3D, 3}, {RT::TextureCube, 2},
};
constexpr std::uint32_t kLayoutTypeBuffer = 6;
constexpr std::uint32_t kLayoutType2D = 2;
constexpr std::uint32_t kLayoutType3D = 3;

// Flag word 3 tiling requests by texture layout; layout 0x100 asks for nothing.
struct TilingRow {
    std::uint32_t firstLayout;
    std::uint32_t lastLayout;
    std::uint32_t flags3;
};
// Both ends of a range are included. Layouts 0, 1, 0x100 and 0x102 match no row and so request no
// tiling bits.
constexpr TilingRow kTilingRequests[] = {
    {2, 3, 0x280},
    {0x101, 0x101, 0x40},
    {0x103, 0x108, 0x280},
    {0x109, 0x10E, 0x180},
};

struct CodeRow {
    std::uint32_t from;
    std::uint32_t to;
};
// The planar video formats in standard swizzle: their planes are requested one by one.
constexpr CodeRow kStandardSwizzlePlanarCodes[] = {{0x15B, 0x145}, {0x15D, 0x145}, {0x161, 0x146}, {0x164, 0x146}};
// Separate colour surfaces by the main format's bits per element.
constexpr CodeRow kColourSurfaceCodes[] = {{32, 0x148}, {64, 0x14A}, {128, 0x14C}};

// The first matching row wins and a miss returns the fallback: in kColourSurfaceCodes 64 bits give
// 0x14A, while 16 bits give whatever the caller passed as otherwise.
template <std::size_t N>
constexpr std::uint32_t Mapped(const CodeRow (&rows)[N], std::uint32_t from, std::uint32_t otherwise)
{
    for (const CodeRow& row : rows) {
        if (row.from == from) {
            return row.to;
        }
    }
    return otherwise;
}

// Texture layouts of 64 KB tiled layouts by dimension and bits per element.
struct TiledLayoutRow {
    std::uint32_t layoutType;
    std::uint32_t bitsPerElement;
    std::uint32_t layout;
};
// Each layout listed here lies within 0x103 to 0x108, which TilingRequest answers with 0x280, so a
// derived layout used in a new description asks for 64 KB tiling again.
constexpr TiledLayoutRow kTiledLayouts[] = {
    {kLayoutType2D, 8, 0x103},  {kLayoutType2D, 16, 0x104}, {kLayoutType2D, 32, 0x104},
    {kLayoutType2D, 64, 0x105}, {kLayoutType2D, 128, 0x105}, {kLayoutType3D, 8, 0x106},
    {kLayoutType3D, 16, 0x106}, {kLayoutType3D, 32, 0x107}, {kLayoutType3D, 64, 0x108},
    {kLayoutType3D, 128, 0x108},
};

constexpr std::uint32_t kCodeBuffer = 0x145;
constexpr std::uint32_t kCodeWideDepthStencil = 0x148;
constexpr std::uint32_t kCodePlane8 = 0x146;
constexpr std::uint32_t kCodePlane16 = 0x148;

constexpr std::uint32_t kUsageSeparateStencil = 54;
constexpr std::uint32_t kUsageHierarchicalDepth = 43;
constexpr std::uint32_t kUsageHierarchicalDepthReserved = 67;
constexpr std::uint32_t kUsageColourSurface = 29;
constexpr std::uint32_t kUsageColourSurfaceReserved = 65;
constexpr std::uint32_t kFixedProtection = 0x3000F;
constexpr std::uint32_t kSampleQualityPattern2 = 0xFFFFFFFE;

// Flag bits of the main request (word, meaning).
constexpr std::uint32_t kF0Always = 0x800000;
constexpr std::uint32_t kF0Linear = 0x40000;
constexpr std::uint32_t kF0Depth = 0x40;
constexpr std::uint32_t kF0Primary = 0x100080;
constexpr std::uint32_t kF0Compressed = 0x2;
constexpr std::uint32_t kF0ClearColourInMain = 0x1000;
constexpr std::uint32_t kF1Always = 0x4;
constexpr std::uint32_t kF1Reserved = 0x8;
constexpr std::uint32_t kF1CompressionInMain = 0x20;
constexpr std::uint32_t kF2StandardSwizzle = 0x4000000;
constexpr std::uint32_t kF2Always = 0x200000;
// Bit 24 of flag word 2, the one that FinishLayoutRequest copies into bit 7 of flagWord2Copy.
constexpr std::uint32_t kF2NoCpu = 0x1000000;
constexpr std::uint32_t kF2NotReserved = 0x4;
constexpr std::uint32_t kF3Always = 0x800000;
constexpr std::uint32_t kF3Placed = 0x400000;
constexpr std::uint32_t kF3UnorderedAccess = 0x801;
constexpr std::uint32_t kF3Tiled64K = 0x200;
constexpr std::uint32_t kF3Layout101 = 0x40;

// Surface compression covers at most this many (mip x slice x 64) units.
constexpr std::uint64_t kSurfaceCompressionUnits = 0x10000;
constexpr std::uint64_t kSurfaceCompressionMinExtent = 16;

// A result of 0 also tells BuildSurfaceRequests that the layout names no tiling, which lets
// buffers, 1D textures and formats 5 to 8 become linear.
std::uint32_t TilingRequest(std::uint32_t layout)
{
    for (const TilingRow& row : kTilingRequests) {
        if (layout >= row.firstLayout && layout <= row.lastLayout) {
            return row.flags3;
        }
    }
    return 0;
}

// The table's code stands unless an override applies. A buffer gets the buffer code just for
// format 0, so a typed buffer keeps its own. The standard-swizzle mapping comes last because it
// works on the code chosen so far: 0x15B becomes 0x145, and an unlisted code passes unchanged.
std::uint32_t MainFormatCode(const ResourceArgs& d, const FormatInfo& info, bool buffer)
{
    std::uint32_t code = static_cast<std::uint32_t>(info.LibraryFormatCode());
    if (Listed(kWideDepthStencilFormats, d.format)) {
        code = kCodeWideDepthStencil;
    } else if (buffer && d.format == 0) {
        code = kCodeBuffer;
    }
    if (d.layout == kTextureLayoutStandardSwizzle64K) {
        code = Mapped(kStandardSwizzlePlanarCodes, code, code);
    }
    return code;
}

// Type, dimensions, mips, array and sample fields of the main request, which the auxiliary requests copy.
void CopyExtent(LayoutRequest& to, const LayoutRequest& from)
{
    // The resource type is not copied here; each caller sets it on its own request.
    to.width = from.width;
    to.height = from.height;
    to.depth = from.depth;
    to.maxLod = from.maxLod;
    to.arraySize = from.arraySize;
    to.samplePattern = from.samplePattern;
    to.sampleCount = from.sampleCount;
}

// The separate request of a multisample-control or colour-compression surface.
LayoutRequest ColourSurfaceRequest(const LayoutRequest& main, std::uint32_t bitsPerElement, bool reserved)
{
    LayoutRequest r{};
    r.resourceType = main.resourceType;
    // Sizes without a row, such as 8 or 16 bits per element, fall back to the buffer code 0x145.
    r.formatCode = Mapped(kColourSurfaceCodes, bitsPerElement, kCodeBuffer);
    r.flags[0] = kF0Compressed;
    r.flags[1] = reserved ? kF1Reserved : 0;
    r.usageCode = reserved ? kUsageColourSurfaceReserved : kUsageColourSurface;
    CopyExtent(r, main);
    return r;
}

}  // namespace

bool IsCompressionExcludedFormat(DxgiFormat format) { return Listed(kCompressionExcludedFormats, format); }
bool IsTypelessFormat(DxgiFormat format) { return Listed(kTypelessFormats, format); }
bool HasStencil(DxgiFormat format) { return Listed(kStencilFormats, format); }

std::uint32_t LayoutTypeOf(const ResourceArgs& d)
{
    for (const TypeRow& row : kLayoutTypes) {
        if (row.ddiType == d.type) {
            // The depth-stencil flag overrides the row, so a 1D depth texture is laid out as type
            // 2. A type without a row still yields 0, whatever its flags.
            return (d.flags & ResourceFlag::DepthStencil) ? kLayoutType2D : row.layoutType;
        }
    }
    return 0;   // the library lays out no such resource
}

void FinishLayoutRequest(LayoutRequest& request)
{
    // Must run once flag word 2 is final, since later changes to bit 24 would not reach the copy.
    // With 0x1000000 set, 0x80 is added; a bit 7 that is already set stays set.
    request.flagWord2Copy |= ((request.flags[2] >> 24) & 1u) << 7;
    request.createSwitch = 1;
}

// The tests run in order of precedence: the linear flag beats everything, then missing 64 KB
// tiling bits, then the description's layout. Reordering them could report a tiled layout for a
// surface that is linear.
std::uint32_t DeriveTextureLayout(std::uint32_t flags0, std::uint32_t flags2, std::uint32_t flags3,
                                  std::uint32_t descriptionLayout, std::uint32_t layoutType,
                                  std::uint32_t bitsPerElement)
{
    if (flags2 & kLayoutFlag2Linear) {
        return kTextureLayoutRowMajor;
    }
    // Neither 0x200 nor 0x100 is set, so no 64 KB tiling was chosen. If both remaining bits are
    // present, 0x80 wins over 0x40.
    if ((flags3 & 0x300) == 0) {
        return (flags3 & 0x80) ? 0x100 : (flags3 & 0x40) ? 0x101 : 0;
    }
    if (descriptionLayout == kTextureLayoutStandardSwizzle64K) {
        return kTextureLayoutStandardSwizzle64K;
    }
    // The table decides when the description left the swizzle open or flag word 0 has bit
    // 0x200000, which BuildSurfaceRequests does not set itself. A 2D surface of 32 bits gives
    // 0x104; a size or dimension without a row gives 0.
    if (descriptionLayout == kTextureLayoutUndefinedSwizzle64K || (flags0 & 0x200000)) {
        for (const TiledLayoutRow& row : kTiledLayouts) {
            if (row.layoutType == layoutType && row.bitsPerElement == bitsPerElement) {
                return row.layout;
            }
        }
        return 0;
    }
    // A specific driver layout comes back as it was: 0x109 requested 0x180, passes the 0x300 test
    // and returns 0x109.
    return descriptionLayout;
}

SurfaceRequests BuildSurfaceRequests(const ResourceArgs& d, const PlanningInputs& in)
{
    const FormatInfo& info = GetFormatInfo(d.format);
    const std::uint32_t bits = info.BitsPerElement();
    const std::uint32_t layoutType = LayoutTypeOf(d);
    const bool buffer = d.type == RT::Buffer;
    const bool texture3D = d.type == RT::Texture3D;
    // Tests the library type rather than the description's, so cubes and depth-stencil resources
    // count as 2D in the decisions below.
    const bool texture2D = layoutType == kLayoutType2D;
    const bool depthStencil = (d.flags & ResourceFlag::DepthStencil) != 0;
    const bool unorderedAccess = (d.flags & ResourceFlag::UnorderedAccess) != 0;
    const bool standardSwizzle = d.layout == kTextureLayoutStandardSwizzle64K;

    SurfaceRequests out;
    LayoutRequest& m = out.main;
    m.resourceType = layoutType;
    m.formatCode = MainFormatCode(d, info, buffer);
    m.samplePattern = d.sampleQuality == kSampleQualityPattern2 ? 2 : 1;
    m.sampleCount = d.sampleCount;
    m.usageCode = unorderedAccess ? kLayoutUsageUnorderedAccess : 0;
    // A decode reference takes the fixed value even without a session. Being nonzero, it also
    // rules out both colour compressions further down.
    m.protectionValue = (d.flags & ResourceFlag::DecodeReference) ? kFixedProtection : in.sessionProtection;
    m.width = d.width;
    m.height = d.height;
    // One description field serves two meanings: for a 3D texture it is the depth and the array
    // size is 1, otherwise the reverse. A 2D array of 6 gets depth 1 and arraySize 6.
    m.depth = texture3D ? d.depthOrArraySize : 1;
    // The highest mip index, so 10 mips give 9. A count of 0 is caught because subtracting from it
    // would wrap.
    m.maxLod = d.mipLevels != 0 ? d.mipLevels - 1u : 0;
    m.arraySize = texture3D ? 1 : d.depthOrArraySize;
    m.baseAlignment = buffer ? 0x10000 : 0;
    m.legacyFormatCode = info.LegacyFormatCode();
    if (in.primary) {
        m.displayWord0 = 0x3C;
        m.displayWord1 = 1;
    }

    const std::uint32_t tiling = TilingRequest(d.layout);
    const bool namedLayout = d.layout == kTextureLayoutRowMajor || tiling != 0;
    // Row-major is linear for any resource. Without a named layout, formats 5 to 8 are linear in
    // every dimension, as are buffers and 1D textures unless they are depth-stencil.
    const bool linear = d.layout == kTextureLayoutRowMajor ||
                        (!namedLayout && ((d.format >= 5 && d.format <= 8) ||
                                          ((buffer || d.type == RT::Texture1D) && !depthStencil)));
    // These are references into the main request, so the later changes to f0 and f1 edit it in
    // place.
    std::uint32_t& f0 = m.flags[0];
    std::uint32_t& f1 = m.flags[1];
    std::uint32_t& f2 = m.flags[2];
    std::uint32_t& f3 = m.flags[3];
    // Flag word 3 has to be set before flag word 0, which tests its 0x200 bit for unordered-access
    // resources.
    f3 = kF3Always | tiling | (in.placedFlag ? kF3Placed : 0) | (unorderedAccess ? kF3UnorderedAccess : 0);
    f2 = kF2Always | (linear ? kLayoutFlag2Linear : 0) | (standardSwizzle ? kF2StandardSwizzle : 0) |
         (in.reserved || in.primary || in.sessionGiven || in.cpuNotAvailable ? kF2NoCpu : 0) |
         (in.reserved ? 0 : kF2NotReserved);
    f1 = kF1Always | (in.reserved ? kF1Reserved : 0);
    f0 = kF0Always | (buffer || (unorderedAccess && (f3 & kF3Tiled64K)) ? kF0Linear : 0) |
         (depthStencil ? kF0Depth : 0) | (in.primary ? kF0Primary : 0);

    // Planes after the first of a planar format in standard swizzle serve the size sum.
    const std::uint32_t planes = info.PlaneCount();
    if (standardSwizzle && planes >= 2) {
        // Stops at the plane count or at kMaxExtraPlanes, whichever comes first, which keeps the
        // index inside the array.
        for (std::uint32_t p = 1; p < planes && out.planeCount < kMaxExtraPlanes; ++p) {
            LayoutRequest& plane = out.planes[out.planeCount++];
            plane.resourceType = m.resourceType;
            plane.formatCode = bits == 8 ? kCodePlane8 : kCodePlane16;
            plane.flags[0] = kF0Always;
            plane.flags[1] = kF1Always;
            plane.flags[2] = kF2StandardSwizzle | kF2NotReserved;
            CopyExtent(plane, m);
            // Halving has to follow CopyExtent, which would overwrite it. A 1920 x 1080 main
            // surface gives 960 x 540; an odd size rounds down.
            plane.width = m.width >> 1;
            plane.height = m.height >> 1;
        }
    }

    // Unordered-access resources get no auxiliary surface at all, not even a separate stencil, and
    // their mask stays 0.
    if (!unorderedAccess) {
        const PlanningSwitches& sw = in.switches;
        const std::uint32_t samples = d.sampleCount;
        const bool protectedLayout = m.protectionValue != 0;
        const bool tiledForCompression = (f3 & kF3Layout101) == 0 && (f2 & kLayoutFlag2Linear) == 0;

        // Reserved resources get multisample control at exactly 4 samples; others at any count
        // above 1.
        const bool multisampleControl = texture2D && samples > 1 && (!in.reserved || samples == 4);
        bool renderTargetCompression =
            !in.primary && texture2D && !in.reserved && tiledForCompression &&
            (d.flags & ResourceFlag::RenderTarget) && !(d.flags & ResourceFlag::DenyShaderResource) &&
            samples == 1 && (bits == 32 || bits == 64 || bits == 128) &&
            !Listed(kNoRenderTargetCompressionFormats, d.format) && !protectedLayout &&
            !(sw.rtCompressionArrayLimit && m.arraySize > 1 && (d.flags & ResourceFlag::EncodeReference));
        const bool placed = d.placement.pDrvPrivate != nullptr;
        // Widened to 64 bits before multiplying, so large arrays cannot wrap past the limit. In
        // effect mips times slices may reach 1024: one mip of 1024 slices gives 65536 and passes,
        // two mips give 131072 and fail.
        const std::uint64_t compressionUnits = (std::uint64_t{m.maxLod} + 1) * m.arraySize * 64;
        // The two accepted layouts, 0 and 0x100, rule out standard swizzle, so surface compression
        // always ends up inside the main surface. Either the render-target or the cross-adapter
        // flag is enough, and the 0x80 flag excludes a resource from interface 0xC0014 on.
        const bool surfaceCompression =
            !in.primary && !in.reserved && in.cpuNotAvailable && texture2D && !depthStencil &&
            (d.flags & (ResourceFlag::RenderTarget | ResourceFlag::CrossAdapter)) &&
            !(in.interface >= 0xC0014 && (d.flags & ResourceFlag::EncodeReference)) &&
            !(d.flags & ResourceFlag::DenyShaderResource) && samples == 1 && !IsCompressionExcludedFormat(d.format) &&
            !IsTypelessFormat(d.format) && (d.layout == 0 || d.layout == kFirstDriverTextureLayout) &&
            !(sw.noPlacedSurfaceCompression && placed) && d.width >= kSurfaceCompressionMinExtent &&
            d.height >= kSurfaceCompressionMinExtent && compressionUnits <= kSurfaceCompressionUnits &&
            tiledForCompression && !protectedLayout &&
            (GetFormatTraits(GetSurfaceFormatCode(d.format)) & kSurfaceCompressibleTrait);
        const bool colourWanted = surfaceCompression || renderTargetCompression;
        // The colour slot stays wanted because surface compression remains, but the clear-colour
        // slot follows renderTargetCompression and is dropped with it.
        if (sw.noDualCompression && surfaceCompression) {
            renderTargetCompression = false;
        }
        const bool hierarchicalDepth =
            depthStencil && !(sw.hizExclusionsOn && std::find(sw.hizExcludedFormats.begin(),
                                                                sw.hizExcludedFormats.end(),
                                                                d.format) != sw.hizExcludedFormats.end());

        // Decided by the format alone, not by the depth-stencil flag or CPU access.
        if (HasStencil(d.format)) {
            SurfaceRequests::Aux& s = out.aux[kSlotSeparateStencil];
            s.present = true;
            s.request.resourceType = kLayoutType2D;
            s.request.formatCode = kCodeBuffer;
            s.request.flags[0] = 0x20000000;
            s.request.flags[2] = kF2NoCpu;
            s.request.flags[3] = 0x20;
            s.request.usageCode = kUsageSeparateStencil;
            CopyExtent(s.request, m);
            out.auxMask |= kAuxSeparateStencil;
        }

        // CPU-visible resources keep only their stencil.
        if (in.cpuNotAvailable) {
            if (hierarchicalDepth) {
                SurfaceRequests::Aux& h = out.aux[kSlotHierarchicalDepth];
                h.present = true;
                h.request.resourceType = kLayoutType2D;
                h.request.formatCode = kCodeBuffer;
                h.request.flags[0] = 0x440;
                h.request.flags[1] = in.reserved ? kF1Reserved : 0;
                h.request.flags[2] = kF2NoCpu;
                h.request.usageCode = in.reserved ? kUsageHierarchicalDepthReserved : kUsageHierarchicalDepth;
                CopyExtent(h.request, m);
                out.auxMask |= kAuxHierarchicalDepth;
            }

            // Excludes the colour-compression branch by sample count: both compressions need one
            // sample, multisample control more than one. Multisampled depth gets neither.
            const bool multisampleSurface = multisampleControl && !depthStencil;
            SurfaceRequests::Aux& c = out.aux[kSlotColourCompression];
            if (multisampleSurface) {
                c.present = true;
                c.request = ColourSurfaceRequest(m, bits, in.reserved);
                out.auxMask |= kAuxMultisampleControl;
            } else if (colourWanted) {
                c.present = true;
                out.auxMask |= (renderTargetCompression ? kAuxRenderTargetCompression : 0) |
                               (surfaceCompression ? kAuxSurfaceCompression : 0);
                // Only render-target compression can get here with standard swizzle, and it needs
                // a surface of its own. Otherwise the main request carries the compression bits
                // and the slot's own request stays unfilled. With both compressions and clear
                // colour the mask ends as 0x78.
                if (standardSwizzle) {
                    c.request = ColourSurfaceRequest(m, bits, in.reserved);
                } else {
                    c.shared = true;
                    f1 |= kF1CompressionInMain;
                    f0 |= kF0Compressed;
                    out.auxMask |= kAuxCompressionInMain;
                }
            }

            if (renderTargetCompression && !multisampleSurface) {
                SurfaceRequests::Aux& cc = out.aux[kSlotClearColour];
                cc.present = true;
                out.auxMask |= kAuxClearColour;
                // Reads the bit set just above, so the colour slot must be settled first: clear
                // colour shares the main surface exactly when the compression does.
                if (out.auxMask & kAuxCompressionInMain) {
                    cc.shared = true;
                    f0 |= kF0ClearColourInMain;
                } else {
                    cc.request.resourceType = kLayoutTypeBuffer;
                    cc.request.formatCode = kCodeBuffer;
                    cc.request.flags[0] = kF0Always;
                    cc.request.flags[1] = kF1Always;
                    cc.request.flags[2] = 0x1080004;
                    cc.request.width = 32;
                    cc.request.height = 1;
                    cc.request.depth = 1;
                    cc.request.arraySize = 1;
                    cc.request.sampleCount = 1;
                }
            }
        }
    }

    // Comes after the copies, so planes and auxiliary surfaces keep the unpadded extent. A 1920 x
    // 1080 main surface becomes 1920 x 1088.
    if (in.padTo64 && (d.flags & ResourceFlag::PadTo64)) {
        // A width so large that rounding would wrap is left for the library to refuse.
        if (m.width <= ~std::uint64_t{0} - 63) {
            m.width = (m.width + 63) & ~std::uint64_t{63};
        }
        // The same guard in 32 bits: heights above 0xFFFFFFC0 stay as given.
        if (m.height <= 0xFFFFFFFFu - 63) {
            m.height = (m.height + 63) & ~63u;
        }
    }
    return out;
}

}  // namespace VANTO
