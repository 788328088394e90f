// The record that describes a graphics pipeline to the compiler: fixed-function state, the stages'
// compiler words and hashes, the stage-key slots and the whole-pipeline fields. It is an input record
// of the compiler, so its offsets are fixed and unaligned fields stay unaligned. Stage compiles use its
// first 2244 bytes; the whole-pipeline compile all of it. The builders and hashers fill it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

#pragma pack(push, 1)

// One render target's blend state. The three named padding bytes bring it to 40: with packing of 1
// the language adds none, so without them the stride would be 37 and target 1 would start at byte
// 101 of the description instead of 104.
struct LinkRenderTargetBlend {
    std::uint32_t blendEnable;
    std::uint32_t logicOpEnable;
    std::uint32_t sourceBlend;
    std::uint32_t destinationBlend;
    std::uint32_t blendOperation;
    std::uint32_t sourceAlphaBlend;
    std::uint32_t destinationAlphaBlend;
    std::uint32_t alphaBlendOperation;
    std::uint32_t logicOperation;
    std::uint8_t writeMask;
    std::uint8_t padding[3];
};

// One per program: the hashers' inputs and outputs.
struct StageHashSlot {
    std::uint64_t programHash;       // the shader object's token hash
    // Holds bytes 8 to 23 of the slot so that stageKey stays at 24.
    std::uint8_t untouched[16];
    std::uint64_t stageKey;
    std::uint64_t rootLayoutHash;
    std::uint64_t extensionHash;
    std::uint64_t linkageHash;
    std::uint64_t stateHash;
};

// An address and a count, not the elements: whoever fills it keeps the elements alive while the
// record is in use. The pair is 8 bytes only with 4-byte pointers; with 8-byte ones a stage's four
// arrays would take 48 bytes instead of 32 and the size assertion would stop the build.
struct LinkExtensionArray {
    const void* pointer;
    std::uint32_t count;
};

// A stage's four extension arrays: elements of 20, 12, 8 and 16 bytes.
struct LinkStageExtensions {
    // The index selects the element size: a count of 3 in arrays[1] spans 36 bytes, in arrays[0]
    // 60.
    LinkExtensionArray arrays[4];
};

// No field has an initialiser, so a plain local starts with indeterminate bytes, the unused ranges
// included, while empty braces zero it. The packed struct has alignment 1: use fields by name or
// through memcpy, because an ordinary float pointer to the field at 1353 would be misaligned.
struct PipelineLinkDescription {
    // hashSeed is the last field inside this part: 2236 + 8 = 2244. Moving a field across the
    // boundary changes what a stage compile reads.
    static constexpr std::uint32_t kStageCompileBytes = 2244;

    std::uint32_t rasterizer[14];                 // 0
    std::uint32_t alphaToCoverage;                // 56
    std::uint32_t independentBlend;               // 60
    LinkRenderTargetBlend renderTargets[8];       // 64
    std::uint32_t blendTail[2];                   // 384
    // The stencil-enable word is depthStencil[3]: 392 + 3 * 4 = 404.
    std::uint32_t depthStencil[18];               // 392; 404 is the stencil-enable word
    std::uint32_t topologyType;                   // 464
    std::uint32_t renderTargetCount;              // 468
    std::uint32_t renderTargetFormats[8];         // 472
    std::uint8_t unused504[804];
    std::uint32_t viewInstanceCount;              // 1308
    // The record holds only the address; a count of 4 means 32 bytes that must stay valid while it
    // is read.
    const void* viewInstanceLocations;            // 1312: 8 bytes each
    std::uint32_t viewInstancingFlags;            // 1316
    std::uint32_t sampleCount;                    // 1320
    std::uint32_t sampleQuality;                  // 1324
    std::uint32_t sampleMask;                     // 1328
    std::uint8_t pixelOutputMasks[8];             // 1332
    std::uint8_t secondTargetBytes[8];            // 1340
    std::uint32_t forcedPixelSimd;                // 1348
    std::uint8_t pixelStageByte;                  // 1352
    float controlPanelScale;                      // 1353
    // Vertex, hull, domain, geometry, pixel, StageX, StageY: the first word of the compiler's part of
    // each stage's compile record.
    std::uint32_t compilerWords[7];               // 1357
    // Bit n goes with compilerWords[n + 1], so bit 2 belongs to the geometry word at 1357 + 3 * 4
    // = 1369.
    std::uint8_t stageWordFlags;                  // 1385: bits 0-2 go with the hull, domain, geometry words
    StageHashSlot vertexSlot;                     // 1386
    StageHashSlot hullSlot;                       // 1450
    StageHashSlot domainSlot;                     // 1514
    StageHashSlot geometrySlot;                   // 1578
    // These 8 bytes part the geometry slot from the pixel slot, so the slots cannot be walked as
    // one array: a fifth 64-byte step from vertexSlot lands here, at 1386 + 4 * 64 = 1642, and not
    // on pixelSlot at 1650.
    std::uint64_t preGeometryKey;                 // 1642
    StageHashSlot pixelSlot;                      // 1650
    StageHashSlot stageXSlot;                     // 1714
    StageHashSlot stageYSlot;                     // 1778
    // This order differs from ShaderStage, which numbers pixel 0 and vertex 1. Here vertex is 0
    // and pixel is 4, at 1842 + 4 * 16 = 1906, so a ShaderStage value must be translated before it
    // indexes this array.
    std::uint8_t shaderHashes[7][16];             // 1842: the seven stages in the compiler-word order
    const void* rootLayout;                       // 1954
    std::uint32_t channelWords[8];                // 1958
    std::uint32_t blendModeCodes[8];              // 1990
    std::uint32_t formatWord;                     // 2022
    std::uint32_t instrumentationValue;           // 2026
    std::uint8_t instrumentationActive;           // 2030
    std::uint32_t flags;                          // 2031
    std::uint8_t compileMode;                     // 2035
    std::uint8_t pixelStageByte2;                 // 2036
    std::uint16_t pixelStageWord;                 // 2037
    // Vertex, hull, domain, geometry, pixel.
    LinkStageExtensions extensions[5];            // 2039
    const void* sharedEntries;                    // 2199: 16 bytes each
    std::uint32_t sharedEntryCount;               // 2203
    std::uint8_t deviceSwitch;                    // 2207
    std::uint32_t deviceWord;                     // 2208
    // Into the compile record's vertex, hull, domain, geometry and pixel records.
    const void* stageRecordPointers[5];           // 2212
    const void* preGeometryRecord;                // 2232
    std::uint64_t hashSeed;                       // 2236
    // The first byte past the stage part: a value stored from here on does not reach a stage
    // compile.
    std::uint32_t compilerHandle;                 // 2244
    std::uint8_t unused2248[768];
    std::uint32_t stencilOperations[8];           // 3016
    std::uint8_t stencilReadMask;                 // 3048
    std::uint8_t stencilWriteMask;                // 3049
    // Separate storage from blendModeCodes, as wholeSampleCount is from sampleCount; writing one
    // leaves the other unchanged.
    std::uint32_t wholeBlendModeCodes[8];         // 3050
    std::uint32_t rasterizerWord10;               // 3082
    std::uint32_t noTargetSampleCount;            // 3086
    std::uint32_t wholeSampleCount;               // 3090
    std::uint8_t unused3094[8];
    std::uint64_t wholePipelineKey;               // 3102
};

#pragma pack(pop)

// These checks pin the layout at compile time: a field that is inserted, removed or resized fails
// the build at the next checked offset. Equal-sized neighbours between two checks, such as
// sampleQuality and sampleMask, can trade places without failing, so their order has to be kept by
// hand.
static_assert(sizeof(LinkRenderTargetBlend) == 40);
static_assert(sizeof(StageHashSlot) == 64);
static_assert(offsetof(StageHashSlot, stageKey) == 24);
static_assert(offsetof(StageHashSlot, stateHash) == 56);
static_assert(sizeof(LinkStageExtensions) == 32);
// The last key ends at 3102 + 8 = 3110. Natural alignment would round the size up to a multiple of
// 8, so this also confirms that the packing is in force.
static_assert(sizeof(PipelineLinkDescription) == 3110);
static_assert(offsetof(PipelineLinkDescription, alphaToCoverage) == 56);
static_assert(offsetof(PipelineLinkDescription, depthStencil) == 392);
static_assert(offsetof(PipelineLinkDescription, renderTargetCount) == 468);
static_assert(offsetof(PipelineLinkDescription, viewInstanceCount) == 1308);
static_assert(offsetof(PipelineLinkDescription, sampleCount) == 1320);
static_assert(offsetof(PipelineLinkDescription, pixelOutputMasks) == 1332);
static_assert(offsetof(PipelineLinkDescription, forcedPixelSimd) == 1348);
static_assert(offsetof(PipelineLinkDescription, controlPanelScale) == 1353);
static_assert(offsetof(PipelineLinkDescription, compilerWords) == 1357);
static_assert(offsetof(PipelineLinkDescription, stageWordFlags) == 1385);
static_assert(offsetof(PipelineLinkDescription, vertexSlot) == 1386);
static_assert(offsetof(PipelineLinkDescription, hullSlot) == 1450);
static_assert(offsetof(PipelineLinkDescription, domainSlot) == 1514);
static_assert(offsetof(PipelineLinkDescription, geometrySlot) == 1578);
static_assert(offsetof(PipelineLinkDescription, preGeometryKey) == 1642);
static_assert(offsetof(PipelineLinkDescription, pixelSlot) == 1650);
static_assert(offsetof(PipelineLinkDescription, stageXSlot) == 1714);
static_assert(offsetof(PipelineLinkDescription, stageYSlot) == 1778);
static_assert(offsetof(PipelineLinkDescription, shaderHashes) == 1842);
static_assert(offsetof(PipelineLinkDescription, rootLayout) == 1954);
static_assert(offsetof(PipelineLinkDescription, channelWords) == 1958);
static_assert(offsetof(PipelineLinkDescription, blendModeCodes) == 1990);
static_assert(offsetof(PipelineLinkDescription, formatWord) == 2022);
static_assert(offsetof(PipelineLinkDescription, instrumentationActive) == 2030);
static_assert(offsetof(PipelineLinkDescription, flags) == 2031);
static_assert(offsetof(PipelineLinkDescription, compileMode) == 2035);
static_assert(offsetof(PipelineLinkDescription, pixelStageWord) == 2037);
static_assert(offsetof(PipelineLinkDescription, extensions) == 2039);
// Index 4 is the pixel stage: 2039 + 4 * 32 = 2167, and its 32 bytes end at 2199, where
// sharedEntries begins.
static_assert(offsetof(PipelineLinkDescription, extensions) + 4 * sizeof(LinkStageExtensions) == 2167);
static_assert(offsetof(PipelineLinkDescription, sharedEntries) == 2199);
static_assert(offsetof(PipelineLinkDescription, deviceSwitch) == 2207);
static_assert(offsetof(PipelineLinkDescription, deviceWord) == 2208);
// The five addresses must fill 2212 to 2232, which again needs 4-byte pointers.
static_assert(offsetof(PipelineLinkDescription, stageRecordPointers) == 2212);
static_assert(offsetof(PipelineLinkDescription, preGeometryRecord) == 2232);
static_assert(offsetof(PipelineLinkDescription, hashSeed) == 2236);
// Ties the constant to the layout, so the two can only change together.
static_assert(offsetof(PipelineLinkDescription, compilerHandle) == PipelineLinkDescription::kStageCompileBytes);
static_assert(offsetof(PipelineLinkDescription, stencilOperations) == 3016);
static_assert(offsetof(PipelineLinkDescription, stencilReadMask) == 3048);
static_assert(offsetof(PipelineLinkDescription, wholeBlendModeCodes) == 3050);
static_assert(offsetof(PipelineLinkDescription, rasterizerWord10) == 3082);
static_assert(offsetof(PipelineLinkDescription, noTargetSampleCount) == 3086);
static_assert(offsetof(PipelineLinkDescription, wholeSampleCount) == 3090);
static_assert(offsetof(PipelineLinkDescription, wholePipelineKey) == 3102);

}  // namespace VANTO
