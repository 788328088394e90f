// The pipeline's fixed-function blocks made from the state objects and a compiled stage block of the
// test's own: which words each adjustment changes.
#include "core/Exception.h"
#include "pipeline/FixedFunctionBlocks.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/StateObjects.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace pipelinetest {
namespace {

namespace pd = platform::ddi;
namespace sl = VANTO::stage_layout;
using K = VANTO::StageRecordKind;
using VANTO::ReadAt;
using VANTO::WriteAt;
using Words = std::vector<std::uint32_t>;

// Turns a fixed-size packet array into a vector so that one expectation can compare all its words
// with a braced list.
template <typename Array>
Words WordsOf(const Array& array)
{
    return Words(array.begin(), array.end());
}

// The register comes first here but fills the descriptor's last field, and the two leading fields
// stay 0. A slot class of 1 makes an element per-instance, with step as its step rate.
pd::D3D12DDIARG_INPUT_ELEMENT_DESC Element(std::uint32_t reg, std::uint32_t format, std::uint32_t slotClass = 0,
                                           std::uint32_t step = 0)
{
    return {0, 0, format, slotClass, step, reg};
}

// No compile runs here. The stage block starts with a new compile record and no shaders, and a
// test writes just the record bytes that the builder under test should react to.
class FixedFunctionBlocks : public ::testing::Test {
protected:
    FixedFunctionBlocks() { stages.record = std::make_unique<VANTO::GraphicsCompileRecord>(); }

    // Points into the record owned by stages, so it holds only as long as that record is not
    // replaced.
    std::uint8_t* Pixel() { return stages.record->StageRecord(K::Pixel); }
    // Writes the whole 32-bit flag word, so a second call replaces the earlier flags instead of
    // adding to them.
    void SetPixelFlags(std::uint32_t flags) { WriteAt(Pixel(), sl::kPixelExtra + 4, flags); }
    // The pixel shader is only looked at for being there.
    void WithPixelShader() { stages.pixel.shader = reinterpret_cast<VANTO::ShaderObject*>(&pixelStandIn); }

    VANTO::GraphicsStageBlock stages;
    // Supplies a non-null address only. No ShaderObject lives there, so a builder may test the
    // pointer but must not read through it.
    int pixelStandIn = 0;
};

TEST_F(FixedFunctionBlocks, UnreadVertexInputsAreDroppedAndTheInstancingRenumbered)
{
    // Element 2 is the per-instance one, with step 3, so dropping element 1 has to move both its
    // element words and its instancing entry.
    const pd::D3D12DDIARG_INPUT_ELEMENT_DESC elements[3] = {Element(0, 41), Element(1, 28), Element(2, 28, 1, 3)};
    VANTO::ElementLayout layout(3, nullptr);
    VANTO::EncodeElementLayout(layout, elements, 3);
    stages.vertex.usedInputs = 0x5;   // inputs 0 and 2
    VANTO::VertexInputStateBlock block;
    VANTO::BuildVertexInputState(block, &layout, stages, 0);
    // The header's low bits hold the packet length less two: one header and two elements of two
    // words make 5 words, hence 3.
    EXPECT_EQ(block.vertexElements[0], 0x78090003u) << "two elements";
    EXPECT_EQ(block.vertexElements[1], layout.vertexElements[1]);
    // Element i starts at word 1 + 2 * i, so element 2 moves from words 5 and 6 to words 3 and 4.
    EXPECT_EQ(block.vertexElements[3], layout.vertexElements[5]) << "element 2 packed into place 1";
    EXPECT_EQ(block.vertexElements[4], layout.vertexElements[6]);
    // The word after the shortened packet must be zero, because the layout still has element 2 in
    // that place.
    EXPECT_EQ(block.vertexElements[5], 0u);
    ASSERT_EQ(block.instancing.size(), 2u);
    EXPECT_EQ(block.instancing[0], layout.instancing[0]);
    // The middle word joins the element's place with bit 8 for per-instance stepping, and the last
    // word is the step rate. Only the place changes, from 2 to 1.
    EXPECT_EQ(block.instancing[1], (std::array<std::uint32_t, 3>{0x78490001, 1 | 0x100, 3})) << "renumbered to 1";
    EXPECT_EQ(WordsOf(block.vf), (Words{0x780C0200, 0}));

    // A vertex stage that reads nothing keeps the layout's words; no layout gives one default element.
    stages.vertex.usedInputs = 0;
    // The block still holds the packed result from above, so this also shows that a build replaces
    // earlier contents completely.
    VANTO::BuildVertexInputState(block, &layout, stages, 2);
    EXPECT_EQ(block.vertexElements, layout.vertexElements);
    EXPECT_EQ(block.instancing, layout.instancing);
    // A strip cut sets bit 8 of the header, which was clear for cut 0 above. Cut 2 gives the
    // 32-bit cut index and cut 1 the 16-bit one.
    EXPECT_EQ(WordsOf(block.vf), (Words{0x780C0300, 0xFFFFFFFF})) << "strip cut 2";
    VANTO::BuildVertexInputState(block, nullptr, stages, 1);
    EXPECT_EQ(Words(block.vertexElements.begin(), block.vertexElements.begin() + 4),
              (Words{0x78090001, 0x2000000, 0x22230000, 0}));
    ASSERT_EQ(block.instancing.size(), 1u);
    EXPECT_EQ(block.instancing[0], (std::array<std::uint32_t, 3>{0x78490001, 0, 0}));
    EXPECT_EQ(WordsOf(block.vf), (Words{0x780C0300, 0xFFFF}));
}

TEST_F(FixedFunctionBlocks, RasterStateFollowsTheStagesAndTheSamples)
{
    VANTO::RasterStateBlock block;
    // Without a rasterizer object the builder has to supply complete default packets by itself.
    VANTO::BuildRasterState(block, nullptr, stages, 0xFFFFFFFF, 1, 0);
    EXPECT_EQ(WordsOf(block.clip), (Words{0x78120002, 0x40000, 0x40000001, 0x3FFE0}));
    EXPECT_EQ(WordsOf(block.raster), (Words{0x78500003, 0x210000, 0, 0, 0}));
    EXPECT_EQ(WordsOf(block.sf), (Words{0x78130002, 0, 0x20000, 0x2004808}));
    EXPECT_EQ(WordsOf(block.multisample), (Words{0x780D0000, 0}));
    // Only the low 16 bits of the all-ones mask reach the packet.
    EXPECT_EQ(WordsOf(block.sampleMask), (Words{0x78180000, 0xFFFF}));
    EXPECT_EQ(block.samplePattern[1], 0xC75A7599u) << "the fixed pattern";
    EXPECT_EQ(block.alternativePattern, 0u);

    // A placed geometry stage that writes the array index, and a vertex stage the viewport index.
    stages.record->placedStages =
        VANTO::StageBit(VANTO::ShaderKind::Geometry) | VANTO::StageBit(VANTO::ShaderKind::Vertex);
    // The array-index flag is the byte directly after the viewport-index flag in the geometry
    // record.
    stages.record->StageRecord(K::Geometry)[sl::kGeometry.viewportIndex + 1] = 1;
    stages.record->StageRecord(K::Vertex)[sl::kVertex.viewportIndex] = 1;
    WithPixelShader();
    Pixel()[sl::kPixelNonPerspective] = 1;
    SetPixelFlags(1u << 30 | 1u << 2);
    VANTO::RasterizerState rasterizer(nullptr);
    // Bit 5 (0x20) in the last word is what the builder must clear once a stage writes the array
    // index; the low four bits then take the largest viewport index, 15.
    rasterizer.clip = {0x78120002, 0, 0, 0x20};
    rasterizer.raster = {0x78500003, 0x4 | 2u << 18, 0, 0, 0};   // a forced count of 2
    VANTO::BuildRasterState(block, &rasterizer, stages, 0, 4, 5);
    EXPECT_EQ(block.clip[3], 0xFu) << "array index not forced to 0, largest viewport index";
    EXPECT_EQ(block.clip[2], 0x100u) << "non-perspective barycentrics";
    // The field starting at bit 1 holds the base-2 logarithm of the sample count: 4 samples give
    // 2, and the single sample above gave 0.
    EXPECT_EQ(block.multisample[1], 2u << 1);
    EXPECT_EQ(block.raster[1], 2u << 18) << "bit 2 off with four samples";
    EXPECT_EQ(block.samplePattern[1], 0xC75A7599u) << "a forced count keeps the fixed pattern";
    EXPECT_EQ(block.sampleMask[1], 1u) << "mask 0 with flags bits 30 and 2";

    rasterizer.raster = {0x78500003, 0x4, 0, 0, 0};
    // Both conditions change together here: the forced count is gone and the sample count is back
    // to 1, so bit 2 survives.
    VANTO::BuildRasterState(block, &rasterizer, stages, 0, 1, 5);
    EXPECT_EQ(block.raster[1], 0x4u) << "one sample, no forced count";
    EXPECT_EQ(block.samplePattern[0], 0x791C0007u);
    // Each hexadecimal digit is a coordinate in sixteenths, so 8 stands for one half.
    EXPECT_EQ(block.samplePattern[1], 0x88888888u) << "every sample at the centre";
    EXPECT_EQ(block.alternativePattern, 1u);
}

TEST_F(FixedFunctionBlocks, BlendStateMasksTargetsWithoutWrites)
{
    VANTO::BlendStateBlock block;
    // The last argument is the render target count. With 0, every target gets its four
    // write-disable bits set and psBlend lacks bit 30.
    VANTO::BuildBlendState(block, nullptr, stages, 0);
    EXPECT_EQ(WordsOf(block.psBlend), (Words{0x784D0000, 0x1084280})) << "no target is writable";
    EXPECT_EQ(block.blendState[0], 0u);
    for (unsigned t = 0; t < 8; ++t) {
        // Word 0 is common and each target has two words after it, so target 3 is at words 7 and
        // 8.
        EXPECT_EQ(block.blendState[1 + 2 * t], 0x04202100u | 0xF) << t;
        EXPECT_EQ(block.blendState[2 + 2 * t], 0x0000000Bu) << t;
    }
    VANTO::BuildBlendState(block, nullptr, stages, 1);
    EXPECT_EQ(block.psBlend[1], 0x1084280u | 1u << 30);

    // Target 0 has no disable bits and target 1 has all four. Targets 2 to 7 lie beyond the count
    // of 2, so the builder has to mask them itself.
    VANTO::BlendState blend(nullptr);
    blend.blendState[1] = 0x0;
    blend.blendState[3] = 0xF;   // target 1 writes nothing
    blend.pixelBlend = {0x784D0000, 0};
    VANTO::BuildBlendState(block, &blend, stages, 2);
    EXPECT_EQ(block.psBlend[1], 1u << 30) << "target 0 is writable";
    for (unsigned t = 2; t < 8; ++t) {
        EXPECT_EQ(block.blendState[1 + 2 * t] & 0xF, 0xFu) << t;
    }

    // The builder's simplified copy, the replicated targets and the second colour.
    stages.record->blendChanged = 1;
    stages.record->blend.blendState[1] = 0x80000000u | 9u << 21;
    stages.record->blend.blendState[2] = 0x77;
    stages.record->blend.pixelBlend = {0x784D0000, 0x3A00};
    Pixel()[sl::kPixelReplicate] = 1;
    Pixel()[sl::kPixelSecondColourAbsent] = 1;
    // The order matters: entry 0 is replicated first and only then adjusted for the absent second
    // colour, so entry 4 still has factor 9.
    VANTO::BuildBlendState(block, &blend, stages, 8);
    EXPECT_EQ(block.blendState[1], 0x80000000u | 1u << 21) << "destination factor 9 becomes 1";
    EXPECT_EQ(block.blendState[9], 9u << 21) << "entry 4 copies entry 0 before the change, bit 31 off";
    EXPECT_EQ(block.blendState[10], 0x77u);
    EXPECT_EQ(block.psBlend[1], 0x400u | 1u << 30);
}

TEST_F(FixedFunctionBlocks, DepthTestsAreTightenedForPixelShadersThatAskForIt)
{
    VANTO::DepthStencilStateBlock block;
    VANTO::BuildDepthStencilState(block, nullptr, stages);
    EXPECT_EQ(WordsOf(block.wmDepthStencil), (Words{0x784E0002, 0, 0, 0}));

    // The state, the record byte and the pixel flag are set once for all cases, so only the packet
    // word decides whether the comparison is tightened.
    VANTO::DepthStencilState state(nullptr);
    state.stencilWritesAtReference0 = 3;
    state.stencilWritesAtReference255 = 4;
    Pixel()[sl::kPixelDepthFunction] = 1;
    SetPixelFlags(1u << 5);
    // Bit 1 of the word enables the depth test and bits 5 to 7 hold the function. Function 4
    // becomes 2, so 0x82 turns into 0x42, and 7 becomes 5, so 0xE2 turns into 0xA2.
    struct Case {
        std::uint32_t word, expected;
    };
    // In the cases with bits 2 and 3 set, bit 24 or bit 12 is enough to keep the function. Bit 8
    // alone is not: 0x18E becomes 0x14E.
    const Case cases[] = {
        {0x2 | 4u << 5, (0x2 | 4u << 5) & ~0xA0u | 0x40u},    // less-equal becomes less
        {0x2 | 7u << 5, (0x2 | 7u << 5) & ~0x40u | 0xA0u},    // greater-equal becomes greater
        {0x2 | 3u << 5, 0x2 | 3u << 5},                       // other functions stay
        {4u << 5, 4u << 5},                                   // no depth test
        {0x2 | 0xC | 4u << 5 | 1u << 24, 0x2 | 0xC | 4u << 5 | 1u << 24},          // writes kept
        {0x2 | 0xC | 4u << 5 | 1u << 12, 0x2 | 0xC | 4u << 5 | 1u << 12},          // bits 11-13
        {0x2 | 0xC | 4u << 5 | 1u << 8 | 1u << 12, 0x2 | 0xC | 4u << 5 | 1u << 8 | 1u << 12},
        {0x2 | 0xC | 4u << 5 | 1u << 8, (0x2 | 0xC | 4u << 5 | 1u << 8) & ~0xA0u | 0x40u},
    };
    for (const Case& c : cases) {
        state.packet = {0x784E0002, c.word, 0, 0};
        VANTO::BuildDepthStencilState(block, &state, stages);
        EXPECT_EQ(block.wmDepthStencil[1], c.expected) << std::hex << c.word;
    }
    EXPECT_EQ(WordsOf(block.words), (Words{3, 4}));
    EXPECT_EQ(block.pixelFlagBit5, 1u);
}

TEST_F(FixedFunctionBlocks, OnlyOnePlusOneBlendingWithoutDepthWritesIsAdditive)
{
    VANTO::BlendState blend(nullptr);
    // In D3D12's numbering factor 2 is ONE and operation 1 is ADD, so both colour and alpha are
    // source plus destination.
    const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC add{1, 0, 2, 2, 1, 2, 2, 1, 0, 0xF};
    blend.description.RenderTarget[0] = add;
    VANTO::DepthStencilState depth(nullptr);
    EXPECT_TRUE(VANTO::IsAdditiveBlendOnly(1, &blend, &depth, 45));
    EXPECT_FALSE(VANTO::IsAdditiveBlendOnly(0, &blend, &depth, 45)) << "the vertex stage does not ask";
    depth.packet[1] = 0x4;
    EXPECT_FALSE(VANTO::IsAdditiveBlendOnly(1, &blend, &depth, 45)) << "depth writes";
    // The write bit is still set in the depth state; only the format argument changed to 0, and
    // that alone makes the writes irrelevant.
    EXPECT_TRUE(VANTO::IsAdditiveBlendOnly(1, &blend, &depth, 0)) << "without a depth buffer";
    // Until now target 0 spoke for all targets. With independent blending each of the eight is
    // checked.
    blend.description.IndependentBlendEnable = 1;
    EXPECT_FALSE(VANTO::IsAdditiveBlendOnly(1, &blend, nullptr, 0)) << "targets 1-7 do not blend";
    for (auto& target : blend.description.RenderTarget) {
        target = add;
    }
    EXPECT_TRUE(VANTO::IsAdditiveBlendOnly(1, &blend, nullptr, 0));
    // A single differing alpha operation, in a target other than 0, is enough to refuse.
    blend.description.RenderTarget[5].BlendOpAlpha = 2;
    EXPECT_FALSE(VANTO::IsAdditiveBlendOnly(1, &blend, nullptr, 0));
    EXPECT_FALSE(VANTO::IsAdditiveBlendOnly(1, nullptr, nullptr, 0));
}

}  // namespace
}  // namespace pipelinetest
