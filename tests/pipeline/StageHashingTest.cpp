// The stage keys of the link description: each expected value is the word hash (the same accumulator
// fed one word at a time) of the words the stage should absorb, written out by hand, so a word in the
// wrong order, a field read at the wrong place or a sub-hash taken when it should not be shows.
#include "pipeline/PipelineKeys.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/StageHashing.h"
#include "shadercache/CityHash.h"
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using VANTO::PipelineLinkDescription;
using VANTO::StageRecordKind;
using Words = std::vector<std::uint32_t>;

constexpr std::uint64_t kEmpty = 0x71374491B5C0FBCFull;
constexpr std::uint64_t kProgramHash = 0x1111222233334444ull;

std::uint64_t WordHash(const Words& words) { return HashDwords64(words.data(), static_cast<std::uint32_t>(words.size())); }

// The words of 64-bit values, low half first.
void Push64(Words& words, std::uint64_t value)
{
    words.push_back(static_cast<std::uint32_t>(value));
    words.push_back(static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t KeyOf(std::initializer_list<std::uint64_t> parts)
{
    Words words;
    for (std::uint64_t part : parts) {
        Push64(words, part);
    }
    return WordHash(words);
}

// A zeroed link description with the fields every builder writes.
std::unique_ptr<PipelineLinkDescription> Link()
{
    auto link = std::make_unique<PipelineLinkDescription>();
    std::memset(link.get(), 0, sizeof *link);
    link->formatWord = 384;
    link->controlPanelScale = 1.0f;
    return link;
}

// A later stage's compiled record: the linkage block the link description points at.
struct LinkageBlock {
    std::uint8_t bytes[1608] = {};
};

TEST(HashAccumulator, StartsAtTheEmptyValueAndAbsorbsAFiveByteBlockAsTwoWords)
{
    EXPECT_EQ(HashAccumulator64{}.Value(), kEmpty);
    const std::uint8_t bytes[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    HashAccumulator64 h;
    AbsorbBytes(h, bytes, 5);
    EXPECT_EQ(h.Value(), WordHash({0x44332211, 0x00000055}));
    HashAccumulator64 four;
    AbsorbBytes(four, bytes, 4);
    EXPECT_EQ(four.Value(), WordHash({0x44332211})) << "whole words take no further step";
}

TEST(StageKeys, AStageWithNothingButItsStateGetsTheKeyOfProgramHashAndStateAlone)
{
    auto link = Link();
    link->hullSlot.programHash = kProgramHash;
    VANTO::HashHullStage(*link);
    const std::uint64_t state = WordHash({384, 1});
    EXPECT_EQ(+link->hullSlot.stateHash, state);
    EXPECT_EQ(+link->hullSlot.stageKey, KeyOf({kProgramHash, state}));
    EXPECT_EQ(+link->hullSlot.rootLayoutHash, 0u);
    EXPECT_EQ(+link->hullSlot.extensionHash, 0u);
    EXPECT_EQ(+link->hullSlot.linkageHash, 0u);

    // Without a token stream the program hash is 0 and is left out.
    link->hullSlot.programHash = 0;
    VANTO::HashHullStage(*link);
    EXPECT_EQ(+link->hullSlot.stageKey, KeyOf({state}));
}

TEST(StageKeys, TheHullTakesTheControlPanelFactorTruncatedTowardZero)
{
    auto link = Link();
    struct Case {
        float scale;
        std::uint32_t absorbed;
    };
    for (const Case& c : {Case{63.9f, 63}, Case{-0.5f, 0}, Case{1.0f, 1}, Case{-2.7f, 0xFFFFFFFEu}}) {
        link->controlPanelScale = c.scale;
        VANTO::HashHullStage(*link);
        EXPECT_EQ(+link->hullSlot.stateHash, WordHash({384, c.absorbed})) << c.scale;
    }
}

TEST(StageKeys, ExtensionArraysCountWhenTheirPointerIsSetWhateverTheirCount)
{
    auto link = Link();
    const std::uint8_t records[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // A null pointer adds nothing, even with a count.
    link->extensions[1].arrays[0] = {nullptr, 3};
    VANTO::HashHullStage(*link);
    const std::uint64_t state = link->hullSlot.stateHash;
    EXPECT_EQ(+link->hullSlot.stageKey, KeyOf({state}));
    EXPECT_EQ(+link->hullSlot.extensionHash, 0u);

    // A pointer with count 0 adds the count word alone.
    link->extensions[1].arrays[0] = {records, 0};
    VANTO::HashHullStage(*link);
    EXPECT_EQ(+link->hullSlot.extensionHash, WordHash({0}));
    EXPECT_EQ(+link->hullSlot.stageKey, KeyOf({state, WordHash({0})}));

    // The count, then the elements as bytes: one 20-byte record, then a 12-byte one of the second array.
    link->extensions[1].arrays[0] = {records, 1};
    link->extensions[1].arrays[1] = {records, 1};
    VANTO::HashHullStage(*link);
    Words words = {1};
    for (unsigned i = 0; i < 5; ++i) {
        words.push_back(VANTO::ReadAt<std::uint32_t>(records, 4 * i));
    }
    words.push_back(1);
    for (unsigned i = 0; i < 3; ++i) {
        words.push_back(VANTO::ReadAt<std::uint32_t>(records, 4 * i));
    }
    EXPECT_EQ(+link->hullSlot.extensionHash, WordHash(words));
}

TEST(StageKeys, TheRootLayoutValueOfTheStageEntersUnlessItIsZero)
{
    auto link = Link();
    std::uint8_t layout[85] = {};
    VANTO::WriteAt<std::uint64_t>(layout, 28, 0xAAAA0000BBBBull);
    VANTO::WriteAt<std::uint64_t>(layout, 68, 0xCCCC0000DDDDull);
    link->rootLayout = layout;
    link->vertexSlot.programHash = kProgramHash;
    link->stageXSlot.programHash = kProgramHash;
    VANTO::HashVertexStage(*link);
    VANTO::HashStageXStage(*link);
    VANTO::HashStageYStage(*link);
    EXPECT_EQ(+link->vertexSlot.rootLayoutHash, KeyOf({0xAAAA0000BBBBull}));
    const std::uint64_t stateX = WordHash({384});
    EXPECT_EQ(+link->stageXSlot.stateHash, stateX);
    EXPECT_EQ(+link->stageXSlot.stageKey, KeyOf({kProgramHash, stateX, KeyOf({0xCCCC0000DDDDull})}));
    EXPECT_EQ(+link->stageYSlot.rootLayoutHash, 0u) << "the value at 76 is 0";
    EXPECT_EQ(+link->stageYSlot.stageKey, KeyOf({stateX}));
}

TEST(StageKeys, TheVertexStateTakesItsItemsInOrder)
{
    auto link = Link();
    const std::uint32_t locations[4] = {0x10, 0x11, 0x20, 0x21};
    const std::uint32_t shared[4] = {7, 8, 9, 10};
    link->flags = 1u | 1u << 14 | 1u << 20;
    link->compileMode = 3;
    link->viewInstanceCount = 2;
    link->viewInstanceLocations = locations;
    link->viewInstancingFlags = 5;
    link->sharedEntries = shared;
    link->sharedEntryCount = 1;
    link->deviceSwitch = 1;
    link->deviceWord = 0x77;
    VANTO::HashVertexStage(*link);
    EXPECT_EQ(+link->vertexSlot.stateHash, WordHash({1, 1, 3, 384, 2, 5, 0x11, 0x10, 0x21, 0x20, 7, 8, 9, 10, 0x77, 0}));
    // Nothing after the vertex stage: the linkage is the final word 1 alone.
    EXPECT_EQ(+link->vertexSlot.linkageHash, WordHash({1}));
}

TEST(StageKeys, ThePixelStateWithoutRenderTargetsStillHoldsTheCount)
{
    auto link = Link();
    link->rasterizer[9] = 9;
    link->rasterizer[10] = 10;
    link->sampleCount = 4;
    link->flags = 1u << 1 | 0xABu << 4 | 1u << 20 | 3u << 23;
    VANTO::HashPixelStage(*link);
    EXPECT_EQ(+link->pixelSlot.stateHash,
              WordHash({10, 9, 0, 0, 0, 4, 384, 0, 0, 1, 0, 0, 0xAB, 0, 0, 0, 3, 0, 0, 0, 1}));

    link->renderTargetCount = 1;
    link->renderTargets[0].blendEnable = 1;
    link->renderTargets[0].writeMask = 0xF;
    link->channelWords[0] = 15;
    link->blendModeCodes[0] = 7;
    link->pixelOutputMasks[0] = 0xF;
    VANTO::HashPixelStage(*link);
    EXPECT_EQ(+link->pixelSlot.stateHash, WordHash({10, 9, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xF, 1, 4, 384, 15, 7, 0xF, 0,
                                                   0, 0, 1, 0, 0, 0xAB, 0, 0, 0, 3, 0, 0, 0, 1}));
}

TEST(StageKeys, ThePreGeometryKeyIsTheGeometryProgramHashAndTheStreamOutputBit)
{
    auto link = Link();
    link->geometrySlot.programHash = kProgramHash;
    link->flags = 1u << 21;
    VANTO::HashPreGeometryKey(*link);
    EXPECT_EQ(+link->preGeometryKey, WordHash({0x33334444, 0x11112222, 1, 0}));
    link->geometrySlot.programHash = 0;
    link->flags = 0;
    VANTO::HashPreGeometryKey(*link);
    EXPECT_EQ(+link->preGeometryKey, WordHash({0, 0}));
}

// Which later record a stage's key follows: the linkage block of the next present stage, and of the
// ones after it while the stages between are absent.
TEST(StageKeys, AStageKeyFollowsTheLinkageOfTheStagesItFeedsAndNothingElse)
{
    enum Later : unsigned { kHull = 1, kDomain, kGeometry, kPixel, kPreGeometry };
    struct Case {
        StageRecordKind stage;
        Later changed;
        std::uint32_t byte;         // in the later record
        std::uint32_t presentWords; // compiler words set (bit per later stage: 1 hull, 2 domain, 4 geometry)
        bool changesKey;
    };
    const Case cases[] = {
        {StageRecordKind::Vertex, kHull, 1, 0x1, true},
        {StageRecordKind::Vertex, kHull, 200, 0x1, true},          // the second block
        {StageRecordKind::Vertex, kHull, 258, 0x1, true},          // the link word
        {StageRecordKind::Vertex, kHull, 300, 0x1, false},         // past what is read
        {StageRecordKind::Vertex, kDomain, 1, 0x1, false},         // behind a present hull
        {StageRecordKind::Vertex, kDomain, 1, 0x0, true},
        {StageRecordKind::Vertex, kPixel, 1, 0x4, false},          // behind a present geometry stage
        {StageRecordKind::Vertex, kPixel, 1, 0x0, true},
        {StageRecordKind::Vertex, kPixel, 130, 0x7, true},         // link words count whatever is between
        {StageRecordKind::Hull, kGeometry, 100, 0x2, false},
        {StageRecordKind::Hull, kGeometry, 100, 0x0, true},
        {StageRecordKind::Domain, kGeometry, 262, 0x0, true},      // the final word
        {StageRecordKind::Domain, kPixel, 50, 0x4, false},
        {StageRecordKind::Geometry, kPixel, 50, 0x0, true},
        {StageRecordKind::Geometry, kPixel, 200, 0x0, false},      // a pixel record has one block
        {StageRecordKind::Geometry, kPreGeometry, 2, 0x0, true},
        {StageRecordKind::Geometry, kPreGeometry, 600, 0x0, true},
        {StageRecordKind::Pixel, kPreGeometry, 2, 0x0, false},     // without a geometry stage
        {StageRecordKind::Pixel, kPreGeometry, 2, 0x4, true},
        {StageRecordKind::Pixel, kPreGeometry, 700, 0x4, false},
    };
    for (const Case& c : cases) {
        auto link = Link();
        LinkageBlock records[6];
        for (unsigned later = kHull; later <= kPixel; ++later) {
            records[later].bytes[0] = 1;
            records[later].bytes[later == kPixel ? 129 : 257] = 1;   // the link flag
            link->stageRecordPointers[later] = records[later].bytes;
        }
        records[kPreGeometry].bytes[0] = 1;
        records[kPreGeometry].bytes[1] = 1;
        link->preGeometryRecord = records[kPreGeometry].bytes;
        for (unsigned later = kHull; later <= kGeometry; ++later) {
            link->compilerWords[later] = (c.presentWords >> (later - 1)) & 1 ? 0x100 + later : 0;
        }
        VANTO::HashStage(c.stage, *link);
        const std::uint64_t before = VANTO::LinkStageKey(c.stage, *link);
        records[c.changed].bytes[c.byte] ^= 0x5A;
        VANTO::HashStage(c.stage, *link);
        EXPECT_EQ(VANTO::LinkStageKey(c.stage, *link) != before, c.changesKey)
            << "stage " << static_cast<unsigned>(c.stage) << ", record " << c.changed << ", byte " << c.byte;
    }
    // Fields no stage reads leave every key as it was.
    auto link = Link();
    VANTO::HashVertexStage(*link);
    VANTO::HashPixelStage(*link);
    const std::uint64_t vertex = link->vertexSlot.stageKey, pixel = link->pixelSlot.stageKey;
    link->sampleQuality = 4;
    link->topologyType = 3;
    link->hashSeed = 99;
    VANTO::HashVertexStage(*link);
    VANTO::HashPixelStage(*link);
    EXPECT_EQ(+link->vertexSlot.stageKey, vertex);
    EXPECT_EQ(+link->pixelSlot.stageKey, pixel);
}

TEST(WholePipelineHashes, TheStateHashTakesTheExtensionRecordsOnlyWhenThereAreAny)
{
    auto link = Link();
    for (unsigned i = 0; i < 8; ++i) {
        link->channelWords[i] = 15;
    }
    link->flags = 1u << 20;
    link->wholeSampleCount = 1;
    Words words(8, 15);
    words.resize(8 + 16 + 2 + 8, 0);
    Words tail = {0, 0, 0, 1, 384, 1u << 20};
    words.insert(words.end(), tail.begin(), tail.end());
    EXPECT_EQ(VANTO::HashWholePipelineState(*link), CityHash32(words.data(), 4 * words.size()));
    EXPECT_EQ(VANTO::HashExtensionRecords(*link), 0u);

    // Pixel records come first, then vertex.
    std::uint8_t vertex[20], pixel[40];
    std::memset(vertex, 0x11, sizeof vertex);
    std::memset(pixel, 0x22, sizeof pixel);
    link->extensions[0].arrays[0] = {vertex, 1};
    link->extensions[4].arrays[0] = {pixel, 2};
    std::uint8_t joined[60];
    std::memcpy(joined, pixel, 40);
    std::memcpy(joined + 40, vertex, 20);
    const std::uint64_t records = CityHash64(joined, 60);
    EXPECT_EQ(VANTO::HashExtensionRecords(*link), records);
    Push64(words, records);
    EXPECT_EQ(VANTO::HashWholePipelineState(*link), CityHash32(words.data(), 4 * words.size()));
}

TEST(WholePipelineHashes, ViewInstanceLocationsCountOnlyWithTheirFlag)
{
    auto link = Link();
    const std::uint32_t locations[2] = {3, 4};
    link->viewInstanceCount = 1;
    link->viewInstanceLocations = locations;
    link->viewInstancingFlags = 2;
    const std::uint32_t without = VANTO::HashWholePipelineState(*link);
    link->viewInstancingFlags = 3;
    Words words(34, 0);
    Words tail = {1, 3, 3, 4, 0, 0, 384, 0};
    words.insert(words.end(), tail.begin(), tail.end());
    EXPECT_EQ(VANTO::HashWholePipelineState(*link), CityHash32(words.data(), 4 * words.size()));
    EXPECT_NE(VANTO::HashWholePipelineState(*link), without);
}

TEST(WholePipelineHashes, TheStreamOutputHashTakesEachDeclarationsThreeWordsAndMask)
{
    const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY declarations[2] = {{0, 1, 2, 0xF, {9, 9, 9}},
                                                                                       {1, 0, 0xFFFFFFFFu, 3, {}}};
    const std::uint32_t strides[1] = {16};
    const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS description{declarations, 2, strides, 1, 0xFFFFFFFFu};
    const Words words = {2, 0, 1, 2, 0xF, 1, 0, 0xFFFFFFFFu, 3, 1, 16, 0xFFFFFFFFu};
    EXPECT_EQ(VANTO::HashStreamOutput(description), CityHash32(words.data(), 4 * words.size()));
}

}  // namespace
