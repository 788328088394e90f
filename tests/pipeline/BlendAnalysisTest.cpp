// The blend analyses of the link description: which blending is switched off as a no-op, the channels
// the pixel shader must write, and the blend codes (the expected codes were worked out by hand from the
// equation evaluated on the small integers).
#include "pipeline/BlendAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

namespace pd = platform::ddi;
using VANTO::BlendFactors;

// The numbers follow the Direct3D 12 blend factor enumeration, so they can go into a descriptor as
// they stand. The enum is unscoped, which lets a name pass for a std::uint32_t without a cast.
enum Factor : std::uint32_t {
    kZero = 1,
    kOne = 2,
    kSrcColour = 3,
    kInvSrcColour = 4,
    kSrcAlpha = 5,
    kInvSrcAlpha = 6,
    kDestColour = 9,
    kBlendFactor = 14,
    kSrc1Colour = 16,
    kSrc1Alpha = 18,
};
constexpr std::uint32_t kAdd = 1;
constexpr std::uint32_t kSubtract = 2;
constexpr std::uint32_t kR8 = 61;
constexpr std::uint32_t kRgba8 = 28;
constexpr std::uint32_t kR16G16 = 35;
constexpr std::uint32_t kA8 = 65;

// Fills the descriptor by position, so the argument list has to follow the struct's field order:
// the two colour factors come before the two alpha factors. Blending is on with add for both
// halves, and the default mask 0xF writes all four channels (1 red, 2 green, 4 blue, 8 alpha).
pd::D3D12DDI_RENDER_TARGET_BLEND_DESC Target(std::uint32_t src, std::uint32_t dst, std::uint32_t srcAlpha,
                                             std::uint32_t dstAlpha, std::uint32_t mask = 0xF)
{
    return {1, 0, src, dst, kAdd, srcAlpha, dstAlpha, kAdd, 0, mask};
}

pd::D3D12DDI_BLEND_DESC Blend(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& first, bool independent = false)
{
    // Zeroing leaves targets 1 to 7 with blending off and an empty write mask until a test fills
    // them in.
    pd::D3D12DDI_BLEND_DESC blend{};
    blend.IndependentBlendEnable = independent ? 1 : 0;
    blend.RenderTarget[0] = first;
    return blend;
}

TEST(FormatChannels, FormatsWithFewerThanFourChannelsAreListed)
{
    struct Case {
        std::uint32_t format;
        std::uint8_t channels;
    };
    // The expected values use the write mask's bits: 3 is red and green, 7 adds blue, 8 is alpha
    // alone. Formats 55 and 60 lie among one-channel numbers and still give 15, so the lookup
    // can't be reduced to a range test. Format 0 gives 15 too.
    for (const Case& c : {Case{16, 3}, Case{18, 3}, Case{34, 3}, Case{38, 3}, Case{49, 3}, Case{52, 3}, Case{26, 7},
                          Case{85, 7}, Case{41, 1}, Case{43, 1}, Case{54, 1}, Case{55, 15}, Case{56, 1}, Case{59, 1},
                          Case{60, 15}, Case{61, 1}, Case{64, 1}, Case{65, 8}, Case{kRgba8, 15}, Case{0, 15}}) {
        EXPECT_EQ(VANTO::FormatChannels(c.format), c.channels) << c.format;
    }
}

TEST(BlendSimplification, BlendingThatChangesAWrittenChannelStays)
{
    const std::uint32_t formats[8] = {kR8, kR8};
    // On an R8 target the mask 0xF comes down to red, and red is mixed by source alpha, so the
    // blend has a visible effect. The byte comparison below shows that a refusal leaves the whole
    // descriptor as it was.
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero));
    const pd::D3D12DDI_BLEND_DESC before = blend;
    EXPECT_FALSE(VANTO::SimplifyBlend(blend, formats, 2));
    EXPECT_EQ(std::memcmp(&blend, &before, sizeof blend), 0);
}

TEST(BlendSimplification, TargetsThatWriteOnlyWhatTheyLackAreNoOpsAndBlendingGoesOffInTargetZeroAlone)
{
    const std::uint32_t formats[8] = {kR8, kR8};
    // Mask 0x8 and the single red channel of R8 have no bit in common, so target 0's settings
    // write nothing on either format. Target 1 gets a full mask below, which would count as real
    // blending if its own words were consulted.
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero, 0x8));
    blend.RenderTarget[1] = Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero);
    EXPECT_TRUE(VANTO::SimplifyBlend(blend, formats, 2));
    EXPECT_EQ(blend.RenderTarget[0].BlendEnable, 0u);
    EXPECT_EQ(blend.RenderTarget[1].BlendEnable, 1u) << "target 1's own words are not used";
    EXPECT_EQ(blend.IndependentBlendEnable, 0u);
}

TEST(BlendSimplification, WhenOnlySomeTargetsGainNothingEachTargetGetsItsOwnCopy)
{
    // Colour one/zero (a no-op), alpha blended: a no-op on an R8 target, not on an RGBA one.
    const std::uint32_t formats[8] = {kR8, kRgba8, kR16G16};
    // All three targets share these settings. R8 writes red and R16G16 red and green, which
    // one/zero passes through unchanged; RGBA also writes alpha, which is really blended. A single
    // shared switch can't express that split, so independent blending has to come on.
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kOne, kZero, kSrcAlpha, kInvSrcAlpha));
    EXPECT_TRUE(VANTO::SimplifyBlend(blend, formats, 3));
    EXPECT_EQ(blend.IndependentBlendEnable, 1u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(blend.RenderTarget[i].SrcBlendAlpha, kSrcAlpha) << i;
        EXPECT_EQ(blend.RenderTarget[i].RenderTargetWriteMask, 0xFu) << i;
    }
    EXPECT_EQ(blend.RenderTarget[0].BlendEnable, 0u);
    EXPECT_EQ(blend.RenderTarget[1].BlendEnable, 1u);
    EXPECT_EQ(blend.RenderTarget[2].BlendEnable, 0u);
    EXPECT_EQ(blend.RenderTarget[3].BlendEnable, 0u) << "targets past the count are not touched";
}

TEST(BlendSimplification, WithIndependentBlendEachTargetIsJudgedOnWhatItWrites)
{
    const std::uint32_t formats[8] = {kR8, kA8, kRgba8};
    // Target 0 writes alpha to a format without it. Target 1's A8 format reduces mask 0xF to
    // alpha, where one/zero passes the source. Target 2 writes colour that is mixed by source
    // alpha, so it alone keeps blending.
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero, 0x8), true);
    blend.RenderTarget[1] = Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero);        // only alpha, one/zero
    blend.RenderTarget[2] = Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero);
    EXPECT_TRUE(VANTO::SimplifyBlend(blend, formats, 3));
    EXPECT_EQ(blend.RenderTarget[0].BlendEnable, 0u);
    EXPECT_EQ(blend.RenderTarget[1].BlendEnable, 0u);
    EXPECT_EQ(blend.RenderTarget[2].BlendEnable, 1u);
    // Without targets nothing changes.
    pd::D3D12DDI_BLEND_DESC none = Blend(Target(kOne, kZero, kOne, kZero));
    // These factors are a no-op for any format, so it is the count of 0 that makes the answer
    // false.
    EXPECT_FALSE(VANTO::SimplifyBlend(none, formats, 0));
    EXPECT_EQ(none.RenderTarget[0].BlendEnable, 1u);
}

TEST(PixelOutputs, TheWrittenChannelsOfEachFormatPlusAlphaWhereTheBlendReadsIt)
{
    std::uint8_t masks[8] = {};
    const std::uint32_t formats[8] = {kRgba8, kR8, kR16G16};
    // Target 0 needs 0xF & 0x7 = 0x7, as one/zero reads no alpha. Target 1 needs red (0x1) plus
    // the alpha that its colour factors read (0x8), though R8 can't store it. Target 2 has
    // blending off and keeps the format's 0x3.
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kOne, kZero, kOne, kZero, 0x7), true);
    blend.RenderTarget[1] = Target(kSrcAlpha, kInvSrcAlpha, kOne, kZero);
    blend.RenderTarget[2] = Target(kOne, kZero, kOne, kZero);
    blend.RenderTarget[2].BlendEnable = 0;
    VANTO::AnalysePixelOutputs(masks, blend, formats, 3);
    EXPECT_EQ(masks[0], 0x7);
    EXPECT_EQ(masks[1], 0x9) << "red, and the alpha its factors read";
    EXPECT_EQ(masks[2], 0x3);
    EXPECT_EQ(masks[3], 0x0);

    // Coverage is taken from the shader's alpha, so bit 0x8 joins masks that lacked it: 0x7
    // becomes 0xF and 0x3 becomes 0xB.
    blend.AlphaToCoverageEnable = 1;
    VANTO::AnalysePixelOutputs(masks, blend, formats, 3);
    EXPECT_EQ(masks[0], 0xF);
    EXPECT_EQ(masks[2], 0xB);
}

TEST(PixelOutputs, AlphaToCoverageWithoutTargetsAsksForAlphaInByteZero)
{
    std::uint8_t masks[8] = {};
    pd::D3D12DDI_BLEND_DESC blend{};
    blend.AlphaToCoverageEnable = 1;
    // With a count of 0 the formats may be null, and the alpha request still needs a place in the
    // masks.
    VANTO::AnalysePixelOutputs(masks, blend, nullptr, 0);
    EXPECT_EQ(masks[0], 8);
}

TEST(PixelOutputs, SecondSourceFactorsOfTargetZeroAskForTheSecondOutput)
{
    const std::uint32_t formats[8] = {kRgba8};
    struct Case {
        pd::D3D12DDI_RENDER_TARGET_BLEND_DESC target;
        std::uint8_t second;
    };
    const Case cases[] = {
        {Target(kOne, kSrc1Colour, kOne, kZero, 0x7), 0x7},   // colour reads the second colour
        {Target(kSrc1Alpha, kZero, kOne, kZero, 0x3), 0x8},   // colour reads the second alpha
        {Target(kOne, kZero, kOne, kSrc1Colour, 0x8), 0x8},   // alpha reads any second-source factor
        {Target(kOne, kZero, kOne, kSrc1Colour, 0x7), 0x0},   // but target 0 writes no alpha
    };
    for (const Case& c : cases) {
        std::uint8_t masks[8] = {};
        // There is one target, so byte 1 isn't a second target's mask: it holds the channels
        // wanted from the shader's second colour output.
        VANTO::AnalysePixelOutputs(masks, Blend(c.target), formats, 1);
        EXPECT_EQ(masks[1], c.second) << c.target.SrcBlend << " " << c.target.DestBlend;
    }
}

TEST(BlendCodes, EachShapeOfTheEquationHasItsCode)
{
    // Here the order is source, source alpha, destination, destination alpha, unlike Target(),
    // which takes both colour factors first. In the tests below, a target without alpha gets the
    // codes that go with a true alphaFlag.
    struct Case {
        std::uint32_t src;
        std::uint32_t srcAlpha;
        std::uint32_t dst;
        std::uint32_t dstAlpha;
        bool alphaFlag;
        std::uint32_t code;
    };
    const Case cases[] = {
        {kSrcAlpha, kOne, kInvSrcAlpha, kZero, false, 4},   // classic alpha blending, alpha written
        {kSrcAlpha, kOne, kInvSrcAlpha, kZero, true, 1},
        {kInvSrcAlpha, kOne, kSrcAlpha, kZero, true, 2},
        {kZero, kOne, kInvSrcAlpha, kZero, true, 3},
        {kZero, kOne, kOne, kZero, true, 9},                // the destination kept
        {kOne, kOne, kOne, kOne, false, 7},                 // additive
        {kOne, kOne, kOne, kOne, true, 11},
        {kSrcAlpha, kOne, kInvSrcColour, kZero, true, 5},
        {kDestColour, kOne, kZero, kZero, true, 6},         // multiplicative
        {kDestColour, kOne, kZero, kZero, false, 0},
        {kBlendFactor, kOne, kZero, kZero, false, 0},       // a factor without a value
        // With the flag the alpha factors are not evaluated, and saturate counts as a source-alpha factor.
        {kOne, 11, kOne, kOne, true, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VANTO::ClassifyBlend(c.src, c.srcAlpha, c.dst, c.dstAlpha, c.alphaFlag), c.code)
            << c.src << " " << c.srcAlpha << " " << c.dst << " " << c.dstAlpha << " " << c.alphaFlag;
    }
    // BlendFactors pairs each source factor with its destination factor. One/zero gives source * 1
    // + destination * 0, which is the source; with the source colour as factor the source is
    // squared, so it doesn't pass through.
    EXPECT_TRUE(VANTO::BlendPassesSource(BlendFactors{kOne, kZero, kOne, kZero}, 1));
    EXPECT_FALSE(VANTO::BlendPassesSource(BlendFactors{kSrcColour, kZero, kOne, kZero}, 1));
    EXPECT_TRUE(VANTO::BlendKeepsDestination(BlendFactors{kZero, kOne, kZero, kOne}, false, 2, 0));
}

TEST(BlendCodes, TargetsClassifyOnlyWhenTheyBlendWithAddAndAdditiveDependsOnTheAlphaWritten)
{
    const std::uint32_t formats[8] = {kRgba8, kR8, kRgba8, kRgba8};
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kOne, kOne, kOne, kOne), true);
    blend.RenderTarget[1] = Target(kOne, kOne, kOne, kOne);
    blend.RenderTarget[2] = Target(kOne, kOne, kOne, kOne);
    // The factors are still additive, but the alpha half subtracts, so the target has no code.
    blend.RenderTarget[2].BlendOpAlpha = kSubtract;
    blend.RenderTarget[3] = Target(kOne, kOne, kOne, kOne);
    blend.RenderTarget[3].BlendEnable = 0;
    // Left uninitialised on purpose of the check: all eight words are compared, so the classifier
    // has to write 0 for targets 4 to 7 as well.
    std::uint32_t codes[8];
    VANTO::ClassifyRenderTargetBlends(blend, formats, codes);
    const std::array<std::uint32_t, 8> expected = {7, 11, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::to_array(codes), expected);

    // Without independent blend every target has target 0's settings.
    blend.IndependentBlendEnable = 0;
    // The subtraction in target 2 and the disabled blending in target 3 no longer count, but the
    // formats are still looked up per target. R8 keeps target 1 at 11, and the zero formats of
    // targets 4 to 7 count as four channels, giving 7.
    VANTO::ClassifyRenderTargetBlends(blend, formats, codes);
    EXPECT_EQ(std::to_array(codes), (std::array<std::uint32_t, 8>{7, 11, 7, 7, 7, 7, 7, 7}));
}

TEST(BlendCodes, ASecondSourceAlphaFactorTurnsAnElevenInTargetOneIntoFive)
{
    const std::uint32_t formats[8] = {kRgba8, kR8};
    // The second-source factor sits in target 0, while the code that changes is target 1's. Target
    // 1 itself is plain additive on a format without alpha, which gives 11 once target 0's factor
    // is replaced.
    pd::D3D12DDI_BLEND_DESC blend = Blend(Target(kOne, kSrc1Alpha, kOne, kZero), true);
    blend.RenderTarget[1] = Target(kOne, kOne, kOne, kOne);
    std::uint32_t codes[8];
    VANTO::ClassifyRenderTargetBlends(blend, formats, codes);
    EXPECT_EQ(codes[1], 5u);
    blend.RenderTarget[0].DestBlend = kOne;
    VANTO::ClassifyRenderTargetBlends(blend, formats, codes);
    EXPECT_EQ(codes[1], 11u) << "without a second-source alpha factor";
}

}  // namespace
