// Which surfaces a resource description asks for, and the layout requests they go to the library with.
#include "ResourceDescriptions.h"

#include "resources/SurfaceRequests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VANTO;
using test::Texture;
namespace RT = platform::ddi::ResourceType;

constexpr DxgiFormat kBgra = 87;      // B8G8R8A8_UNORM: render-target compression, no surface compression
constexpr DxgiFormat kRgba16 = 11;    // R16G16B16A16_UNORM: both kinds of compression
constexpr DxgiFormat kD24S8 = 45;
constexpr DxgiFormat kD32 = 40;
constexpr DxgiFormat kNv12 = 103;

// Works on a copy, so the shared description stays unchanged. The plain function pointer takes
// lambdas without captures only, so whatever a change needs has to be a constant or a static.
ResourceArgs With(ResourceArgs d, void (*change)(ResourceArgs&))
{
    change(d);
    return d;
}

// The baseline that most cases start from: memory the CPU cannot reach, and an interface value
// above the 0xC0014 threshold that the flag 0x80 cases test.
PlanningInputs GpuOnly()
{
    PlanningInputs in;
    in.cpuNotAvailable = true;
    in.interface = 0xC0050;
    return in;
}

PlanningInputs CpuVisible()
{
    PlanningInputs in = GpuOnly();
    in.cpuNotAvailable = false;
    return in;
}

// The trailing underscore avoids a clash with the namespace alias RT.
constexpr std::uint32_t RT_ = ResourceFlag::RenderTarget;
constexpr std::uint32_t DS = ResourceFlag::DepthStencil;
constexpr std::uint32_t UA = ResourceFlag::UnorderedAccess;
// What a single-sampled render target gets in ordinary GPU memory: compression and clear colour,
// both inside the main surface.
constexpr std::uint32_t kColour = kAuxRenderTargetCompression | kAuxCompressionInMain | kAuxClearColour;

struct Case {
    const char* name;
    ResourceArgs description;
    PlanningInputs inputs;
    std::uint32_t mask;
};

// The mask decides every slot: what each holds and whether the main request carries it.
void ExpectSlotsFollowTheMask(const SurfaceRequests& r, const std::string& name)
{
    const std::uint32_t m = r.auxMask;
    const bool inMain = (m & kAuxCompressionInMain) != 0;
    // Multisample control, render-target compression and surface compression share one slot, so
    // the mask and not the slot tells which kind it holds.
    const bool colour = (m & (kAuxMultisampleControl | kAuxRenderTargetCompression | kAuxSurfaceCompression)) != 0;
    EXPECT_EQ(r.aux[kSlotHierarchicalDepth].present, (m & kAuxHierarchicalDepth) != 0) << name;
    EXPECT_EQ(r.aux[kSlotSeparateStencil].present, (m & kAuxSeparateStencil) != 0) << name;
    EXPECT_EQ(r.aux[kSlotColourCompression].present, colour) << name;
    EXPECT_EQ(r.aux[kSlotColourCompression].shared, inMain) << name;
    EXPECT_EQ(r.aux[kSlotClearColour].present, (m & kAuxClearColour) != 0) << name;
    // The clear colour is shared only if it exists: surface compression alone sits in the main
    // surface without one.
    EXPECT_EQ(r.aux[kSlotClearColour].shared, inMain && (m & kAuxClearColour)) << name;
    // The main request has to announce the compression it carries. These two bits go together with
    // kAuxCompressionInMain, while 0x1000 below also needs the clear colour; a mismatch would
    // leave a slot pointing at space that was never laid out.
    EXPECT_EQ((r.main.flags[1] & 0x20) != 0, inMain) << name;
    EXPECT_EQ((r.main.flags[0] & 0x2) != 0, inMain) << name;
    EXPECT_EQ((r.main.flags[0] & 0x1000) != 0, inMain && (m & kAuxClearColour)) << name;
    // Depth and stencil surfaces get their own requests and never lie inside the main layout.
    EXPECT_FALSE(r.aux[kSlotHierarchicalDepth].shared || r.aux[kSlotSeparateStencil].shared) << name;
}

TEST(SurfaceRequests, WhichAuxiliarySurfacesEachResourceGets)
{
    PlanningInputs noDual = GpuOnly();
    noDual.switches.noDualCompression = true;
    PlanningInputs arrayLimit = GpuOnly();
    arrayLimit.switches.rtCompressionArrayLimit = true;
    PlanningInputs noPlaced = GpuOnly();
    noPlaced.switches.noPlacedSurfaceCompression = true;
    static const DxgiFormat kExcluded[] = {kD32};
    PlanningInputs hizExcluded = GpuOnly();
    hizExcluded.switches.hizExclusionsOn = true;
    hizExcluded.switches.hizExcludedFormats = kExcluded;
    // The list is given but hizExclusionsOn stays off; D32 must then keep hierarchical depth,
    // because the list counts only together with the switch.
    PlanningInputs hizListOff = GpuOnly();
    hizListOff.switches.hizExcludedFormats = kExcluded;
    PlanningInputs reserved = GpuOnly();
    reserved.reserved = true;
    PlanningInputs primary = GpuOnly();
    primary.primary = true;
    PlanningInputs session = GpuOnly();
    session.sessionGiven = true;
    session.sessionProtection = 7;
    PlanningInputs oldInterface = GpuOnly();
    // 0xC000A lies below 0xC0014, from which flag 0x80 turns surface compression off.
    oldInterface.interface = 0xC000A;
    // Gives the placed case a non-null pointer. It is static so that the lambda can take its
    // address without a capture.
    static int backing = 0;

    const auto msaa4 = [](ResourceArgs& d) { d.sampleCount = 4; };
    const auto layout3 = [](ResourceArgs& d) { d.layout = 3; };
    const auto array100 = [](ResourceArgs& d) {
        d.mipLevels = 11;
        d.depthOrArraySize = 100;
    };
    // Neighbouring cases mostly differ in one condition, so a failure points at the rule that
    // broke. For example, kRgba16 gets both compressions; with noDualCompression it keeps surface
    // compression but loses render-target compression and, with it, the clear colour. A width or
    // height of 15 does the reverse and leaves kColour.
    const Case cases[] = {
        {"single-sampled B8G8R8A8 render target", Texture(kBgra, RT_), GpuOnly(), kColour},
        {"4x render target", With(Texture(kBgra, RT_), msaa4), GpuOnly(), kAuxMultisampleControl},
        {"render target in a CPU-visible heap", Texture(kBgra, RT_), CpuVisible(), 0},
        {"D24S8 depth buffer in a CPU-visible heap", Texture(kD24S8, DS), CpuVisible(), kAuxSeparateStencil},
        {"D24S8 depth buffer", Texture(kD24S8, DS), GpuOnly(), kAuxSeparateStencil | kAuxHierarchicalDepth},
        {"D32 depth buffer", Texture(kD32, DS), GpuOnly(), kAuxHierarchicalDepth},
        {"4x D32 depth buffer: no multisample control", With(Texture(kD32, DS), msaa4), GpuOnly(),
         kAuxHierarchicalDepth},
        {"D32 listed in the exclusions", Texture(kD32, DS), hizExcluded, 0},
        {"D32 listed while the switch is off", Texture(kD32, DS), hizListOff, kAuxHierarchicalDepth},
        {"unordered-access render target", Texture(kBgra, RT_ | UA), GpuOnly(), 0},
        {"unordered-access D24S8 texture", Texture(kD24S8, UA), GpuOnly(), 0},
        {"both compressions", Texture(kRgba16, RT_), GpuOnly(), kColour | kAuxSurfaceCompression},
        {"both compressions, no dual compression", Texture(kRgba16, RT_), noDual,
         kAuxSurfaceCompression | kAuxCompressionInMain},
        {"width 15: no surface compression", Texture(kRgba16, RT_, 15), GpuOnly(), kColour},
        {"height 15: no surface compression", Texture(kRgba16, RT_, 256, 15), GpuOnly(), kColour},
        {"12 mips x 100 slices x 64 > 65536: no surface compression", With(Texture(kRgba16, RT_), array100),
         GpuOnly(), kColour},
        {"CPU-visible: no surface compression", Texture(kRgba16, 0x10), CpuVisible(), 0},
        {"shared across adapters: surface compression only", Texture(kRgba16, 0x10), GpuOnly(),
         kAuxSurfaceCompression | kAuxCompressionInMain},
        {"typeless: no surface compression", Texture(9, RT_), GpuOnly(), kColour},
        {"excluded R16G16_FLOAT: no surface compression", Texture(34, RT_), GpuOnly(), kColour},
        {"denied shader resource: neither compression", Texture(kRgba16, RT_ | 0x8), GpuOnly(), 0},
        {"array with flag 0x80 under the array limit", With(Texture(kBgra, RT_ | 0x80), [](ResourceArgs& d) {
             d.depthOrArraySize = 2;
         }), arrayLimit, 0},
        {"flag 0x80 keeps surface compression before 0xC0014", Texture(kRgba16, 0x10 | 0x80), oldInterface,
         kAuxSurfaceCompression | kAuxCompressionInMain},
        {"flag 0x80 drops surface compression from 0xC0014", Texture(kRgba16, 0x10 | 0x80), GpuOnly(), 0},
        {"placed, under the placed-compression switch",
         With(Texture(kRgba16, RT_), [](ResourceArgs& d) { d.placement.pDrvPrivate = &backing; }), noPlaced, kColour},
        {"reserved: no compression", Texture(kBgra, RT_), reserved, 0},
        {"reserved 4x: multisample control", With(Texture(kBgra, RT_), msaa4), reserved, kAuxMultisampleControl},
        {"reserved 2x: none", With(Texture(kBgra, RT_), [](ResourceArgs& d) { d.sampleCount = 2; }), reserved, 0},
        {"primary heap: no compression", Texture(kBgra, RT_), primary, 0},
        {"protected session: no compression", Texture(kRgba16, RT_), session, 0},
        {"decode reference: no compression", Texture(kRgba16, RT_ | 0x40), GpuOnly(), 0},
        {"8-bit render target: no render-target compression", Texture(61, RT_), GpuOnly(), 0},
        {"row-major render target", With(Texture(kBgra, RT_), [](ResourceArgs& d) { d.layout = 1; }), GpuOnly(), 0},
        {"layout 0x101 render target", With(Texture(kBgra, RT_), [](ResourceArgs& d) { d.layout = 0x101; }),
         GpuOnly(), 0},
        {"standard swizzle render target: separate surfaces", With(Texture(kBgra, RT_), layout3), GpuOnly(),
         kAuxRenderTargetCompression | kAuxClearColour},
        {"buffer", With(Texture(0, RT_), [](ResourceArgs& d) { d.type = RT::Buffer; }), GpuOnly(), 0},
    };
    for (const Case& c : cases) {
        const SurfaceRequests r = BuildSurfaceRequests(c.description, c.inputs);
        EXPECT_EQ(r.auxMask, c.mask) << c.name;
        // The mask is checked against the table first; the slots and main request flags are then
        // checked against the mask that was returned, so the two cannot drift apart.
        ExpectSlotsFollowTheMask(r, c.name);
    }
}

TEST(SurfaceRequests, MainRequestFields)
{
    // A buffer of unknown format: the buffer code, row-major, 64 KB aligned.
    ResourceArgs buffer = Texture(0, 0, 1000, 1);
    buffer.type = RT::Buffer;
    LayoutRequest m = BuildSurfaceRequests(buffer, GpuOnly()).main;
    EXPECT_EQ(m.resourceType, 6u);
    EXPECT_EQ(m.formatCode, 0x145u);
    EXPECT_EQ(m.baseAlignment, 0x10000u);
    EXPECT_EQ(m.flags[0], 0x800000u | 0x40000u);
    EXPECT_EQ(m.flags[1], 0x4u);
    EXPECT_EQ(m.flags[2], 0x200000u | 0x80000u | 0x1000000u | 0x4u);
    EXPECT_EQ(m.flags[3], 0x800000u);
    EXPECT_EQ(m.samplePattern, 1u);

    // A 3D texture takes its depth from the description and has one slice; R32G8X24 has its own code.
    ResourceArgs volume = Texture(20, 0);
    volume.type = RT::Texture3D;
    // For a 3D texture this field is the depth, so 8 ends up in depth and arraySize stays 1; for
    // other textures it counts slices.
    volume.depthOrArraySize = 8;
    // Zero mips must give maxLod 0; plain mipLevels - 1 would wrap round to the largest unsigned
    // value.
    volume.mipLevels = 0;
    // This is the Direct3D 12 quality value for the centre sample pattern; it turns samplePattern
    // into 2 instead of 1.
    volume.sampleQuality = 0xFFFFFFFE;
    m = BuildSurfaceRequests(volume, CpuVisible()).main;
    EXPECT_EQ(m.resourceType, 3u);
    EXPECT_EQ(m.formatCode, 0x148u);
    EXPECT_EQ(m.depth, 8u);
    EXPECT_EQ(m.arraySize, 1u);
    EXPECT_EQ(m.maxLod, 0u);
    EXPECT_EQ(m.samplePattern, 2u);
    EXPECT_EQ(m.flags[2], 0x200000u | 0x4u);   // CPU visible: no 0x1000000

    // A 1D depth-stencil resource is laid out as 2D; the format's library and legacy codes are passed on.
    ResourceArgs depth1D = Texture(kD24S8, DS, 64, 1);
    depth1D.type = RT::Texture1D;
    depth1D.mipLevels = 7;
    depth1D.sampleCount = 1;
    m = BuildSurfaceRequests(depth1D, GpuOnly()).main;
    EXPECT_EQ(m.resourceType, 2u);
    EXPECT_EQ(m.formatCode, 173u);
    EXPECT_EQ(m.legacyFormatCode, 74u);
    // maxLod is the index of the last mip, so 7 levels give 6.
    EXPECT_EQ(m.maxLod, 6u);
    EXPECT_EQ(m.flags[0], 0x800000u | 0x40u);
    EXPECT_EQ(m.flags[2] & 0x80000u, 0u);   // a depth-stencil 1D texture is not row-major

    // Unordered access: its usage code, flag word 3 bits, and the linear bit with 64 KB tiling.
    ResourceArgs uav = Texture(kBgra, UA);
    uav.layout = 2;
    m = BuildSurfaceRequests(uav, GpuOnly()).main;
    EXPECT_EQ(m.usageCode, 241u);
    // 0x280 comes from layout 2, as in the layout table below, and 0x801 is what unordered access
    // adds.
    EXPECT_EQ(m.flags[3], 0x800000u | 0x280u | 0x801u);
    EXPECT_EQ(m.flags[0], 0x800000u | 0x40000u);

    // Reserved, primary, placed and protected requests.
    PlanningInputs in = GpuOnly();
    // The conditions are set together in one request, so the checks also show that none of them
    // overwrites the flags of another.
    in.reserved = true;
    in.primary = true;
    in.placedFlag = true;
    in.sessionGiven = true;
    in.sessionProtection = 0x1234;
    m = BuildSurfaceRequests(Texture(kBgra, RT_), in).main;
    // The compression bits 0x2 and 0x1000 are missing although this is a render target: reserved,
    // primary and protected resources each go without it.
    EXPECT_EQ(m.flags[0], 0x800000u | 0x100080u);
    EXPECT_EQ(m.flags[1], 0x4u | 0x8u);
    EXPECT_EQ(m.flags[2], 0x200000u | 0x1000000u);
    EXPECT_EQ(m.flags[3], 0x800000u | 0x400000u);
    EXPECT_EQ(m.displayWord0, 0x3Cu);
    EXPECT_EQ(m.displayWord1, 1u);
    EXPECT_EQ(m.protectionValue, 0x1234u);
    // The inputs still carry 0x1234 here, so a decode reference, flag 0x40, takes a fixed
    // protection value in preference to the session's.
    EXPECT_EQ(BuildSurfaceRequests(Texture(kBgra, 0x40), in).main.protectionValue, 0x3000Fu);

    // Texture layouts and their tiling requests; R32G32B32 is row-major unless a layout says otherwise.
    struct LayoutCase {
        std::uint32_t layout;
        DxgiFormat format;
        std::uint32_t flags2;
        std::uint32_t flags3;
    };
    // Format 6 has 96 bits per element. It falls back to row-major under layouts 0 and 0x100,
    // which leave the choice open, but keeps the 64 KB tiling that layout 2 asks for.
    for (const LayoutCase c : {LayoutCase{0, kBgra, 0, 0}, LayoutCase{1, kBgra, 0x80000, 0},
                               LayoutCase{2, kBgra, 0, 0x280}, LayoutCase{3, kBgra, 0x4000000, 0x280},
                               LayoutCase{0x100, kBgra, 0, 0}, LayoutCase{0x101, kBgra, 0, 0x40},
                               LayoutCase{0x105, kBgra, 0, 0x280}, LayoutCase{0x10C, kBgra, 0, 0x180},
                               LayoutCase{0, 6, 0x80000, 0}, LayoutCase{0x100, 6, 0x80000, 0},
                               LayoutCase{2, 6, 0, 0x280}}) {
        ResourceArgs d = Texture(c.format, 0);
        d.layout = c.layout;
        m = BuildSurfaceRequests(d, GpuOnly()).main;
        // The mask keeps just the row-major and standard-swizzle bits, since the other bits in
        // this word depend on the heap and not on the layout.
        EXPECT_EQ(m.flags[2] & (0x80000u | 0x4000000u), c.flags2) << c.layout;
        EXPECT_EQ(m.flags[3] & 0x3C0u, c.flags3) << c.layout;
    }
}

TEST(SurfaceRequests, AuxiliaryRequestsCopyTheMainExtent)
{
    // Separate stencil and hierarchical depth of a 2x depth buffer with mips and slices.
    ResourceArgs d = Texture(kD24S8, DS, 640, 480);
    d.mipLevels = 4;
    d.depthOrArraySize = 6;
    d.sampleCount = 2;
    d.sampleQuality = 0xFFFFFFFE;
    const SurfaceRequests r = BuildSurfaceRequests(d, GpuOnly());
    const LayoutRequest& stencil = r.aux[kSlotSeparateStencil].request;
    const LayoutRequest& hiz = r.aux[kSlotHierarchicalDepth].request;
    for (const LayoutRequest* a : {&stencil, &hiz}) {
        EXPECT_EQ(a->resourceType, 2u);
        // Both use the one-byte code 0x145 whatever the depth format is; the main request of a
        // D24S8 texture carries 173.
        EXPECT_EQ(a->formatCode, 0x145u);
        EXPECT_EQ(a->width, 640u);
        EXPECT_EQ(a->height, 480u);
        // The four mips, six slices and two samples of the main surface have to carry over, or
        // some subresources would have no matching auxiliary data.
        EXPECT_EQ(a->maxLod, 3u);
        EXPECT_EQ(a->arraySize, 6u);
        EXPECT_EQ(a->sampleCount, 2u);
        EXPECT_EQ(a->samplePattern, 2u);
    }
    EXPECT_EQ(stencil.flags[0], 0x20000000u);
    EXPECT_EQ(stencil.flags[2], 0x1000000u);
    EXPECT_EQ(stencil.flags[3], 0x20u);
    // Stencil and hierarchical depth have the same extent and format code, so the usage code and
    // the flags are what tell the library which one is meant.
    EXPECT_EQ(stencil.usageCode, 54u);
    EXPECT_EQ(hiz.flags[0], 0x440u);
    EXPECT_EQ(hiz.flags[2], 0x1000000u);
    EXPECT_EQ(hiz.usageCode, 43u);

    // Multisample control by bits per element; reserved ones have their own usage.
    struct McsCase {
        DxgiFormat format;
        bool reserved;
        std::uint32_t code;
        std::uint32_t usage;
    };
    // The formats have 32, 64, 128, 16 and again 32 bits per element, and the code follows that
    // size. Reserving the resource changes the usage from 29 to 65 but leaves the code alone.
    for (const McsCase c : {McsCase{kBgra, false, 0x148, 29}, McsCase{kRgba16, false, 0x14A, 29},
                            McsCase{2, false, 0x14C, 29}, McsCase{49, false, 0x145, 29},
                            McsCase{kBgra, true, 0x148, 65}}) {
        ResourceArgs ms = Texture(c.format, RT_);
        ms.sampleCount = 4;
        PlanningInputs in = GpuOnly();
        in.reserved = c.reserved;
        // Multisample control has no slot of its own and is found under colour compression.
        const LayoutRequest mcs = BuildSurfaceRequests(ms, in).aux[kSlotColourCompression].request;
        EXPECT_EQ(mcs.formatCode, c.code) << c.format;
        EXPECT_EQ(mcs.usageCode, c.usage) << c.format;
        EXPECT_EQ(mcs.flags[0], 0x2u);
        // The same bit marks the main request of a reserved resource, so both surfaces are
        // requested as reserved.
        EXPECT_EQ(mcs.flags[1], c.reserved ? 0x8u : 0u);
        EXPECT_EQ(mcs.sampleCount, 4u);
    }

    // Standard swizzle: colour compression and a 32-byte clear-colour buffer of their own.
    ResourceArgs swizzled = Texture(kBgra, RT_);
    swizzled.layout = 3;
    const SurfaceRequests s = BuildSurfaceRequests(swizzled, GpuOnly());
    // 0x148 is also the code multisample control uses for a format of 32 bits per element.
    EXPECT_EQ(s.aux[kSlotColourCompression].request.formatCode, 0x148u);
    const LayoutRequest& clear = s.aux[kSlotClearColour].request;
    EXPECT_EQ(clear.resourceType, 6u);
    EXPECT_EQ(clear.formatCode, 0x145u);
    EXPECT_EQ(clear.width, 32u);
    // One check for four extents: their product is 1 when each of them is 1.
    EXPECT_EQ(clear.height * clear.depth * clear.arraySize * clear.sampleCount, 1u);
    EXPECT_EQ(clear.flags[2], 0x1080004u);
    EXPECT_EQ(clear.samplePattern, 0u);
}

TEST(SurfaceRequests, PlanarStandardSwizzleFormatsRequestEachPlane)
{
    ResourceArgs nv12 = Texture(kNv12, 0, 1920, 1080);
    nv12.layout = 3;
    SurfaceRequests r = BuildSurfaceRequests(nv12, GpuOnly());
    // Each plane is requested in the code for its own element size: one byte for luma, and two
    // bytes for the interleaved chroma pair.
    EXPECT_EQ(r.main.formatCode, 0x145u);
    ASSERT_EQ(r.planeCount, 1u);
    EXPECT_EQ(r.planes[0].formatCode, 0x146u);
    // Chroma is halved in both directions, so 1920x1080 becomes 960x540.
    EXPECT_EQ(r.planes[0].width, 960u);
    EXPECT_EQ(r.planes[0].height, 540u);
    EXPECT_EQ(r.planes[0].flags[0], 0x800000u);
    EXPECT_EQ(r.planes[0].flags[1], 0x4u);
    // 0x4000000 is the standard-swizzle bit from the layout table, so the second plane is tiled
    // like the first.
    EXPECT_EQ(r.planes[0].flags[2], 0x4000004u);

    ResourceArgs p010 = nv12;
    p010.format = 104;
    r = BuildSurfaceRequests(p010, GpuOnly());
    // P010 elements are twice as wide as those of NV12, so its luma takes the code that NV12 uses
    // for chroma.
    EXPECT_EQ(r.main.formatCode, 0x146u);
    EXPECT_EQ(r.planes[0].formatCode, 0x148u);
    ResourceArgs opaque = nv12;
    opaque.format = 106;   // three planes
    // The first plane is the main request, so three planes count as two.
    EXPECT_EQ(BuildSurfaceRequests(opaque, GpuOnly()).planeCount, 2u);

    // Outside standard swizzle the planar format is one request of its own code.
    nv12.layout = 0;
    r = BuildSurfaceRequests(nv12, GpuOnly());
    EXPECT_EQ(r.main.formatCode, 349u);
    EXPECT_EQ(r.planeCount, 0u);
}

TEST(SurfaceRequests, PaddingTo64RoundsOnlyTheMainRequest)
{
    ResourceArgs d = Texture(kD24S8, DS | ResourceFlag::PadTo64, 100, 65);
    PlanningInputs in = GpuOnly();
    in.padTo64 = true;
    SurfaceRequests r = BuildSurfaceRequests(d, in);
    // 100 and 65 both round up to 128. The stencil request keeps the width of 100, so code that
    // compares the two extents must not expect them to be equal.
    EXPECT_EQ(r.main.width, 128u);
    EXPECT_EQ(r.main.height, 128u);
    EXPECT_EQ(r.aux[kSlotSeparateStencil].request.width, 100u);
    in.padTo64 = false;   // the allocation-info query does not pad
    EXPECT_EQ(BuildSurfaceRequests(d, in).main.width, 100u);
    // A width that would wrap stays for the library to refuse.
    d.width = ~std::uint64_t{0} - 2;
    in.padTo64 = true;
    EXPECT_EQ(BuildSurfaceRequests(d, in).main.width, ~std::uint64_t{0} - 2);
}

TEST(SurfaceRequests, TextureLayoutOfTheLaidOutSurface)
{
    struct Case {
        std::uint32_t flags0, flags2, flags3, descriptionLayout, layoutType, bits, expected;
    };
    // With 0x280 set and layout 2, the layout type and element size choose the answer: in 2D, 8
    // bits give 0x103, 16 and 32 give 0x104, 64 and 128 give 0x105; in 3D, 16, 32 and 64 bits give
    // 0x106 to 0x108. An element size such as 96 has no entry and gives 0. Layout 3 is reported as
    // 3 without this lookup.
    const Case cases[] = {
        {0, 0x80000, 0x280, 3, 2, 32, 1},          // row-major wins
        {0, 0, 0x80, 0, 2, 32, 0x100},
        {0, 0, 0x40, 0, 2, 32, 0x101},
        {0, 0, 0x10, 0, 2, 32, 0},
        {0, 0, 0x280, 3, 2, 32, 3},
        {0, 0, 0x280, 2, 2, 8, 0x103},
        {0, 0, 0x280, 2, 2, 16, 0x104},
        {0, 0, 0x280, 2, 2, 32, 0x104},
        {0, 0, 0x280, 2, 2, 128, 0x105},
        {0, 0, 0x280, 2, 3, 16, 0x106},
        {0, 0, 0x280, 2, 3, 32, 0x107},
        {0, 0, 0x280, 2, 3, 64, 0x108},
        {0, 0, 0x280, 2, 1, 32, 0},                // no 64 KB layout for 1D
        {0, 0, 0x280, 2, 2, 96, 0},
        {0x200000, 0, 0x280, 0x10C, 2, 64, 0x105}, // the library's 64 KB layout flag
        {0, 0, 0x180, 0x10C, 2, 64, 0x10C},        // other layouts are kept
    };
    for (const Case& c : cases) {
        // The arguments are plain numbers in the same order as the struct's fields, so swapping
        // two of them would still compile.
        EXPECT_EQ(DeriveTextureLayout(c.flags0, c.flags2, c.flags3, c.descriptionLayout, c.layoutType, c.bits),
                  c.expected)
            << std::hex << c.flags3 << " " << c.descriptionLayout;
    }
}

TEST(SurfaceRequests, FormatLists)
{
    // The loop runs past the last format of the table, so formats without a row are shown to be on
    // neither list.
    for (DxgiFormat f = 0; f < 140; ++f) {
        const bool excluded = f == 20 || f == 34 || f == 40 || f == 45 || f == 55 || (f >= 101 && f <= 102) ||
                              (f >= 107 && f <= 109);
        EXPECT_EQ(IsCompressionExcludedFormat(f), excluded) << f;
        // The ranges take in the typeless and single-component relatives of the two depth-stencil
        // formats, 20 and 45, and not just those two.
        EXPECT_EQ(HasStencil(f), (f >= 19 && f <= 22) || (f >= 44 && f <= 47)) << f;
    }
    EXPECT_TRUE(IsTypelessFormat(90));
    EXPECT_TRUE(IsTypelessFormat(97));
    EXPECT_FALSE(IsTypelessFormat(87));
    EXPECT_FALSE(IsTypelessFormat(44));   // the 24-bit depth family is not on the list
}

}  // namespace
