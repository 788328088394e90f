// The two link-description builders and the whole-program keys, with shader objects made through the
// device's create DDIs on the compiler stand-in and state objects of the test's own.
#include "KernelCompileFixture.h"

#include "core/Exception.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/LinkDescriptionBuilder.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/StateObjects.h"
#include "shadercache/CityHash.h"

#include <array>
#include <cstring>
#include <list>
#include <memory>

namespace pipelinetest {
namespace {

namespace rf = VANTO::record_format;
using K = VANTO::StageRecordKind;
using Link = VANTO::PipelineLinkDescription;
using VANTO::PipelineDescriptionBlock;
using Words = std::vector<std::uint32_t>;

// The two formats differ in which channels they hold: four for the first, red alone for the
// second. The blend tests use that difference: a full write mask of 0xF stays 0xF on kRgba8 but
// shrinks to 0x1 on kR8, and a mask of 0x8 leaves kR8 with nothing to write.
constexpr std::uint32_t kRgba8 = 28;
constexpr std::uint32_t kR8 = 61;

// Low half first, so the words lie in memory as the 64-bit value does on a little-endian machine:
// 0x1122334455667788 is pushed as 0x55667788, then 0x11223344. Swapping the halves would change
// every expected key below.
void Push64(Words& words, std::uint64_t value)
{
    words.push_back(static_cast<std::uint32_t>(value));
    words.push_back(static_cast<std::uint32_t>(value >> 32));
}

// The hash takes a length in bytes, hence four per word: a nine-word key hashes 36 bytes.
std::uint64_t CityHash64Of(const Words& words) { return CityHash64(words.data(), std::uint32_t(4 * words.size())); }

// The initialiser is positional. It enables blending, leaves the logic operation off and uses
// operation 1 (add) for both colour and alpha, so the tests vary just the four factors and the
// write mask.
pd::D3D12DDI_RENDER_TARGET_BLEND_DESC Target(std::uint32_t src, std::uint32_t dst, std::uint32_t srcAlpha,
                                             std::uint32_t dstAlpha, std::uint32_t mask = 0xF)
{
    return {1, 0, src, dst, 1, srcAlpha, dstAlpha, 1, 0, mask};
}

class LinkDescriptions : public ShaderFixture {
protected:
    // The base fixture comes first because the device and the root signature are needed to fill
    // the block. The block keeps plain pointers to the fixture's state objects, so a test can edit
    // a description afterwards and the next build sees it.
    void SetUp() override
    {
        ShaderFixture::SetUp();
        MakeRoot(root);
        block.device = &TheDevice();
        block.rootSignature = root.Object();
        block.rasterizer = &rasterizer;
        block.blend = &blend;
        block.depthStencil = &depthStencil;
        block.sampleCount = 1;
        block.sampleMask = 0xFFFFFFFF;
        // Fields that a builder leaves alone must read zero: several tests tell the two forms
        // apart by the other form's fields still being zero.
        std::memset(link.get(), 0, sizeof *link);
    }
    // Runs from the newest dependency to the oldest: the parked request, the shaders, the library
    // they may have been created from, the root signature, then the base. The request is cleared
    // here so that a test that parks one doesn't leave it to the next test on this thread.
    void TearDown() override
    {
        VANTO::ClearThreadRequest();
        for (ShaderHandle& handle : shaders_) {
            DestroyShader(handle);
        }
        // A handle that no create call has filled still has 0xCDCDCDCD in its first word, so tests
        // that don't call Library() have nothing to destroy.
        if (library_.words[0] != 0xCDCDCDCD) {
            DestroyLibrary(library_);
        }
        DestroyIfStanding(root);
        ShaderFixture::TearDown();
    }

    // The slot picks the create DDI and with it the stage: these tests use 16 for vertex, 17 for
    // pixel, 19 for compute and 118 for stageX. The shader stays alive until TearDown, so a test
    // may keep the pointer in the block. EXPECT is used because ASSERT can't leave a function that
    // returns a value.
    VANTO::ShaderObject* Shader(unsigned slot, const pd::D3D12DDI_HPIPELINELIBRARY* library = nullptr)
    {
        auto fields = Fields(&tokens, root);
        fields.pPipelineLibrary = library;
        ShaderHandle& handle = shaders_.emplace_back();
        CreateShader(slot, &fields, handle);
        EXPECT_NE(handle.Ptr(), nullptr);
        return handle.Ptr();
    }

    // A library with one pipeline blob holding a pixel record.
    const pd::D3D12DDI_HPIPELINELIBRARY* Library()
    {
        // The pair puts 248, the first byte after the blob's header, into the word at 112, which
        // holds the pixel record's offset. Blob and handle are members because the returned
        // pointer, and the bytes passed to the create call, must outlast this function.
        const Bytes blob = PipelineBlob({{112, 248}}, pixelRecord.Serialised());
        libraryBlob_ = LibraryBlobOf({blob});
        EXPECT_EQ(CreateLibrary(&libraryBlob_, library_), VANTO::S_OK);
        libraryHandle_ = library_.Get();
        return &libraryHandle_;
    }

    void SetBlend(const pd::D3D12DDI_BLEND_DESC& description) { blend.description = description; }

    std::uint32_t Flags() const { return link->flags; }
    bool Flag(unsigned bit) const { return (link->flags >> bit) & 1u; }

    RootHandle root;
    Words tokens = TokenStream(16);
    VANTO::RasterizerState rasterizer{nullptr};
    VANTO::BlendState blend{nullptr};
    VANTO::DepthStencilState depthStencil{nullptr};
    PipelineDescriptionBlock block;
    std::unique_ptr<VANTO::GraphicsCompileRecord> record = std::make_unique<VANTO::GraphicsCompileRecord>();
    std::unique_ptr<Link> link = std::make_unique<Link>();
    RecordWithParts pixelRecord{rf::kPixel, {64, 0, 64, 8, 1, 1}, 7};

private:
    // A list doesn't move its elements when it grows, so the handle references taken in Shader()
    // stay good across later calls.
    std::list<ShaderHandle> shaders_;
    LibraryHandle library_;
    pd::D3D12DDI_HPIPELINELIBRARY libraryHandle_{};
    Bytes libraryBlob_;
};

// Inputs are given distinct values so that each can be recognised in the link. Stage arrays are
// indexed with vertex at 0 and pixel at 4; index 1 belongs to a stage the block lacks and must
// stay zero or null. The unary plus and the casts hand the macros a value instead of a reference
// to the field.
TEST_F(LinkDescriptions, TheStageFormCarriesTheStagesTheFixedWordsAndTheCompileMode)
{
    VANTO::ShaderObject* vertex = Shader(16);
    VANTO::ShaderObject* pixel = Shader(17);
    block.vertex = vertex;
    block.pixel = pixel;
    block.renderTargetCount = 1;
    block.renderTargetFormats[0] = kRgba8;
    block.topologyType = 3;
    rasterizer.description.CullMode = 3;
    rasterizer.description.Word11 = 1;
    TheDevice().SetLinkValues(1, 0x55);
    // The override is looked up by shader hash, so it must be inserted after the pixel shader
    // exists and before the build. It surfaces below as forcedPixelSimd 16.
    auto& simd = TheAdapter().AppProfile().shaderSimdOverrides;
    simd.enabled = true;
    simd.Insert(pixel->ShaderHash(), 16);

    VANTO::BuildLinkDescription(*record, block, 3, *link);
    EXPECT_EQ(+link->formatWord, 384u);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(std::uint32_t(link->channelWords[i]), 15u) << i;
    }
    EXPECT_TRUE(Flag(20));
    EXPECT_FALSE(Flag(0));
    EXPECT_FALSE(Flag(14));
    EXPECT_FALSE(Flag(1)) << "without the settings switch";
    EXPECT_EQ(link->compileMode, 3u);
    // The mode is stored twice: in its own field and in the eight flag bits from 23 up.
    EXPECT_EQ((Flags() >> 23) & 0xFF, 3u);
    // The compiler word sits at a different byte in each kind of compile record: 101 for the
    // vertex shader, 93 for the pixel shader.
    EXPECT_EQ(std::uint32_t(link->compilerWords[0]), ReadAt<std::uint32_t>(vertex->CompileRecord(), 101));
    EXPECT_EQ(std::uint32_t(link->compilerWords[4]), ReadAt<std::uint32_t>(pixel->CompileRecord(), 93));
    EXPECT_EQ(std::uint32_t(link->compilerWords[1]), 0u);
    EXPECT_EQ(std::uint64_t(link->vertexSlot.programHash), vertex->TokenHash());
    EXPECT_EQ(std::memcmp(link->shaderHashes[4], pixel->ShaderHash().bytes.data(), 16), 0);
    EXPECT_EQ(+link->stageRecordPointers[0], record->StageRecord(K::Vertex) + 334);
    EXPECT_EQ(+link->stageRecordPointers[4], record->StageRecord(K::Pixel) + 376);
    EXPECT_EQ(+link->stageRecordPointers[1], nullptr);
    EXPECT_EQ(+link->rootLayout, root.Object()->Layout());
    EXPECT_EQ(std::uint32_t(link->forcedPixelSimd), 16u);
    EXPECT_EQ(float(link->controlPanelScale), 1.0f);
    EXPECT_EQ(+link->topologyType, 3u);
    EXPECT_EQ(+link->sampleCount, 1u);
    EXPECT_EQ(+link->sampleMask, 0xFFFFFFFFu);
    EXPECT_EQ(link->deviceSwitch, 1u);
    EXPECT_EQ(std::uint32_t(link->deviceWord), 0x55u);
    EXPECT_EQ(link->instrumentationActive, 0u);
    EXPECT_EQ(+link->wholeSampleCount, 0u) << "the whole-pipeline fields stay zero";

    // The settings switch with back-face culling and word 11; the tool while it is active.
    TheAdapter().Record().SetU32(platform::ddi::AdapterRecordField::SettingsBlock + 4 * 38, 1u << 14);
    // The tool's word is expected in the link together with the active mark; the first build, made
    // while the tool was inactive, had 0 there.
    TheAdapter().Instrumentation().SetActive(true);
    TheAdapter().Instrumentation().SetToolWord(9);
    // The link is deliberately not cleared in between. Mode 0 must replace the 3 left in bits 23
    // to 30, which shows that the flags are rebuilt and not merged with the old ones.
    VANTO::BuildLinkDescription(*record, block, 0, *link);
    EXPECT_TRUE(Flag(1));
    EXPECT_EQ((Flags() >> 23) & 0xFF, 0u);
    EXPECT_EQ(link->instrumentationActive, 1u);
    EXPECT_EQ(std::uint32_t(link->instrumentationValue), 9u);
    TheAdapter().Instrumentation().SetActive(false);
}

// The flag is set when the low sampleCount bits of the mask are all ones. Four samples need 0xF,
// so 0x7 fails for its lost top bit; one sample needs just 0x1; sixteen need 0xFFFF.
TEST_F(LinkDescriptions, TheAllSamplesFlagNeedsEveryBitOfTheSampleCount)
{
    struct Case {
        std::uint32_t mask;
        std::uint32_t samples;
        bool set;
    };
    for (const Case& c : {Case{0xF, 4, true}, Case{0x7, 4, false}, Case{0x1, 1, true}, Case{0, 1, false},
                          Case{0xFFFF, 16, true}}) {
        block.sampleMask = c.mask;
        block.sampleCount = c.samples;
        VANTO::BuildLinkDescription(*record, block, 0, *link);
        EXPECT_EQ(Flag(15), c.set) << c.mask << " of " << c.samples;
    }
}

TEST_F(LinkDescriptions, ABlendThatWritesNothingItChangesIsSwitchedOffAndEncodedAgain)
{
    pd::D3D12DDI_BLEND_DESC description{};
    // Independent blending is off, so this one description governs both targets.
    description.RenderTarget[0] = Target(5, 6, 2, 1);
    block.renderTargetCount = 2;
    block.renderTargetFormats = {kR8, kR8};
    SetBlend(description);
    // A fill pattern shows whether the builder touched the block: with red written, the blend does
    // real work and the pattern must survive.
    record->blend.blendState.fill(0xABABABAB);
    VANTO::BuildLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(record->blendChanged, 0u);
    EXPECT_EQ(record->blend.blendState[0], 0xABABABABu) << "no blend state written";
    EXPECT_EQ(+link->renderTargets[0].blendEnable, 1u);

    // Alpha only, on formats without alpha: both targets are no-ops.
    description.RenderTarget[0].RenderTargetWriteMask = 0x8;
    SetBlend(description);
    VANTO::BuildLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(record->blendChanged, 1u);
    EXPECT_EQ(+link->renderTargets[0].blendEnable, 0u);
    EXPECT_EQ(+link->independentBlend, 0u);
    EXPECT_EQ(blend.description.RenderTarget[0].BlendEnable, 1u) << "the state object keeps its own";
    EXPECT_EQ(record->blend.blendState[1] >> 31, 0u) << "target 0 encoded without blending";
    EXPECT_EQ((record->blend.pixelBlend[1] >> 29) & 1, 0u);
    EXPECT_EQ(record->blend.pixelBlend[0], 0x784D0000u);
    EXPECT_EQ(link->pixelOutputMasks[0], 0u);
}

// The masks say which channels the pixel shader must still produce. Without targets, alpha to
// coverage still needs alpha, so target 0 gets 1 << 3 = 8.
TEST_F(LinkDescriptions, OutputsAndCodesComeFromTheSimplifiedBlend)
{
    pd::D3D12DDI_BLEND_DESC description{};
    description.AlphaToCoverageEnable = 1;
    SetBlend(description);
    VANTO::BuildLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(link->pixelOutputMasks[0], 8u) << "alpha to coverage without targets";
    EXPECT_TRUE(Flag(2));

    description = {};
    // Both descriptions are equal, and independent blending makes each target use its own, so the
    // differing codes 7 and 11 come from the formats alone.
    description.IndependentBlendEnable = 1;
    description.RenderTarget[0] = Target(2, 2, 2, 2);
    description.RenderTarget[1] = Target(2, 2, 2, 2);
    block.renderTargetCount = 2;
    block.renderTargetFormats = {kRgba8, kR8};
    SetBlend(description);
    VANTO::BuildLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(std::uint32_t(link->blendModeCodes[0]), 7u);
    EXPECT_EQ(std::uint32_t(link->blendModeCodes[1]), 11u);
    EXPECT_EQ(link->pixelOutputMasks[0], 0xFu);
    EXPECT_EQ(link->pixelOutputMasks[1], 0x1u);
    EXPECT_TRUE(Flag(3)) << "no second-source factor";
}

TEST_F(LinkDescriptions, MoreThanEightRenderTargetsAreRefusedBeforeAnythingIsWritten)
{
    block.renderTargetCount = 9;
    // Every byte gets a non-zero pattern, so even a stray zero written before the count is checked
    // shows up in the comparison. Both builders must check first, since the link's arrays have
    // room for eight targets.
    std::memset(link.get(), 0xAB, sizeof *link);
    const Link before = *link;
    for (bool whole : {false, true}) {
        try {
            if (whole) {
                VANTO::BuildWholePipelineLinkDescription(*record, block, 0, *link);
            } else {
                VANTO::BuildLinkDescription(*record, block, 0, *link);
            }
            ADD_FAILURE() << "refused";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
        }
        EXPECT_EQ(std::memcmp(link.get(), &before, sizeof before), 0) << whole;
    }
}

// The two sides number stages differently: extension record 1 is the vertex stage at link index 0,
// record 0 the pixel stage at index 4, and record 2 the hull stage at index 1. The unequal sizes
// reveal a mix-up. As the link points at the caller's arrays, they must outlive its use and not be
// resized.
TEST_F(LinkDescriptions, TheStageFormPointsAtTheVariantsOwnExtensionArrays)
{
    VANTO::PipelineExtensionRecord extensions;
    extensions[1].resize(2);
    extensions[0].resize(1);
    extensions[5].resize(3);
    block.extensions = &extensions;
    VANTO::BuildLinkDescription(*record, block, 0, *link);
    const VANTO::LinkExtensionArray vertex = link->extensions[0].arrays[0];
    const VANTO::LinkExtensionArray pixel = link->extensions[4].arrays[0];
    const VANTO::LinkExtensionArray hull = link->extensions[1].arrays[0];
    EXPECT_EQ(vertex.pointer, extensions[1].data());
    EXPECT_EQ(vertex.count, 2u);
    EXPECT_EQ(pixel.pointer, extensions[0].data());
    EXPECT_EQ(pixel.count, 1u);
    EXPECT_EQ(hull.pointer, nullptr) << "an empty array is not written";
    EXPECT_TRUE(record->extensions[1].empty()) << "the stage form copies nothing";
}

// Three builds follow the programsFinal mark: still 0, so stage data and seed are held back; set
// beforehand, so they are written and the mark is kept; and 0 again with a shader that has no
// library entry, which makes the builder set it. One such shader is enough, as stageX is still in
// the block.
TEST_F(LinkDescriptions, TheWholeFormWritesStagesOnlyOnceTheProgramsAreFinal)
{
    const pd::D3D12DDI_HPIPELINELIBRARY* library = Library();
    VANTO::ShaderObject* stageX = Shader(118, library);
    ASSERT_TRUE(stageX->HasLibraryEntry());
    block.stageX = stageX;
    VANTO::PipelineExtensionRecord extensions;
    extensions[2].resize(2);
    block.extensions = &extensions;

    VANTO::BuildWholePipelineLinkDescription(*record, block, 77, *link);
    EXPECT_EQ(record->programsFinal, 0u) << "no vertex shader, and every shader from a library";
    EXPECT_EQ(std::uint32_t(link->compilerWords[5]), 0u);
    EXPECT_EQ(std::uint64_t(link->hashSeed), 0u);
    EXPECT_EQ(+link->extensions[1].arrays[0].pointer, nullptr);
    EXPECT_TRUE(record->extensions[2].empty());

    record->programsFinal = 1;
    VANTO::BuildWholePipelineLinkDescription(*record, block, 77, *link);
    EXPECT_EQ(record->programsFinal, 1u) << "left as it was";
    EXPECT_EQ(std::uint32_t(link->compilerWords[5]), ReadAt<std::uint32_t>(stageX->CompileRecord(), 93));
    EXPECT_EQ(std::memcmp(link->shaderHashes[5], stageX->ShaderHash().bytes.data(), 16), 0);
    EXPECT_EQ(std::uint64_t(link->hashSeed), 77u);
    ASSERT_EQ(record->extensions[2].size(), 2u) << "the hull's array copied into the record";
    // The whole form points at the record's copy, so the link depends on the record's lifetime and
    // not on the caller's array.
    EXPECT_EQ(+link->extensions[1].arrays[0].pointer, record->extensions[2].data());
    EXPECT_EQ(+link->extensions[1].arrays[0].count, 2u);

    // A shader of its own makes the programs final.
    std::memset(link.get(), 0, sizeof *link);
    record->programsFinal = 0;
    block.pixel = Shader(17);
    VANTO::BuildWholePipelineLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(record->programsFinal, 1u);
}

// The request is parked on the thread and reaches the builder without being passed in. The
// compiler word then comes from the substituted container, still marked as a pixel stage, while
// the shader hash remains that of the shader in the block.
TEST_F(LinkDescriptions, ASubstitutedPixelStageKeepsTheCompilerWordOfItsRequest)
{
    block.pixel = Shader(17);
    const Bytes container = ComputeContainer(kShdr, 9, 2);
    RequestRecord request(2);
    request.Set(52, request.Append(container));
    request.Set(56, std::uint32_t(container.size()));
    request.Park();
    VANTO::BuildWholePipelineLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(record->substitutedStages, 1u);
    const std::uint32_t word = link->compilerWords[4];
    EXPECT_EQ(ztc::StageOfId(word), ztc::kPixelStage);
    EXPECT_NE(word, ReadAt<std::uint32_t>(block.pixel->CompileRecord(), 93));
    EXPECT_EQ(std::memcmp(link->shaderHashes[4], block.pixel->ShaderHash().bytes.data(), 16), 0);
}

// The eight stencil values are distinct so that their order can be checked: the front face fills 0
// to 3 and the back face 4 to 7, so BackFace's first value, 5, lands at index 4. All eight
// whole-form codes are 7 although no target is bound, because target 0's description stands for
// the others.
TEST_F(LinkDescriptions, TheWholeFormCarriesStencilSamplesAndItsOwnCodes)
{
    depthStencil.description.StencilEnable = 1;
    depthStencil.description.StencilReadMask = 0x0F;
    depthStencil.description.StencilWriteMask = 0xF0;
    depthStencil.description.FrontFace = {1, 2, 3, 4};
    depthStencil.description.BackFace = {5, 6, 7, 8};
    rasterizer.description.ConservativeMode = 1;
    pd::D3D12DDI_BLEND_DESC description{};
    description.RenderTarget[0] = Target(2, 2, 2, 2);
    SetBlend(description);
    block.sampleCount = 1;
    VANTO::BuildWholePipelineLinkDescription(*record, block, 0, *link);
    EXPECT_EQ(link->stencilReadMask, 0x0Fu);
    EXPECT_EQ(link->stencilWriteMask, 0xF0u);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(std::uint32_t(link->stencilOperations[i]), i + 1) << i;
        EXPECT_EQ(std::uint32_t(link->wholeBlendModeCodes[i]), 7u) << i;
        EXPECT_EQ(std::uint32_t(link->blendModeCodes[i]), 0u) << i;
    }
    EXPECT_EQ(+link->rasterizerWord10, 1u);
    EXPECT_EQ(+link->wholeSampleCount, 1u);
    EXPECT_EQ(+link->noTargetSampleCount, 1u);
    EXPECT_EQ(+link->sampleCount, 0u);
    EXPECT_EQ(+link->compilerHandle, TheAdapter().Compiler()->Handle());
    EXPECT_EQ(+link->formatWord, 384u);
    EXPECT_TRUE(Flag(12));
    EXPECT_TRUE(Flag(16)) << "stencil, no targets, one sample, no alpha to coverage";
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(link->compileMode, 0u);
}

TEST_F(LinkDescriptions, ThePipelineKeyBeginsWithTheRecordSizeAndTheModuleStamps)
{
    block.vertex = Shader(16);
    // SetUp has put a root signature in the block. Without it the key is eight words: size, two
    // 64-bit stamps, the token hash and the 32-bit state hash. The link is all zero here, which
    // does no harm, as both sides hash the same one.
    block.rootSignature = nullptr;
    const VANTO::Adapter& adapter = TheAdapter();
    Words words = {3587};
    Push64(words, adapter.DriverFileTime());
    Push64(words, adapter.CompilerFileTime());
    Push64(words, block.vertex->TokenHash());
    words.push_back(VANTO::HashWholePipelineState(*link));
    EXPECT_EQ(VANTO::ComputeGraphicsPipelineKey(block, *link), CityHash64Of(words));

    block.rootSignature = root.Object();
    // The root signature's hash goes last, after the state hash, so the same word list can simply
    // grow from eight words to ten.
    Push64(words, root.Object()->Hash());
    EXPECT_EQ(VANTO::ComputeGraphicsPipelineKey(block, *link), CityHash64Of(words));
}

TEST_F(LinkDescriptions, AStreamOutputGeometryShaderAddsItsHashWithOrWithoutTokens)
{
    const pd::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY entries[1] = {{0, 1, 2, 0xF, {}}};
    pd::D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT args{};
    // No tokens are given, so the key has no token hash for this stage; the 32-bit stream-output
    // hash stands in its place and makes seven words in all.
    args.Shader = Fields(nullptr, root);
    args.StreamOutput = {entries, 1, nullptr, 0, 0};
    ShaderHandle handle;
    CreateShader(21, &args, handle);
    ASSERT_NE(handle.Ptr(), nullptr);
    block.geometry = handle.Ptr();
    block.rootSignature = nullptr;
    const VANTO::Adapter& adapter = TheAdapter();
    Words words = {3587};
    Push64(words, adapter.DriverFileTime());
    Push64(words, adapter.CompilerFileTime());
    words.push_back(VANTO::HashStreamOutput(handle.Obj().StreamOutput()));
    words.push_back(VANTO::HashWholePipelineState(*link));
    EXPECT_EQ(VANTO::ComputeGraphicsPipelineKey(block, *link), CityHash64Of(words));
    // This shader was made without Shader(), because slot 21 takes another argument struct. The
    // fixture doesn't know it, so the test must destroy it.
    DestroyShader(handle);
}

TEST_F(LinkDescriptions, AComputeKeyWithoutRootSignatureOrParametersHasNineWords)
{
    VANTO::ShaderObject* compute = Shader(19);
    const VANTO::KernelCompileOverrides& overrides = compute->Compute()->overrides;
    const VANTO::Adapter& adapter = TheAdapter();
    Words words = {323};
    Push64(words, adapter.DriverFileTime());
    Push64(words, adapter.CompilerFileTime());
    Push64(words, compute->TokenHash());
    // These two words sit at odd byte offsets, so they are read by offset and not through a
    // pointer to a 32-bit type.
    words.push_back(ReadAt<std::uint32_t>(&overrides, 85));
    words.push_back(ReadAt<std::uint32_t>(&overrides, 97));
    ASSERT_EQ(words.size(), 9u);
    EXPECT_EQ(VANTO::ComputeComputeProgramKey(TheDevice(), *compute, nullptr), CityHash64Of(words));

    // Unlike in the graphics key, the root signature's hash goes between the two override words,
    // not at the end: eight words, two for the hash, then the old ninth, eleven in all.
    Words rooted(words.begin(), words.begin() + 8);
    Push64(rooted, root.Object()->Hash());
    rooted.push_back(words[8]);
    EXPECT_EQ(VANTO::ComputeComputeProgramKey(TheDevice(), *compute, root.Object()), CityHash64Of(rooted));
}

}  // namespace
}  // namespace pipelinetest
