// The fixed-function state encoders: every packet word they write, the translation tables at their
// edges and the stencil-write decisions the pipelines rely on.
#include "core/Exception.h"
#include "pipeline/StateObjects.h"
#include "resources/views/SurfaceFormatTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace pipelinetest {
namespace {

namespace pd = platform::ddi;

// ---- Rasterizer ----

pd::D3D12DDI_RASTERIZER_DESC Raster(std::uint32_t fill, std::uint32_t cull, std::uint32_t ccw)
{
    // Everything else is zero, so a test sees the effect of the three given words and of the
    // encoder's defaults.
    pd::D3D12DDI_RASTERIZER_DESC d{};
    d.FillMode = fill;
    d.CullMode = cull;
    d.FrontCounterClockwise = ccw;
    return d;
}

// Encodes into a new state and returns it by value. Each state kind has its own overload, so the
// tests read alike.
VANTO::RasterizerState Encoded(const pd::D3D12DDI_RASTERIZER_DESC& d)
{
    VANTO::RasterizerState state(nullptr);
    VANTO::EncodeRasterizerState(state, d);
    return state;
}

TEST(RasterizerState, WireframeFrontCulledCounterClockwiseGivesTheDocumentedWordsAndKeepsTheDescription)
{
    // In D3D12 numbering this is wireframe fill, front culling and a counter-clockwise front.
    pd::D3D12DDI_RASTERIZER_DESC d = Raster(2, 2, 1);
    // This is the last word of the description, so a copy that stopped short would lose it.
    d.Words12To13[1] = 0xABCD;
    const VANTO::RasterizerState state = Encoded(d);
    EXPECT_EQ(state.clip, (std::array<std::uint32_t, 4>{0x78120002, 0x00040400, 0xD4000001, 0x0003FFE0}));
    EXPECT_EQ(state.raster[0], 0x78500003u);
    EXPECT_EQ(state.raster[1], 0x00A203A8u);
    // On top of the bits that are set in any case, 23 and 9:7, this holds cull code 2 in bits
    // 17:16, and bits 21, 5 and 3 for the counter-clockwise front and the wireframe fill.
    EXPECT_EQ(state.setup, (std::array<std::uint32_t, 4>{0x78130002, 0x402, 0x00020000, 0x02004808}));
    EXPECT_EQ(state.description.Words12To13[1], 0xABCDu) << "all 14 words copied";
    EXPECT_EQ(state.unused, 0u);
    EXPECT_EQ(state.zero, (std::array<std::uint32_t, 2>{}));
}

TEST(RasterizerState, EachDescriptionWordLandsInItsFieldOfWordOne)
{
    constexpr std::uint32_t kBase = 1u << 23 | 0x7u << 7 | 1u << 16;   // always set, cull table[0] = 1
    // Each case changes one field of a zeroed description. The cull field is bits 17:16: the base
    // has 1, back culling makes it 3, and a value outside the table clears it to 0. Conservative
    // modes 1, 2 and 3 give codes 1, 2 and 1 at bit 18. Depth clip is the one case that sets two
    // separate bits, 26 and 0.
    struct Case {
        const char* name;
        void (*set)(pd::D3D12DDI_RASTERIZER_DESC&);
        std::uint32_t word1;
    } cases[] = {
        {"solid", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.FillMode = 3; }, kBase},
        {"fill outside the table", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.FillMode = 9; }, kBase},
        {"no culling", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.CullMode = 1; }, kBase},
        {"back culling", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.CullMode = 3; }, kBase | 2u << 16},
        {"cull outside the table", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.CullMode = 4; }, kBase & ~(3u << 16)},
        {"front outside the table", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.FrontCounterClockwise = 2; }, kBase},
        {"depth clip", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.DepthClipEnable = 1; }, kBase | 1u << 26 | 1},
        {"multisample", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.MultisampleEnable = 1; }, kBase | 1u << 1},
        {"antialiased lines", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.AntialiasedLineEnable = 1; }, kBase | 1u << 12},
        {"word 9", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.Word9 = 1; }, kBase | 1u << 2},
        {"word 11", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.Word11 = 1; }, kBase | 1u << 24},
        {"only bit 0 counts", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.Word11 = 2; }, kBase},
        {"conservative 1", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.ConservativeMode = 1; }, kBase | 1u << 18},
        {"conservative 2", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.ConservativeMode = 2; }, kBase | 2u << 18},
        {"conservative 3", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.ConservativeMode = 3; }, kBase | 1u << 18},
        {"conservative outside", [](pd::D3D12DDI_RASTERIZER_DESC& d) { d.ConservativeMode = 4; }, kBase},
    };
    for (const Case& c : cases) {
        pd::D3D12DDI_RASTERIZER_DESC d{};
        c.set(d);
        EXPECT_EQ(Encoded(d).raster[1], c.word1) << c.name;
    }
}

TEST(RasterizerState, TheBiasWordsAndTheLineWidthOfTheSetupPacket)
{
    pd::D3D12DDI_RASTERIZER_DESC d{};
    // The description holds an integer, the packet a float: -3 becomes the bit pattern of -3.0f,
    // 0xC0400000, and not the two's complement 0xFFFFFFFD.
    d.DepthBias = -3;
    d.DepthBiasClamp = 0.5f;
    d.SlopeScaledDepthBias = 2.25f;
    const VANTO::RasterizerState state = Encoded(d);
    EXPECT_EQ(state.raster[2], std::bit_cast<std::uint32_t>(-3.0f)) << "the integer bias as a float";
    // The packet has the slope before the clamp. The three inputs differ, so swapped words would
    // be noticed.
    EXPECT_EQ(state.raster[3], std::bit_cast<std::uint32_t>(2.25f)) << "slope-scaled bias";
    EXPECT_EQ(state.raster[4], std::bit_cast<std::uint32_t>(0.5f)) << "clamp";

    // Starts again from zero, so the bias values above cannot influence the line width checks.
    d = {};
    d.AntialiasedLineEnable = 1;
    d.Word9 = 1;
    // The width field starts at bit 12. With both flags set it takes 179, the antialiased line
    // value; with word 9 alone it takes 512. With neither it stays 0, as the first rasterizer test
    // shows with 0x402.
    EXPECT_EQ(Encoded(d).setup[1], 0x402u | 179u << 12) << "word 8 wins";
    d.AntialiasedLineEnable = 0;
    EXPECT_EQ(Encoded(d).setup[1], 0x402u | 512u << 12);
}

// ---- Depth-stencil ----

constexpr std::uint32_t kKeep = 1, kZero = 2, kReplace = 3, kInvert = 6;
// D3D12 comparison numbers. Value 6, not-equal, has no constant because no test here uses it.
constexpr std::uint32_t kNever = 1, kLess = 2, kEqual = 3, kLessEqual = 4, kGreater = 5, kGreaterEqual = 7, kAlways = 8;

// Takes the function first because most callers vary just that one. The structure itself has it
// last, after the fail, depth-fail and pass operations.
pd::D3D12DDI_DEPTH_STENCILOP_DESC Face(std::uint32_t func, std::uint32_t fail = kKeep, std::uint32_t depthFail = kKeep,
                                       std::uint32_t pass = kKeep)
{
    return {fail, depthFail, pass, func};
}

// Enables the stencil test with the front face alone and leaves depth testing off. A test that
// needs the back face or a depth function adds it to the result.
pd::D3D12DDI_DEPTH_STENCIL_DESC Stencil(pd::D3D12DDI_DEPTH_STENCILOP_DESC front, std::uint8_t readMask = 0xFF,
                                        std::uint8_t writeMask = 0xFF)
{
    pd::D3D12DDI_DEPTH_STENCIL_DESC d{};
    d.StencilEnable = 1;
    d.FrontEnable = 1;
    d.StencilReadMask = readMask;
    d.StencilWriteMask = writeMask;
    d.FrontFace = front;
    return d;
}

// Unlike the rasterizer overload, this puts the description into the state first, because the
// encoder takes its input from there.
VANTO::DepthStencilState Encoded(const pd::D3D12DDI_DEPTH_STENCIL_DESC& d)
{
    VANTO::DepthStencilState state(nullptr);
    state.description = d;
    VANTO::EncodeDepthStencilState(state);
    return state;
}

TEST(DepthStencilState, TheDepthFunctionDecidesTestAndWrite)
{
    // Bits 7:5 hold the function code, bit 1 the test and bit 0 the write. Less with writing on is
    // 2 << 5 | 2 | 1 = 0x43. Equal gives 0x62: the write bit is dropped because a passing pixel
    // already has the stored depth. With depth disabled the word is 0 even though the write mask
    // is set.
    struct Case {
        std::uint32_t enable, writeMask, func, bits;   // control bits 7:5, 1 and 0
    } cases[] = {
        {1, 1, kEqual, 3u << 5 | 2},        // an equal test writes nothing back
        {1, 1, kAlways, 1},                 // always: no test, but the write
        {1, 1, kLess, 2u << 5 | 2 | 1},
        {1, 0, kNever, 1u << 5 | 2},
        {1, 1, 0, 1u << 5 | 2 | 1},         // index 0 reads as never
        {1, 1, 12, 1u << 5 | 2 | 1},        // outside the table too
        {0, 1, kLess, 0},
    };
    for (const Case& c : cases) {
        pd::D3D12DDI_DEPTH_STENCIL_DESC d{};
        d.DepthEnable = c.enable;
        d.DepthWriteMask = c.writeMask;
        d.DepthFunc = c.func;
        const VANTO::DepthStencilState state = Encoded(d);
        EXPECT_EQ(state.packet[0], 0x784E0002u);
        EXPECT_EQ(state.packet[1], c.bits) << "function " << c.func;
        EXPECT_EQ(state.packet[2], 0u) << "stencil disabled: no masks";
        // Stencil disabled: writes neither at 0 nor at 255, and the decision holds for any reference.
        EXPECT_EQ(state.stencilWritesAtReference0, 0u);
        EXPECT_EQ(state.stencilWritesAtReference255, 0u);
        EXPECT_EQ(state.stencilWritesReferenceFree, 1u);
    }
}

TEST(DepthStencilState, EnabledFacesPutTheirFunctionAndOperationCodesAndTheMasksAreDoubled)
{
    // The operations of a face differ from each other, and so do those of the two faces, so a
    // value placed in the wrong field changes the word.
    pd::D3D12DDI_DEPTH_STENCIL_DESC d = Stencil(Face(kLess, kZero, kReplace, kInvert), 0x0F, 0xF0);
    d.BackEnable = 1;
    d.BackFace = Face(kGreaterEqual, kInvert, kZero, kReplace);
    const VANTO::DepthStencilState state = Encoded(d);
    // From the top down the front face has fail, depth-fail and pass codes, with its function at
    // bit 8. The operation codes are translated: zero becomes 1, replace 2 and invert 7.
    const std::uint32_t front = 2u << 8 | 1u << 29 | 2u << 26 | 7u << 23;
    // The back face keeps its function above its operations, starting at bit 20. Greater-equal has
    // code 7 there, as it has in D3D12.
    const std::uint32_t back = 7u << 20 | 7u << 17 | 1u << 14 | 2u << 11;
    // Bits 4:3 turn the stencil on, and bit 2 says that it may write.
    EXPECT_EQ(state.packet[1], 0x3u << 3 | 1u << 2 | front | back);
    // Read mask 0x0F and write mask 0xF0 form one half of the word, and the other half repeats
    // them for the back face.
    EXPECT_EQ(state.packet[2], 0x0FF00FF0u);
    EXPECT_EQ(state.packet[3], 0u);

    // A face that is not enabled puts nothing, whatever its words hold.
    d.BackEnable = 0;
    EXPECT_EQ(Encoded(d).packet[1], 0x3u << 3 | 1u << 2 | front);
}

TEST(DepthStencilState, StencilWritesAreDecidedByWhatTheTestsCanReach)
{
    // Stencil always passes and depth never does, so the depth-fail operation is the one that can
    // be reached. It replaces here, so the stencil is written.
    pd::D3D12DDI_DEPTH_STENCIL_DESC depthNever = Stencil(Face(kAlways, kKeep, kReplace, kKeep));
    depthNever.DepthEnable = 1;
    depthNever.DepthFunc = kNever;
    // The same tests with the replace moved to the pass operation, which cannot be reached.
    // Nothing is written.
    pd::D3D12DDI_DEPTH_STENCIL_DESC depthNeverPassOnly = Stencil(Face(kAlways, kKeep, kKeep, kReplace));
    depthNeverPassOnly.DepthEnable = 1;
    depthNeverPassOnly.DepthFunc = kNever;
    // The front face would write on any outcome but is disabled. The back face must decide alone,
    // and it writes on pass.
    pd::D3D12DDI_DEPTH_STENCIL_DESC backOnly = Stencil(Face(kAlways, kReplace, kReplace, kReplace));
    backOnly.FrontEnable = 0;
    backOnly.BackEnable = 1;
    backOnly.BackFace = Face(kAlways, kKeep, kKeep, kReplace);
    pd::D3D12DDI_DEPTH_STENCIL_DESC noFace = backOnly;
    noFace.BackEnable = 0;

    // The columns are the packet's write bit, the answers for references 0 and 255, and whether
    // the answer is settled without knowing the reference. Greater with replace on pass: 0 is
    // greater than no stored value, so no write at 0, but 255 can pass. Open less-equal shows that
    // two equal answers do not make the result reference-free. Under read mask 0x0F greater-equal
    // counts as able to fail at 255, unlike under the full mask.
    struct Case {
        const char* name;
        pd::D3D12DDI_DEPTH_STENCIL_DESC d;
        std::uint32_t bit2, at0, at255, free;
    } cases[] = {
        {"all keep", Stencil(Face(kLess)), 0, 0, 0, 1},
        {"always, pass writes", Stencil(Face(kAlways, kKeep, kKeep, kReplace)), 1, 1, 1, 1},
        {"always, only fail writes", Stencil(Face(kAlways, kReplace)), 0, 0, 0, 1},
        {"never, pass writes", Stencil(Face(kNever, kKeep, kKeep, kReplace)), 0, 0, 0, 1},
        {"never, fail writes", Stencil(Face(kNever, kReplace)), 1, 1, 1, 1},
        {"open less-equal", Stencil(Face(kLessEqual, kKeep, kKeep, kReplace)), 1, 1, 1, 0},
        {"greater fails at 0", Stencil(Face(kGreater, kKeep, kKeep, kReplace)), 1, 0, 1, 0},
        {"less fails at 255", Stencil(Face(kLess, kKeep, kKeep, kReplace)), 1, 1, 0, 0},
        {"greater-equal passes at 255", Stencil(Face(kGreaterEqual, kReplace)), 1, 1, 0, 0},
        {"greater-equal under a partial mask", Stencil(Face(kGreaterEqual, kReplace), 0x0F), 1, 1, 1, 0},
        {"zero read mask: equal passes", Stencil(Face(kEqual, kReplace), 0), 0, 0, 0, 1},
        {"zero read mask: less fails", Stencil(Face(kLess, kReplace), 0), 1, 1, 1, 1},
        {"zero write mask", Stencil(Face(kLess, kReplace, kReplace, kReplace), 0xFF, 0), 0, 0, 0, 1},
        {"depth never: the depth-fail op", depthNever, 1, 1, 1, 1},
        {"depth never: the pass op unreachable", depthNeverPassOnly, 0, 0, 0, 1},
        {"back face alone", backOnly, 1, 1, 1, 1},
        {"no face enabled", noFace, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const VANTO::DepthStencilState state = Encoded(c.d);
        EXPECT_EQ((state.packet[1] >> 2) & 1, c.bit2) << c.name;
        // Both enable bits stay set even where nothing can be written; just bit 2 follows the
        // write decision. The stencil test may still reject pixels.
        EXPECT_EQ(state.packet[1] & 0x18, 0x18u) << c.name << ": stencil on";
        EXPECT_EQ(state.stencilWritesAtReference0, c.at0) << c.name;
        EXPECT_EQ(state.stencilWritesAtReference255, c.at255) << c.name;
        EXPECT_EQ(state.stencilWritesReferenceFree, c.free) << c.name;
    }
}

// ---- Blend ----

pd::D3D12DDI_RENDER_TARGET_BLEND_DESC Target(std::uint32_t src, std::uint32_t dst, std::uint32_t op,
                                             std::uint32_t srcAlpha, std::uint32_t dstAlpha, std::uint32_t opAlpha,
                                             std::uint32_t mask = 0xF)
{
    // The leading 1 and 0 switch blending on and the logic operation off. The 0 before the mask is
    // the logic operation, which has no effect while it is off.
    return {1, 0, src, dst, op, srcAlpha, dstAlpha, opAlpha, 0, mask};
}

// The encoder fills the state's own copy of the description and may change it, so tests compare
// that copy and not the input.
VANTO::BlendState Encoded(const pd::D3D12DDI_BLEND_DESC& d)
{
    VANTO::BlendState state(nullptr);
    VANTO::EncodeBlendState(state, d);
    return state;
}

// D3D12 blend factor numbers. The inverse of the blend factor is the next one, 15, written below
// as kBlendFactor + 1.
constexpr std::uint32_t kZeroF = 1, kOneF = 2, kSrcAlpha = 5, kInvSrcAlpha = 6, kBlendFactor = 14;
constexpr std::uint32_t kAdd = 1, kSubtract = 2, kMin = 4;

TEST(BlendState, AnIdentityBlendIsEncodedDisabledForTheChannelsItWrites)
{
    // One times source plus zero times destination is the source, so such a blend can be switched
    // off. The equation of a channel group that the mask does not write is ignored: mask 0x7
    // leaves alpha out, 0x8 leaves colour out. Subtract with the same factors is not simplified.
    struct Case {
        const char* name;
        pd::D3D12DDI_RENDER_TARGET_BLEND_DESC target;
        bool enabled;
    } cases[] = {
        {"one/zero/add on both", Target(kOneF, kZeroF, kAdd, kOneF, kZeroF, kAdd), false},
        {"alpha blends", Target(kOneF, kZeroF, kAdd, kSrcAlpha, kZeroF, kAdd), true},
        {"alpha blends, not written", Target(kOneF, kZeroF, kAdd, kSrcAlpha, kZeroF, kAdd, 0x7), false},
        {"colour blends", Target(kSrcAlpha, kInvSrcAlpha, kAdd, kOneF, kZeroF, kAdd), true},
        {"colour blends, only alpha written", Target(kSrcAlpha, kInvSrcAlpha, kAdd, kOneF, kZeroF, kAdd, 0x8), false},
        {"subtract", Target(kOneF, kZeroF, kSubtract, kOneF, kZeroF, kAdd), true},
    };
    for (const Case& c : cases) {
        pd::D3D12DDI_BLEND_DESC d{};
        d.RenderTarget[0] = c.target;
        const VANTO::BlendState state = Encoded(d);
        // The copy is corrected too, so later readers of the description agree with the packet
        // words.
        EXPECT_EQ(state.description.RenderTarget[0].BlendEnable, c.enabled ? 1u : 0u) << c.name << ": the copy";
        EXPECT_EQ(state.blendState[1] >> 31, c.enabled ? 1u : 0u) << c.name;
        EXPECT_EQ(state.blendState[2] & 3, c.enabled ? 3u : 0u) << c.name;
        EXPECT_EQ((state.pixelBlend[1] >> 29) & 1, c.enabled ? 1u : 0u) << c.name;
    }
}

TEST(BlendState, FactorsOpsAndWriteMasksTakeTheirCodes)
{
    pd::D3D12DDI_BLEND_DESC d{};
    d.AlphaToCoverageEnable = 1;
    // Colour and alpha get different factors and operations, so a mix-up between the two equations
    // would show.
    d.RenderTarget[0] = Target(kSrcAlpha, kInvSrcAlpha, kAdd, kBlendFactor, kBlendFactor + 1, kSubtract);
    const VANTO::BlendState state = Encoded(d);
    EXPECT_EQ(state.blendState[0], 0xC0000000u);
    // After the enable bit come the colour source 3, destination 19 and operation 0, then the
    // alpha source 8, destination 24 and operation 1. Source alpha is translated to 3, its inverse
    // to 19 and subtract to 1.
    const std::uint32_t word0 = 1u << 31 | 3u << 26 | 19u << 21 | 0u << 18 | 8u << 13 | 24u << 8 | 1u << 5;
    EXPECT_EQ(state.blendState[1], word0) << "the alpha equation reads blend factors 8 and 24";
    EXPECT_EQ(state.blendState[2], 0xBu);
    // Without independent blend every render target is the first one.
    for (unsigned i = 1; i < 8; ++i) {
        // Words come in pairs for each target after the first word, so target i starts at 1 + 2 *
        // i. The description left targets 1 to 7 zeroed, and they still get the first target's
        // word.
        EXPECT_EQ(state.blendState[1 + 2 * i], word0) << i;
    }
    EXPECT_EQ(state.pixelBlend[0], 0x784D0000u);
    // This packet places the alpha factors, 8 and 24, above the colour factors, 3 and 19, the
    // opposite of the order in the blend state word.
    EXPECT_EQ(state.pixelBlend[1], 1u << 31 | 1u << 30 | 1u << 29 | 8u << 24 | 24u << 19 | 3u << 14 | 19u << 9 | 1u << 7);

    // Bits 3..0 disable alpha, red, green and blue: mask bits 3, 0, 1 and 2.
    const std::pair<std::uint32_t, std::uint32_t> masks[] = {{0x1, 0xB}, {0x2, 0xD}, {0x4, 0xE}, {0x8, 0x7}, {0, 0xF}};
    for (auto [mask, disabled] : masks) {
        d.RenderTarget[0].RenderTargetWriteMask = mask;
        EXPECT_EQ(Encoded(d).blendState[1] & 0xF, disabled) << "mask " << mask;
    }
    // No render target written.
    EXPECT_EQ((Encoded(d).pixelBlend[1] >> 30) & 1, 0u);
}

TEST(BlendState, MinAndMaxKeepTheStartFactorsOfTheirEquation)
{
    pd::D3D12DDI_BLEND_DESC d{};
    // The colour equation uses min and the alpha equation a plain add with the same factors, so
    // the two treatments appear side by side in one word.
    d.RenderTarget[0] = Target(kSrcAlpha, kInvSrcAlpha, kMin, kSrcAlpha, kInvSrcAlpha, kAdd);
    std::uint32_t word0 = Encoded(d).blendState[1];
    // Min takes no factors in D3D12. Both colour fields therefore hold 1, the code for factor one,
    // instead of the 3 and 19 that the description would give.
    EXPECT_EQ((word0 >> 26) & 0x1F, 1u);
    EXPECT_EQ((word0 >> 21) & 0x1F, 1u);
    EXPECT_EQ((word0 >> 18) & 0x7, 3u);
    EXPECT_EQ((word0 >> 13) & 0x1F, 3u) << "the other equation takes its factors";
    EXPECT_EQ((word0 >> 8) & 0x1F, 19u);

    // The roles are swapped: colour adds, and alpha uses operation 5, which is max and becomes
    // code 4.
    d.RenderTarget[0] = Target(kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, 5);
    word0 = Encoded(d).blendState[1];
    EXPECT_EQ((word0 >> 13) & 0x1F, 1u);
    EXPECT_EQ((word0 >> 8) & 0x1F, 1u);
    EXPECT_EQ((word0 >> 5) & 0x7, 4u);
    EXPECT_EQ((word0 >> 26) & 0x1F, 3u);
}

TEST(BlendState, IndependentTargetsAndLogicOps)
{
    pd::D3D12DDI_BLEND_DESC d{};
    d.IndependentBlendEnable = 1;
    d.RenderTarget[0] = Target(kOneF, kZeroF, kAdd, kOneF, kZeroF, kAdd);   // simplified away
    // The sole target that really blends. It checks that the targets are encoded separately and
    // that the pixel blend packet does not pick it up.
    d.RenderTarget[3] = Target(kSrcAlpha, kInvSrcAlpha, kAdd, kOneF, kZeroF, kAdd);
    d.RenderTarget[5].LogicOpEnable = 1;
    d.RenderTarget[5].LogicOp = 10;   // xor
    d.RenderTarget[5].RenderTargetWriteMask = 0xF;
    const VANTO::BlendState state = Encoded(d);
    EXPECT_EQ(state.description.RenderTarget[0].BlendEnable, 0u);
    EXPECT_EQ(state.description.RenderTarget[3].BlendEnable, 1u);
    EXPECT_EQ(state.blendState[1 + 2 * 3] >> 31, 1u);
    // Bit 31 enables the logic operation and bits 30:27 hold its code, so D3D12's xor, 10, is
    // translated to 6.
    EXPECT_EQ(state.blendState[2 + 2 * 5], 1u << 31 | 6u << 27 | 0x8u);
    EXPECT_EQ(state.blendState[1 + 2 * 7] & 0xF, 0xFu) << "a target with mask 0 writes nothing";
    // The packet takes its factors from the first target only.
    EXPECT_EQ((state.pixelBlend[1] >> 29) & 1, 0u);
    // Source factor 1 is the factor one of target 0. Target 3 would have given 3.
    EXPECT_EQ((state.pixelBlend[1] >> 14) & 0x1F, 1u);
}

// ---- Element layout ----

pd::D3D12DDIARG_INPUT_ELEMENT_DESC Element(std::uint32_t reg, std::uint32_t format, std::uint32_t slot = 0,
                                           std::uint32_t offset = 0, std::uint32_t slotClass = 0, std::uint32_t step = 0)
{
    // The arguments begin with what the tests vary, register and format. The structure begins with
    // slot and offset and has the register last.
    return {slot, offset, format, slotClass, step, reg};
}

TEST(ElementLayout, RegistersBetweenTheElementsKeepTheDefaultRecord)
{
    // Two elements leave a gap from register 1 to 4. The second one is stepped per instance, once
    // every 4 instances.
    const pd::D3D12DDIARG_INPUT_ELEMENT_DESC elements[2] = {Element(0, 41), Element(5, 28, 0, 0, 1, 4)};
    VANTO::ElementLayout layout(2, nullptr);
    VANTO::EncodeElementLayout(layout, elements, 2);
    // The low part is the length: two words for each register, less one. Six registers give 2 * 6
    // - 1 = 11, or 0x0B.
    EXPECT_EQ(layout.vertexElements[0], 0x7809000Bu);
    EXPECT_EQ(layout.RegisterCount(), 6u);
    for (unsigned r = 1; r <= 4; ++r) {
        EXPECT_EQ(layout.vertexElements[1 + 2 * r], 0x02000000u) << r;
        EXPECT_EQ(layout.vertexElements[2 + 2 * r], 0x22230000u) << r;
    }
    EXPECT_EQ(layout.vertexElements[13], 0u) << "nothing past the last register";
    // The descriptions are indexed by register, past the element count.
    ASSERT_GE(layout.elements.size(), 6u);
    EXPECT_EQ(layout.elements.at(5).Format, 28u);
    // Instancing packets are counted by element, not by register: two here, although six registers
    // are encoded.
    ASSERT_EQ(layout.instancing.size(), 2u);
    EXPECT_EQ(layout.instancing[0], (std::array<std::uint32_t, 3>{0x78490001, 0, 0}));
    // The second word is the register number with 0x100 added for per-instance data, and the third
    // word is the step rate.
    EXPECT_EQ(layout.instancing[1], (std::array<std::uint32_t, 3>{0x78490001, 5 | 0x100, 4})) << "per instance";
}

TEST(ElementLayout, NoElementsGiveOneDefaultRecordAndOneInstancingPacket)
{
    VANTO::ElementLayout layout(0, nullptr);
    VANTO::EncodeElementLayout(layout, nullptr, 0);
    // One default record is still written, so the length is 2 * 1 - 1 = 1 and the packet does not
    // become empty.
    EXPECT_EQ(layout.vertexElements[0], 0x78090001u);
    EXPECT_EQ(layout.vertexElements[1], 0x02000000u);
    EXPECT_EQ(layout.vertexElements[2], 0x22230000u);
    EXPECT_EQ(layout.vertexElements[3], 0u);
    ASSERT_EQ(layout.instancing.size(), 1u);
    EXPECT_EQ(layout.instancing[0], (std::array<std::uint32_t, 3>{0x78490001, 0, 0}));
    EXPECT_EQ(layout.elements.size(), 1u);
}

TEST(ElementLayout, AnElementsRecordCarriesSlotFormatOffsetAndComponentControls)
{
    // The upper four hex digits of the second word control x, y, z and w: 1 stores the component
    // from the buffer, 2 stores zero, 3 stores 1.0 and 4 stores integer 1. R32G32_UINT gives 1, 1,
    // 2, 4. A format outside the table gives 2, 2, 2, 3, the same as a register without an
    // element.
    struct Case {
        std::uint32_t format;
        std::uint32_t second;
    } cases[] = {
        {41, 0x12230000},   // R32_FLOAT: one component, w = 1.0
        {42, 0x12240000},   // R32_UINT: w = integer 1
        {17, 0x11240000},   // R32G32_UINT
        {6, 0x11130000},    // R32G32B32_FLOAT
        {28, 0x11110000},   // R8G8B8A8_UNORM: all four stored, no w control
        {200, 0x22230000},  // outside the format table: no components
    };
    for (const Case& c : cases) {
        // Offset 0x1ABC is wider than the 12 bits that the record has for it, so 0xABC is expected
        // below.
        const pd::D3D12DDIARG_INPUT_ELEMENT_DESC element = Element(2, c.format, 3, 0x1ABC);
        VANTO::ElementLayout layout(1, nullptr);
        VANTO::EncodeElementLayout(layout, &element, 1);
        std::uint32_t first = 0x02000000 | 3u << 26 | 0xABC;
        // The format field is filled in by the encoder's own helper. This checks where the format
        // goes in the record, not which code it is translated to.
        VANTO::EncodeVertexElementFormatField(first, c.format);
        // Register 2 has its pair of words at 1 + 2 * 2 = 5 and 6.
        EXPECT_EQ(layout.vertexElements[5], first) << "format " << c.format;
        EXPECT_EQ(layout.vertexElements[6], c.second) << "format " << c.format;
    }
}

TEST(ElementLayout, AnInputRegisterOutsideThePacketIsRefused)
{
    const pd::D3D12DDIARG_INPUT_ELEMENT_DESC elements[2] = {Element(31, 41), Element(32, 41)};
    VANTO::ElementLayout layout(2, nullptr);
    // Passes a count of 1, so just register 31 is encoded. The length is then 2 * 32 - 1 = 63, the
    // largest that the packet takes.
    VANTO::EncodeElementLayout(layout, elements, 1);
    EXPECT_EQ(layout.vertexElements[0], 0x78090000u | 63) << "register 31 is the last one";
    try {
        // The same array with both elements now reaches register 32, which must be refused with an
        // exception instead of being written past the packet.
        VANTO::EncodeElementLayout(layout, elements, 2);
        ADD_FAILURE() << "register 32 accepted";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
}

}  // namespace
}  // namespace pipelinetest
