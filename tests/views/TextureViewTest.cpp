/*
 * Exercises the shader-resource and unordered-access encoders on the fixture's resource and its
 * fake layouts. Srv2D and Uav build view arguments, a test adjusts the resource, the layouts or
 * the adapter switches, and the surface state is read back field by field. Both encoders return
 * false for a dimension they do not know and leave the state untouched, while a null resource
 * yields the null record. The planar tests also inspect the offset queries that the fake layouts
 * recorded, since these show which plane was asked for. Several tests keep changing one resource
 * between encodings, so their steps depend on the order.
 */
#include "ViewFixture.h"

#include <string>

namespace viewtest {
namespace {

using VANTO::ChannelSelect;
using VANTO::ChannelSelects;
using VANTO::EncodeShaderResourceView;
using VANTO::EncodeUnorderedAccessView;

// Differs from the resource's own address in both uses of the high dword, so a view of a secondary
// surface cannot pass by pointing at the main one.
constexpr std::uint64_t kSecondAddress = 0x0000567800000000ull;

// The range starts at mip 1, covers three mips and one slice, and sets a minimum level of 1.5.
// Tests that do not replace it therefore expect MostDetailedMip 1 and MipCount 2.
ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW Srv2D(VANTO::DxgiFormat format, std::uint32_t planeSlice = 0)
{
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW args{};
    args.Format = format;
    args.ResourceDimension = ddi::ViewDimension::Texture2D;
    args.Shader4ComponentMapping = kIdentityMapping;
    args.Tex2D = {1, 0, 3, 1, planeSlice, 1.5f};
    return args;
}

// Every range field starts at zero, so a test that cares about mips, slices or planes must fill in
// the member for its dimension.
ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW Uav(std::uint32_t dimension, VANTO::DxgiFormat format = 28)
{
    ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW args{};
    args.Format = format;
    args.ResourceDimension = dimension;
    return args;
}

TEST_F(ViewTest, ATwoDimensionalShaderResourceViewTakesItsLayoutAndItsMipRange)
{
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(28), &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::Type), 1u);
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x0C7u);
    EXPECT_EQ(GetSurfaceField(s, F::Width), 255u);
    EXPECT_EQ(GetSurfaceField(s, F::Height), 127u);
    EXPECT_EQ(GetSurfaceField(s, F::Pitch), 1023u);
    // Three mips are stored minus one. The minimum level has 8 fraction bits: 1.5 * 256 = 0x180.
    EXPECT_EQ(GetSurfaceField(s, F::MipCount), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::MostDetailedMip), 1u);
    EXPECT_EQ(GetSurfaceField(s, F::MinimumLod), 0x180u);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 0u);
    // The array bit is set even though the view covers a single slice.
    EXPECT_EQ(GetSurfaceField(s, F::Array), 1u);
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), Policy(VANTO::CacheSlot::kUsage52));
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress);
    EXPECT_EQ(VANTO::GetChannelSelects(s), VANTO::kIdentityChannelSelects);
}

TEST_F(ViewTest, EveryTextureDimensionOfANullResourceIsTheNullRecord)
{
    for (std::uint32_t dimension : {1u, 2u, 3u, 4u, 5u}) {
        auto args = Srv2D(28);
        args.ResourceDimension = dimension;
        SurfaceState s;
        // Filling the state first shows that a null view rewrites every checked dword and does not
        // rely on the caller to clear it.
        std::memset(&s, 0xCD, sizeof(s));
        ASSERT_TRUE(EncodeShaderResourceView(settings, args, nullptr, s));
        EXPECT_TRUE(IsNullRecord(s)) << "dimension " << dimension;
        EXPECT_EQ(s.dw[0], kNullDword0);
    }
    // The list stops at 4 because unordered-access views have no cube dimension; 5 is refused in
    // the next test.
    for (std::uint32_t dimension : {1u, 2u, 3u, 4u}) {
        SurfaceState s;
        ASSERT_TRUE(EncodeUnorderedAccessView(settings, Uav(dimension), nullptr, nullptr, s));
        EXPECT_TRUE(IsNullRecord(s)) << "dimension " << dimension;
    }
}

TEST_F(ViewTest, AnUnknownDimensionWritesNothing)
{
    SurfaceState s;
    std::memset(&s, 0xCD, sizeof(s));
    const SurfaceState before = s;
    for (std::uint32_t dimension : {0u, 7u, 99u}) {
        auto args = Srv2D(28);
        args.ResourceDimension = dimension;
        EXPECT_FALSE(EncodeShaderResourceView(settings, args, &resource, s)) << dimension;
        // A missing resource does not rescue an unknown dimension: the answer is false, not a null
        // view.
        EXPECT_FALSE(EncodeShaderResourceView(settings, args, nullptr, s)) << dimension;
    }
    for (std::uint32_t dimension : {0u, 5u, 6u}) {   // no cube or acceleration-structure UAVs
        EXPECT_FALSE(EncodeUnorderedAccessView(settings, Uav(dimension), &resource, nullptr, s)) << dimension;
    }
    EXPECT_EQ(std::memcmp(&s, &before, sizeof(s)), 0);
}

TEST_F(ViewTest, VolumeAndCubeShaderResourceViews)
{
    Surface(main, 64, 64, 8, 256);
    auto args = Srv2D(28);
    args.ResourceDimension = ddi::ViewDimension::Texture3D;
    // First mip 2, four mips and a minimum level of 0.5, which becomes 0x080. Extent and depth
    // both come out as the layout's 8 - 1 = 7, since a volume view of this kind names no slice
    // range.
    args.Tex3D = {2, 4, 0.5f};
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, args, &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::Type), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::ViewExtent), 7u);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 7u);
    EXPECT_EQ(GetSurfaceField(s, F::MostDetailedMip), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::MipCount), 3u);
    EXPECT_EQ(GetSurfaceField(s, F::MinimumLod), 0x080u);

    args.ResourceDimension = ddi::ViewDimension::TextureCube;
    // The start is counted in faces but the length in cubes: face 6 goes into FirstArraySlice as
    // it is, and two cubes are stored as 2 - 1 = 1 in both extent and depth.
    args.TexCube = {0, 1, 6, 2, 0.0f};
    ASSERT_TRUE(EncodeShaderResourceView(settings, args, &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::Type), 3u);
    EXPECT_EQ(GetSurfaceField(s, F::CubeFaces), 0x3Fu);
    EXPECT_EQ(GetSurfaceField(s, F::FirstArraySlice), 6u);
    EXPECT_EQ(GetSurfaceField(s, F::ViewExtent), 1u);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 1u);
}

TEST_F(ViewTest, AStencilViewReadsTheStencilPlaneWithGreenFromRed)
{
    // The stencil layout differs from the main one in size and pitch, so each value checked below
    // can only come from this plane. Its four samples encode as code 2, the base-2 logarithm.
    Surface(second, 64, 32, 1, 64, 4);
    second.Set(RI::kOffSamplePattern, std::uint32_t{1});
    resource.format = 45;   // D24_UNORM_S8_UINT
    resource.combinedDepthStencil = true;
    resource.stencil = {kSecondAddress, second.InfoPtr()};
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(47), &resource, s));
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kSecondAddress);
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x143u);
    EXPECT_EQ(GetSurfaceField(s, F::Width), 63u);
    EXPECT_EQ(GetSurfaceField(s, F::Height), 31u);
    EXPECT_EQ(GetSurfaceField(s, F::Pitch), 63u);
    EXPECT_EQ(GetSurfaceField(s, F::SampleCountCode), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::SampleLayout), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::MultisampleStorage), 1u);
    // The stencil plane has a single channel, stored in red, but format 47 presents stencil in
    // green. So green reads red, red reads zero, and blue and alpha keep what the identity mapping
    // gave them.
    EXPECT_EQ(VANTO::GetChannelSelects(s),
              (ChannelSelects{ChannelSelect::Zero, ChannelSelect::Red, ChannelSelect::Blue, ChannelSelect::Alpha}));

    // The same format of a resource without stencil is an ordinary view of the resource.
    resource.combinedDepthStencil = false;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(47), &resource, s));
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress);
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x0DAu);
}

TEST_F(ViewTest, DepthReadThroughR32FloatX8X24AndItsMultisampleStorage)
{
    Surface(main, 256, 128, 1, 1024, 4);
    resource.format = 20;
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(21), &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x088u);   // the view code, on a resource without stencil
    EXPECT_EQ(GetSurfaceField(s, F::SampleCountCode), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::SampleLayout), 0u);
    EXPECT_EQ(GetSurfaceField(s, F::MultisampleStorage), 1u);

    // The depth-stencil flag switches the format code for the same view from 0x088 to 0x0D8.
    resource.flags = VANTO::ResourceFlag::DepthStencil;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(21), &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x0D8u);
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(28), &resource, s));
    // Format 28 would not set this bit by itself, so it comes from the resource's flag. With
    // format 21 it was set even without the flag: either condition is enough.
    EXPECT_EQ(GetSurfaceField(s, F::MultisampleStorage), 1u);
    resource.flags = 0;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(28), &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::MultisampleStorage), 0u) << "colour surfaces have no multisample storage bit";
}

// One auxiliary mask with the sample count it is tried on and the mode expected for it.
struct AuxCase {
    std::string name;
    std::uint32_t mask;
    std::uint32_t samples;
    std::uint32_t mode;
    bool depthClear;   // dword 12 is the depth clear value, else dwords 12..15 the converted colour
};

class AuxiliaryViews : public ViewTest, public testing::WithParamInterface<AuxCase> {};

TEST_P(AuxiliaryViews, TheMaskChoosesTheAuxiliarySurfaceAndItsClearValue)
{
    const AuxCase& c = GetParam();
    Surface(main, 256, 128, 1, 1024, c.samples);
    // Stored divided by 4, hence the 9 expected in AuxSlicePitch.
    second.sliceRows = 4 * 9;
    second.Set(RI::kOffRowPitch, std::uint64_t{0});   // no tile facts: pitch in tiles 0
    resource.auxMask = c.mask;
    resource.aux = {kSecondAddress, second.InfoPtr()};
    resource.hierarchicalDepth = {kSecondAddress + 0x10000, second.InfoPtr()};
    // The values are float bit patterns, but the view format is an unsigned integer, so the colour
    // path converts them: -1 is raised to 0, 2.5 is cut to 2, and 7 stays 7. Only the low 32 bits
    // of 1e10, which is 0x2540BE400, fit in the dword.
    resource.clearValue = {42, {Bits(1.0e10f), Bits(-1.0f), Bits(2.5f), Bits(7.0f)}};
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(42), &resource, s));   // R32_UINT
    EXPECT_EQ(GetSurfaceField(s, F::AuxMode), c.mode);
    // Without an auxiliary surface the address and clear dwords must be zero, and the checks
    // further down would not apply.
    if (c.mask == 0) {
        EXPECT_EQ(s.dw[10] | s.dw[11] | s.dw[12], 0u);
        return;
    }
    EXPECT_EQ(GetSurfaceField(s, F::AuxSlicePitch), 9u);
    // Subtracting one from a pitch of 0 wraps, and the 9-bit field keeps its low bits, all ones.
    EXPECT_EQ(GetSurfaceField(s, F::AuxPitch), 0x1FFu) << "pitch in tiles 0, minus one";
    if (c.depthClear) {
        // Hierarchical depth uses its own surface address, and the clear depth is copied as raw
        // float bits without the integer conversion.
        EXPECT_EQ(s.dw[10], std::uint32_t(kSecondAddress + 0x10000) & ~0xFFFu);
        EXPECT_EQ(s.dw[12], Bits(1.0e10f));
        EXPECT_EQ(s.dw[13], 0u);
    } else {
        EXPECT_EQ(s.dw[11], std::uint32_t(kSecondAddress >> 32));
        EXPECT_EQ(s.dw[12], 0x540BE400u);   // 1e10 as an unsigned integer, low 32 bits
        EXPECT_EQ(s.dw[13], 0u);
        EXPECT_EQ(s.dw[14], 2u);
        EXPECT_EQ(s.dw[15], 7u);
    }
}

// Hierarchical depth gives mode 3 and the depth clear only on a single-sampled surface; with four
// samples and the compression bit it takes mode 5 and the colour path. Mask 0x80 leaves the mode
// at 0 but still writes the address and clear value.
INSTANTIATE_TEST_SUITE_P(Cases, AuxiliaryViews,
                         testing::Values(AuxCase{"None", 0, 1, 0, false},
                                         AuxCase{"HierarchicalDepth", 0x01, 1, 3, true},
                                         AuxCase{"SurfaceCompression", 0x10, 1, 5, false},
                                         AuxCase{"MultisampleControl", 0x04, 4, 1, false},
                                         AuxCase{"FurtherKindKeepsModeZero", 0x80, 1, 0, false},
                                         AuxCase{"MultisampledDepthUsesTheColourPath", 0x01 | 0x10, 4, 5, false}),
                         [](const auto& info) { return info.param.name; });

// The f fields are words 0, 1 and 3 of the layout's flags. The slots are indices into the
// adapter's cache-policy table, one expected for each kind of view.
struct PolicyCase {
    std::string name;
    std::uint32_t f0, f1, f3, resourceFlags;
    unsigned shaderResourceSlot;
    unsigned unorderedAccessSlot;
};

class CachePolicies : public ViewTest, public testing::WithParamInterface<PolicyCase> {};

TEST_P(CachePolicies, LayoutFlagsAndResourceFlagsChooseTheSlot)
{
    const PolicyCase& c = GetParam();
    main.Flags(0, c.f0);
    main.Flags(1, c.f1);
    main.Flags(3, c.f3);
    resource.flags = c.resourceFlags;
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(28), &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), Policy(c.shaderResourceSlot));
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, Uav(ddi::ViewDimension::Texture2D), &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), Policy(c.unorderedAccessSlot));
}

// The rows pin an order of precedence. Bit 0x80 or 0x100000 in word 0, or 0x40 in word 3, leads to
// slot 11 for both kinds of view and overrides the other flags. Otherwise resource flags 0x11
// together move only the shader-resource view, to 39, where 0x01 alone changes nothing, and 0x8 in
// word 1 moves only the unordered-access view, to 18.
INSTANTIATE_TEST_SUITE_P(Cases, CachePolicies,
                         testing::Values(PolicyCase{"Default", 0, 0, 0, 0, 7, 8},
                                         PolicyCase{"Presentable", 0x80, 0, 0, 0, 11, 11},
                                         PolicyCase{"Flag20", 0x100000, 0x8, 0, 0, 11, 11},
                                         PolicyCase{"Tiled40", 0, 0, 0x40, 0x11, 11, 11},
                                         PolicyCase{"CrossAdapterTarget", 0, 0, 0, 0x11, 39, 8},
                                         PolicyCase{"TargetAlone", 0, 0, 0, 0x01, 7, 8},
                                         PolicyCase{"ReservedLayout", 0, 0x8, 0, 0, 7, 18}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ViewTest, AdapterSwitchesOfTheViews)
{
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(77), &resource, s));   // BC3_UNORM
    EXPECT_EQ(GetSurfaceField(s, F::BlockCompressed), 0u);
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(41), &resource, s));   // R32_FLOAT
    EXPECT_EQ(VANTO::GetChannelSelects(s), VANTO::kIdentityChannelSelects);

    // Both switches are off for the checks above and on from here, so the same two formats show
    // each effect by contrast.
    settings.switches.bcSurfaceBit9 = true;
    settings.switches.formatChannelDefaults = true;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(77), &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::BlockCompressed), 1u);
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, Uav(ddi::ViewDimension::Texture2D, 98), &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::BlockCompressed), 1u);
    // A one-channel format now fills the channels it lacks: green and blue read zero and alpha
    // reads one.
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(41), &resource, s));
    EXPECT_EQ(VANTO::GetChannelSelects(s),
              (ChannelSelects{ChannelSelect::Red, ChannelSelect::Zero, ChannelSelect::Zero, ChannelSelect::One}));
    // A channel the mapping already moved keeps the mapping's choice.
    auto swizzled = Srv2D(41);
    // Green is mapped to red here. Blue and alpha still hold their identity choice, so the
    // format's defaults replace those two and leave green alone.
    swizzled.Shader4ComponentMapping = 0 | 0 << 3 | 2 << 6 | 3 << 9;
    ASSERT_TRUE(EncodeShaderResourceView(settings, swizzled, &resource, s));
    EXPECT_EQ(VANTO::GetChannelSelects(s),
              (ChannelSelects{ChannelSelect::Red, ChannelSelect::Red, ChannelSelect::Zero, ChannelSelect::One}));
}

TEST_F(ViewTest, PackedTwoPixelResourcesViewedPerPixelPairHalveTheirWidth)
{
    struct Case {
        VANTO::DxgiFormat resourceFormat, viewFormat;
        std::uint32_t srvWidth, uavWidth;
    };
    // Two pixels share one element in formats 107 to 109, so a view whose element covers the pair
    // sees 256 / 2 = 128 columns, stored as 127. Format 41 on a 107 resource keeps the full 255,
    // and 108 viewed as 11 is halved for the shader-resource view only.
    const Case cases[] = {{107, 28, 127, 127}, {107, 30, 127, 127}, {108, 11, 127, 255},
                          {109, 12, 127, 127}, {107, 41, 255, 255}, {28, 28, 255, 255}};
    for (const Case& c : cases) {
        resource.format = c.resourceFormat;
        SurfaceState s;
        ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(c.viewFormat), &resource, s));
        EXPECT_EQ(GetSurfaceField(s, F::Width), c.srvWidth) << c.resourceFormat << " as " << c.viewFormat;
        ASSERT_TRUE(EncodeUnorderedAccessView(settings, Uav(ddi::ViewDimension::Texture2D, c.viewFormat), &resource,
                                              nullptr, s));
        EXPECT_EQ(GetSurfaceField(s, F::Width), c.uavWidth) << c.resourceFormat << " as " << c.viewFormat;
    }
}

TEST_F(ViewTest, PlanesOfAPlanarResourceWithoutPlaneRecords)
{
    resource.format = 103;   // NV12
    main.offsets.renderOffset = 0x20000;
    main.offsets.xOffset = 64;
    main.offsets.yOffset = 8;
    // The distance between the planes in bytes; divided by the pitch of 1024 it gives the 128 rows
    // that SlicePitch is computed from.
    main.Set(RI::kOffPlaneOffset, std::uint64_t{1024 * 128});
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(49), &resource, s));
    EXPECT_TRUE(main.requests.empty()) << "a format the library does not call planar has no planes";
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress);

    MakePlanar(103);
    auto args = Srv2D(49);   // R8G8_UNORM: the chroma plane at half size
    args.Tex2D.FirstArraySlice = 3;
    ASSERT_TRUE(EncodeShaderResourceView(settings, args, &resource, s));
    EXPECT_EQ(main.lastRequest.requestBits, 1u);
    // The arguments name plane slice 0, yet plane 2 is queried: without plane records, a
    // shader-resource view picks its plane from the view format.
    EXPECT_EQ(main.lastRequest.plane, 2u);
    EXPECT_EQ(main.lastRequest.arrayIndex, 3u);
    EXPECT_EQ(main.lastRequest.cubeFace, 7u);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress + 0x20000);
    // The chroma plane has half the size in both directions: 256 / 2 - 1 = 127 and 128 / 2 - 1 =
    // 63.
    EXPECT_EQ(GetSurfaceField(s, F::Width), 127u);
    EXPECT_EQ(GetSurfaceField(s, F::Height), 63u);
    EXPECT_EQ(GetSurfaceField(s, F::XOffset), 8u);   // 64 bytes / 2 bytes per element / 4
    EXPECT_EQ(GetSurfaceField(s, F::YOffset), 2u);
    // Slice 3 went into the query, so the returned offset already points at it. Leaving it in this
    // field as well would apply it twice.
    EXPECT_EQ(GetSurfaceField(s, F::FirstArraySlice), 0u);
    EXPECT_EQ(GetSurfaceField(s, F::SlicePitch), 32u);   // 128 rows between the planes / 4

    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(61), &resource, s));   // R8_UNORM: plane 1, full size
    EXPECT_EQ(main.lastRequest.plane, 1u);
    EXPECT_EQ(GetSurfaceField(s, F::Width), 255u);

    // Unordered-access views choose by plane slice instead: with one and the same format, slice 0
    // asks for plane 1 and slice 1 for plane 2. The width stays full in both cases.
    for (std::uint32_t slice : {0u, 1u}) {
        auto uav = Uav(ddi::ViewDimension::Texture2D, 61);
        uav.Tex2D.PlaneSlice = slice;
        ASSERT_TRUE(EncodeUnorderedAccessView(settings, uav, &resource, nullptr, s));
        EXPECT_EQ(main.lastRequest.plane, slice == 1 ? 2u : 1u);
        EXPECT_EQ(GetSurfaceField(s, F::Width), 255u);
    }
}

TEST_F(ViewTest, PlanesOfAPlanarResourceWithPlaneRecords)
{
    MakePlanar(103);
    resource.format = 103;
    // Each record stands for one plane after the first, so one record means two planes: slice 0
    // reads the main layout and slice 1 reads planes[0].
    resource.planeCount = 1;
    resource.planes[0] = {kSecondAddress, second.InfoPtr()};
    // Both offsets are set, to different values, so that the address shows which one was used.
    // With plane records it is the standard-layout offset; without them it was the render offset.
    main.offsets.renderOffset = 0x1000;
    main.offsets.standardLayoutOffset = 0x4000;
    second.offsets.renderOffset = 0x2000;
    second.offsets.standardLayoutOffset = 0x8000;
    SurfaceState s;
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(61, 0), &resource, s));
    // The request bits change from 1 to 5 compared with the case without plane records, and the
    // plane is 0 because each record has a layout of its own.
    EXPECT_EQ(main.lastRequest.requestBits, 5u);
    EXPECT_EQ(main.lastRequest.plane, 0u);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress + 0x4000);

    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(49, 1), &resource, s));
    EXPECT_EQ(second.lastRequest.requestBits, 5u);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kSecondAddress + 0x8000);
    EXPECT_EQ(GetSurfaceField(s, F::Width), 255u) << "plane records keep the main size";

    // A plane slice beyond the records has no plane to point at: the view stays on the resource.
    const std::size_t queries = main.requests.size() + second.requests.size();
    ASSERT_TRUE(EncodeShaderResourceView(settings, Srv2D(49, 2), &resource, s));
    EXPECT_EQ(main.requests.size() + second.requests.size(), queries);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress);
}

TEST_F(ViewTest, VolumeUnorderedAccessViews)
{
    resource.depthOrArraySize = 16;
    Surface(main, 64, 64, 16, 256);
    auto args = Uav(ddi::ViewDimension::Texture3D);
    // Mip 0, first depth slice 2, four slices: the extent is 4 - 1 = 3, while the depth is still
    // the layout's 16 - 1 = 15.
    args.Tex3D = {0, 2, 4};
    SurfaceState s;
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::Type), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::FirstArraySlice), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::ViewExtent), 3u);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 15u);
    EXPECT_EQ(GetSurfaceField(s, F::MostDetailedMip), 0u);
    EXPECT_EQ(GetSurfaceField(s, F::MipCount), 0u);

    // With this switch the depth field follows the view's extent, 3, instead of the layout's
    // depth.
    settings.switches.uav3DExtentAsDepth = true;
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 3u);
    args.Tex3D.MipSlice = 1;
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 15u) << "only mip 0 programs its extent as the depth";

    // A layout whose depth shrinks per mip answers the extent itself.
    main.Flags(2, 0x10);
    // Mip 2 is only 4 deep, so the extent becomes 4 - 1 = 3 although the arguments ask for 16
    // slices.
    main.mipDepths = {16, 8, 4};
    args.Tex3D = {2, 0, 16};
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::ViewExtent), 3u);
    EXPECT_EQ(GetSurfaceField(s, F::MostDetailedMip), 2u);
}

TEST_F(ViewTest, ArrayUnorderedAccessViews)
{
    auto args = Uav(ddi::ViewDimension::Texture1D);
    // Mip 3, first slice 2, five slices. Both depth and extent store 5 - 1 = 4, and the mip goes
    // to MostDetailedMip.
    args.Tex1D = {3, 2, 5};
    SurfaceState s;
    ASSERT_TRUE(EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::Type), 0u);
    EXPECT_EQ(GetSurfaceField(s, F::Array), 1u);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 4u);
    EXPECT_EQ(GetSurfaceField(s, F::ViewExtent), 4u);
    EXPECT_EQ(GetSurfaceField(s, F::FirstArraySlice), 2u);
    EXPECT_EQ(GetSurfaceField(s, F::MostDetailedMip), 3u);
    // The width stays that of the base level, 256 - 1, even though mip 3 is viewed; the mip field
    // alone selects the smaller level.
    EXPECT_EQ(GetSurfaceField(s, F::Width), 255u);
    EXPECT_EQ(GetSurfaceField(s, F::SampleCountCode), 0u);
}

}  // namespace
}  // namespace viewtest
