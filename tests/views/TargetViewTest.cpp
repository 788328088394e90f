/*
 * Checks the render-target and depth-stencil encoders directly on the fixture's resource and its
 * fake layouts, without a device. Rtv and Dsv build the view arguments, a test shapes the
 * resource, and the encoded record is then read back by field or by raw dword. A render-target
 * record is a surface state plus bookkeeping about the resource; a depth-stencil record holds
 * depth, stencil and hierarchical-depth packets, plus a surface state for reading stencil. The two
 * encoders refuse an unknown dimension differently: the first throws, the second returns false.
 * Several tests change the same resource between encodings, so the order of their steps matters.
 */
#include "ViewFixture.h"

#include "core/Exception.h"

namespace viewtest {
namespace {

using VANTO::DepthStencilDescriptor;
using VANTO::RenderTargetDescriptor;

// The upper half is non-zero so that a lost or swapped high dword shows up in the comparisons.
constexpr std::uint64_t kSecondAddress = 0x0000567800000000ull;
constexpr std::uint64_t kClearColorBuffer = 0x0000000900004000ull;

// Only the Tex2D range is filled, in the order mip slice, first slice, slice count and plane. A
// volume test has to set Tex3D itself afterwards.
ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW Rtv(std::uint32_t dimension, std::uint32_t mip = 0,
                                               std::uint32_t first = 0, std::uint32_t size = 1)
{
    ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW args{};
    args.Format = 28;
    args.ResourceDimension = dimension;
    args.Tex2D = {mip, first, size, 0};
    return args;
}

// The range covers mip 0 and one slice from slice 0. In flags, bit 0 makes depth read-only and bit
// 1 makes stencil read-only.
ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW Dsv(VANTO::DxgiFormat format, std::uint32_t dimension,
                                               std::uint32_t flags = 0)
{
    ddi::D3D12DDIARG_CREATE_DEPTH_STENCIL_VIEW args{};
    args.Format = format;
    args.ResourceDimension = dimension;
    args.Flags = flags;
    args.Tex2D = {0, 0, 1};
    return args;
}

// Depth-buffer packet dword 1: type, depth write, stencil write, hierarchical depth, format code.
struct DepthWord {
    std::uint32_t type, depthWrite, stencilWrite, hiz, format;
};
// Pitch, in bits 17..0 of the same dword, is left out on purpose of the comparison: it depends on
// the layout, and the null views compared through here have none.
DepthWord Decode(const DepthStencilDescriptor& r)
{
    const std::uint32_t w = r.depthBuffer[1];
    return {w >> 29, (w >> 28) & 1, (w >> 27) & 1, (w >> 22) & 1, (w >> 18) & 7};
}
bool operator==(const DepthWord& a, const DepthWord& b)
{
    return a.type == b.type && a.depthWrite == b.depthWrite && a.stencilWrite == b.stencilWrite && a.hiz == b.hiz &&
           a.format == b.format;
}

TEST_F(ViewTest, RenderTargetViewsOfANullResourceAreNullViews)
{
    // Dimension 6 gives a null view here, yet the next test sees it refused once a resource is
    // bound. So a missing resource settles the outcome before that dimension is judged.
    for (std::uint32_t dimension : {1u, 3u, 5u, 6u}) {
        RenderTargetDescriptor record;
        // The 0xCD fill makes any field the encoder forgets to write stand out, since the expected
        // values are all zero or the null pattern.
        std::memset(&record, 0xCD, sizeof(record));
        VANTO::EncodeRenderTargetView(settings, Rtv(dimension), nullptr, record);
        EXPECT_TRUE(IsNullRecord(record.state)) << dimension;
        EXPECT_EQ(record.clearColorBuffer, 0u);
        EXPECT_EQ(record.resource, nullptr);
        EXPECT_EQ(record.wholeResource, 0);
        EXPECT_EQ(record.compression, 0);
    }
}

TEST_F(ViewTest, ARenderTargetViewOfAnUnknownDimensionIsInvalidAndLeavesTheRecord)
{
    RenderTargetDescriptor record;
    std::memset(&record, 0xCD, sizeof(record));
    const RenderTargetDescriptor before = record;
    for (std::uint32_t dimension : {0u, 6u, 7u}) {
        try {
            // The encoder has to throw before its first write; the comparison after the loop
            // covers all three attempts at once.
            VANTO::EncodeRenderTargetView(settings, Rtv(dimension), &resource, record);
            ADD_FAILURE() << "dimension " << dimension << " accepted";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
        }
    }
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);
}

TEST_F(ViewTest, RenderTargetViewsCoverTheirSlicesAndFlagTheWholeResource)
{
    // With four slices, only the view that starts at mip 0 and slice 0 and spans all four counts
    // as the whole resource. The other rows each break one of these conditions.
    resource.depthOrArraySize = 4;
    resource.auxMask = VANTO::kAuxRenderTargetCompression;
    struct Case {
        std::uint32_t mip, first, size;
        std::uint8_t whole;
    };
    for (const Case& c : {Case{0, 0, 4, 1}, Case{0, 1, 3, 0}, Case{1, 0, 4, 0}, Case{0, 0, 2, 0}}) {
        RenderTargetDescriptor record;
        VANTO::EncodeRenderTargetView(settings, Rtv(ddi::ViewDimension::Texture2D, c.mip, c.first, c.size), &resource,
                                      record);
        EXPECT_EQ(record.wholeResource, c.whole) << c.mip << " " << c.first << " " << c.size;
        EXPECT_EQ(record.compression, 1);
        EXPECT_EQ(record.resource, &resource);
        // A render target puts its mip slice, not a count minus one, into the MipCount field.
        // Unordered-access views put theirs into MostDetailedMip instead, so the two encoders
        // cannot share this step.
        EXPECT_EQ(GetSurfaceField(record.state, F::MipCount), c.mip);
        EXPECT_EQ(GetSurfaceField(record.state, F::FirstArraySlice), c.first);
        EXPECT_EQ(GetSurfaceField(record.state, F::ViewExtent), c.size - 1);
        // Extent and depth both hold the slice count minus one for array views; a volume treats
        // them differently.
        EXPECT_EQ(GetSurfaceField(record.state, F::Depth), c.size - 1);
        EXPECT_EQ(GetSurfaceField(record.state, F::Type), 1u);
        EXPECT_EQ(GetSurfaceField(record.state, F::CachePolicy), Policy(VANTO::CacheSlot::kUsage51));
    }
}

TEST_F(ViewTest, CubeAndVolumeRenderTargetViews)
{
    // One record serves both encodings, so the zero expected in CubeFaces for the volume proves
    // that the cube's six face bits are cleared and not left behind.
    RenderTargetDescriptor record;
    VANTO::EncodeRenderTargetView(settings, Rtv(ddi::ViewDimension::TextureCube, 0, 0, 6), &resource, record);
    EXPECT_EQ(GetSurfaceField(record.state, F::Type), 3u);
    EXPECT_EQ(GetSurfaceField(record.state, F::CubeFaces), 0x3Fu);

    Surface(main, 64, 64, 16, 256);
    auto volume = Rtv(ddi::ViewDimension::Texture3D);
    // Mip 1, first depth slice 4, eight slices. The extent becomes 8 - 1 = 7, while the depth
    // field stays at the layout's 16 - 1 = 15.
    volume.Tex3D = {1, 4, 8};
    VANTO::EncodeRenderTargetView(settings, volume, &resource, record);
    EXPECT_EQ(GetSurfaceField(record.state, F::Type), 2u);
    EXPECT_EQ(GetSurfaceField(record.state, F::CubeFaces), 0u);
    EXPECT_EQ(GetSurfaceField(record.state, F::FirstArraySlice), 4u);
    EXPECT_EQ(GetSurfaceField(record.state, F::ViewExtent), 7u);
    EXPECT_EQ(GetSurfaceField(record.state, F::Depth), 15u) << "a volume keeps the layout's depth";
    EXPECT_EQ(GetSurfaceField(record.state, F::MipCount), 1u);
}

TEST_F(ViewTest, RenderTargetAuxiliarySurfacesAndTheClearColourBuffer)
{
    resource.aux = {kSecondAddress, second.InfoPtr()};
    resource.clearColorBuffer = kClearColorBuffer;
    // Clear values are held as raw bit patterns, and for this format they reach dwords 12 to 15
    // unchanged.
    resource.clearValue = {28, {Bits(0.25f), Bits(0.5f), Bits(0.75f), Bits(1.0f)}};
    RenderTargetDescriptor record;

    // Compression selects auxiliary mode 5, and the clear-colour bit is what lets the buffer's
    // address into the record. The next step drops that bit, and the address becomes 0 although
    // the resource still has one.
    resource.auxMask = VANTO::kAuxSurfaceCompression | VANTO::kAuxClearColour;
    VANTO::EncodeRenderTargetView(settings, Rtv(ddi::ViewDimension::Texture2D), &resource, record);
    EXPECT_EQ(GetSurfaceField(record.state, F::AuxMode), 5u);
    EXPECT_EQ(record.clearColorBuffer, kClearColorBuffer);
    EXPECT_EQ(record.state.dw[12], Bits(0.25f));
    EXPECT_EQ(record.state.dw[15], Bits(1.0f));

    resource.auxMask = VANTO::kAuxRenderTargetCompression;   // no clear-colour buffer
    VANTO::EncodeRenderTargetView(settings, Rtv(ddi::ViewDimension::Texture2D), &resource, record);
    EXPECT_EQ(GetSurfaceField(record.state, F::AuxMode), 1u);
    EXPECT_EQ(record.clearColorBuffer, 0u);

    // Adding hierarchical depth suppresses the clear-colour buffer address even with its bit set,
    // but the colour itself is still written to the surface state.
    resource.auxMask = VANTO::kAuxSurfaceCompression | VANTO::kAuxClearColour |
                       VANTO::kAuxHierarchicalDepth;
    VANTO::EncodeRenderTargetView(settings, Rtv(ddi::ViewDimension::Texture2D), &resource, record);
    EXPECT_EQ(record.clearColorBuffer, 0u);
    EXPECT_EQ(record.state.dw[12], Bits(0.25f));

    // One-dimensional and cube targets take no auxiliary surface.
    VANTO::EncodeRenderTargetView(settings, Rtv(ddi::ViewDimension::Texture1D), &resource, record);
    // The same mask gave dword 12 its colour on a two-dimensional view just before, so the zeros
    // here come from the dimension alone.
    EXPECT_EQ(GetSurfaceField(record.state, F::AuxMode), 0u);
    EXPECT_EQ(record.state.dw[12], 0u);
}

TEST_F(ViewTest, DepthStencilWriteEnablesFollowTheFlagsAndTheFormat)
{
    struct Case {
        VANTO::DxgiFormat format;
        std::uint32_t dimension, flags;
        DepthWord expected;
    };
    // Each row lists type, depth write, stencil write, hierarchical depth and format code. Stencil
    // is written only if the format has stencil and flag bit 1 is clear; depth is written unless
    // flag bit 0 is set. A one-dimensional view reports type 1, like a two-dimensional one.
    const Case cases[] = {
        {40, ddi::ViewDimension::Texture2D, 0, {1, 1, 0, 0, 1}},     // D32_FLOAT: no stencil to write
        {40, ddi::ViewDimension::Texture2D, 3, {1, 0, 0, 0, 1}},
        {45, ddi::ViewDimension::Texture2D, 0, {1, 1, 1, 0, 3}},     // D24_UNORM_S8_UINT
        {45, ddi::ViewDimension::Texture2D, 1, {1, 0, 1, 0, 3}},
        {45, ddi::ViewDimension::Texture2D, 2, {1, 1, 0, 0, 3}},
        {55, ddi::ViewDimension::Texture1D, 0, {1, 1, 0, 0, 5}},     // D16_UNORM, 1D as 2D
        {20, ddi::ViewDimension::TextureCube, 0, {3, 1, 1, 0, 1}},   // D32_FLOAT_S8X24_UINT
    };
    for (const Case& c : cases) {
        // Both passes expect the same word, so type, write enables and format code must come from
        // the view's arguments and not from the resource. The casts give the braced list a single
        // element type.
        for (const ViewResource* viewed : {static_cast<const ViewResource*>(&resource),
                                           static_cast<const ViewResource*>(nullptr)}) {
            DepthStencilDescriptor record;
            ASSERT_TRUE(VANTO::EncodeDepthStencilView(settings, Dsv(c.format, c.dimension, c.flags), viewed, record));
            EXPECT_TRUE(Decode(record) == c.expected) << c.format << " flags " << c.flags << " dimension "
                                                      << c.dimension << (viewed != nullptr ? "" : " null");
            EXPECT_EQ(record.depthBuffer[0], 0x78050006u);
        }
    }
}

TEST_F(ViewTest, ADepthStencilViewOfANullResourceKeepsItsViewFields)
{
    auto args = Dsv(40, ddi::ViewDimension::Texture2D);
    args.Tex2D = {2, 3, 4};
    DepthStencilDescriptor record;
    std::memset(&record, 0xCD, sizeof(record));
    ASSERT_TRUE(VANTO::EncodeDepthStencilView(settings, args, nullptr, record));
    EXPECT_EQ(record.depthBuffer[2] | record.depthBuffer[3], 0u);
    EXPECT_EQ(record.depthBuffer[4], 2u) << "the mip slice alone";
    // First slice 3 and slice count minus one, 4 - 1, happen to be the same number; one sits at
    // bit 21 and the other at bit 10. The extent in dword 7 repeats the count minus one.
    EXPECT_EQ(record.depthBuffer[5], 3u << 21 | 3u << 10 | Policy(VANTO::CacheSlot::kUsage31));
    EXPECT_EQ(record.depthBuffer[6], 0u);
    EXPECT_EQ(record.depthBuffer[7], 3u << 21);
    // An absent stencil or hierarchical-depth surface still gets its packet header, with a zero
    // body. The low byte 3 is the length minus two, hence five dwords each.
    const std::uint32_t stencil[5] = {0x78060003, 0, 0, 0, 0};
    const std::uint32_t hiz[5] = {0x78070003, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record.stencilBuffer, stencil, sizeof(stencil)), 0);
    EXPECT_EQ(std::memcmp(record.hierarchicalDepth, hiz, sizeof(hiz)), 0);
    EXPECT_TRUE(IsNullRecord(record.stencilState));
    EXPECT_EQ(record.resource, nullptr);
    EXPECT_EQ(record.sampleCount, 0u);
    EXPECT_EQ(record.clearValue.format | record.clearValue.value[0], 0u);
    EXPECT_EQ(record.zero168[0] | record.zero168[1], 0u);
    EXPECT_EQ(record.wholeResource, 0);
}

TEST_F(ViewTest, ADepthStencilViewOfAnUnknownDimensionIsNotEncoded)
{
    DepthStencilDescriptor record;
    // Buffers, volumes and acceleration structures cannot be depth targets. The encoder answers
    // false here instead of throwing, so the caller must check the result before using the record.
    for (std::uint32_t dimension : {0u, 1u, 4u, 6u}) {
        EXPECT_FALSE(VANTO::EncodeDepthStencilView(settings, Dsv(40, dimension), &resource, record)) << dimension;
    }
}

TEST_F(ViewTest, ADepthStencilViewPreEncodesItsThreePackets)
{
    Surface(main, 256, 128, 1, 1024, 4);
    // Row counts between slices are chosen as multiples of 4 because the packets store them
    // divided by 4. The three different quotients, 33, 5 and 7, reveal a packet that reads the
    // wrong layout.
    main.sliceRows = 4 * 33;
    test::FakeLayoutObject hiz;
    Surface(hiz, 64, 32, 1, 512);
    hiz.sliceRows = 4 * 5;
    Surface(second, 256, 128, 1, 256);
    second.sliceRows = 4 * 7;
    resource.format = 45;
    resource.flags = VANTO::ResourceFlag::DepthStencil;
    // Deliberately smaller than the 256 by 128 layout: the expected 199 and 99 show that the depth
    // packet takes its size from the resource, while its pitch comes from the layout.
    resource.width = 200;
    resource.height = 100;
    resource.auxMask = VANTO::kAuxSeparateStencil | VANTO::kAuxHierarchicalDepth;
    resource.stencil = {kSecondAddress, second.InfoPtr()};
    resource.hierarchicalDepth = {kSecondAddress + 0x100000, hiz.InfoPtr()};
    // A protected session sets bit 0 of the cache policy in all three packets, which is why each
    // expected policy below is combined with 1.
    resource.protectedSession = true;
    resource.clearValue = {45, {Bits(0.5f), 7, 0, 0}};

    DepthStencilDescriptor record;
    ASSERT_TRUE(VANTO::EncodeDepthStencilView(settings, Dsv(45, ddi::ViewDimension::Texture2D), &resource, record));
    EXPECT_TRUE(Decode(record) == (DepthWord{1, 1, 1, 1, 3}));
    EXPECT_EQ(record.depthBuffer[1] & 0x3FFFF, 1023u);
    EXPECT_EQ(record.depthBuffer[2], std::uint32_t(kResourceAddress));
    EXPECT_EQ(record.depthBuffer[3], std::uint32_t(kResourceAddress >> 32));
    EXPECT_EQ(record.depthBuffer[4], 99u << 18 | 199u << 4);
    EXPECT_EQ(record.depthBuffer[5] & 0x7F, Policy(VANTO::CacheSlot::kUsage31) | 1u) << "the protected bit";
    EXPECT_EQ(record.depthBuffer[7] & 0x7FFF, 33u);
    EXPECT_EQ(record.wholeResource, 1);
    EXPECT_EQ(record.resource, &resource);
    EXPECT_EQ(record.sampleCount, 4u);
    EXPECT_EQ(std::memcmp(&record.clearValue, &resource.clearValue, sizeof(record.clearValue)), 0);

    // Bit 31 marks the stencil surface as present, the policy starts at bit 22 and the low bits
    // hold the pitch minus one, 256 - 1.
    EXPECT_EQ(record.stencilBuffer[1],
              1u << 31 | (Policy(VANTO::CacheSlot::kUsage54) | 1u) << 22 | 255u) << std::hex << record.stencilBuffer[1];
    EXPECT_EQ(record.stencilBuffer[2], std::uint32_t(kSecondAddress));
    EXPECT_EQ(record.stencilBuffer[3], std::uint32_t(kSecondAddress >> 32));
    EXPECT_EQ(record.stencilBuffer[4], 7u);
    // The same policy and pitch pair as in the stencil packet, but the policy starts at bit 25
    // here.
    EXPECT_EQ(record.hierarchicalDepth[1], (Policy(VANTO::CacheSlot::kUsage43) | 1u) << 25 | 511u);
    EXPECT_EQ(record.hierarchicalDepth[2], std::uint32_t(kSecondAddress + 0x100000));
    EXPECT_EQ(record.hierarchicalDepth[4], 5u);
    EXPECT_TRUE(IsNullRecord(record.stencilState)) << "only one-dimensional views read the stencil surface";

    // A one-dimensional view also reads the stencil as a two-dimensional R8_UINT surface.
    ASSERT_TRUE(VANTO::EncodeDepthStencilView(settings, Dsv(45, ddi::ViewDimension::Texture1D), &resource, record));
    const SurfaceState& stencil = record.stencilState;
    // Splits into type 1 in bits 31..29 and surface format 0x143 in bits 26..18, plus fixed bits
    // 16 and 14.
    EXPECT_EQ(stencil.dw[0], 0x250D4000u);
    EXPECT_EQ(GetSurfaceField(stencil, F::SlicePitch), 7u);
    // Width and height again follow the resource's 200 by 100, while the pitch checked below comes
    // from the stencil layout.
    EXPECT_EQ(stencil.dw[2], 99u << 16 | 199u);
    EXPECT_EQ(GetSurfaceField(stencil, F::Pitch), 255u);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(stencil), kSecondAddress);

    // More mips than one, or a part of the slices, is not the whole resource.
    resource.mipLevels = 2;
    // The view still covers mip 0 and the single slice; only the resource's mip count has changed,
    // and that alone clears the flag.
    ASSERT_TRUE(VANTO::EncodeDepthStencilView(settings, Dsv(45, ddi::ViewDimension::Texture2D), &resource, record));
    EXPECT_EQ(record.wholeResource, 0);
}

}  // namespace
}  // namespace viewtest
